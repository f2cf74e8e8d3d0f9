#include "tessera/JUCECallbackMechanism.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include <juce_events/juce_events.h>

namespace corvid
{

namespace
{
std::atomic<uint64> numMessageThreadWakes{0};
}

/** The one asynchronous update of the process's mechanisms and the queue of those that asked for a dispatch. */
class JUCECallbackMechanismWaker : public juce::AsyncUpdater,
                                   public std::enable_shared_from_this<JUCECallbackMechanismWaker>
{
public:
   ~JUCECallbackMechanismWaker() override { cancelPendingUpdate(); }

   /** The waker of the living mechanisms, made by the first and gone with the last. */
   static std::shared_ptr<JUCECallbackMechanismWaker> Acquire()
   {
      static std::mutex lock;
      static std::weak_ptr<JUCECallbackMechanismWaker> current;
      const std::lock_guard<std::mutex> guard(lock);
      std::shared_ptr<JUCECallbackMechanismWaker> waker = current.lock();
      if (waker == nullptr)
      {
         waker = std::make_shared<JUCECallbackMechanismWaker>();
         current = waker;
      }
      return waker;
   }

   void Post(JUCECallbackMechanism* mechanism)
   {
      bool first;
      {
         const std::lock_guard<std::mutex> guard(_lock);
         if ((mechanism->queued) || (mechanism->closed)) return;
         first = _pending.empty();
         _pending.push_back(mechanism);
         mechanism->queued = true;
      }
      if (first) triggerAsyncUpdate();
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

   /** Dispatches the mechanisms queued when the wake came, one at a time (a dispatch may delete another
    *  mechanism); those queued meanwhile get the next wake. */
   void handleAsyncUpdate() override
   {
      const std::shared_ptr<JUCECallbackMechanismWaker> self =
          shared_from_this(); // the last mechanism may go meanwhile
      numMessageThreadWakes.fetch_add(1, std::memory_order_relaxed);
      size_t count;
      {
         const std::lock_guard<std::mutex> guard(_lock);
         count = _pending.size();
      }
      bool more = false;
      while (count-- > 0)
      {
         JUCECallbackMechanism* next;
         {
            const std::lock_guard<std::mutex> guard(_lock);
            if (_pending.empty()) break;
            next = _pending.front();
            _pending.pop_front();
            next->queued = false;
         }
         next->DispatchCallbacks();
      }
      {
         const std::lock_guard<std::mutex> guard(_lock);
         more = !_pending.empty();
      }
      if (more) triggerAsyncUpdate();
   }

private:
   std::mutex _lock;
   std::deque<JUCECallbackMechanism*> _pending;
};

JUCECallbackMechanismWakerHolder::JUCECallbackMechanismWakerHolder() : waker(JUCECallbackMechanismWaker::Acquire()) {}

JUCECallbackMechanism::~JUCECallbackMechanism()
{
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
