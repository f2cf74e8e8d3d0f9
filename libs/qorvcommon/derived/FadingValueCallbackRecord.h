// A control point whose value may fade from one value to another over time: the system publishes it on the
// companion address [TimeBase, <own address>] as a plain value or as a value list of time-stamped values, and the
// record shows that list interpolated at the current system time. Sets of the address go to the companion address.
#ifndef QORVCOMMON_DERIVED_FADINGVALUECALLBACKRECORD_H
#define QORVCOMMON_DERIVED_FADINGVALUECALLBACKRECORD_H

#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"
#include "qorvcommon/derived/TimeBasedSyntheticCallbackRecord.h"

namespace qorvcommon
{

/** The companion address of a fading address: TimeBase in front, the last token dropped. */
ControlPointAddress GetFadingCompanionAddress(const ControlPointAddress& address);

class FadingValueCallbackRecord : public TimeBasedSyntheticCallbackRecord
{
public:
   FadingValueCallbackRecord() = default;
   FadingValueCallbackRecord(const FadingValueCallbackRecord& rhs) = default;
   FadingValueCallbackRecord& operator=(const FadingValueCallbackRecord& rhs) = default;

   void ResetCallback() override;
   /** Sends the value to the companion address instead; never lets the set itself through. */
   bool FilterSetValue(const ControlPointValue& value) override;
   /** True while the companion value is a fade still moving at now. */
   bool AreTimeUpdatesRequired(corvid::int64 now) const override;
   /** Attaches, then subscribes the companion address. */
   void SetupCallback(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address) override;
   ControlPointValue CalculateSyntheticValue() const override;
   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

   /** The normalizer a fade is interpolated through; null interpolates the raw values. */
   virtual const IControlPointValueNormalizer* GetFadeNormalizer() const { return nullptr; }

   const ControlPointAddress& GetInputAddress() const { return _inputAddress; }
   const ControlPointValue& GetInputValue() const { return _inputValue; }

private:
   ControlPointAddress _inputAddress;
   ControlPointValue _inputValue;
};

} // namespace qorvcommon

#endif
