// A control point the system does not push to subscribers (the active channel sets): the record asks for its value
// with a "poll" request at most once per period, counted from the last answer, and shows the last answer. The
// clock updates of [System, TimeBase] are its timer.
#ifndef QORVCOMMON_DERIVED_POLLINGCALLBACKRECORD_H
#define QORVCOMMON_DERIVED_POLLINGCALLBACKRECORD_H

#include "qorvcommon/derived/TimeBasedSyntheticCallbackRecord.h"

namespace qorvcommon
{

/** The tag of the record's value requests. */
extern const char* const POLL_REQUEST_TAG;

/** A request unanswered for this many periods counts as lost: it is cancelled and the next one goes out. */
inline constexpr corvid::int64 POLL_ANSWER_TIMEOUT_PERIODS = 4;

class PollingCallbackRecord : public TimeBasedSyntheticCallbackRecord
{
public:
   PollingCallbackRecord() = default;

   bool FilterSetValue(const ControlPointValue& value) override
   {
      (void)value;
      return false;
   }
   /** Always: the clock is the record's timer. */
   bool AreTimeUpdatesRequired(corvid::int64 now) const override
   {
      (void)now;
      return true;
   }
   /** The last answer. */
   ControlPointValue CalculateSyntheticValue() const override { return _lastAnswer; }
   /** On a clock update: polls when connected, nothing is in flight and a period has passed since the answer. */
   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
   void ControlPointValuesRequestResultsReturned(const corvid::String& tag,
                                                 const corvid::Ref<IControlPointAddressSet>& addresses,
                                                 const corvid::Ref<IControlPointValueSet>& values) override;
   /** Forgets the request in flight and the last answer's time, so the new connection polls at once. */
   void MixerGatewayConnectionStateChanged() override;

   /** Attaches, then starts following the clock; one request at most every period ns. */
   virtual void SetupCallbackEx(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address,
                                corvid::int64 period);

   bool IsRequestInFlight() const { return _requestInFlight; }
   corvid::int64 GetLastAnswerTime() const { return _lastAnswerTime; }
   corvid::int64 GetPeriod() const { return _period; }

private:
   /** The set holding the own address, made again when it could not be made before; null when memory is out. */
   const corvid::Ref<IControlPointAddressSet>& GetRequestSet();

   bool _requestInFlight = false;
   corvid::int64 _requestTime = 0;
   corvid::int64 _lastAnswerTime = 0;
   corvid::int64 _period = 0;
   corvid::Ref<IControlPointAddressSet> _requestSet;
   ControlPointValue _lastAnswer;
};

} // namespace qorvcommon

#endif
