/*
 * Presents one coordinate of a point as a float control point that can be read and set.
 * SetupCallback derives the point's address and the coordinate index, incoming points refresh the
 * remembered point, and CalculateSyntheticValue reads one half of it. A set goes the other way,
 * rebuilding the whole point from the remembered other half.
 */
#include "qorvcommon/derived/PointDetailCallbackRecord.h"

#include "qorvcommon/derived/DerivedTokens.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/sets/SingleValueSet.h"

using namespace corvid;

namespace qorvcommon
{

void PointDetailCallbackRecord::ResetCallback()
{
   SyntheticCallbackRecord::ResetCallback();
   _pointAddress = ControlPointAddress();
   _coordinate = -1;
   _point = Point(0.0f, 0.0f);
   _pointKnown = false;
}

void PointDetailCallbackRecord::SetupCallback(BasicControlPointValueUpdateGateway* hub,
                                              const ControlPointAddress& address)
{
   SyntheticCallbackRecord::SetupCallback(hub, address);
   _pointKnown = false;
   _point = Point(0.0f, 0.0f);
   // Leaves out token 2, the coordinate: [MatrixRow, Position, Y, 7] follows [MatrixRow, Position,
   // 7].
   _pointAddress = ControlPointAddress(address.GetToken(0), address.GetToken(1), address.GetToken(3));
   _coordinate = ((address.GetToken(2) == tok::Y) || (address.GetToken(2) == tok::Angle)) ? 1 : 0;
   (void)GetGateway()->AddMixerSubscription(SingleAddressSet(_pointAddress), this);
}

void PointDetailCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                         const ControlPointValue& value)
{
   (void)address;
   if (value.GetValueType() != VALUE_TYPE_POINT)
   {
      _pointKnown = false;
      return;
   }
   _point = value.GetValuePoint();
   _pointKnown = true;
   ScheduleUpdateSyntheticValue();
}

ControlPointValue PointDetailCallbackRecord::CalculateSyntheticValue() const
{
   ControlPointValue ret;
   if (_pointKnown) ret.SetValueFloat((_coordinate == 1) ? _point.y() : _point.x());
   return ret;
}

bool PointDetailCallbackRecord::FilterSetValue(const ControlPointValue& value)
{
   if (value.GetValueType() != VALUE_TYPE_FLOAT) return false;
   // With no point known the other coordinate counts as 0, so setting Y to 5 sends (0, 5).
   if (!_pointKnown)
   {
      _point = Point(0.0f, 0.0f);
      _pointKnown = true;
   }
   const float32 v = value.GetValueFloat();
   const Point moved = (_coordinate == 1) ? Point(_point.x(), v) : Point(v, _point.y());
   ControlPointValue pv;
   pv.SetValuePoint(moved);
   // Remembering the accepted point at once lets a following set build on it: X to 2 and then Y to
   // 3 gives (2, 3), even before the point's own update arrives.
   if (GetGateway()
           ->SetControlPointValues(SingleAddressSet(_pointAddress), SingleValueSet(pv), this, MixerFlags())
           .IsOK())
      _point = moved;
   return true;
}

} // namespace qorvcommon
