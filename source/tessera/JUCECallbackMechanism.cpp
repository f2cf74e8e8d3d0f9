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
class JUCECallbackMechanism::SharedWaker : public juce::AsyncUpdater, public std::enable_shared_from_this<SharedWaker>
{
public:
   ~SharedWaker() override { cancelPendingUpdate(); }

   /** The waker of the living mechanisms, made by the first and gone with the last. */
   static std::shared_ptr<SharedWaker> Acquire()
   {
      static std::mutex lock;
      static std::weak_ptr<SharedWaker> current;
      const std::lock_guard<std::mutex> guard(lock);
      std::shared_ptr<SharedWaker> waker = current.lock();
      if (waker == nullptr)
      {
         waker = std::make_shared<SharedWaker>();
         current = waker;
      }
      return waker;
   }

   void Post(JUCECallbackMechanism* mechanism)
   {
      bool first;
      {
         const std::lock_guard<std::mutex> guard(_lock);
         if (mechanism->_queued) return;
         first = _pending.empty();
         _pending.push_back(mechanism);
         mechanism->_queued = true;
      }
      if (first) triggerAsyncUpdate();
   }

   void Forget(JUCECallbackMechanism* mechanism)
   {
      const std::lock_guard<std::mutex> guard(_lock);
      if (!mechanism->_queued) return;
      mechanism->_queued = false;
      _pending.erase(std::find(_pending.begin(), _pending.end(), mechanism));
   }

   /** Dispatches the mechanisms queued when the wake came, one at a time (a dispatch may delete another
    *  mechanism); those queued meanwhile get the next wake. */
   void handleAsyncUpdate() override
   {
      const std::shared_ptr<SharedWaker> self = shared_from_this(); // the last mechanism may go meanwhile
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
            next->_queued = false;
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

JUCECallbackMechanism::JUCECallbackMechanism() : _waker(SharedWaker::Acquire()) {}

JUCECallbackMechanism::~JUCECallbackMechanism()
{
   _waker->Forget(this);
}

uint64 JUCECallbackMechanism::GetNumMessageThreadWakes()
{
   return numMessageThreadWakes.load(std::memory_order_relaxed);
}

void JUCECallbackMechanism::SignalDispatchThread()
{
   _waker->Post(this);
}

} // namespace corvid
