/*
 * Converts dynamics times between int64 nanoseconds and millisecond text. Both directions snap to
 * the same resolution, and the typed direction then limits the result to the allowed range. Of the
 * two settings kept here, the minimum alone is archived and hashed, so an object filled from an
 * archive keeps the resolution it was constructed with.
 */
#include "qorvcommon/norm/DynamicsTimeTextNormalizer.h"

#include <cstdio>

#include "qorvcommon/norm/DisplayNormalizerSupport.h"
#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/norm/NumberConversions.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

const char* const MINIMUM_FIELD = "mv";

/** a + b, held at the int64 range. */
int64 SaturatingAddInt64(int64 a, int64 b)
{
   int64 sum;
   if (!__builtin_add_overflow(a, b, &sum)) return sum;
   // A sum can overflow only when both operands have the same sign, so the sign of b tells which
   // end of the range was passed.
   return (b > 0) ? INT64_MAX : INT64_MIN;
}

/** v rounded half up to a multiple of resolution (toward zero below 0, as the remainder keeps v's sign). */
int64 SnapToResolution(int64 v, int64 resolution)
{
   // With a resolution of 100000, 12345678 becomes 12395678, and taking off the remainder 95678
   // leaves 12300000.
   v = SaturatingAddInt64(v, resolution / 2);
   return v - (v % resolution);
}

} // namespace

// A resolution of 0 or less becomes 1, since SnapToResolution takes a remainder by it and must not
// divide by zero.
DynamicsTimeDisplayNormalizer::DynamicsTimeDisplayNormalizer(int64 resolution, int64 minimum)
    : _resolution((resolution > 0) ? resolution : 1), _minimum(minimum)
{
}

ControlPointValue DynamicsTimeDisplayNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   const int64 a = raw.GetValueInt64(-1);
   if (a < 0) return MakeStringValue(String());
   // Rounded to the resolution, then 500 ns more, so that cutting to whole microseconds gives the nearest one.
   const int64 c = SaturatingAddInt64(SnapToResolution(a, _resolution), 500);
   char buf[64];
   // A snapped time of 12300000 ns arrives here as 12300500 and splits into 12 and 300, which
   // prints "12.300ms".
   snprintf(buf, sizeof(buf), "%lli.%03llims", static_cast<long long>(c / 1000000),
            static_cast<long long>((c % 1000000) / 1000));
   return MakeStringValue(buf);
}

ControlPointValue DynamicsTimeDisplayNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags flags) const
{
   const double milliseconds = ParseLeadingDouble(text.GetValueString().Cstr());
   const int64 n = SnapToResolution(SaturatingTruncate<int64>(milliseconds * 1000000.0), _resolution);
   // The clamp comes after the snap, so a minimum that is no multiple of the resolution is still
   // returned exactly.
   return ClampControlPointValue(MakeInt64Value(n), MakeInt64Value(_minimum), MakeInt64Value(MAXIMUM_NANOSECONDS),
                                 flags);
}

status_t DynamicsTimeDisplayNormalizer::FilterInputCharacter(String& entryText, const String& typedCharacter) const
{
   if ((typedCharacter != ".") || (entryText.IndexOf('.') >= 0)) return B_BAD_ARGUMENT;
   entryText += '.';
   return B_NO_ERROR;
}

uint32 DynamicsTimeDisplayNormalizer::CalculateChecksum() const
{
   return IControlPointValueNormalizer::CalculateChecksum() + CalculateHashCode(&_minimum, sizeof(_minimum), 0);
}

status_t DynamicsTimeDisplayNormalizer::SaveToArchive(Message& archive) const
{
   const status_t ret = IControlPointValueNormalizer::SaveToArchive(archive);
   if (ret.IsError()) return ret;
   return (_minimum != 0) ? archive.AddInt64(MINIMUM_FIELD, _minimum) : B_NO_ERROR;
}

status_t DynamicsTimeDisplayNormalizer::SetFromArchive(const Message& archive)
{
   const status_t ret = IControlPointValueNormalizer::SetFromArchive(archive);
   if (ret.IsError()) return ret;
   int64 minimum = 0;
   // A missing field must reset the minimum to 0, because SaveToArchive leaves the field out for
   // that value.
   _minimum = archive.FindInt64(MINIMUM_FIELD, 0, minimum).IsOK() ? minimum : 0;
   return B_NO_ERROR;
}

} // namespace qorvcommon
