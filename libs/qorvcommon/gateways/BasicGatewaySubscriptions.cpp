// The hub's mixer subscriptions: counted per subscriber and per address, merged into net upstream changes, sent at
// the end of the outermost operation batch (removals first), and routed to the metering gateway when it serves an
// address.
#include "corvid/support/Void.h"
#include "qorvcommon/gateways/BasicControlPointValueUpdateGateway.h"
#include "qorvcommon/gateways/CallbackRecordFactory.h"
#include "qorvcommon/gateways/CallbackRecordListAddressSet.h"
#include "qorvcommon/gateways/HubAddresses.h"
#include "qorvcommon/gateways/NestCountCheck.h"
#include "qorvcommon/sets/SetConsolidation.h"
#include "qorvcommon/sets/TableSets.h"

using namespace corvid;

namespace qorvcommon
{

// Subscriptions pass through three levels: a subscriber's own counts, the shared CallbackRecord
// per address in _callbacks, and the net changes in _scheduledSubscriptionChanges. The add and
// remove methods update the first two and collect the addresses whose record appeared or went
// away. Those for the proxy go through NoteChanges and leave in FlushScheduledSubscriptions, while
// metered ones go to the metering gateway directly. Begin and end calls of an operation batch must
// balance, as the outermost end resets removed records, delivers updates and then sends the
// changes. While disconnected just the tables change, and UpdateConnected sends them later.
static constexpr uint32 CONSOLIDATION_THRESHOLD = 10;

// An entry is erased when its count reaches 0, so the table lists live subscriptions alone. The
// not-found result lets RemoveMixerSubscription skip addresses that the subscriber does not hold.
status_t BasicControlPointValueUpdateGateway::SubscribedCPsTable::RemoveSubscription(const ControlPointAddress& address)
{
   uint32* count = counts.Get(address);
   if (count == nullptr) return B_DATA_NOT_FOUND;
   if (--(*count) == 0) (void)counts.Remove(address);
   return B_NO_ERROR;
}

void BasicControlPointValueUpdateGateway::RemoveFromDirtyList(CallbackRecord& record)
{
   // The head has no predecessor either, so both tests are needed to recognise a record that is
   // off the list. This lets callers pass any record without checking first.
   if ((_dirtyCallbacks != &record) && (record._prevDirty == nullptr)) return; // not on the list
   if (_dirtyCallbacks == &record) _dirtyCallbacks = record._nextDirty;
   // With A, B and C on the list, removing B sets A's next to C and C's previous to A. B's own
   // links are cleared last, since they are read here.
   if (record._prevDirty) record._prevDirty->_nextDirty = record._nextDirty;
   if (record._nextDirty) record._nextDirty->_prevDirty = record._prevDirty;
   record._prevDirty = nullptr;
   record._nextDirty = nullptr;
}

CallbackRecord* BasicControlPointValueUpdateGateway::PopDirtyHead()
{
   CallbackRecord* head = _dirtyCallbacks;
   if (head) RemoveFromDirtyList(*head);
   return head;
}

// With deferral the record is parked in _removedCallbacks, where AddMixerSubscription can take it
// back within the same batch, and is reset when the batch ends. Without deferral, or if it cannot
// be parked, it is reset at once. Either way it leaves the dirty list.
void BasicControlPointValueUpdateGateway::ReleaseRecord(const CallbackRecordRef& record, bool deferToBatchEnd)
{
   if ((!deferToBatchEnd) || (_removedCallbacks.Put(record()->GetAddress(), record).IsError()))
      record()->ResetCallback();
   RemoveFromDirtyList(*record());
}

status_t BasicControlPointValueUpdateGateway::AddMixerSubscription(const IControlPointAddressSet& addresses,
                                                                   IControlPointValueSubscriber* subscriber)
{
   // An unknown subscriber is a caller's mistake, not a lack of memory.
   SubscriberInfo* info = GetSubscriberInfo(subscriber);
   if (info == nullptr) return B_BAD_ARGUMENT;
   if (info->subscriptions() == nullptr)
   {
      SubscribedCPsTable* t = newnothrow SubscribedCPsTable;
      if (t == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return B_OUT_OF_MEMORY;
      }
      info->subscriptions.SetRef(t);
   }
   const Ref<SubscribedCPsTable> table = info->subscriptions; // info may move when the registry changes

   ControlPointAddressSetIterator iter;
   status_t ret = addresses.GetIterator(iter);
   if (ret.IsError()) return ret;

   ListAddressSet proxyAdds, meteringAdds;
   // Stays true while each address seen is new, needs an upstream subscription and goes to the
   // proxy. The caller's own set can then be noted as it is, in place of the collected list.
   bool allNewProxyPath = true;
   while (const ControlPointAddress* a = iter.GetNextAddress())
   {
      const ControlPointAddress address = *a;
      CallbackRecordRef record;
      if (const CallbackRecordRef* existing = _callbacks.Get(address))
      {
         record = *existing;
         allNewProxyPath = false;
      }
      else
      {
         // A record removed earlier in this batch is taken back before a new one is drawn from the
         // pool, so unsubscribing and subscribing again keeps the same record.
         if (_removedCallbacks.Remove(address, record).IsError())
            record =
                GetCallbackRecordFromPool(address, this, GetAutomationGatewayForRecords(), _syntheticCallbacksEnabled);
         if (record() == nullptr) break;
         if (_callbacks.Put(address, record).IsError())
         {
            record()->ResetCallback();
            RemoveFromDirtyList(*record());
            break;
         }
         _callbackAdditions.Note(address);
         if ((address == SYSTEM_PULSE_ADDRESS) && (_localPulseDemandWatcher))
            _localPulseDemandWatcher->LocalPulseDemandMayHaveChanged();
         if (record()->ShouldSubscribeToCallbackAddress())
         {
            // Counts metered addresses that need an upstream subscription, whichever side serves
            // them now. The removal methods use the same two tests, which keeps the count
            // balanced.
            if (IsMeteredAddress(address)) _udpAddressCount++;
            if (IsRoutedToMetering(address))
            {
               (void)meteringAdds.GetAddresses().AddTail(address);
               // An address for the metering gateway must not be noted for the proxy, so the
               // caller's full set can no longer be used.
               allNewProxyPath = false;
            }
            else
               (void)proxyAdds.GetAddresses().AddTail(address);
         }
         else
            allNewProxyPath = false;
      }

      // Counts repeated subscriptions: after subscribing twice to an address, the subscriber has
      // to remove it twice before its entry goes.
      uint32* count = table()->counts.GetOrPut(address, 0u);
      if (count == nullptr) break;
      (*count)++;

      if (record()->AddMixerSubscriber(subscriber, &_batchUpdateSubscribers, &_batchSubscribersToNotify).IsError())
      {
         (void)table()->RemoveSubscription(address);
         break;
      }

      // The subscriber heard the value at once and may have unregistered, or dropped its tables, meanwhile.
      const SubscriberInfo* now = GetSubscriberInfo(subscriber);
      // If the table was replaced, further counts would go into one that no longer belongs to the
      // subscriber, so the loop stops.
      if ((now == nullptr) || (now->subscriptions() != table())) break;
   }

   // Outside both kinds of batch no later end would deliver the values queued above, so a short
   // batch is opened to deliver them now.
   if ((!_operationBatchNestCount.IsInBatch()) && (!_deliveryBatchNestCount.IsInBatch()))
   {
      BeginGatewayOperationBatch(nullptr);
      FullyFlushBatchUpdateSubscribersAndControlPointUpdates();
      EndGatewayOperationBatch(nullptr);
   }

   // The records are enough while disconnected; UpdateConnected subscribes to the contents of
   // _callbacks when the connection comes up.
   if (!_connected) return B_NO_ERROR;

   if (meteringAdds.GetSize() > 0) (void)GetMixerGateway()->AddMixerSubscription(meteringAdds, this);
   if (proxyAdds.GetSize() == 0) return B_NO_ERROR;
   // The size test catches a loop that ended early. If it stopped after 3 of 5 new addresses, the
   // flag is still true, but 3 differs from 5 and just the collected list is noted.
   ret = NoteChanges(((allNewProxyPath) && (proxyAdds.GetSize() == addresses.GetSize())) ? addresses : proxyAdds, +1);
   if (!_operationBatchNestCount.IsInBatch()) FlushScheduledSubscriptions();
   return ret;
}

status_t BasicControlPointValueUpdateGateway::RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                                      IControlPointValueSubscriber* subscriber)
{
   if (addresses.GetSize() == 0) return B_NO_ERROR;
   const SubscriberInfo* info = GetSubscriberInfo(subscriber);
   if ((info == nullptr) || (info->subscriptions() == nullptr)) return B_DATA_NOT_FOUND;
   const Ref<SubscribedCPsTable> table = info->subscriptions;

   ControlPointAddressSetIterator iter;
   const status_t iterRet = addresses.GetIterator(iter);
   if (iterRet.IsError()) return iterRet;

   ListAddressSet proxyRemovals, meteringRemovals;
   // Inside a batch a removed record is parked until the end, as the same address may be
   // subscribed to again before then.
   const bool deferToBatchEnd = _operationBatchNestCount.IsInBatch();
   while (const ControlPointAddress* a = iter.GetNextAddress())
   {
      const ControlPointAddress address = *a;
      // Addresses this subscriber does not hold are skipped, so a surplus removal cannot lower the
      // count of another subscriber.
      if (table()->RemoveSubscription(address).IsError()) continue;
      const CallbackRecordRef* found = _callbacks.Get(address);
      if (found == nullptr) continue;
      // Holds the record, because removing its table entry below may drop the last other reference
      // to it.
      const CallbackRecordRef record = *found;
      (void)record()->RemoveMixerSubscriber(subscriber);
      // While the record has a subscriber left, the upstream subscription is still needed and
      // nothing is sent.
      if (record()->HasMixerSubscribers()) continue;

      (void)_callbacks.Remove(address);
      if (record()->ShouldSubscribeToCallbackAddress())
      {
         if (IsMeteredAddress(address))
         {
            if (--_udpAddressCount < 0)
               LogTime(LOG_LEVEL_ERRORS, "RemoveMixerSubscription(%p):  UDP address count decreased to %i!\n",
                       static_cast<void*>(subscriber), _udpAddressCount);
         }
         (void)(IsRoutedToMetering(address) ? meteringRemovals : proxyRemovals).GetAddresses().AddTail(address);
      }
      ReleaseRecord(record, deferToBatchEnd);
   }

   // There is nothing to withdraw while disconnected, as UpdateConnected removed the upstream
   // subscriptions when the connection ended.
   if (!_connected) return B_NO_ERROR;
   if (meteringRemovals.GetSize() > 0) (void)GetMixerGateway()->RemoveMixerSubscription(meteringRemovals, this);
   if (proxyRemovals.GetSize() == 0) return B_NO_ERROR;
   const status_t ret = NoteChanges(proxyRemovals, -1);
   if (!_operationBatchNestCount.IsInBatch()) FlushScheduledSubscriptions();
   return ret;
}

