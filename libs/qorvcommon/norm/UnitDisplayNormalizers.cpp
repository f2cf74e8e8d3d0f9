/*
 * Turns raw times and gains into the text a user sees and turns typed text back into raw values.
 * NormalizeValue formats; DenormalizeValue parses the leading number, scales it to the raw unit
 * and, except for time codes, clamps it to the allowed range. The numbers pass through saturating
 * conversions before the clamp, so oversized input ends at a limit instead of overflowing. The
 * time code class limits its fields by modulo instead, and it alone stores its display form in the
 * archive and checksum.
 */
#include "qorvcommon/norm/UnitDisplayNormalizers.h"

#include <cstdio>

#include "corvid/util/StringTokenizer.h"
#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/norm/NumberConversions.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

// Raw values in dB, offered in this order; they fit both bands, as the narrower one ends at 15 dB.
constexpr float32 EQ_GAIN_SEQUENCE[] = {-15.0f, -10.0f, -5.0f, 0.0f, 5.0f, 10.0f, 15.0f};
constexpr int32 WAIT_FADE_SEQUENCE[] = {0, 10, 50, 100, 200, 500, 1000, 5000};

constexpr int64 MS_PER_HOUR = 3600000, MS_PER_MINUTE = 60000, MS_PER_SECOND = 1000;

/** 596 hours of milliseconds fit an int32, 597 would not. */
constexpr int64 TIME_CODE_HOURS_MODULUS = 596;

} // namespace

// ---- PRAXERDelayDisplayNormalizer ----

ControlPointValue PRAXERDelayDisplayNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   if (raw.GetValueType() != VALUE_TYPE_INT64) return MakeStringValue("");
   char buf[64];
   // Five decimals resolve 10 ns, enough to show the maximum exactly: 682656250 becomes
   // "682.65625".
   snprintf(buf, sizeof(buf), "%.05f", static_cast<float64>(raw.GetValueInt64()) / 1000000.0);
   return MakeStringValue(buf);
}

ControlPointValue PRAXERDelayDisplayNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags flags) const
{
   const String& s = text.GetValueString();
   // Empty text must stay distinguishable from a typed 0, so it gives a value without a type.
   if (s.IsEmpty()) return ControlPointValue();
   // "1.5" becomes 1500000 ns; saturating first keeps a huge number within int64 until the clamp
   // brings it down to MAXIMUM_NS.
   const int64 ns = SaturatingTruncate<int64>(ParseLeadingDouble(s.Cstr()) * 1000000.0);
   return ClampControlPointValue(MakeInt64Value(ns), MakeInt64Value(0), MakeInt64Value(MAXIMUM_NS), flags);
}

status_t PRAXERDelayDisplayNormalizer::FilterInputCharacter(String& entryText, const String& typedCharacter) const
{
   return AcceptOneDecimalPoint(entryText, typedCharacter);
}

// ---- EQGainDisplayNormalizer ----

ControlPointValue EQGainDisplayNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   if (raw.GetValueType() != VALUE_TYPE_FLOAT) return MakeStringValue("");
   char buf[64];
   // The plus flag writes a sign for positive gains too, so 3.5 reads "+3.5" and 0 reads "+0.0".
   snprintf(buf, sizeof(buf), "%+.01f", static_cast<float64>(raw.GetValueFloat()));
   return MakeStringValue(buf);
}

ControlPointValue EQGainDisplayNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags flags) const
{
   const String& s = text.GetValueString();
   if (s.IsEmpty()) return ControlPointValue();
   const float32 limit = _troughBand ? 15.0f : 18.0f;
   // The sign step needs the text as well as the number, and it runs before the clamp so that the
   // limits apply to the final gain.
   const float32 x = ApplyTypedGainSign(SaturatingFloat(ParseLeadingDouble(s.Cstr())), s, flags);
   return ClampControlPointValue(MakeFloatValue(x), MakeFloatValue(-limit), MakeFloatValue(limit), flags);
}

status_t EQGainDisplayNormalizer::EnumerateDenormalizedValueSequence(uint32, Queue<ControlPointValue>& out) const
{
   // If the queue runs out of memory, the values added so far stay in it.
   for (const float32 v : EQ_GAIN_SEQUENCE)
      if (out.AddTail(MakeFloatValue(v)).IsError()) return B_OUT_OF_MEMORY;
   return B_NO_ERROR;
}

// ---- WaitFadeDisplayNormalizer ----

ControlPointValue WaitFadeDisplayNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   const int32 ms = raw.GetValueInt32(0);
   char buf[32];
   // 12500 ms reads "12" abbreviated and "12.50" in full; below 10 s both forms keep two decimals.
   // Hundredths are cut, not rounded: 1239 gives "1.23".
   if ((_abbreviated) && (ms >= 10000))
      snprintf(buf, sizeof(buf), "%i", static_cast<int>(ms / 1000));
   else
      snprintf(buf, sizeof(buf), "%i.%02i", static_cast<int>(ms / 1000), static_cast<int>((ms % 1000) / 10));
   return MakeStringValue(buf);
}

