/*
 * Polls its own address for a value, using clock updates as the trigger. Each clock update either
 * waits, gives up on an overdue request or sends a new one; the returned answer is stored, and a
 * recalculation publishes it. At most one request is outstanding, tracked by _requestInFlight.
 */
#include "qorvcommon/derived/PollingCallbackRecord.h"

#include "qorvcommon/cues/SaturatingTime.h"
#include "qorvcommon/sets/SingleAddressSet.h"

using namespace corvid;

namespace qorvcommon
{

const char* const POLL_REQUEST_TAG = "poll";

void PollingCallbackRecord::SetupCallbackEx(BasicControlPointValueUpdateGateway* hub,
                                            const ControlPointAddress& address, int64 period)
{
   // Zero times make the first poll due as soon as the clock reads at least one period.
   _requestInFlight = false;
   _requestTime = 0;
   _lastAnswerTime = 0;
   _period = period;
   _lastAnswer = ControlPointValue();
   TimeBasedSyntheticCallbackRecord::SetupCallback(hub, address);
   // A set left from an earlier setup would hold the old address, so it is rebuilt after the base
   // class has attached the new one.
   _requestSet.Reset();
   (void)GetRequestSet();
   UpdateSyntheticValue();
}

// A failed allocation leaves the reference null, so the next due poll tries again.
const Ref<IControlPointAddressSet>& PollingCallbackRecord::GetRequestSet()
{
   if (_requestSet() == nullptr)
   {
      _requestSet.SetRef(newnothrow SingleAddressSet(GetAddress()));
      if (_requestSet() == nullptr) CORVID_WARN_OUT_OF_MEMORY;
   }
   return _requestSet;
}

void PollingCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value)
{
   if (!TakeClockUpdate(address, value)) return;
   const int64 now = GetNow();
   IControlPointValueUpdateGateway* gateway = GetGateway();

   if (_requestInFlight)
   {
      // An answer lost on the way would otherwise stop polling until the connection changes.
      const int64 timeout = SaturatingMultiply(_period, POLL_ANSWER_TIMEOUT_PERIODS);
      if (SaturatingSubtract(now, _requestTime) < timeout) return;
      (void)gateway->CancelControlPointValuesRequest(POLL_REQUEST_TAG, this);
      _requestInFlight = false;
   }
   if (!gateway->IsConnected()) return;
   // Counted from the answer rather than the request, so slow answers also slow the polling.
   if (SaturatingSubtract(now, _lastAnswerTime) < _period) return;

   const Ref<IControlPointAddressSet>& set = GetRequestSet();
   if (set() == nullptr) return; // nothing to ask for until the set can be made
   // A request that could not be sent leaves the flag false, and the next clock update tries
   // again.
   _requestInFlight = gateway->RequestControlPointValues(POLL_REQUEST_TAG, set, MixerFlags(), this).IsOK();
   if (_requestInFlight) _requestTime = now;
}

// Even an empty answer ends the request and restarts the period; the previous value then stays on
// show.
void PollingCallbackRecord::ControlPointValuesRequestResultsReturned(const String& tag,
                                                                     const Ref<IControlPointAddressSet>& addresses,
                                                                     const Ref<IControlPointValueSet>& values)
{
   if (tag != POLL_REQUEST_TAG) return;
   _requestInFlight = false;
   _lastAnswerTime = GetGateway()->GetSystemTime();
   if ((addresses() == nullptr) || (values() == nullptr)) return;
   ControlPointValueSetIterator iter;
   if (values()->GetIterator(iter).IsError()) return;
   if (const ControlPointValue* first = iter.GetNextValue())
   {
      _lastAnswer = *first;
      ScheduleUpdateSyntheticValue();
   }
}

void PollingCallbackRecord::MixerGatewayConnectionStateChanged()
{
   _requestInFlight = false;
   _lastAnswerTime = 0;
}

} // namespace qorvcommon