status_t BasicControlPointValueUpdateGateway::RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber)
{
   BeginGatewayOperationBatch(nullptr);
   status_t ret = B_NO_ERROR;
   if (subscriber == nullptr)
   {
      // A null subscriber means the whole hub: the call clears the local tables and the metering
      // side, and the proxy is told separately on the next line.
      ClearSubscriptionsTable();
      ret = ProxyControlPointValueUpdateGateway::RemoveAllMixerSubscriptions(nullptr);
   }
   else
   {
      const SubscriberInfo* info = GetSubscriberInfo(subscriber);
      const Ref<SubscribedCPsTable> table = info ? info->subscriptions : Ref<SubscribedCPsTable>();
      if ((table()) && (table()->counts.HasItems()))
      {
         // Keeps the released records alive until the address view built from them has been read.
         Queue<CallbackRecordRef> released;
         while (table()->counts.HasItems())
         {
            const ControlPointAddress address = *table()->counts.GetFirstKey();
            // The entry goes before the record is handled, so each round makes progress, including
            // those that leave through continue.
            if (table()->counts.RemoveFirstEntry().IsError()) break;

            const CallbackRecordRef* found = _callbacks.Get(address);
            if ((found == nullptr) || (!(*found)()->GetMixerSubscribers().ContainsKey(subscriber))) continue;
            const CallbackRecordRef record = *found;
            if (record()->GetMixerSubscribers().GetNumItems() > 1)
            {
               // Other subscribers still use the record, so it stays in the table. All of this
               // subscriber's subscriptions to it end at once, whatever its count was.
               record()->RemoveAllOfSubscriber(subscriber);
               continue;
            }
            if (_callbacks.Remove(address).IsError())
            {
               record()->RemoveAllOfSubscriber(subscriber);
               continue;
            }
            if (record()->ShouldSubscribeToCallbackAddress())
            {
               if ((IsMeteredAddress(address)) && (--_udpAddressCount < 0))
                  LogTime(LOG_LEVEL_ERRORS, "RemoveAllMixerSubscriptionsFor(%p):  UDP address count decreased to %i!\n",
                          static_cast<void*>(subscriber), _udpAddressCount);
               (void)released.AddTail(record);
            }
            record()->RemoveAllOfSubscriber(subscriber);
            // Deferral is possible here because this method opened a batch itself; the end of the
            // outermost batch resets the record.
            ReleaseRecord(record, true);
         }

         if ((_connected) && (released.HasItems()))
         {
            const CallbackRecordListAddressSet view(&released);
            (void)GetMixerGateway()->RemoveMixerSubscription(view, this);
            ret = NoteChanges(view, -1);
         }
      }
   }
   EndGatewayOperationBatch(nullptr);
   return ret;
}

