/*
 * Turns levels into text and typed text into levels for two kinds of decibel value. Both classes
 * leave the printing and number reading to StringControlPointValueNormalizer and add their own
 * rules around it: the floor shown as a word, words typed in place of numbers, and a missing sign
 * read as attenuation. DecibelStringNormalizer settles the sign in the text before the base class
 * reads it, while MakeupGainDecibelStringNormalizer corrects the number afterwards and then clamps
 * it to its own range.
 */
#include "qorvcommon/norm/DecibelTextNormalizers.h"

#include "qorvcommon/norm/DisplayNormalizerSupport.h"
#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/norm/NumberConversions.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

const char* const DECIBEL_FORMAT = "%+.01fdB";

/** The levels offered as typical choices, loudest first. */
constexpr int32 _dBs[] = {20, 15, 10, 5, 0, -5, -10, -15, -20, -25, -30, -35, -45, -60, -90};

constexpr float32 MAKEUP_GAIN_FLOOR = -90.0f;
constexpr float32 MAKEUP_GAIN_CEILING = 50.0f;

bool ContainsCharIgnoreCase(const String& s, char c)
{
   return s.IndexOfIgnoreCase(c) >= 0;
}

} // namespace

DecibelStringNormalizer::DecibelStringNormalizer(float32 minimum, float32 maximum)
    : StringControlPointValueNormalizer(DECIBEL_FORMAT, MakeFloatValue(minimum), MakeFloatValue(maximum))
{
}

ControlPointValue DecibelStringNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags flags) const
{
   if ((!flags.IsBitSet(NORM_FLAG_RELATIVE)) && (GetMinimum().GetValueFloat() >= raw.GetValueFloat(-1.0f)))
      return MakeStringValue("-inf");
   return StringControlPointValueNormalizer::NormalizeValue(raw, flags);
}

ControlPointValue DecibelStringNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags flags) const
{
   // Trimming comes first because the sign test below looks at the first character; in " +3" the
   // leading space would hide the plus.
   String t = text.GetValueString().Trim();
   if (!flags.IsBitSet(NORM_FLAG_RELATIVE))
   {
      // inf, min, none ... zero ... max
      if ((ContainsCharIgnoreCase(t, 'i')) || (ContainsCharIgnoreCase(t, 'n')))
         return MakeFloatValue(GetMinimum().GetValueFloat());
      // The letters of "dB" are not among i, n, z and x, so "-12dB" passes these tests and is read
      // as a number.
      if (ContainsCharIgnoreCase(t, 'z')) return MakeFloatValue(0.0f);
      if (ContainsCharIgnoreCase(t, 'x')) return MakeFloatValue(GetMaximum().GetValueFloat());
      if ((!t.StartsWith('+')) && (!t.StartsWith('-'))) t = t.Prepend("-"); // an unsigned number attenuates
   }
   return MakeFloatValue(
       StringControlPointValueNormalizer::DenormalizeValue(MakeStringValue(t), flags).GetValueFloat());
}

status_t DecibelStringNormalizer::EnumerateDenormalizedValueSequence(uint32 maxCount,
                                                                     Queue<ControlPointValue>& out) const
{
   const double top = RoundHalfAwayFromZero(GetMaximum().GetValueFloat());
   // maxCount limits the entries looked at, not those added: with a maximum of 10 and a maxCount
   // of 3, the steps 20, 15 and 10 are looked at and only 10 is added.
   for (uint32 i = 0; (i < maxCount) && (i < CORVID_ARRAYITEMS(_dBs)); i++)
      if ((_dBs[i] <= top) && (out.AddTail(MakeFloatValue(static_cast<float32>(_dBs[i]))).IsError()))
         return B_OUT_OF_MEMORY;
   return B_NO_ERROR;
}

// The base range is wider than the gain's own, which gives relative entries their span of -200 ..
// 200; absolute ones are narrowed in DenormalizeValue.
MakeupGainDecibelStringNormalizer::MakeupGainDecibelStringNormalizer()
    : StringControlPointValueNormalizer(DECIBEL_FORMAT, MakeFloatValue(-100.0f), MakeFloatValue(100.0f))
{
}

ControlPointValue MakeupGainDecibelStringNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags flags) const
{
   if (raw.GetValueFloat(-1.0f) <= MAKEUP_GAIN_FLOOR) return MakeStringValue("-inf");
   return StringControlPointValueNormalizer::NormalizeValue(raw, flags);
}

ControlPointValue MakeupGainDecibelStringNormalizer::DenormalizeValue(const ControlPointValue& text,
                                                                      NormFlags flags) const
{
   const String& s = text.GetValueString();
   if (ContainsCharIgnoreCase(s, 'i')) return MakeFloatValue(MAKEUP_GAIN_FLOOR);

   float32 f = StringControlPointValueNormalizer::DenormalizeValue(text, flags).GetValueFloat();
   if (flags.IsBitSet(NORM_FLAG_RELATIVE)) return MakeFloatValue(f);
   // The sign is settled before the clamp: "60" becomes -60 and stays there, whereas clamping
   // first would give 50 and then -50.
   if ((f > 0.0f) && (s.IndexOf('+') < 0)) f = -f;
   return ClampControlPointValue(MakeFloatValue(f), MakeFloatValue(MAKEUP_GAIN_FLOOR),
                                 MakeFloatValue(MAKEUP_GAIN_CEILING), flags);
}

} // namespace qorvcommon
