/*
 * Shows a row's Cartesian position in polar form and translates polar sets back. SetupCallback
 * derives the position address that both directions share: updates from it are stored and
 * converted on calculation, while sets are converted and written to it. Without such an address,
 * updates and sets are ignored.
 */
#include "qorvcommon/derived/PolarMatrixRowPositionCallbackRecord.h"

#include <cmath>

#include "qorvcommon/derived/DerivedTokens.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/sets/SingleValueSet.h"

using namespace corvid;

namespace qorvcommon
{

static constexpr double PI = 3.141592653589793;

// The angle lies between -180 and 180 degrees: (3, 4) gives about (5, 53.13). On the y axis it is
// picked by the sign of y, so (0, -2) gives (2, -90), and the origin gets angle 0.
Point CartesianToPolar(const Point& p)
{
   const float x = p.x(), y = p.y();
   const float radius = std::sqrt(x * x + y * y);
   float angle;
   if (x == 0.0f)
      angle = (y > 0.0f) ? static_cast<float>(PI / 2) : ((y < 0.0f) ? static_cast<float>(-PI / 2) : 0.0f);
   else
      angle = std::atan2(y, x);
   const float degrees = static_cast<float>(static_cast<double>(angle * 180.0f) / PI);
   return Point(radius, degrees);
}

// Angles of any size are accepted, but the way back brings them into range: (2, 270) becomes about
// (0, -2), which reads back as (2, -90).
Point PolarToCartesian(const Point& p)
{
   const float theta = static_cast<float>(static_cast<double>(p.y()) * PI / 180.0);
   return Point(p.x() * std::cos(theta), p.x() * std::sin(theta));
}

void PolarMatrixRowPositionCallbackRecord::ResetCallback()
{
   SyntheticCallbackRecord::ResetCallback();
   _inputAddress = ControlPointAddress();
   _inputValue = ControlPointValue();
}

void PolarMatrixRowPositionCallbackRecord::SetupCallback(BasicControlPointValueUpdateGateway* hub,
                                                         const ControlPointAddress& address)
{
   SyntheticCallbackRecord::SetupCallback(hub, address);
   // Replaces the first matching token and keeps the rest, so the row carries over whatever its
   // place in the address.
   for (uint32 i = 0; i < ControlPointAddress::NUM_TOKENS; i++)
      if (address.GetToken(i) == tok::PolarPosition)
      {
         _inputAddress = address;
         _inputAddress.SetToken(i, tok::Position);
         (void)GetGateway()->AddMixerSubscription(SingleAddressSet(_inputAddress), this);
         return;
      }
   LogTime(LOG_LEVEL_CRITICAL, "PolarMatrixRowPositionCallbackRecord:  Inappropriate address [%s]\n",
           address.ToString(true).Cstr());
}

void PolarMatrixRowPositionCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                                    const ControlPointValue& value)
{
   if ((_inputAddress.GetToken(0) == 0) || (address != _inputAddress)) return;
   _inputValue = value;
   ScheduleUpdateSyntheticValue();
}

ControlPointValue PolarMatrixRowPositionCallbackRecord::CalculateSyntheticValue() const
{
   // A value that is not a point, such as an unset one, is shown as it is.
   if (_inputValue.GetValueType() != VALUE_TYPE_POINT) return _inputValue;
   ControlPointValue ret;
   ret.SetValuePoint(CartesianToPolar(_inputValue.GetValuePoint()));
   return ret;
}

// Non-point values are forwarded unconverted. Returning false keeps the polar value itself from
// being passed on.
bool PolarMatrixRowPositionCallbackRecord::FilterSetValue(const ControlPointValue& value)
{
   if (_inputAddress.GetToken(0) == 0) return false;
   ControlPointValue v = value;
   if (value.GetValueType() == VALUE_TYPE_POINT) v.SetValuePoint(PolarToCartesian(value.GetValuePoint()));
   (void)GetGateway()->SetControlPointValues(SingleAddressSet(_inputAddress), SingleValueSet(v), this, MixerFlags());
   return false;
}

} // namespace qorvcommon
