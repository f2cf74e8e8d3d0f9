/*
 * Bends a linear position into a fader curve and back, using the powers of ten cached in _lo and
 * _hi. Both mapping methods depend on that cache, so UpdateDerivedData has to run after the range
 * or the divisor changes and before either is called.
 */
#include "qorvcommon/norm/LogarithmicFloatControlPointValueNormalizer.h"

#include <cmath>

#include "qorvcommon/norm/NormalizerHelpers.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

float32 Exp10f(float32 x)
{
#if defined(__GLIBC__)
   return exp10f(x);
#else
   return powf(10.0f, x);
#endif
}

} // namespace

LogarithmicFloatControlPointValueNormalizer::LogarithmicFloatControlPointValueNormalizer(
    float32 divisor, const ControlPointValue& minimum, const ControlPointValue& maximum, float32 normalizedMinimum,
    float32 normalizedMaximum)
    : FloatControlPointValueNormalizer(minimum, maximum, normalizedMinimum, normalizedMaximum), _divisor(divisor)
{
   UpdateDerivedData();
}

// SetDivisor only stores its argument; its caller must call this afterwards.
void LogarithmicFloatControlPointValueNormalizer::UpdateDerivedData()
{
   _lo = Exp10f(GetFloatMinimum() / _divisor);
   _hi = Exp10f(GetFloatMaximum() / _divisor);
}

float32 LogarithmicFloatControlPointValueNormalizer::MapFloatValue(float32 u) const
{
   // Avoids dividing by zero for an empty range, and also covers a cache that was never computed,
   // where both are 0.
   if (_lo == _hi) return 0.0f;
   const float32 level = ((GetFloatMaximum() - GetFloatMinimum()) * u) + GetFloatMinimum();
   // With -80 to 0 dB and divisor 80, _lo is 0.1 and _hi is 1; u = 0.5 is -40 dB, so the result is
   // (0.316 - 0.1) / 0.9 = 0.24.
   return (Exp10f(level / _divisor) - _lo) / (_hi - _lo);
}

float32 LogarithmicFloatControlPointValueNormalizer::UnmapFloatValue(float32 m) const
{
   if (GetFloatMinimum() == GetFloatMaximum()) return 0.0f;
   const float32 c = ((_hi - _lo) * m) + _lo;
   // Dividing by ln 10 turns the natural logarithm into a base-10 one, the inverse of Exp10f.
   const float32 v = (c > 0.0f) ? ((logf(c) * _divisor) / _ln10) : 0.0f;
   return (v - GetFloatMinimum()) / (GetFloatMaximum() - GetFloatMinimum());
}

uint32 LogarithmicFloatControlPointValueNormalizer::CalculateChecksum() const
{
   return FloatControlPointValueNormalizer::CalculateChecksum() + HashFloatBytes(_divisor);
}

status_t LogarithmicFloatControlPointValueNormalizer::SaveToArchive(Message& archive) const
{
   const status_t ret = FloatControlPointValueNormalizer::SaveToArchive(archive);
   if ((ret.IsError()) || (_divisor == DEFAULT_LOGARITHMIC_DIVISOR)) return ret;
   return archive.AddFloat("lf_ls", _divisor);
}

status_t LogarithmicFloatControlPointValueNormalizer::SetFromArchive(const Message& archive)
{
   const status_t ret = FloatControlPointValueNormalizer::SetFromArchive(archive);
   if (ret.IsError()) return ret;
   float32 divisor = DEFAULT_LOGARITHMIC_DIVISOR;
   // A missing field means 80, because SaveToArchive omits that value.
   _divisor = archive.FindFloat("lf_ls", 0, divisor).IsOK() ? divisor : DEFAULT_LOGARITHMIC_DIVISOR;
   UpdateDerivedData();
   return B_NO_ERROR;
}

} // namespace qorvcommon
