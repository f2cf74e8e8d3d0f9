#include "tessera/JUCECallbackMechanism.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>

#include <juce_events/juce_events.h>

#include "util/ProcessShared.h"

namespace corvid
{

namespace
{
std::atomic<uint64> numMessageThreadWakes{0};

/** The turns' slice of the message thread (message thread). */
DispatchSliceSetting& turnSlice()
{
   static DispatchSliceSetting setting;
   return setting;
}

/** The host's idle call under way (message thread): its slice, and whether a mechanism was served in it. */
struct HostIdleState
{
   std::optional<DispatchSlice> slice;
   bool served = false;
};

HostIdleState& hostIdle()
{
   static HostIdleState state;
   return state;
}
} // namespace

/** The one wake of the process's mechanisms and the queue of those that asked for a dispatch. A wake is a turn of
 *  the message loop: the loop watches a descriptor of the waker's (an eventfd registered at the first wake, which
 *  comes as an asynchronous message), so that the mechanisms that ask again during a turn are served at the loop's
 *  next turn, after its other work (the window's events, the host's own when its loop runs the plug-in's), not in a
 *  loop within the same turn, as JUCE's message queue would run them. The loop holds the waker weakly and keeps it
 *  for its run: the last mechanism may go on a host thread meanwhile, and the waker then goes with the wake, never
 *  under it. */
class JUCECallbackMechanismWaker : public std::enable_shared_from_this<JUCECallbackMechanismWaker>
{
public:
   /** The waker of the living mechanisms, made by the first and gone with the last. */
   static std::shared_ptr<JUCECallbackMechanismWaker> Acquire()
   {
      return acquireProcessShared<JUCECallbackMechanismWaker>();
   }

   JUCECallbackMechanismWaker() = default;
   JUCECallbackMechanismWaker(const JUCECallbackMechanismWaker&) = delete;
   JUCECallbackMechanismWaker& operator=(const JUCECallbackMechanismWaker&) = delete;

   /** With the last mechanism (on the message thread, where the plug-in takes its library parts apart): the loop no
    *  longer watches the descriptor. */
   ~JUCECallbackMechanismWaker()
   {
      if (_turnSignal < 0) return;
      juce::LinuxEventLoop::unregisterFdCallback(_turnSignal);
      close(_turnSignal);
   }

   void Post(JUCECallbackMechanism* mechanism)
   {
      const std::lock_guard<std::mutex> guard(_lock);
      if ((mechanism->queued) || (mechanism->closed)) return;
      _pending.push_back(mechanism);
      mechanism->queued = true;
      WakeLocked();
   }

   /** Message thread, at the end of a host's idle call: the wake held in it is given now, for the rest. */
   void ReleaseHold()
   {
      const std::lock_guard<std::mutex> guard(_lock);
      _held = false;
      if ((!_pending.empty()) || (!_turn.empty())) WakeLocked();
   }

   /** Drops the mechanism's queued dispatch and takes no more of its signals. */
   void Forget(JUCECallbackMechanism* mechanism)
   {
      const std::lock_guard<std::mutex> guard(_lock);
      mechanism->closed = true;
      if (!mechanism->queued) return;
      mechanism->queued = false;
      for (std::deque<JUCECallbackMechanism*>* queue : {&_pending, &_turn})
      {
         const auto at = std::find(queue->begin(), queue->end(), mechanism);
         if (at != queue->end()) queue->erase(at);
      }
   }

private:
   /** Asks for a turn unless one is asked for and has not begun (a request that fails is not pending: asked again). */
   void WakeLocked()
   {
      if ((_wakePosted) || (_held)) return;
      if (_turnSignal >= 0)
      {
         const uint64_t one = 1;
         _wakePosted = (write(_turnSignal, &one, sizeof(one)) == static_cast<ssize_t>(sizeof(one)));
         if (_wakePosted) return;
      }
      _wakePosted = juce::MessageManager::callAsync(
          [weak = weak_from_this()]
          {
             if (const std::shared_ptr<JUCECallbackMechanismWaker> self = weak.lock()) self->Dispatch();
          });
   }

   /** Message thread: from the first turn on, the loop watches the descriptor for the turns (without one, the turns
    *  stay asynchronous messages). */
   void WatchTurnSignal()
   {
      if (_turnSignalTried) return;
      _turnSignalTried = true;
      const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
      if (fd < 0) return;
      juce::LinuxEventLoop::registerFdCallback(fd,
                                               [weak = weak_from_this()](int)
                                               {
                                                  if (const auto self = weak.lock()) self->TurnSignalled();
                                               });
      const std::lock_guard<std::mutex> guard(_lock);
      _turnSignal = fd;
   }

