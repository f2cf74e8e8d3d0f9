// [MatrixRow, Position, X or Y, n] and [MatrixRow, PolarPosition, Radius or Angle, n]: one coordinate of the point
// control point [MatrixRow, Position, n] or [MatrixRow, PolarPosition, n]. A float set of the coordinate also sets
// the point, keeping the other coordinate as last known, and passes on itself.
#ifndef QORVCOMMON_DERIVED_POINTDETAILCALLBACKRECORD_H
#define QORVCOMMON_DERIVED_POINTDETAILCALLBACKRECORD_H

#include "qorvcommon/derived/SyntheticCallbackRecord.h"

namespace qorvcommon
{

class PointDetailCallbackRecord : public SyntheticCallbackRecord
{
public:
   /** The synthetic reset; the point address and the point are forgotten. */
   void ResetCallback() override;
   /** A float sets the point as well (remembered when the hub takes it) and passes on; other kinds go nowhere. */
   bool FilterSetValue(const ControlPointValue& value) override;
   /** Attaches, then subscribes the point. */
   void SetupCallback(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address) override;
   /** The coordinate as a float; unset while no point is known. */
   ControlPointValue CalculateSyntheticValue() const override;
   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

   const ControlPointAddress& GetPointAddress() const { return _pointAddress; }

private:
   ControlPointAddress _pointAddress;
   corvid::int32 _coordinate = -1; // 0: x (X, Radius), 1: y (Y, Angle)
   corvid::Point _point = corvid::Point(0.0f, 0.0f);
   bool _pointKnown = false;
};

} // namespace qorvcommon

#endif
