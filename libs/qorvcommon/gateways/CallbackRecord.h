// The hub's per-address record: the address, its latest value, its local subscribers with a count each, and the
// links that put it on the hub's list of records with undelivered changes.
#ifndef QORVCOMMON_GATEWAYS_CALLBACKRECORD_H
#define QORVCOMMON_GATEWAYS_CALLBACKRECORD_H

#include "corvid/support/Void.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/RefCount.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"

namespace qorvcommon
{

class IControlPointValueSubscriber;
class BasicControlPointValueUpdateGateway;

/** A set of subscribers, used for the subscribers that want batch completions and those owed one. */
using SubscriberSet = corvid::Hashtable<IControlPointValueSubscriber*, corvid::Void>;

class CallbackRecord : public corvid::RefCountable
{
public:
   CallbackRecord() = default;
   CallbackRecord(const CallbackRecord& rhs) : corvid::RefCountable() { *this = rhs; }
   ~CallbackRecord() override;

   /** Copies address, value, subscribers and the awaiting flag; the dirty links are never copied (a pooled record
    *  is reset by assignment from a default record, which clears them). */
   CallbackRecord& operator=(const CallbackRecord& rhs);

   /** Forgets the value and every subscriber; the address and the dirty links stay. */
   virtual void ResetCallback();

   /** True when the hub must subscribe the address upstream; records that compute their value answer false. */
   virtual bool ShouldSubscribeToCallbackAddress() const { return true; }

   /** True when a value set locally on the address should take the normal path; false when the record has
    *  taken it over. */
   virtual bool FilterSetValue(const ControlPointValue& value)
   {
      (void)value;
      return true;
   }

   /** B_NO_ERROR when a value set locally on the address may be used; an error refuses it, and with it the whole
    *  set that holds it (asked before FilterSetValue, and only when that would be asked). */
   virtual corvid::status_t CheckSetValue(const ControlPointValue& value) const
   {
      (void)value;
      return corvid::B_NO_ERROR;
   }

   /** True while the value changes with time and needs clock updates. */
   virtual bool AreTimeUpdatesRequired(corvid::int64 now) const
   {
      (void)now;
      return false;
   }

   /** Adds one subscription of the subscriber; it hears the current value at once when there is one. */
   corvid::status_t AddMixerSubscriber(IControlPointValueSubscriber* subscriber,
                                       const SubscriberSet* batchUpdateSubscribers, SubscriberSet* subscribersToNotify);

   /** Removes one subscription of the subscriber; B_DATA_NOT_FOUND when it holds none. */
   corvid::status_t RemoveMixerSubscriber(IControlPointValueSubscriber* subscriber);

   /** Delivers the value to every subscriber but the originator (a null originator excludes nobody). */
   void CallbackRecordControlPointValueUpdated(IControlPointValueSubscriber* originator,
                                               const SubscriberSet* batchUpdateSubscribers,
                                               SubscriberSet* subscribersToNotify);

   /** Delivers the value only to the originator and to subscribers that are records themselves. */
   void TimeTravelCallbackRecordControlPointValueUpdated(IControlPointValueSubscriber* originator,
                                                         const SubscriberSet* batchUpdateSubscribers,
                                                         SubscriberSet* subscribersToNotify);

   const ControlPointAddress& GetAddress() const { return _address; }
   void SetAddress(const ControlPointAddress& address) { _address = address; }
   const ControlPointValue& GetValue() const { return _value; }
   void SetValue(const ControlPointValue& value) { _value = value; }
   ControlPointValue& GetValueRef() { return _value; }

   const corvid::Hashtable<IControlPointValueSubscriber*, corvid::uint32>& GetMixerSubscribers() const
   {
      return _mixerSubscribers;
   }
   bool HasMixerSubscribers() const { return _mixerSubscribers.HasItems(); }
   /** Drops every subscription of the subscriber at once, whatever its count. */
   void RemoveAllOfSubscriber(IControlPointValueSubscriber* subscriber) { (void)_mixerSubscribers.Remove(subscriber); }

   bool IsAwaitingFirstUpdate() const { return _awaitingFirstUpdate; }
   void SetAwaitingFirstUpdate(bool awaiting) { _awaitingFirstUpdate = awaiting; }

private:
   friend class BasicControlPointValueUpdateGateway;

   void Deliver(IControlPointValueSubscriber* originator, const SubscriberSet* batchUpdateSubscribers,
                SubscriberSet* subscribersToNotify);

   CallbackRecord* _prevDirty = nullptr;
   CallbackRecord* _nextDirty = nullptr;
   ControlPointAddress _address;
   ControlPointValue _value;
   corvid::Hashtable<IControlPointValueSubscriber*, corvid::uint32> _mixerSubscribers;
   bool _awaitingFirstUpdate = false;
};

using CallbackRecordRef = corvid::Ref<CallbackRecord>;

} // namespace qorvcommon

#endif
