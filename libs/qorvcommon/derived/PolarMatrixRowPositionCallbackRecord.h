// [MatrixRow, PolarPosition, r]: the row's position as (radius, degrees), computed from [MatrixRow, Position, r];
// a polar point set here is set there as the Cartesian point.
#ifndef QORVCOMMON_DERIVED_POLARMATRIXROWPOSITIONCALLBACKRECORD_H
#define QORVCOMMON_DERIVED_POLARMATRIXROWPOSITIONCALLBACKRECORD_H

#include "qorvcommon/derived/SyntheticCallbackRecord.h"

namespace qorvcommon
{

/** (x, y) as (radius, angle in degrees). */
corvid::Point CartesianToPolar(const corvid::Point& p);
/** (radius, angle in degrees) as (x, y). */
corvid::Point PolarToCartesian(const corvid::Point& p);

class PolarMatrixRowPositionCallbackRecord : public SyntheticCallbackRecord
{
public:
   void ResetCallback() override;
   /** Sets the Cartesian point on the position address instead. */
   bool FilterSetValue(const ControlPointValue& value) override;
   /** Subscribes the position address (the record's address with Position in place of PolarPosition). */
   void SetupCallback(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address) override;
   ControlPointValue CalculateSyntheticValue() const override;
   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

private:
   ControlPointAddress _inputAddress;
   ControlPointValue _inputValue;
};

} // namespace qorvcommon

#endif