void BasicControlPointValueUpdateGateway::BeginGatewayOperationBatch(const char* batchName)
{
   // Increment reports the outermost level, so the proxy and the metering gateway see one begin
   // however deeply the calls nest.
   if (_operationBatchNestCount.Increment())
   {
      ProxyControlPointValueUpdateGateway::BeginGatewayOperationBatch(batchName);
      GetMixerGateway()->BeginGatewayOperationBatch(batchName);
   }
}

void BasicControlPointValueUpdateGateway::EndGatewayOperationBatch(const char* batchName)
{
   // This part runs before the count drops, so subscriptions made by callbacks during the delivery
   // still belong to this batch and are sent with it. With two begins, the first end does nothing
   // but lower the count.
   if (_operationBatchNestCount.IsOutermost())
   {
      ClearCallbacksTable(_removedCallbacks);
      // Inside a received batch the changes wait for its end, so that each address is delivered once, newest
      // first, followed by one completion per subscriber.
      if (!_deliveryBatchNestCount.IsInBatch()) FullyFlushBatchUpdateSubscribersAndControlPointUpdates();
   }
   CheckNestCountIsOpen(_operationBatchNestCount); // an unbalanced end aborts the process
   if (_operationBatchNestCount.Decrement())
   {
      GetMixerGateway()->EndGatewayOperationBatch(batchName);
      // Sent before the proxy's own batch is closed, so that the commands travel inside it.
      FlushScheduledSubscriptions();
      MaybeCheckForAbandonedWatchers();
      ProxyControlPointValueUpdateGateway::EndGatewayOperationBatch(batchName);
   }
}

