/*
 * Formats numbers with a fixed precision or a unit, and for gains, scales and rates also parses
 * the typed text back. The decimals and megabyte displays work in one direction only and answer
 * any text with the empty value. Gains and scales share their printing through
 * UnitsSuffixDisplayNormalizer and differ in how they parse and which typed characters they drop.
 * Rates are held in an int32 but treated as unsigned, so both directions must agree that all ones
 * means no limit.
 */
#include "qorvcommon/norm/NumericDisplayNormalizers.h"

#include <cstdio>

#include "corvid/util/CalculateHashCode.h"
#include "qorvcommon/norm/CheckedFormat.h"
#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/norm/NumberConversions.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

constexpr int64 BYTES_PER_MB = 1048576, BYTES_PER_KB = 1024;

/** A typed gain or scale beginning with 'n' (as in "N/A") reads as no value. */
bool IsNotApplicable(const String& s)
{
   return s.StartsWith('n') || s.StartsWith('N');
}

} // namespace

status_t NonArchivableControlPointValueNormalizer::SaveToArchive(Message&) const
{
   return B_UNIMPLEMENTED;
}

status_t NonArchivableControlPointValueNormalizer::SetFromArchive(const Message&)
{
   return B_UNIMPLEMENTED;
}

// ---- NDigitFloatDisplayNormalizer ----

void NDigitFloatDisplayNormalizer::SetDigits(uint32 digits)
{
   // The doubled percent sign prints as one, so 3 digits build the format "%.03f". _digits and
   // _format are set together here and must stay in step, since the archive stores only the
   // digits.
   char buf[32];
   snprintf(buf, sizeof(buf), "%%.%02uf", digits);
   _digits = digits;
   _format = buf;
}

ControlPointValue NDigitFloatDisplayNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   String text;
   if (PrintValueWithCheckedFormat(_format.Cstr(), MakeFloatValue(raw.GetValueFloat(-1.0f)), text).IsError())
      text.Clear(); // more digits than a checked format allows
   return MakeStringValue(text);
}

ControlPointValue NDigitFloatDisplayNormalizer::DenormalizeValue(const ControlPointValue&, NormFlags) const
{
   return ControlPointValue();
}

uint32 NDigitFloatDisplayNormalizer::CalculateChecksum() const
{
   return IControlPointValueNormalizer::CalculateChecksum() + _digits +
          CalculateHashCode(_format.Cstr(), _format.Length(), 0);
}

status_t NDigitFloatDisplayNormalizer::SaveToArchive(Message& archive) const
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SaveToArchive(archive)).IsError()) return ret;
   return (_digits != 0) ? archive.AddInt32("nd_n", static_cast<int32>(_digits)) : B_NO_ERROR;
}

status_t NDigitFloatDisplayNormalizer::SetFromArchive(const Message& archive)
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SetFromArchive(archive)).IsError()) return ret;
   int32 digits;
   // SaveToArchive leaves the field out for 0 digits, so a missing field is read as 0 and not as
   // an error. Going through SetDigits rebuilds the format too.
   SetDigits(archive.FindInt32("nd_n", 0, digits).IsOK() ? static_cast<uint32>(digits) : 0);
   return B_NO_ERROR;
}

// ---- ShowMegabytesDisplayNormalizer ----

ControlPointValue ShowMegabytesDisplayNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   if (raw.GetValueType() != VALUE_TYPE_INT32) return MakeStringValue("");
   // Widening to 64 bits first lets the lowest int32 be negated without overflow.
   const int64 v = raw.GetValueInt32();
   const int64 magnitude = (v < 0) ? -v : v;
   char buf[32];
   // The decimal is cut off, not rounded: 1572864 gives "1.5MB" and 1048575 gives "0.9MB". The
   // sign is printed apart because a count such as -524288 has a whole part of 0, which would lose
   // it.
   snprintf(buf, sizeof(buf), "%s%lli.%lliMB", (v < 0) ? "-" : "", static_cast<long long>(magnitude / BYTES_PER_MB),
            static_cast<long long>(((magnitude % BYTES_PER_MB) * 10) / BYTES_PER_MB));
   return MakeStringValue(buf);
}

ControlPointValue ShowMegabytesDisplayNormalizer::DenormalizeValue(const ControlPointValue&, NormFlags) const
{
   return ControlPointValue();
}

// ---- Gains and scales ----

ControlPointValue UnitsSuffixDisplayNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   if (raw.GetValueType() != VALUE_TYPE_FLOAT) return MakeStringValue("N/A");
   char buf[64]; // the largest float has 39 digits
   snprintf(buf, sizeof(buf), "%.0f", static_cast<float64>(raw.GetValueFloat()));
   return MakeStringValue(String(buf) + _suffix);
}

ControlPointValue PreampGainDisplayNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags) const
{
   const String& s = text.GetValueString();
   if (IsNotApplicable(s)) return ControlPointValue();
   // Parsing stops at the first character that is not a digit, so "33dBu" gives 33. Text without a
   // number parses as 0 and is raised to 10, while 200 is lowered to 65.
   const int32 g = ParseLeadingInt32(s.Trim().Cstr());
   return MakeFloatValue((g < 10) ? 10.0f : ((g > 65) ? 65.0f : static_cast<float32>(g)));
}

status_t PreampGainDisplayNormalizer::FilterInputCharacter(String&, const String& typedCharacter) const
{
   // The parser reads whole numbers only, so a decimal point would have no use in the entry.
   return (typedCharacter == ".") ? B_NO_ERROR : B_UNIMPLEMENTED;
}

ControlPointValue AnalogScaleDisplayNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags) const
{
   const String& s = text.GetValueString();
   if (IsNotApplicable(s)) return ControlPointValue();
   // 19 gives 16 and 20 gives 26; text without a number parses as 0 and so gives 16.
   return MakeFloatValue((ParseLeadingInt32(s.Trim().Cstr()) > 19) ? 26.0f : 16.0f);
}

status_t AnalogScaleDisplayNormalizer::FilterInputCharacter(String&, const String& typedCharacter) const
{
   return ((typedCharacter == "-") || (typedCharacter == ".")) ? B_NO_ERROR : B_UNIMPLEMENTED;
}

// ---- UDPOutputRateDisplayNormalizer ----

ControlPointValue UDPOutputRateDisplayNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   if (raw.GetValueType() != VALUE_TYPE_INT32) return MakeStringValue("");
   const uint32 v = static_cast<uint32>(raw.GetValueInt32());
   if (v == 0xFFFFFFFF) return MakeStringValue("Unlimited");
   // A unit is used only when it divides the rate exactly, the larger one first, so the text loses
   // nothing: 2097152 is "2 MB/sec", 3072 is "3 kB/sec", and 1536 stays "1536 bytes/sec". A rate
   // of 0 shows as "0 MB/sec".
   if ((v & 0xFFFFF) == 0) return MakeStringValue(String("%1 MB/sec").Arg(static_cast<unsigned>(v >> 20), "%u"));
   if ((v & 0x3FF) == 0) return MakeStringValue(String("%1 kB/sec").Arg(static_cast<unsigned>(v >> 10), "%u"));
   return MakeStringValue(String("%1 bytes/sec").Arg(static_cast<unsigned>(v), "%u"));
}

ControlPointValue UDPOutputRateDisplayNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags) const
{
   const String& t = text.GetValueString();
   // This test must come before the one for 'm', because "Unlimited" contains an m as well.
   if (t.IndexOfIgnoreCase('u') >= 0) return MakeInt32Value(-1);

   int64 scale = 1;
   if (t.IndexOfIgnoreCase('m') >= 0)
      scale = BYTES_PER_MB;
   else if (t.IndexOfIgnoreCase('k') >= 0)
      scale = BYTES_PER_KB;

   // The 32 bits hold a signed or an unsigned rate; a product past both ends saturates (past the top at all ones,
   // which reads as no limit).
   const int64 n = ParseLeadingLong(t.Cstr());
   constexpr int64 lowest = INT32_MIN, highest = UINT32_MAX;
   // Comparing with the limit divided by the scale avoids an overflowing product. With an M the
   // largest accepted number is 4095; 5000 saturates to all ones, which shows as "Unlimited".
   const int64 rate = (n > highest / scale) ? highest : ((n < lowest / scale) ? lowest : (n * scale));
   // Rates above INT32_MAX are stored as negative numbers with the same bits: 3000 MB is
   // 3145728000, kept as -1149239296, and NormalizeValue reads it back as unsigned.
   return MakeInt32Value(static_cast<int32>(static_cast<uint32>(rate)));
}

} // namespace qorvcommon
