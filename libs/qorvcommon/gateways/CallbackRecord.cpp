/*
 * Keeps the counted subscriptions of one address and hands its value to the subscribers. A
 * subscriber hears the value as it joins if one is already set, and later whenever a delivery is
 * asked for, once per delivery whatever its count. Before each callback, a subscriber that wants
 * batch completions is entered in the caller's set of those owed one. Storing a value delivers
 * nothing by itself, so the new value must be in place before a delivery is started.
 */
#include "qorvcommon/gateways/CallbackRecord.h"

#include "qorvcommon/gateways/IControlPointValueUpdateGateway.h"

using namespace corvid;

namespace qorvcommon
{

CallbackRecord::~CallbackRecord()
{
   _mixerSubscribers.Clear();
}

CallbackRecord& CallbackRecord::operator=(const CallbackRecord& rhs)
{
   if (this != &rhs)
   {
      // The links are dropped without touching the neighbours, so a record must be off the dirty
      // list before it is assigned to.
      _prevDirty = nullptr;
      _nextDirty = nullptr;
      _address = rhs._address;
      _value = rhs._value;
      _mixerSubscribers = rhs._mixerSubscribers;
      _awaitingFirstUpdate = rhs._awaitingFirstUpdate;
   }
   return *this;
}

void CallbackRecord::ResetCallback()
{
   _value = ControlPointValue();
   _mixerSubscribers.Clear();
   _awaitingFirstUpdate = false;
}

static void NoteOwedCompletion(IControlPointValueSubscriber* subscriber, const SubscriberSet* batchUpdateSubscribers,
                               SubscriberSet* subscribersToNotify)
{
   // Either set may be null, and then nothing is noted. If the caller passes one table as both, a
   // subscriber found there is already entered, so the Put is skipped. Several deliveries in a
   // batch still leave one entry per subscriber.
   if ((batchUpdateSubscribers) && (subscribersToNotify) &&
       (static_cast<const void*>(batchUpdateSubscribers) != static_cast<const void*>(subscribersToNotify)) &&
       (batchUpdateSubscribers->ContainsKey(subscriber)))
      (void)subscribersToNotify->Put(subscriber, Void());
}

status_t CallbackRecord::AddMixerSubscriber(IControlPointValueSubscriber* subscriber,
                                            const SubscriberSet* batchUpdateSubscribers,
                                            SubscriberSet* subscribersToNotify)
{
   // A new subscriber starts at 0 and is raised to 1 below; adding it again gives 2, and then two
   // removals are needed.
   uint32* count = _mixerSubscribers.GetOrPut(subscriber, 0u);
   if (count == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   (*count)++;
   NoteOwedCompletion(subscriber, batchUpdateSubscribers, subscribersToNotify);
   // The callback may change the subscriber table, so count must not be used after this point.
   if (_value.GetValueType() != VALUE_TYPE_UNSET) subscriber->ControlPointValueUpdated(_address, _value);
   return B_NO_ERROR;
}

status_t CallbackRecord::RemoveMixerSubscriber(IControlPointValueSubscriber* subscriber)
{
   uint32* count = _mixerSubscribers.Get(subscriber);
   if (count == nullptr) return B_DATA_NOT_FOUND;
   // The entry goes with its last subscription, so HasMixerSubscribers does not report subscribers
   // whose count has run out.
   if (--(*count) == 0) (void)_mixerSubscribers.Remove(subscriber);
   return B_NO_ERROR;
}

void CallbackRecord::Deliver(IControlPointValueSubscriber* originator, const SubscriberSet* batchUpdateSubscribers,
                             SubscriberSet* subscribersToNotify)
{
   // Subscribers may unsubscribe (or reset this record) from inside their callbacks: the caller holds a reference
   // to the record, and the iterator survives removals. Subscribers added meanwhile have heard the value as they
   // subscribed, so the walk ends with the subscriber that was last when it began.
   const auto* lastKey = _mixerSubscribers.GetLastKey();
   // The key is copied out because lastKey points into the table, which callbacks may change.
   IControlPointValueSubscriber* const last = lastKey ? *lastKey : nullptr;
   for (auto it = _mixerSubscribers.GetIterator(); it.HasCurrent(); it++)
   {
      IControlPointValueSubscriber* s = it.CurrentKey();
      const bool wasLast = (s == last);
      if (s != originator)
      {
         NoteOwedCompletion(s, batchUpdateSubscribers, subscribersToNotify);
         s->ControlPointValueUpdated(_address, _value);
      }
      // This test stands outside the skip because the originator may itself be last. With A, B and
      // C subscribed and C the originator, A and B are called and the walk ends at C, even if D
      // joined during A's callback.
      if (wasLast) break;
   }
}

void CallbackRecord::CallbackRecordControlPointValueUpdated(IControlPointValueSubscriber* originator,
                                                            const SubscriberSet* batchUpdateSubscribers,
                                                            SubscriberSet* subscribersToNotify)
{
   Deliver(originator, batchUpdateSubscribers, subscribersToNotify);
}

void CallbackRecord::TimeTravelCallbackRecordControlPointValueUpdated(IControlPointValueSubscriber* originator,
                                                                      const SubscriberSet* batchUpdateSubscribers,
                                                                      SubscriberSet* subscribersToNotify)
{
   // Here the originator is the one ordinary subscriber that is served, together with the records.
   for (auto it = _mixerSubscribers.GetIterator(); it.HasCurrent(); it++)
   {
      IControlPointValueSubscriber* s = it.CurrentKey();
      // A null originator matches no real subscriber, so then only records are served.
      if ((s != originator) && (dynamic_cast<CallbackRecord*>(s) == nullptr)) continue;
      NoteOwedCompletion(s, batchUpdateSubscribers, subscribersToNotify);
      s->ControlPointValueUpdated(_address, _value);
   }
}

} // namespace qorvcommon