status_t BasicControlPointValueUpdateGateway::ScheduleAddMixerSubscription(const IControlPointAddressSet& addresses)
{
   const status_t ret = NoteChanges(addresses, +1);
   if (!_operationBatchNestCount.IsInBatch()) FlushScheduledSubscriptions();
   return ret;
}

status_t BasicControlPointValueUpdateGateway::ScheduleRemoveMixerSubscription(const IControlPointAddressSet& addresses)
{
   const status_t ret = NoteChanges(addresses, -1);
   if (!_operationBatchNestCount.IsInBatch()) FlushScheduledSubscriptions();
   return ret;
}

// Adds delta to a running sum per address, which merges opposite changes. Removing an address and
// adding it again in one batch gives -1 + 1 = 0; the entry is erased and nothing is sent. If
// memory runs out, the changes noted so far remain.
status_t BasicControlPointValueUpdateGateway::NoteChanges(const IControlPointAddressSet& addresses, int32 delta)
{
   ControlPointAddressSetIterator iter;
   const status_t ret = addresses.GetIterator(iter);
   if (ret.IsError()) return ret;
   while (const ControlPointAddress* a = iter.GetNextAddress())
   {
      int32* sum = _scheduledSubscriptionChanges.GetOrPut(*a, 0);
      if (sum == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return B_OUT_OF_MEMORY;
      }
      *sum += delta;
      if (*sum == 0) (void)_scheduledSubscriptionChanges.Remove(*a);
   }
   return B_NO_ERROR;
}

