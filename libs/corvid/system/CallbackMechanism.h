// Bringing work from any thread onto one chosen thread (the dispatch thread): workers post event bits for a
// subscriber, and the dispatch thread delivers everything that accumulated in one call per subscriber.
#ifndef CORVID_SYSTEM_CALLBACKMECHANISM_H
#define CORVID_SYSTEM_CALLBACKMECHANISM_H

#include <atomic>

#include "corvid/support/CorvidSupport.h"
#include "corvid/support/Mutex.h"
#include "corvid/support/NotCopyable.h"
#include "corvid/support/Void.h"
#include "corvid/util/Hashtable.h"

namespace corvid
{

class ICallbackMechanism;

/** An object that lives on a dispatch thread and receives callbacks there. The meaning of the bits is its own. */
class ICallbackSubscriber : private NotCopyable
{
public:
   /** Registers with the mechanism when one is given (dispatch thread only). */
   explicit ICallbackSubscriber(ICallbackMechanism* optMechanism = nullptr);

   /** Unregisters; bits still pending for this subscriber are dropped. */
   virtual ~ICallbackSubscriber();

   /** Called on the dispatch thread with the bits requested since the previous call, OR-ed together. */
   virtual void DispatchCallbacks(uint32 eventBits) = 0;

   /** Moves the registration to another mechanism; null only unregisters. Dispatch thread only. */
   void SetCallbackMechanism(ICallbackMechanism* mechanism);

   /** The mechanism this subscriber is registered with, or null. */
   ICallbackMechanism* GetCallbackMechanism() const { return _mechanism.load(std::memory_order_acquire); }

protected:
   /** Asks for a DispatchCallbacks() call on the dispatch thread (any thread); nothing without a mechanism. */
   void RequestCallbackInDispatchThread(uint32 setBits = ~static_cast<uint32>(0), uint32 clearBits = 0);

private:
   friend class ICallbackMechanism;

   std::atomic<ICallbackMechanism*> _mechanism{nullptr};
};

/** Records requests from any thread and delivers them on the dispatch thread. A concrete mechanism decides how
 *  the dispatch thread is woken (SignalDispatchThread()); it is signalled once per batch, when the first request
 *  arrives in an empty table. */
class ICallbackMechanism : private NotCopyable
{
public:
   ICallbackMechanism() = default;

   /** Unregisters every subscriber (clearing their mechanism pointers) and discards pending requests. */
   virtual ~ICallbackMechanism();

   /** Any thread. Removes clearBits from the subscriber's pending bits and adds setBits; nothing at all when
    *  setBits is 0. Signals the dispatch thread, outside the lock, when nothing was pending before. */
   void RequestCallbackInDispatchThread(ICallbackSubscriber* subscriber, uint32 setBits, uint32 clearBits = 0);

   /** Dispatch thread only. Takes the whole pending batch and calls DispatchCallbacks(bits) on each subscriber
    *  that is still registered, in the order of its first request. Requests made meanwhile go to the next batch. */
   virtual void DispatchCallbacks();

   /** Whether the subscriber is registered here. */
   bool IsRegistered(const ICallbackSubscriber* subscriber) const
   {
      return _registeredSubscribers.ContainsKey(const_cast<ICallbackSubscriber*>(subscriber));
   }

protected:
   /** Any thread: make the dispatch thread call DispatchCallbacks() soon. */
   virtual void SignalDispatchThread() = 0;

private:
   friend class ICallbackSubscriber;

   void Register(ICallbackSubscriber* subscriber);
   void Unregister(ICallbackSubscriber* subscriber);

   Hashtable<ICallbackSubscriber*, Void> _registeredSubscribers; // dispatch thread only
   Hashtable<ICallbackSubscriber*, uint32> _dispatchBits;        // the batch being delivered
   bool _dispatching = false;
   Mutex _lock; // guards _pendingBits
   Hashtable<ICallbackSubscriber*, uint32> _pendingBits;
};

} // namespace corvid

#endif
