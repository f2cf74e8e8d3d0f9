// Fades of a trajectory's level: along the fader's travel, as a level fader would move, not evenly in decibels.
#include "qorvcommon/norm/DecibelNormalizers.h"
#include "qorvcommon/watchers/TrajectoryTime.h"

namespace qorvcommon
{

using namespace corvid;

float32 InterpolateTrajectoryLevel(float32 x0, float32 x1, double h)
{
   const ConstControlPointValueNormalizerRef faderLaw = GetDecibelsNormalizer(false);
   if (faderLaw() == nullptr) return static_cast<float32>(((1.0 - h) * x0) + (h * x1));

   ControlPointValue level;
   level.SetValueFloat(x0);
   const double y0 = faderLaw()->NormalizeValue(level, NormFlags()).GetValueFloat(-1.0f);
   level.SetValueFloat(x1);
   const double y1 = faderLaw()->NormalizeValue(level, NormFlags()).GetValueFloat(-1.0f);
   ControlPointValue position;
   position.SetValueFloat(static_cast<float32>(((1.0 - h) * y0) + (h * y1)));
   return faderLaw()->DenormalizeValue(position, NormFlags()).GetValueFloat(-1.0f);
}

} // namespace qorvcommon
