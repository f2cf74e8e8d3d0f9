#include "tessera/JUCECallbackMechanism.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include <juce_events/juce_events.h>

#include "util/ProcessShared.h"

namespace corvid
{

namespace
{
std::atomic<uint64> numMessageThreadWakes{0};
}

/** The one wake of the process's mechanisms and the queue of those that asked for a dispatch. The wake posted to
 *  the message loop holds the waker weakly and keeps it for its run: the last mechanism may go on a host thread
 *  meanwhile, and the waker then goes with the wake, never under it. */
class JUCECallbackMechanismWaker : public std::enable_shared_from_this<JUCECallbackMechanismWaker>
{
public:
   /** The waker of the living mechanisms, made by the first and gone with the last. */
   static std::shared_ptr<JUCECallbackMechanismWaker> Acquire()
   {
      return acquireProcessShared<JUCECallbackMechanismWaker>();
   }

   void Post(JUCECallbackMechanism* mechanism)
   {
      const std::lock_guard<std::mutex> guard(_lock);
      if ((mechanism->queued) || (mechanism->closed)) return;
      _pending.push_back(mechanism);
      mechanism->queued = true;
      WakeLocked();
   }

   /** Drops the mechanism's queued dispatch and takes no more of its signals. */
   void Forget(JUCECallbackMechanism* mechanism)
   {
      const std::lock_guard<std::mutex> guard(_lock);
      mechanism->closed = true;
      if (!mechanism->queued) return;
      mechanism->queued = false;
      _pending.erase(std::find(_pending.begin(), _pending.end(), mechanism));
   }

private:
   /** Posts one wake unless one is posted and has not begun (a post that fails is not pending: asked again). */
   void WakeLocked()
   {
      if (_wakePosted) return;
      _wakePosted = juce::MessageManager::callAsync(
          [weak = weak_from_this()]
          {
             if (const std::shared_ptr<JUCECallbackMechanismWaker> self = weak.lock()) self->Dispatch();
          });
   }

   /** Dispatches the mechanisms queued when the wake came, one at a time, each under its gate (a dispatch may
    *  delete another mechanism, and a host thread may delete one meanwhile); those queued meanwhile get the next
    *  wake. */
   void Dispatch()
   {
      numMessageThreadWakes.fetch_add(1, std::memory_order_relaxed);
      size_t count;
      {
         const std::lock_guard<std::mutex> guard(_lock);
         _wakePosted = false;
         count = _pending.size();
      }
      while (count-- > 0)
      {
         JUCECallbackMechanism* next;
         std::shared_ptr<StepGate> gate;
         {
            const std::lock_guard<std::mutex> guard(_lock);
            if (_pending.empty()) break;
            next = _pending.front();
            _pending.pop_front();
            next->queued = false;
            gate = next->gate; // the mechanism is alive here: its destructor forgets it under this lock
         }
         // Its destructor closes the gate before anything of it goes: a closed gate means it may be gone.
         gate->run([next] { next->DispatchCallbacks(); });
      }
   }

   std::mutex _lock;
   std::deque<JUCECallbackMechanism*> _pending;
   bool _wakePosted = false; // guarded by _lock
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

void JUCECallbackMechanism::SignalDispatchThread()
{
   waker->Post(this);
}

} // namespace corvid
