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
      uint32* bits = _pendingBits.GetOrPut(subscriber, 0);
      if (bits == nullptr) return; // out of memory: this request is lost
      *bits = (*bits & ~clearBits) | setBits;
   }
   if (wasEmpty) SignalDispatchThread();
}

void ICallbackMechanism::DispatchCallbacks()
{
   // A callback that dispatches again (nested) gets a batch table of its own.
   Hashtable<ICallbackSubscriber*, uint32> nestedBatch;
   Hashtable<ICallbackSubscriber*, uint32>& batch = _dispatching ? nestedBatch : _dispatchBits;
   const bool wasDispatching = _dispatching;
   _dispatching = true;
   {
      MutexGuard mg(_lock);
      _pendingBits.SwapContents(batch);
   }

   for (auto it = batch.GetIterator(); it.HasCurrent(); it++)
   {
      ICallbackSubscriber* s = it.CurrentKey();
      if (_registeredSubscribers.ContainsKey(s)) s->DispatchCallbacks(it.CurrentValue());
   }
   batch.Clear();
   _dispatching = wasDispatching;
}

} // namespace corvid