ControlPointValue WaitFadeDisplayNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags flags) const
{
   const int32 ms = SaturatingTruncate<int32>(ParseLeadingDouble(text.GetValueString().Cstr()) * 1000.0);
   return ClampControlPointValue(MakeInt32Value(ms), MakeInt32Value(0), MakeInt32Value(MAXIMUM_MS), flags);
}

status_t WaitFadeDisplayNormalizer::FilterInputCharacter(String& entryText, const String& typedCharacter) const
{
   return AcceptOneDecimalPoint(entryText, typedCharacter);
}

status_t WaitFadeDisplayNormalizer::EnumerateDenormalizedValueSequence(uint32 maxCount,
                                                                       Queue<ControlPointValue>& out) const
{
   for (uint32 i = 0; (i < maxCount) && (i < CORVID_ARRAYITEMS(WAIT_FADE_SEQUENCE)); i++)
      if (out.AddTail(MakeInt32Value(WAIT_FADE_SEQUENCE[i])).IsError()) return B_OUT_OF_MEMORY;
   return B_NO_ERROR;
}

// ---- TimeCodeMillisecondsDisplayNormalizer ----

ControlPointValue TimeCodeMillisecondsDisplayNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   const int32 ms = raw.GetValueInt32(0);
   char buf[64];
   snprintf(buf, sizeof(buf), "%i:%02i:%02i.%03i", static_cast<int>(ms / MS_PER_HOUR),
            static_cast<int>((ms / MS_PER_MINUTE) % 60), static_cast<int>((ms / MS_PER_SECOND) % 60),
            static_cast<int>(ms % MS_PER_SECOND));
   if (!_omitLeadingZeroes) return MakeStringValue(buf);

   // Start at the first significant digit, but never after the units of the seconds.
   const char* start = buf;
   while ((*start != '\0') && ((*start < '1') || (*start > '9'))) start++;
   const char* point = strchr(buf, '.');
   // When the first non-zero digit lies after the point, or there is none, the start moves back to
   // the digit before the point: 500 ms is "0:00:00.500" and becomes "0.500", and 0 becomes
   // "0.000". For 65000 the start already lies before the point, giving "1:05.000".
   if ((point != nullptr) && (point > buf) && ((*start == '\0') || (point < start))) start = point - 1;
   return MakeStringValue(start);
}

ControlPointValue TimeCodeMillisecondsDisplayNormalizer::DenormalizeValue(const ControlPointValue& text,
                                                                          NormFlags) const
{
   const String& s = text.GetValueString();
   const int32 point = s.IndexOf('.');
   const String fieldsText = (point >= 0) ? s.Substring(0, static_cast<uint32>(point)) : s;

   int64 fields[4] = {0, 0, 0, 0};
   uint32 count = 0;
   StringTokenizer tok(fieldsText.Cstr(), ":", " \t\r\n");
   // The count is tested before the next token is fetched, so a fifth field is ignored and never
   // written past the array.
   for (const char* t; (count < 4) && ((t = tok.GetNextToken()) != nullptr);) fields[count++] = ParseLeadingLong(t);

   int64 hours = 0, minutes = 0, seconds = 0, ms = 0;
   switch (count)
   {
   case 1:
      seconds = fields[0];
      break;
   case 2:
      minutes = fields[0];
      seconds = fields[1];
      break;
   case 3:
   // With three fields the fourth is still its initial 0, so both cases can share this code.
   case 4:
      hours = fields[0];
      minutes = fields[1];
      seconds = fields[2];
      ms = fields[3];
      break;
   default:
      break;
   }
   // The digits after the point are a count of milliseconds, not a fraction: "1:05.5" gives 65005.
   // With four fields the fourth has already supplied the milliseconds, and the text after the
   // point is ignored.
   if ((point >= 0) && (count < 4)) ms = ParseLeadingLong(s.Cstr() + point + 1);

   // "1:02:03.004" gives 3600000 + 120000 + 3000 + 4 = 3723004. Each field is reduced before it is
   // multiplied, which keeps the sum within int32 for the cast below.
   const int64 total = ((hours % TIME_CODE_HOURS_MODULUS) * MS_PER_HOUR) + ((minutes % 60) * MS_PER_MINUTE) +
                       ((seconds % 60) * MS_PER_SECOND) + (ms % 1000);
   return MakeInt32Value(static_cast<int32>(total)); // within +-2145599999
}

uint32 TimeCodeMillisecondsDisplayNormalizer::CalculateChecksum() const
{
   // The flag changes the text produced, so two instances that differ only in it get different
   // checksums.
   return IControlPointValueNormalizer::CalculateChecksum() + (_omitLeadingZeroes ? 1 : 0);
}

status_t TimeCodeMillisecondsDisplayNormalizer::SaveToArchive(Message& archive) const
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SaveToArchive(archive)).IsError()) return ret;
   return _omitLeadingZeroes ? archive.AddBool("tcm_oz", true) : B_NO_ERROR;
}

status_t TimeCodeMillisecondsDisplayNormalizer::SetFromArchive(const Message& archive)
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SetFromArchive(archive)).IsError()) return ret;
   bool omit = false;
   // A missing field means false, matching SaveToArchive, and also resets an instance that was
   // true before.
   _omitLeadingZeroes = (archive.FindBool("tcm_oz", 0, omit).IsOK()) && (omit);
   return B_NO_ERROR;
}

} // namespace qorvcommon
