/*
 * Converts between decibels and fader position through u or a, the distance travelled down from
 * the top on a scale of 100. Both directions use the same breakpoints at 48, 84 and 96 with
 * reciprocal slopes, so a change to one segment must be mirrored in the other method. The flags
 * are ignored.
 */
#include "qorvcommon/norm/Keltor2DecibelsNormalizer.h"

#include "qorvcommon/norm/NormalizerHelpers.h"

using namespace corvid;

namespace qorvcommon
{

Keltor2DecibelsNormalizer::Keltor2DecibelsNormalizer()
    : FloatControlPointValueNormalizer(MakeFloatValue(-90.0f), MakeFloatValue(10.0f))
{
   SetDataTypeKey(12);
   SetStepValueRaw(MakeFloatValue(0.1f));
   SetCenterValueRaw(MakeFloatValue(0.0f));
   SetMaxSignificantDigits(3);
}

ControlPointValue Keltor2DecibelsNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   const float32 x = raw.GetValueFloat(-1.0f);
   float32 u; // travel from the top
   // 0 dB gives u = -10 * -2.4 = 24, hence position 0.76. Neighbouring segments meet at their
   // limits: -10 dB yields 48 from either formula.
   if (x > -10.0f)
      u = (x - 10.0f) * -2.4f;
   else if (x > -40.0f)
      u = ((x + 10.0f) * -1.2f) + 48.0f;
   else if (x > -60.0f)
      u = ((x + 40.0f) * -0.6f) + 84.0f;
   else if (x > -100.0f)
      u = ((x + 60.0f) * -0.1f) + 96.0f;
   else
      u = 100.0f; // also for a level that is not a number
   if (u < 0.0f) return MakeFloatValue(1.0f);
   return MakeFloatValue((100.0f - ((u < 100.0f) ? u : 100.0f)) / 100.0f);
}

ControlPointValue Keltor2DecibelsNormalizer::DenormalizeValue(const ControlPointValue& normalized, NormFlags) const
{
   const float32 t = normalized.GetValueFloat(-1.0f);
   const float32 a = ((t * -1000.0f) * 0.1f) + 100.0f; // travel from the top
   float32 dB;
   if (a < 48.0f)
      dB = (a * (-5.0f / 12.0f)) + 10.0f;
   else if (a < 84.0f)
      dB = ((a - 48.0f) * (-5.0f / 6.0f)) - 10.0f;
   else if (a < 96.0f)
      dB = ((a - 84.0f) * (-5.0f / 3.0f)) - 40.0f;
   else if (a < 100.0f)
      dB = ((a - 96.0f) * -10.0f) - 60.0f;
   else
      dB = -100.0f; // also for a position that is not a number
   if (dB > 10.0f) dB = 10.0f;
   // The last segment reaches -90 dB at a = 99, so positions below 0.01 all return -90.
   if (dB < -90.0f) dB = -90.0f;
   return MakeFloatValue(dB);
}

} // namespace qorvcommon
