// The hub's clock: the metering gateway's clock packets, else a clock value asked of the system, else the proxy;
// the local pulse counter, the clock watcher, and the fast clock switch of the metering gateway.
#include "qorvcommon/gateways/BasicControlPointValueUpdateGateway.h"
#include "qorvcommon/gateways/HubAddresses.h"
#include "qorvcommon/gateways/IMulticastMeteringGateway.h"
#include "qorvcommon/sets/SetUnpacking.h"
#include "qorvcommon/sets/SingleAddressSet.h"

using namespace corvid;

namespace qorvcommon
{

// Answers what the system time is from the best source at hand and works out who needs time to
// tick locally. DoFakeTimeQuery() sends a tagged request, TakeFakeTimeAnswer() stores the answered
// clock beside the local run time at which it came, and GetSystemTime() carries that pair forward
// until ResetFakeTime() clears it. INT64_MAX stands for no known time. The count of time-based
// callback records decides the fast clock wish and counts towards the need for a local pulse.
const char* const FAKE_TIME_QUERY_TAG = "___fake_time___";

static const Ref<IControlPointAddressSet>& GetFakeTimeSet()
{
   static SingleAddressSet set(SYSTEM_TIMEBASE_ADDRESS);
   static const Ref<IControlPointAddressSet> ref(&set, false); // never counted: a static object
   return ref;
}

int64 BasicControlPointValueUpdateGateway::GetSystemTime() const
{
   if (HasMeteringGateway())
   {
      const int64 t = GetMixerGateway()->GetSystemTime();
      if (t != INT64_MAX) return t;
   }
   // The stored clock is advanced by the run time passed since the answer, at 1000 clock units per
   // run-time unit: 5000000 taken at run time 200 reads as 5060000 at run time 260.
   if (_fakeSystemTime != INT64_MAX)
      return static_cast<int64>(GetLocalRunTime() - _fakeSystemTimeRunTime) * 1000 + _fakeSystemTime;
   return ProxyControlPointValueUpdateGateway::GetSystemTime();
}

void BasicControlPointValueUpdateGateway::DoFakeTimeQuery()
{
   if (!_connected) return;
   // The query time is noted only on success, so after a failed request the interval check in
   // ControlPointsUpdated() still counts from the earlier query.
   if (ProxyControlPointValueUpdateGateway::RequestControlPointValues(FAKE_TIME_QUERY_TAG, GetFakeTimeSet(),
                                                                      MixerFlags(), nullptr)
           .IsOK())
      _lastFakeTimeQueryTime = GetLocalRunTime();
}

void BasicControlPointValueUpdateGateway::TakeFakeTimeAnswer(const Ref<IControlPointAddressSet>& addresses,
                                                             const Ref<IControlPointValueSet>& values)
{
   if ((addresses() == nullptr) || (values() == nullptr)) return;
   Hashtable<ControlPointAddress, ControlPointValue> first;
   (void)UnpackAddressValuePairs(*addresses(), *values(), first, 1);
   // Only the first pair is unpacked, so an answer counts only if the timebase address comes
   // first.
   const ControlPointAddress* a = first.GetFirstKey();
   if ((a == nullptr) || (*a != SYSTEM_TIMEBASE_ADDRESS)) return;
   _fakeSystemTimeRunTime = GetLocalRunTime();
   // The fallback INT64_MAX makes GetSystemTime() pass over the stored clock.
   _fakeSystemTime = first.GetFirstValue()->GetValueInt64(INT64_MAX);
}

void BasicControlPointValueUpdateGateway::ResetFakeTime()
{
   _lastFakeTimeQueryTime = 0;
   _fakeSystemTime = INT64_MAX;
   _fakeSystemTimeRunTime = ~0ull;
}

void BasicControlPointValueUpdateGateway::LocalPulse()
{
   BeginGatewayMessageReceivedBatch();
   // The addition is done unsigned because signed overflow is undefined; 2147483647 is followed by
   // -2147483648.
   _localPulseCount = static_cast<int32>(static_cast<uint32>(_localPulseCount) + 1);
   ControlPointValue v;
   v.SetValueInt32(_localPulseCount);
   ControlPointUpdated(SYSTEM_PULSE_ADDRESS, v);
   EndGatewayMessageReceivedBatch();

   // A metering gateway can also be lost without the hub's doing (another connection's geometry replaced it).
   FailAbandonedMeteredRequests();
}

void BasicControlPointValueUpdateGateway::SetAlwaysWatchTheClock(bool always)
{
   if ((_dummyClockWatcher != nullptr) == always) return;
   if (!always)
   {
      DummyClockWatcher* w = _dummyClockWatcher;
      // The member is cleared first, so that nothing run by the destructor finds a watcher half
      // destroyed.
      _dummyClockWatcher = nullptr;
      delete w;
      return;
   }
   _dummyClockWatcher = newnothrow DummyClockWatcher(this);
   // The member stays null here, so a later call with true tries again.
   if (_dummyClockWatcher == nullptr) CORVID_WARN_OUT_OF_MEMORY;
}

void BasicControlPointValueUpdateGateway::AdjustNumberOfTimeBasedCallbackRecords(int32 delta)
{
   _numTimeBasedCallbackRecords += delta;
   UpdateFastSystemClockRequired();
   if (_localPulseDemandWatcher) _localPulseDemandWatcher->LocalPulseDemandMayHaveChanged();
}

bool BasicControlPointValueUpdateGateway::IsLocalPulseNeeded() const
{
   // A record on the pulse address needs the pulse even when no time-based record exists.
   return (_numTimeBasedCallbackRecords != 0) || (GetCallbackRecord(SYSTEM_PULSE_ADDRESS) != nullptr);
}

void BasicControlPointValueUpdateGateway::UpdateFastSystemClockRequired()
{
   if (IMulticastMeteringGateway* m = GetMulticastMeteringGateway())
      m->SetSubscriberWantsFastSystemClockUpdates(this, _numTimeBasedCallbackRecords != 0);
}

status_t BasicControlPointValueUpdateGateway::GetLastUDPPacketReceiveTime(uint64& receiveTime,
                                                                          bool* hasMeteredAddresses) const
{
   const IMulticastMeteringGateway* m = GetMulticastMeteringGateway();
   // Both outputs are left untouched on this path.
   if (m == nullptr) return B_BAD_OBJECT;
   receiveTime = m->GetLastClockPacketReceiveTime();
   if (hasMeteredAddresses) *hasMeteredAddresses = (_udpAddressCount > 0);
   return B_NO_ERROR;
}

bool BasicControlPointValueUpdateGateway::IsUDPPanicked() const
{
   const IMulticastMeteringGateway* m = GetMulticastMeteringGateway();
   return (m) && (m->IsPanicked());
}

DummyClockWatcher::DummyClockWatcher(IControlPointValueUpdateGateway* gateway)
{
   // A watcher without a gateway is a valid object that subscribes to nothing.
   if (gateway == nullptr) return;
   SetMixerGateway(gateway, false);
   const status_t ret = gateway->AddMixerSubscription(SingleAddressSet(SYSTEM_TIMEBASE_ADDRESS), this);
   if (ret.IsError()) LogTime(LOG_LEVEL_ERRORS, "ClockWatcher:  Couldn't subscribe to system timebase! [%s]\n", ret());
}

} // namespace qorvcommon
