// The base of every derived control point: a hub record that computes its value locally from other control
// points (to which it subscribes on the same hub), publishes each changed value through the hub's dirty list, and
// decides what becomes of a value a local client sets on its address.
#ifndef QORVCOMMON_DERIVED_SYNTHETICCALLBACKRECORD_H
#define QORVCOMMON_DERIVED_SYNTHETICCALLBACKRECORD_H

#include <cfloat>

#include "corvid/support/Point.h"
#include "qorvcommon/gateways/BasicControlPointValueUpdateGateway.h"
#include "qorvcommon/gateways/CallbackRecord.h"
#include "qorvcommon/gateways/IControlPointValueUpdateGateway.h"

namespace qorvcommon
{

/** The position that means "no position" (both coordinates FLT_MAX). */
inline const corvid::Point INVALID_TESSERA_POSITION(FLT_MAX, FLT_MAX);

/** True only when both coordinates are those of INVALID_TESSERA_POSITION. */
inline bool IsInvalidTesseraPosition(const corvid::Point& p)
{
   return (p.x() == FLT_MAX) && (p.y() == FLT_MAX);
}

/** Whether a scheduled recalculation also asks the hub for a batch completion in the current flush; read once
 *  from the debug flag "enable_reschedule_requests". */
bool IsRescheduleRequestsEnabled();
/** Changes the switch (tests). */
void SetRescheduleRequestsEnabled(bool enabled);

class SyntheticCallbackRecord : public CallbackRecord, public IControlPointValueSubscriber
{
public:
   SyntheticCallbackRecord() = default;
   SyntheticCallbackRecord(const SyntheticCallbackRecord& rhs) : CallbackRecord(rhs), IControlPointValueSubscriber()
   {
      _updatePending = rhs._updatePending;
   }
   ~SyntheticCallbackRecord() override;

   /** Copies the record's data but never the attachment: the result is detached from any hub (so a pooled
    *  record, reset by assignment from a default one, always goes back to its pool unregistered). */
   SyntheticCallbackRecord& operator=(const SyntheticCallbackRecord& rhs);

   /** Detaches from the hub (dropping every input subscription), then clears value and subscribers. */
   void ResetCallback() override;

   /** Never: the value is computed here, not served by the system. */
   bool ShouldSubscribeToCallbackAddress() const override { return false; }

   /** Copies the address and attaches the record to the hub (null: detaches). Subclasses call this first and
    *  then subscribe their inputs. */
   virtual void SetupCallback(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address);

   /** Runs a scheduled recalculation. */
   void ControlPointValueUpdateBatchCompleted() override;

   /** The value the record shows now. */
   virtual ControlPointValue CalculateSyntheticValue() const = 0;

   /** Whether the value can be computed now. */
   virtual bool IsSynthesisEnabled() const { return true; }

   /** Computes and publishes the value, when synthesis is enabled. */
   virtual void UpdateSyntheticValue();

   /** Stores the value and puts the record into the hub's dirty list, unless nothing about it changed (payload,
    *  time stamp, clp and subcue). */
   void SetSyntheticValue(const ControlPointValue& value);

   /** Asks for a recalculation at the next batch completion. */
   void ScheduleUpdateSyntheticValue();

   bool IsUpdatePending() const { return _updatePending; }

   /** The hub the record is attached to, or null. */
   BasicControlPointValueUpdateGateway* GetHub() const;

protected:
   /** The gateway to subscribe and set through: the hub, or the dummy gateway without one. */
   IControlPointValueUpdateGateway* GetGateway() const { return GetMixerGateway(); }

   /** The clock of the hub's side in microseconds (GetRunTime64() without a hub). */
   corvid::uint64 GetLocalMicros() const;

   /** Computes (when enabled) and publishes, clearing the pending flag. */
   void ComputeAndSetIfEnabled();

private:
   bool _updatePending = false;
};

} // namespace qorvcommon

#endif
