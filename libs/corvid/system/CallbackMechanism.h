// Bringing work from any thread onto one chosen thread (the dispatch thread): workers post event bits for a
// subscriber, and the dispatch thread delivers everything that accumulated in one call per subscriber. A dispatch may
// be a turn with a slice of the thread's time (DispatchSlice.h), which its subscribers share: once it is spent, those
// not called yet wait for the next turn, ahead of newer requests.
#ifndef CORVID_SYSTEM_CALLBACKMECHANISM_H
#define CORVID_SYSTEM_CALLBACKMECHANISM_H

#include <atomic>

#include "corvid/support/CorvidSupport.h"
#include "corvid/support/Mutex.h"
#include "corvid/support/NotCopyable.h"
#include "corvid/support/Void.h"
#include "corvid/system/DispatchSlice.h"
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

   /** Dispatch thread, inside DispatchCallbacks(bits): the turn under way, whose slice this subscriber shares with
    *  the others called in it (DispatchSlice's second argument), or null when the dispatch has no slice. */
   const DispatchSlice* GetDispatchTurn() const;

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

   /** Dispatch thread only. The same within a turn whose slice the subscribers share (one slice may span several
    *  mechanisms): the first registered subscriber is always called, and once the turn is spent the rest go back
    *  ahead of the requests made meanwhile, and the dispatch thread is signalled for them. */
   void DispatchCallbacksInTurn(const DispatchSlice& turn);

   /** Dispatch thread only: the turn under way, or null (outside a dispatch, or in one without a slice). */
   const DispatchSlice* GetDispatchTurn() const { return _turn; }

   /** Whether the subscriber is registered here. */
   bool IsRegistered(const ICallbackSubscriber* subscriber) const
   {
      return _registeredSubscribers.ContainsKey(const_cast<ICallbackSubscriber*>(subscriber));
   }

protected:
   /** Any thread: make the dispatch thread call DispatchCallbacks() soon. */
   virtual void SignalDispatchThread() = 0;

   /** Dispatch thread, as a dispatch begins: takes the signals given so far (the batch it takes answers them). */
   virtual void TakeSignals() {}

private:
   friend class ICallbackSubscriber;

   void Register(ICallbackSubscriber* subscriber);
   void Unregister(ICallbackSubscriber* subscriber);
   /** A subscriber's request: the bits to deliver, and those cleared since the batch was taken (which also clear
    *  the bits of a batch put back, older than the request). */
   struct Request
   {
      uint32 set = 0;
      uint32 cleared = 0;
   };
   using RequestTable = Hashtable<ICallbackSubscriber*, Request>;

   void DispatchBatch(const DispatchSlice* turn);
   void PutBackAhead(RequestTable& left);

   Hashtable<ICallbackSubscriber*, Void> _registeredSubscribers; // dispatch thread only
   RequestTable _dispatchBits;                                   // the batch being delivered
   bool _dispatching = false;
   const DispatchSlice* _turn = nullptr; // dispatch thread only
   Mutex _lock;                          // guards _pendingBits
   RequestTable _pendingBits;
};

} // namespace corvid

#endif
