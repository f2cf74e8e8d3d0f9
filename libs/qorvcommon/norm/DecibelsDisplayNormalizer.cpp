/*
 * Prints a decibel level through the instance's printf-style format and reads typed text back as a
 * float clamped between the floor and the maximum. The format and the maximum are the whole state
 * of the class; the checksum covers both, and the archive holds each only when it differs from the
 * default that SetFromArchive restores. The minus-infinity text works in both directions, shown on
 * request and recognised when typed.
 */
#include "qorvcommon/norm/DecibelsDisplayNormalizer.h"

#include "corvid/util/CalculateHashCode.h"
#include "qorvcommon/norm/CheckedFormat.h"
#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/norm/NumberConversions.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

constexpr float32 DECIBELS_VALUE_SEQUENCE[] = {0.0f,   -5.0f,  -10.0f, -15.0f, -20.0f, -25.0f,
                                               -30.0f, -35.0f, -45.0f, -60.0f, -90.0f};

} // namespace

DecibelsDisplayNormalizer::DecibelsDisplayNormalizer(const String& format, float32 maximum)
    : _format(format), _maximum(maximum)
{
}

const String& DecibelsDisplayNormalizer::GetInfinityString()
{
   static const String _infinity("-\xE2\x88\x9E");
   return _infinity;
}

ControlPointValue DecibelsDisplayNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags flags) const
{
   if (raw.GetValueType() != VALUE_TYPE_FLOAT) return MakeStringValue("");
   const float32 x = raw.GetValueFloat();
   // Without the flag a level at the floor goes through the format like any other, so -90 with
   // "%+.01fdB" prints "-90.0dB".
   if ((x <= FLOOR_DB) && (flags.IsBitSet(NORM_FLAG_MINUS_INFINITY))) return MakeStringValue(GetInfinityString());

   String text;
   if (PrintValueWithCheckedFormat(_format.Cstr(), raw, text).IsError()) text.Clear();
   return MakeStringValue(text);
}

ControlPointValue DecibelsDisplayNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags flags) const
{
   const String& s = text.GetValueString();
   // An empty entry gives no level at all, which keeps it distinct from a typed 0.
   if (s.IsEmpty()) return ControlPointValue();
   if (s == GetInfinityString()) return MakeFloatValue(FLOOR_DB);

   // The sign rule runs before the clamp: with a maximum of 10, "20" becomes -20 and is kept,
   // while "+20" is cut to 10.
   const float32 x = ApplyTypedGainSign(SaturatingFloat(ParseLeadingDouble(s.Cstr())), s, flags);
   return ClampControlPointValue(MakeFloatValue(x), MakeFloatValue(FLOOR_DB), MakeFloatValue(_maximum), flags);
}

uint32 DecibelsDisplayNormalizer::CalculateChecksum() const
{
   return IControlPointValueNormalizer::CalculateChecksum() + HashFloatBytes(_maximum) +
          CalculateHashCode(_format.Cstr(), _format.Length(), 0);
}

status_t DecibelsDisplayNormalizer::EnumerateDenormalizedValueSequence(uint32 maxCount,
                                                                       Queue<ControlPointValue>& out) const
{
   for (uint32 i = 0; (i < maxCount) && (i < CORVID_ARRAYITEMS(DECIBELS_VALUE_SEQUENCE)); i++)
      if (out.AddTail(MakeFloatValue(DECIBELS_VALUE_SEQUENCE[i])).IsError()) return B_OUT_OF_MEMORY;
   return B_NO_ERROR;
}

status_t DecibelsDisplayNormalizer::SaveToArchive(Message& archive) const
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SaveToArchive(archive)).IsError()) return ret;
   if ((_format.HasChars()) && ((ret = archive.AddString("dd_fmt", _format)).IsError())) return ret;
   // The default is left out of the archive, so changing DEFAULT_MAXIMUM_DB would also change what
   // already saved archives mean.
   return (_maximum != DEFAULT_MAXIMUM_DB) ? archive.AddFloat("dd_max", _maximum) : B_NO_ERROR;
}

status_t DecibelsDisplayNormalizer::SetFromArchive(const Message& archive)
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SetFromArchive(archive)).IsError()) return ret;

   // The format reaches printf: one from an archive must be one floating-point conversion and nothing else.
   if ((archive.FindString("dd_fmt", 0, _format).IsError()) ||
       (!IsFormatSafeForValueType(_format.Cstr(), VALUE_TYPE_FLOAT)))
      _format.Clear();
   // An absent field is reset rather than kept, so an object that held other settings before does
   // not carry them over.
   if (archive.FindFloat("dd_max", 0, _maximum).IsError()) _maximum = DEFAULT_MAXIMUM_DB;
   return B_NO_ERROR;
}

} // namespace qorvcommon