void BasicControlPointValueUpdateGateway::FlushScheduledSubscriptions()
{
   if (_scheduledSubscriptionChanges.HasItems())
   {
      ListAddressSet adds, removes;
      for (auto it = _scheduledSubscriptionChanges.GetIterator(); it.HasCurrent(); it++)
      {
         const ControlPointAddress& address = it.CurrentKey();
         CallbackRecord* record = GetCallbackRecord(address);
         // A missing record is normal for an address just removed, and its removal is still sent.
         // A record that needs no upstream subscription is left out.
         if ((record) && (!record->ShouldSubscribeToCallbackAddress())) continue;
         // The sign alone decides: a sum of +2 still gives one add command.
         const bool add = (it.CurrentValue() > 0);
         (void)(add ? adds : removes).GetAddresses().AddTail(address);
         if (record) record->SetAwaitingFirstUpdate(add);
      }
      // Cleared before anything is sent, so changes noted from inside the calls below are kept for
      // a later flush. The two lists hold what this flush needs.
      _scheduledSubscriptionChanges.Clear();
      if (removes.GetSize() > 0) SendScheduledSubscriptionCommand(removes, false);
      if (adds.GetSize() > 0) SendScheduledSubscriptionCommand(adds, true);
   }

   if ((_batchedCopySources()) || (_batchedCopyDestinations()))
   {
      // The pending copy is moved out of the members before the call, so a nested flush cannot
      // send it twice. It goes out after the subscription commands, and is dropped if either side
      // is missing.
      const Ref<IControlPointAddressSet> sources = _batchedCopySources;
      const Ref<IControlPointAddressSet> destinations = _batchedCopyDestinations;
      _batchedCopySources.Reset();
      _batchedCopyDestinations.Reset();
      if ((sources()) && (destinations()))
         (void)ProxyControlPointValueUpdateGateway::CopyControlPointValues(sources, destinations);
   }
}

void BasicControlPointValueUpdateGateway::SendScheduledSubscriptionCommand(const ListAddressSet& addresses, bool add)
{
   const IControlPointAddressSet* toSend = &addresses;
   // Declared out here because toSend may point into it until the command has been sent.
   AddressSetRef consolidated;
   // A list of 9 addresses goes out as it is; from 10 on a consolidated form is tried. It replaces
   // the list if it flattens to fewer bytes, so an equal size keeps the original.
   if (addresses.GetSize() >= CONSOLIDATION_THRESHOLD)
   {
      consolidated = ConsolidateAddresses(addresses);
      if ((consolidated()) && (consolidated()->FlattenedSize() < addresses.FlattenedSize())) toSend = consolidated();
   }
   if (add)
      (void)ProxyControlPointValueUpdateGateway::AddMixerSubscription(*toSend, nullptr);
   else
      (void)ProxyControlPointValueUpdateGateway::RemoveMixerSubscription(*toSend, nullptr);
}

// Sends the current records straight to one gateway, without going through the scheduled changes.
// UpdateConnected calls it once with metered true and once with false, so each address that needs
// an upstream subscription goes to one side.
status_t BasicControlPointValueUpdateGateway::SendAddRemovePoints(IControlPointValueUpdateGateway* gateway, bool add,
                                                                  bool metered)
{
   if ((gateway == nullptr) || (_callbacks.IsEmpty())) return B_NO_ERROR;
   ListAddressSet set;
   for (auto it = _callbacks.GetIterator(); it.HasCurrent(); it++)
   {
      const CallbackRecord* r = it.CurrentValue()();
      if ((r) && (r->ShouldSubscribeToCallbackAddress()) && (IsMeteredAddress(it.CurrentKey()) == metered))
         (void)set.GetAddresses().AddTail(it.CurrentKey());
   }
   if (set.GetSize() == 0) return B_NO_ERROR;
   return add ? gateway->AddMixerSubscription(set, this) : gateway->RemoveMixerSubscription(set, this);
}

void BasicControlPointValueUpdateGateway::ClearCallbacksTable(CallbackTable& table)
{
   // Each record leaves the table before it is reset, so nothing reached from the reset finds it
   // there. A failed removal ends the loop, which could otherwise repeat forever on the same key.
   while (table.HasItems())
   {
      CallbackRecordRef record;
      if (table.Remove(*table.GetFirstKey(), record).IsError()) break;
      if (record() == nullptr) continue;
      record()->ResetCallback();
      RemoveFromDirtyList(*record());
   }
}

void BasicControlPointValueUpdateGateway::ClearSubscriptionsTable()
{
   BeginGatewayOperationBatch(nullptr);
   // Emptied first, so that the delivery at the end of the batch finds no updates for records that
   // are about to be reset.
   while (PopDirtyHead() != nullptr)
   {
   }
   // The counts are cleared in place and the tables stay with their subscribers, who remain
   // registered and can subscribe again.
   for (auto it = _subscribers.GetIterator(); it.HasCurrent(); it++)
      if (SubscribedCPsTable* t = it.CurrentValue().subscriptions()) t->counts.Clear();
   ClearCallbacksTable(_callbacks);
   // All records are gone, so the count starts again from 0 without a decrement per address.
   _udpAddressCount = 0;
   (void)GetMixerGateway()->RemoveAllMixerSubscriptions(this);
   EndGatewayOperationBatch(nullptr);
}

} // namespace qorvcommon
