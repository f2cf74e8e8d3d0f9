#include "corvid/system/CallbackMechanism.h"

namespace corvid
{

ICallbackSubscriber::ICallbackSubscriber(ICallbackMechanism* optMechanism)
{
   SetCallbackMechanism(optMechanism);
}

ICallbackSubscriber::~ICallbackSubscriber()
{
   SetCallbackMechanism(nullptr);
}

void ICallbackSubscriber::SetCallbackMechanism(ICallbackMechanism* mechanism)
{
   ICallbackMechanism* old = GetCallbackMechanism();
   if (mechanism == old) return;
   if (old) old->Unregister(this);
   _mechanism.store(mechanism, std::memory_order_release);
   if (mechanism) mechanism->Register(this);
}

void ICallbackSubscriber::RequestCallbackInDispatchThread(uint32 setBits, uint32 clearBits)
{
   ICallbackMechanism* m = GetCallbackMechanism();
   if (m) m->RequestCallbackInDispatchThread(this, setBits, clearBits);
}

const DispatchSlice* ICallbackSubscriber::GetDispatchTurn() const
{
   const ICallbackMechanism* m = GetCallbackMechanism();
   return m ? m->GetDispatchTurn() : nullptr;
}

ICallbackMechanism::~ICallbackMechanism()
{
   for (auto it = _registeredSubscribers.GetIterator(); it.HasCurrent(); it++)
      it.CurrentKey()->_mechanism.store(nullptr, std::memory_order_release);
   _registeredSubscribers.Clear();
   _dispatchBits.Clear();
   MutexGuard mg(_lock);
   _pendingBits.Clear();
}

void ICallbackMechanism::Register(ICallbackSubscriber* subscriber)
{
   // Out of memory: the subscriber's requests are recorded and then skipped at dispatch.
   (void)_registeredSubscribers.Put(subscriber, Void());
}

void ICallbackMechanism::Unregister(ICallbackSubscriber* subscriber)
{
   (void)_registeredSubscribers.Remove(subscriber);

   // Forget its bits too, so that another subscriber constructed at the same address later is not handed them.
   (void)_dispatchBits.Remove(subscriber);
   MutexGuard mg(_lock);
   (void)_pendingBits.Remove(subscriber);
}

void ICallbackMechanism::RequestCallbackInDispatchThread(ICallbackSubscriber* subscriber, uint32 setBits,
                                                         uint32 clearBits)
{
   if (setBits == 0) return;

   bool wasEmpty;
   {
      MutexGuard mg(_lock);
      wasEmpty = _pendingBits.IsEmpty();
      Request* r = _pendingBits.GetOrPut(subscriber);
      if (r == nullptr) return; // out of memory: this request is lost
      r->set = (r->set & ~clearBits) | setBits;
      r->cleared = (r->cleared | clearBits) & ~setBits;
   }
   if (wasEmpty) SignalDispatchThread();
}

void ICallbackMechanism::DispatchCallbacks()
{
   DispatchBatch(nullptr);
}

void ICallbackMechanism::DispatchCallbacksInTurn(const DispatchSlice& turn)
{
   DispatchBatch(&turn);
}

void ICallbackMechanism::DispatchBatch(const DispatchSlice* turn)
{
   TakeSignals();
   // A callback that dispatches again (nested) gets a batch table of its own.
   RequestTable nestedBatch;
   RequestTable& batch = _dispatching ? nestedBatch : _dispatchBits;
   const bool wasDispatching = _dispatching;
   const DispatchSlice* const outerTurn = _turn;
   _dispatching = true;
   _turn = turn;
   {
      MutexGuard mg(_lock);
      _pendingBits.SwapContents(batch);
   }

   // Each entry leaves the batch before its call: what the batch holds when the turn is spent is what is left. A
   // subscriber that unregisters meanwhile takes its entry out of the (outer) batch.
   bool called = false;
   while (batch.HasItems())
   {
      if ((called) && (turn) && (turn->IsSpent()))
      {
         PutBackAhead(batch);
         break;
      }
      ICallbackSubscriber* const s = *batch.GetFirstKey();
      const uint32 bits = batch.GetFirstValue()->set;
      (void)batch.RemoveFirstEntry();
      if (!_registeredSubscribers.ContainsKey(s)) continue;
      s->DispatchCallbacks(bits);
      called = true;
   }
   batch.Clear();
   _turn = outerTurn;
   _dispatching = wasDispatching;
}

void ICallbackMechanism::PutBackAhead(RequestTable& left)
{
   bool wasEmpty;
   {
      MutexGuard mg(_lock);
      wasEmpty = _pendingBits.IsEmpty();
      // Backwards, each to the front: the subscribers left keep their order, ahead of those that asked meanwhile;
      // one that asked again meanwhile keeps its older place, its bits as if this batch had waited all along.
      for (auto it = left.GetIterator(ITERATE_BACKWARDS); it.HasCurrent(); it++)
      {
         Request* r = _pendingBits.GetOrPut(it.CurrentKey());
         if (r == nullptr)
         {
            CORVID_WARN_OUT_OF_MEMORY; // this subscriber's request is lost, as a new one would be
            continue;
         }
         r->set |= it.CurrentValue().set & ~r->cleared;
         (void)_pendingBits.MoveToFront(it.CurrentKey());
      }
      wasEmpty = wasEmpty && _pendingBits.HasItems();
   }
   left.Clear();
   // Requests made meanwhile signalled already; otherwise this is the signal for the next turn.
   if (wasEmpty) SignalDispatchThread();
}

} // namespace corvid
