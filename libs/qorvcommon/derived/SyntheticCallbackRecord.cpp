/*
 * Carries a derived value from input change to publication. An input update marks the record
 * pending, the batch completion then runs UpdateSyntheticValue(), and a value that differs is
 * stored and put on the hub's dirty list. Several input changes within one batch thus cost a
 * single calculation. Reset and assignment detach from the hub before they touch the record's
 * data.
 */
#include "qorvcommon/derived/SyntheticCallbackRecord.h"

#include <atomic>

#include "corvid/util/TimeUtilityFunctions.h"
#include "qorvcommon/settings/CoreSettings.h"

using namespace corvid;

namespace qorvcommon
{

static std::atomic<bool> _enableRescheduleRequests{IsDebugFlagEnabled("enable_reschedule_requests")};

bool IsRescheduleRequestsEnabled()
{
   return _enableRescheduleRequests.load();
}

void SetRescheduleRequestsEnabled(bool enabled)
{
   _enableRescheduleRequests.store(enabled);
}

SyntheticCallbackRecord::~SyntheticCallbackRecord()
{
   // Leave the hub while this is still a whole record, so that no callback reaches a half-destroyed object.
   SetMixerGateway(nullptr, false);
}

SyntheticCallbackRecord& SyntheticCallbackRecord::operator=(const SyntheticCallbackRecord& rhs)
{
   // Without this guard, assigning a record to itself would detach it from its hub.
   if (this != &rhs)
   {
      SetMixerGateway(nullptr, false);
      CallbackRecord::operator=(rhs);
      _updatePending = rhs._updatePending;
   }
   return *this;
}

void SyntheticCallbackRecord::ResetCallback()
{
   SetMixerGateway(nullptr, false);
   CallbackRecord::ResetCallback();
   _updatePending = false;
}

void SyntheticCallbackRecord::SetupCallback(BasicControlPointValueUpdateGateway* hub,
                                            const ControlPointAddress& address)
{
   SetAddress(address);
   SetMixerGateway(hub, true);
}

BasicControlPointValueUpdateGateway* SyntheticCallbackRecord::GetHub() const
{
   // The cast also gives null when the gateway is not such a hub, so callers have to test the
   // result.
   return dynamic_cast<BasicControlPointValueUpdateGateway*>(GetMixerGatewayPointer());
}

uint64 SyntheticCallbackRecord::GetLocalMicros() const
{
   const BasicControlPointValueUpdateGateway* hub = GetHub();
   return hub ? hub->GetLocalClockMicros() : GetRunTime64();
}

void SyntheticCallbackRecord::ControlPointValueUpdateBatchCompleted()
{
   if (_updatePending) UpdateSyntheticValue();
}

void SyntheticCallbackRecord::ComputeAndSetIfEnabled()
{
   // While synthesis is disabled the pending flag stays set, so a later batch completion tries
   // again.
   if (!IsSynthesisEnabled()) return;
   _updatePending = false;
   SetSyntheticValue(CalculateSyntheticValue());
}

void SyntheticCallbackRecord::UpdateSyntheticValue()
{
   ComputeAndSetIfEnabled();
}

void SyntheticCallbackRecord::SetSyntheticValue(const ControlPointValue& value)
{
   const ControlPointValue& old = GetValue();
   // A new time stamp alone counts as a change, even with an equal payload.
   if ((value.GetTimeStamp() == old.GetTimeStamp()) && (value.GetCLP() == old.GetCLP()) &&
       (value.GetSubcue() == old.GetSubcue()) && (value == old))
      return;
   SetValue(value);
   // Without a hub the value is only stored.
   if (BasicControlPointValueUpdateGateway* hub = GetHub()) hub->PutCallbackRecordIntoDirtyList(*this);
}

void SyntheticCallbackRecord::ScheduleUpdateSyntheticValue()
{
   // With the switch off, the record just waits for the next batch completion it receives. With it
   // on, the first call asks the hub for one, and further calls do nothing until the flag is
   // cleared.
   if (!IsRescheduleRequestsEnabled())
   {
      _updatePending = true;
      return;
   }
   if (_updatePending) return;
   _updatePending = true;
   if (BasicControlPointValueUpdateGateway* hub = GetHub()) hub->AddToBatchSubscribersToNotify(this);
}

} // namespace qorvcommon