   void TurnSignalled()
   {
      // Read before the wake is taken as begun: a signal after that is for the next turn.
      uint64_t count = 0;
      (void)!read(_turnSignal, &count, sizeof(count));
      Dispatch();
   }

   /** One turn: dispatches the mechanisms queued when it began (those a turn cut short first), one at a time, each
    *  under its gate (a dispatch may delete another mechanism, and a host thread may delete one meanwhile), until the
    *  turn's slice of the message thread is spent; the rest, and those queued meanwhile, get the next turn. Within a
    *  host's idle call the turns share the call's slice (the first always serves one mechanism), and a turn that
    *  finds it spent holds the wake until the call ends. */
   void Dispatch()
   {
      numMessageThreadWakes.fetch_add(1, std::memory_order_relaxed);
      HostIdleState& idle = hostIdle();
      const bool inIdle = idle.slice.has_value();
      {
         const std::lock_guard<std::mutex> guard(_lock);
         _wakePosted = false;
         if ((inIdle) && (idle.served) && (idle.slice->IsSpent()))
         {
            _held = true;
            return;
         }
         _turn.insert(_turn.end(), _pending.begin(), _pending.end());
         _pending.clear();
      }
      WatchTurnSignal();
      std::optional<DispatchSlice> ownSlice;
      if (!inIdle) ownSlice.emplace(turnSlice());
      const DispatchSlice& slice = inIdle ? *idle.slice : *ownSlice;
      for (bool spent = false;; spent = slice.IsSpent())
      {
         JUCECallbackMechanism* next;
         std::shared_ptr<StepGate> gate;
         {
            const std::lock_guard<std::mutex> guard(_lock);
            if (_turn.empty()) return;
            if (spent)
            {
               if (inIdle)
                  _held = true;
               else
                  WakeLocked();
               return;
            }
            next = _turn.front();
            _turn.pop_front();
            next->queued = false;
            gate = next->gate; // the mechanism is alive here: its destructor forgets it under this lock
         }
         if (inIdle) idle.served = true;
         // Its destructor closes the gate before anything of it goes: a closed gate means it may be gone. Its
         // subscribers share the turn's slice.
         gate->run([next, &slice] { next->DispatchCallbacksInTurn(slice); });
      }
   }

   std::mutex _lock;
   std::deque<JUCECallbackMechanism*> _pending; // queued for the next turn
   std::deque<JUCECallbackMechanism*> _turn;    // the turn's, not dispatched yet
   bool _wakePosted = false;                    // guarded by lock
   bool _held = false;                          // guarded by lock: within a host's idle call whose slice is spent
   int _turnSignal = -1;                        // written under lock on the message thread, once
   bool _turnSignalTried = false;               // message thread
};

JUCECallbackMechanismWakerHolder::JUCECallbackMechanismWakerHolder(std::shared_ptr<StepGate> stepGate)
    : waker(JUCECallbackMechanismWaker::Acquire()), gate(stepGate != nullptr ? std::move(stepGate) : StepGate::make())
{
}

JUCECallbackMechanism::JUCECallbackMechanism(std::shared_ptr<StepGate> stepGate)
    : JUCECallbackMechanismWakerHolder(std::move(stepGate))
{
}

JUCECallbackMechanism::~JUCECallbackMechanism()
{
   gate->close();
   waker->Forget(this);
}

uint64 JUCECallbackMechanism::GetNumMessageThreadWakes()
{
   return numMessageThreadWakes.load(std::memory_order_relaxed);
}

void JUCECallbackMechanism::SetTurnSlice(const DispatchSliceSetting& setting)
{
   turnSlice() = setting;
}

JUCECallbackMechanism::HostIdleCall::HostIdleCall()
{
   HostIdleState& idle = hostIdle();
   if (idle.slice.has_value()) return;
   _waker = JUCECallbackMechanismWaker::Acquire();
   idle.slice.emplace(turnSlice());
   idle.served = false;
}

JUCECallbackMechanism::HostIdleCall::~HostIdleCall()
{
   if (_waker == nullptr) return;
   hostIdle().slice.reset();
   _waker->ReleaseHold();
}

void JUCECallbackMechanism::SignalDispatchThread()
{
   waker->Post(this);
}

} // namespace corvid
