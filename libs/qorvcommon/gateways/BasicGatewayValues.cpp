// The hub's value path: values from upstream stored in records and delivered when the outermost received batch
// ends (the record changed last first), local writes taken over by records or sent upstream and echoed to the
// other local subscribers, relative writes, and copies deferred to the end of an operation batch.
#include "corvid/util/SysLog.h"
#include "corvid/util/TimeUtilityFunctions.h"
#include "qorvcommon/gateways/BasicControlPointValueUpdateGateway.h"
#include "qorvcommon/gateways/CallbackRecordFactory.h"
#include "qorvcommon/gateways/HubAddresses.h"
#include "qorvcommon/gateways/NestCountCheck.h"
#include "qorvcommon/sets/HeldAddressWalk.h"
#include "qorvcommon/sets/ReceivedSetSpan.h"
#include "qorvcommon/sets/SetCombining.h"
#include "qorvcommon/sets/SetUnpacking.h"
#include "qorvcommon/sets/TableSets.h"

using namespace corvid;

namespace qorvcommon
{

// Moves values between upstream, the callback records and the local subscribers. A received value
// is stored in its record, which joins the dirty list; a flush pops that list, calls the record's
// subscribers, then makes the batch-completed calls, and repeats until nothing is dirty. Local and
// relative writes bypass the dirty list: the record is changed and its subscribers are called on
// the spot. The delivery batch count decides whether received values wait or go out at once, while
// the operation batch count decides whether copies are collected. Records are held by a Ref while
// subscribers run, since a callback may drop them.
static constexpr uint32 MIXER_FLAG_NO_LOCAL_ECHO = 1;
static constexpr uint32 MIXER_FLAG_NO_LOCAL_TAKEOVER = 13;
static constexpr uint64 FAKE_TIME_QUERY_INTERVAL = 600000000; // ten minutes, in microseconds

/** Runs an operation batch on the hub for the life of the guard. */
class HubOperationBatch
{
public:
   explicit HubOperationBatch(BasicControlPointValueUpdateGateway& hub) : _hub(hub)
   {
      _hub.BeginGatewayOperationBatch(nullptr);
   }
   ~HubOperationBatch() { _hub.EndGatewayOperationBatch(nullptr); }
   HubOperationBatch(const HubOperationBatch&) = delete;
   HubOperationBatch& operator=(const HubOperationBatch&) = delete;

private:
   BasicControlPointValueUpdateGateway& _hub;
};

void BasicControlPointValueUpdateGateway::FlushAtOnceUnlessDelivering()
{
   // Inside a delivery batch the record simply stays on the dirty list until the outermost end
   // flushes it. Outside one nothing else would flush it, so it is done here.
   if (_deliveryBatchNestCount.IsInBatch()) return;
   HubOperationBatch batch(*this);
   FullyFlushBatchUpdateSubscribersAndControlPointUpdates();
}

void BasicControlPointValueUpdateGateway::ControlPointsUpdated(const IControlPointAddressSet& addresses,
                                                               const IControlPointValueSet& values)
{
   // This is an operation batch, not a delivery batch: unless the caller has opened a delivery
   // batch, each stored value is flushed to subscribers before the next one is stored.
   HubOperationBatch batch(*this);
   // Only the addresses that have records are visited, each record looked up once: a set that names more addresses
   // than the hub holds is asked where each record's address lies in it, rather than walked, and the whole walk is
   // planned within the message's budget before any record changes. Where the message's sets were read under a span
   // (CompleteControlPointValueUpdateGateway), the walk has what their reading left of its ceiling. The hub's floor
   // of units is its own: the ceiling bounds the time of what the connected system sends.
   ReceivedSetSpan* span = ReceivedSetSpan::GetCurrent();
   SetWalkBudget budget =
       span ? SetWalkBudget(span->GetCeilingLeftForWalk(), span->GetCeiling(), HUB_SET_WALK_UNITS_FLOOR)
            : SetWalkBudget(_receivedSetCpuCeiling, HUB_SET_WALK_UNITS_FLOOR);
   const status_t ret = ForEachHeldAddressValuePair(
       addresses, values, _callbacks, budget,
       [this](const ControlPointAddress&, const ControlPointValue& v, const CallbackRecordRef& record)
       {
          StoreReceivedValue(*record(), v);
          return true;
       },
       &_callbackAdditions);
   // The two refusals leave different states. With B_SET_WALK_LIMIT the plan was refused before
   // any record changed; with B_SET_WALK_STOPPED the pairs visited before the stop are already
   // stored and stay so.
   if (ret == B_SET_WALK_LIMIT)
      LogTime(LOG_LEVEL_WARNINGS,
              "BasicControlPointValueUpdateGateway:  Dropped the values of a message whose sets would take more "
              "than %s against the %u addresses held.\n",
              budget.DescribeRefusal().Cstr(), _callbacks.GetNumItems());
   else if (ret == B_SET_WALK_STOPPED)
      LogTime(LOG_LEVEL_WARNINGS,
              "BasicControlPointValueUpdateGateway:  Dropped the rest of a message's values: the subscriptions made "
              "while it was delivered would take more than %s.\n",
              budget.DescribeRefusal().Cstr());
   // The clock query rides on incoming traffic and has no timer here, so a quiet connection asks
   // nothing. The difference must exceed the interval: exactly 600000000 does not yet ask.
   if (GetLocalRunTime() - _lastFakeTimeQueryTime > FAKE_TIME_QUERY_INTERVAL) DoFakeTimeQuery();
}

void BasicControlPointValueUpdateGateway::ControlPointUpdated(const ControlPointAddress& address,
                                                              const ControlPointValue& value)
{
   // A value for an address without a record is dropped; nothing is cached for later subscribers.
   if (CallbackRecord* record = GetCallbackRecord(address)) StoreReceivedValue(*record, value);
}

void BasicControlPointValueUpdateGateway::StoreReceivedValue(CallbackRecord& record, const ControlPointValue& value)
{
   // A record still waiting for its first update but already holding a value keeps that value, and
   // the arriving one is dropped. If it holds 7 and 5 arrives, 7 stays and only the flag is
   // cleared; a following 6 is then stored and delivered.
   if ((!record.IsAwaitingFirstUpdate()) || (record.GetValue().GetValueType() == VALUE_TYPE_UNSET))
   {
      // An equal value is stored and delivered again: the system may repeat a value on purpose.
      record.SetValue(value);
      // The flag is cleared before the record is listed, because listing may flush at once and run
      // subscribers, whose own updates can come back to this record.
      record.SetAwaitingFirstUpdate(false);
      PutCallbackRecordIntoDirtyList(record);
      return;
   }
   record.SetAwaitingFirstUpdate(false);
}

void BasicControlPointValueUpdateGateway::SetReceivedSetCpuCeiling(uint64 nanos)
{
   // ControlPointsUpdated() reads this ceiling only when no span is current; under a span it takes
   // the span's figures.
   _receivedSetCpuCeiling = nanos;
   HandOnReceivedSetCpuCeiling();
}

void BasicControlPointValueUpdateGateway::PutCallbackRecordIntoDirtyList(CallbackRecord& record)
{
   // The list is linked through the records themselves. A null _prevDirty means either off the
   // list or at its head, hence the separate test against the head. A listed record keeps its
   // place: changing A, then B, then A again delivers B first and then A, once each, with A's
   // latest value.
   if ((_dirtyCallbacks != &record) && (record._prevDirty == nullptr))
   {
      record._nextDirty = _dirtyCallbacks;
      if (_dirtyCallbacks) _dirtyCallbacks->_prevDirty = &record;
      _dirtyCallbacks = &record;
   }
   // This runs even for a record that was already listed, so outside a delivery batch no change is
   // left waiting.
   FlushAtOnceUnlessDelivering();
}

void BasicControlPointValueUpdateGateway::AddToBatchSubscribersToNotify(IControlPointValueSubscriber* subscriber)
{
   // Only subscribers registered for batch notices are queued, and as the queue is a table keyed
   // by subscriber, each is in it at most once however many values it received.
   if (_batchUpdateSubscribers.ContainsKey(subscriber)) (void)_batchSubscribersToNotify.Put(subscriber, Void());
}

void BasicControlPointValueUpdateGateway::BeginGatewayMessageReceivedBatch()
{
   // Only the outermost begin is passed upstream, matching the single end sent by
   // EndGatewayMessageReceivedBatch().
   if (_deliveryBatchNestCount.Increment()) ProxyControlPointValueUpdateGateway::BeginGatewayMessageReceivedBatch();
}

void BasicControlPointValueUpdateGateway::EndGatewayMessageReceivedBatch()
{
   CheckNestCountIsOpen(_deliveryBatchNestCount); // an unbalanced end aborts the process
   if (_deliveryBatchNestCount.Decrement())
   {
      {
         // The count has already dropped, so a value stored by a subscriber during this flush is
         // delivered at once instead of waiting for an end that has passed. The inner scope closes
         // the operation batch before the watcher check and before upstream is told that the batch
         // is over.
         HubOperationBatch batch(*this);
         FullyFlushBatchUpdateSubscribersAndControlPointUpdates();
      }
      MaybeCheckForAbandonedWatchers();
      ProxyControlPointValueUpdateGateway::EndGatewayMessageReceivedBatch();
   }
}

void BasicControlPointValueUpdateGateway::FullyFlushBatchUpdateSubscribersAndControlPointUpdates()
{
   // The body runs at least once, so queued batch-completed calls go out even when no record is
   // dirty. It repeats because those calls may change further records.
   do {
      // This is asked anew on each round, since callbacks may register or remove batch
      // subscribers.
      const bool tracked = _batchUpdateSubscribers.HasItems();
      ClearChangedAddressesList(true, tracked ? &_batchUpdateSubscribers : nullptr,
                                tracked ? &_batchSubscribersToNotify : nullptr);
      FlushBatchUpdateSubscribers();
   } while (_dirtyCallbacks != nullptr);
}

void BasicControlPointValueUpdateGateway::ClearChangedAddressesList(bool notify,
                                                                    const SubscriberSet* batchUpdateSubscribers,
                                                                    SubscriberSet* subscribersToNotify)
{
   HubOperationBatch batch(*this);
   // Popping one head at a time, rather than walking the links, lets callbacks add or drop records
   // during the loop.
   while (CallbackRecord* head = PopDirtyHead())
   {
      // Without notification the records only leave the list; the values stored in them remain.
      if (!notify) continue;
      const CallbackRecordRef keep(head); // subscribers may drop the record from inside their callbacks
      if (_timeTravelSubscriber)
         head->TimeTravelCallbackRecordControlPointValueUpdated(_timeTravelSubscriber, batchUpdateSubscribers,
                                                                subscribersToNotify);
      else
         head->CallbackRecordControlPointValueUpdated(nullptr, batchUpdateSubscribers, subscribersToNotify);
   }
}

void BasicControlPointValueUpdateGateway::FlushBatchUpdateSubscribers()
{
   while (_batchSubscribersToNotify.HasItems())
   {
      // The entry is removed before the call, so the callback may alter the table freely, and a
      // subscriber queued again meanwhile gets another call.
      IControlPointValueSubscriber* s = *_batchSubscribersToNotify.GetFirstKey();
      (void)_batchSubscribersToNotify.RemoveFirstEntry();
      s->ControlPointValueUpdateBatchCompleted();
   }
}

void BasicControlPointValueUpdateGateway::FlushControlPointUpdates()
{
   // Unlike FlushAtOnceUnlessDelivering(), this flushes even inside a delivery batch, for callers
   // that cannot wait for its end.
   HubOperationBatch batch(*this);
   FullyFlushBatchUpdateSubscribersAndControlPointUpdates();
}

status_t BasicControlPointValueUpdateGateway::SetControlPointValues(const IControlPointAddressSet& addresses,
                                                                    const IControlPointValueSet& values,
                                                                    IControlPointValueSubscriber* subscriber,
                                                                    MixerFlags flags)
{
   // An immediate send bypasses the records altogether: no refusal check, no takeover and no local
   // echo.
   if (flags.IsBitSet(MIXER_FLAG_SEND_NOW))
      return _connected
                 ? ProxyControlPointValueUpdateGateway::SetControlPointValues(addresses, values, subscriber, flags)
                 : B_BAD_OBJECT;

   HubOperationBatch batch(*this);

   Hashtable<ControlPointAddress, ControlPointValue> takenOver;
   if (!flags.IsBitSet(MIXER_FLAG_NO_LOCAL_TAKEOVER))
   {
      // A value that a record refuses refuses the whole set before any of it is taken over, sent or echoed.
      status_t refused;
      (void)ForEachAddressValuePair(addresses, values,
                                    [&](const ControlPointAddress& a, const ControlPointValue& v)
                                    {
                                       // Checking is a pass of its own because FilterSetValue()
                                       // may act on a value; refusing halfway through one combined
                                       // pass would leave earlier pairs already taken over.
                                       if (const CallbackRecordRef* found = _callbacks.Get(a))
                                          refused = (*found)()->CheckSetValue(v);
                                       // Returning false ends the walk at the first refusal, so
                                       // that status is the one returned.
                                       return refused.IsOK();
                                    });
      if (refused.IsError()) return refused;

      (void)ForEachAddressValuePair(
          addresses, values,
          [&](const ControlPointAddress& a, const ControlPointValue& v)
          {
             if (const CallbackRecordRef* found = _callbacks.Get(a))
             {
                // The Ref is copied out of the table because filtering may change _callbacks and
                // leave found dangling.
                const CallbackRecordRef record = *found;
                // A false result means that the record has dealt with the value itself, so the
                // pair must not go upstream as well.
                if (!record()->FilterSetValue(v)) (void)takenOver.Put(a, v);
             }
             else if ((a.GetToken(1) == HUB_TOKEN_AVB) &&
                      ((a.GetToken(2) == HUB_TOKEN_SOURCE) || (a.GetToken(2) == HUB_TOKEN_SINK)))
             {
                // Such an address can be handled by a record even when nobody subscribes to it.
                // The one obtained here is not entered into _callbacks by this code and is held
                // only for this pair.
                const CallbackRecordRef record =
                    GetCallbackRecordFromPool(a, this, GetAutomationGatewayForRecords(), true);
                if ((record()) && (!record()->FilterSetValue(v))) (void)takenOver.Put(a, v);
             }
             return true;
          });
   }

   status_t ret;
   if (takenOver.IsEmpty())
      ret = _connected
                ? ProxyControlPointValueUpdateGateway::SetControlPointValues(addresses, values, subscriber, flags)
                : B_BAD_OBJECT;
   else if (_connected)
   {
      // With A, B and C written and B taken over, the table ends up with A and C for upstream,
      // while the echo below still covers all three.
      Hashtable<ControlPointAddress, ControlPointValue> rest;
      (void)UnpackAddressValuePairs(addresses, values, rest, 0xFFFFFFFFu);
      for (auto it = takenOver.GetIterator(); it.HasCurrent(); it++) (void)rest.Remove(it.CurrentKey());
      // Both sets are built on the same table, so the order of addresses matches the order of
      // values. The table must not change until the send returns.
      TableAddressSet<ControlPointValue> restAddresses(rest);
      TableValueSet<ControlPointAddress> restValues(rest);
      ret = ProxyControlPointValueUpdateGateway::SetControlPointValues(restAddresses, restValues, subscriber, flags);
   }
   else
      ret = B_ERROR;

   // A write that could not be sent is not echoed: local subscribers would otherwise show a value the system
   // never got, and the record would keep it over the system's own value after reconnection.
   if ((_connected) && (!flags.IsBitSet(MIXER_FLAG_NO_LOCAL_ECHO))) UpdateSubscribers(addresses, values, subscriber);
   return ret;
}

void BasicControlPointValueUpdateGateway::UpdateSubscribers(const IControlPointAddressSet& addresses,
                                                            const IControlPointValueSet& values,
                                                            IControlPointValueSubscriber* originator)
{
   HubOperationBatch batch(*this);
   // The count marks that a local subscriber's write is being passed round; it must be lowered
   // again on every path.
   if (originator) (void)_localUpdateNestCount.Increment();
   (void)ForEachAddressValuePair(addresses, values,
                                 [&](const ControlPointAddress& a, const ControlPointValue& v)
                                 {
                                    UpdateSubscribers(a, v, originator);
                                    return true;
                                 });
   // At a depth of exactly one, the batch-completed calls are made now, while dirty records still
   // wait for the outermost end. At other depths the queued calls are left to a later flush.
   if (_deliveryBatchNestCount.GetCount() == 1) FlushBatchUpdateSubscribers();
   if (originator) (void)_localUpdateNestCount.Decrement();
}

void BasicControlPointValueUpdateGateway::UpdateSubscribers(const ControlPointAddress& address,
                                                            const ControlPointValue& value,
                                                            IControlPointValueSubscriber* originator)
{
   if (originator) (void)_localUpdateNestCount.Increment();
   if (const CallbackRecordRef* found = _callbacks.Get(address))
   {
      const CallbackRecordRef record = *found;
      // An equal value is not delivered again, unlike one received from upstream: with 5 held, a
      // write of 5 calls nobody, and a write of 6 is stored and passed on with the originator
      // named.
      if (record()->GetValue() != value)
      {
         record()->SetValue(value);
         record()->CallbackRecordControlPointValueUpdated(originator, &_batchUpdateSubscribers,
                                                          &_batchSubscribersToNotify);
      }
   }
   if (originator) (void)_localUpdateNestCount.Decrement();
}

status_t BasicControlPointValueUpdateGateway::AddControlPointValues(const IControlPointAddressSet& addresses,
                                                                    const IControlPointValueSet& deltas,
                                                                    const IControlPointValueSet* minimums,
                                                                    const IControlPointValueSet* maximums,
                                                                    IControlPointValueSubscriber* subscriber)
{
   // As for SetControlPointValues(): nothing is echoed for an add that was not sent.
   if (!_connected) return B_BAD_OBJECT;
   const status_t ret =
       ProxyControlPointValueUpdateGateway::AddControlPointValues(addresses, deltas, minimums, maximums, subscriber);
   // The new values are worked out locally from the records, without waiting for upstream to
   // report its results.
   UpdateSubscribersRelative(addresses, deltas, minimums, maximums, subscriber);
   return ret;
}

void BasicControlPointValueUpdateGateway::UpdateSubscribersRelative(const IControlPointAddressSet& addresses,
                                                                    const IControlPointValueSet& deltas,
                                                                    const IControlPointValueSet* minimums,
                                                                    const IControlPointValueSet* maximums,
                                                                    IControlPointValueSubscriber* originator)
{
   HubOperationBatch batch(*this);
   ControlPointAddressSetIterator ai;
   ControlPointValueSetIterator di, mini, maxi;
   if ((addresses.GetIterator(ai).IsOK()) && (deltas.GetIterator(di).IsOK()))
   {
      const bool haveMin = (minimums) && (minimums->GetIterator(mini).IsOK());
      const bool haveMax = (maximums) && (maximums->GetIterator(maxi).IsOK());
      ControlPointValue minimum, maximum;
      bool minInForce = false, maxInForce = false;
      while (true)
      {
         // The sets are walked in step, and the shorter of addresses and deltas ends the walk.
         // Each iterator moves on before the record lookup; otherwise an address without a record
         // would shift the deltas and limits of those after it.
         const ControlPointAddress* a = ai.GetNextAddress();
         const ControlPointValue* delta = a ? di.GetNextValue() : nullptr;
         if ((a == nullptr) || (delta == nullptr)) break;
         if (haveMin)
            if (const ControlPointValue* m = mini.GetNextValue())
            {
               // Limits are copied so that the last one stays in force once its set runs out. With
               // deltas of 10 and a single maximum of 100, records at 95 and 98 both end at 100.
               minimum = *m;
               minInForce = true;
            }
         if (haveMax)
            if (const ControlPointValue* m = maxi.GetNextValue())
            {
               maximum = *m;
               maxInForce = true;
            }

         const CallbackRecordRef* found = _callbacks.Get(*a);
         if (found == nullptr) continue;
         const CallbackRecordRef record = *found;
         ControlPointValue result = record()->GetValue();
         // A delta of another type is not added, but the limits still apply and the record is
         // still delivered.
         if (result.GetValueType() == delta->GetValueType()) result += *delta;
         if ((minInForce) && (result < minimum)) result = minimum;
         // The maximum is applied last, so it wins if the two limits cross.
         if ((maxInForce) && (result > maximum)) result = maximum;
         result.SetContextInfo(delta->GetContextInfo());
         // There is no test for equality here: subscribers are called even when the limits leave
         // the value as it was.
         record()->SetValue(result);
         record()->CallbackRecordControlPointValueUpdated(originator, &_batchUpdateSubscribers,
                                                          &_batchSubscribersToNotify);
      }
   }
   FullyFlushBatchUpdateSubscribersAndControlPointUpdates();
}

status_t BasicControlPointValueUpdateGateway::CopyControlPointValues(const Ref<IControlPointAddressSet>& sources,
                                                                     const Ref<IControlPointAddressSet>& destinations)
{
   // Only copies with both sets present are deferred; outside an operation batch, or with a null
   // set, the call goes upstream at once.
   if ((_operationBatchNestCount.IsInBatch()) && (sources()) && (destinations()))
   {
      const status_t ret = CombineAddressSets(_batchedCopySources, sources);
      // Leaving before the destinations are touched avoids adding destinations that have no
      // sources.
      if (ret.IsError()) return ret;
      return CombineAddressSets(_batchedCopyDestinations, destinations);
   }
   return ProxyControlPointValueUpdateGateway::CopyControlPointValues(sources, destinations);
}

void BasicControlPointValueUpdateGateway::ControlPointValueUpdated(const ControlPointAddress& address,
                                                                   const ControlPointValue& value)
{
   const CallbackRecordRef* found = _callbacks.Get(address);
   // A repeated value is dropped here, whereas StoreReceivedValue() delivers it again. The
   // awaiting flag is neither read nor cleared on this path.
   if ((found == nullptr) || ((*found)()->GetValue() == value)) return;
   const CallbackRecordRef record = *found;
   record()->SetValue(value);
   // The null originator means that the update is not attributed to any local subscriber.
   record()->CallbackRecordControlPointValueUpdated(nullptr, &_batchUpdateSubscribers, &_batchSubscribersToNotify);
}

void BasicControlPointValueUpdateGateway::ControlPointValueUpdateBatchCompleted()
{
   HubOperationBatch batch(*this);
   // The single updates before this call only queue batch notices; this is where they go out,
   // along with any dirty records.
   FullyFlushBatchUpdateSubscribersAndControlPointUpdates();
}

void BasicControlPointValueUpdateGateway::ClearCachedValues(const IControlPointAddressSet& addresses)
{
   ControlPointAddressSetIterator ai;
   if (addresses.GetIterator(ai).IsError()) return;
   // The record is not put on the dirty list and no subscriber is called, so what subscribers last
   // saw stays with them until another value arrives. Addresses without a record are skipped.
   while (const ControlPointAddress* a = ai.GetNextAddress())
      if (CallbackRecord* r = GetCallbackRecord(*a)) r->SetValue(ControlPointValue());
}

const ControlPointValue*
BasicControlPointValueUpdateGateway::GetSubscribedLocalValue(const ControlPointAddress& address) const
{
   const CallbackRecord* r = GetCallbackRecord(address);
   // The pointer leads into the record, so it is good only while the record lives, and what it
   // shows changes with later updates. Null means that there is no record, not that the value is
   // unset.
   return r ? &r->GetValue() : nullptr;
}

bool BasicControlPointValueUpdateGateway::IsSubscribedLocalValueTimeDependentAtTime(const ControlPointAddress& address,
                                                                                    int64 time) const
{
   const CallbackRecord* r = GetCallbackRecord(address);
   // An address without a record counts as not time-dependent.
   return r ? r->AreTimeUpdatesRequired(time) : false;
}

} // namespace qorvcommon
