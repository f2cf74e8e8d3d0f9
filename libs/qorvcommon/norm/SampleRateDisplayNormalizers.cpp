/*
 * Converts three unrelated kinds of int32 setting to text and back: sample rates, clock sources
 * and a pair of numbers packed into one value. The converters keep no state apart from the form
 * flag of the sample rate one, which selects both the text layout and whether parsing snaps to the
 * rate table. That same table feeds the list of rates offered, so changing it alters both. Parsing
 * is lenient throughout and picks out digits or letters instead of demanding the exact displayed
 * text.
 */
#include "qorvcommon/norm/SampleRateDisplayNormalizers.h"

#include <cstdio>
#include <cstdlib>

#include "corvid/util/AsciiCharacters.h"
#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/norm/NumberConversions.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

// Kept ascending: the nearest-rate search relies on it to settle ties on the lower rate, and the
// rates are offered in this order.
constexpr int32 TRANSMIT_RATES[] = {48000, 64000, 96000, 192000};
// INTERNAL_CLOCK also serves as the upper bound of the input pair codes, and EXTERNAL_CLOCK as the
// last code enumerated.
constexpr int32 INTERNAL_CLOCK = 12, EXTERNAL_CLOCK = 13;

} // namespace

int GetClosestSupportedAESTransmitValue(int rate)
{
   int best = TRANSMIT_RATES[0];
   // The strict comparison keeps the earlier rate on a tie: 56000 is 8000 away from both 48000 and
   // 64000, and gives 48000. The differences are taken in 64 bits because a rate near the int32
   // minimum would overflow them.
   for (const int32 r : TRANSMIT_RATES)
      if (std::llabs(static_cast<int64>(r) - rate) < std::llabs(static_cast<int64>(best) - rate)) best = r;
   return best;
}

// ---- SampleRateDisplayNormalizer ----

ControlPointValue SampleRateDisplayNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   // Other value types are folded into -1, so they share the negative rate's path and give an
   // empty string, not the empty value.
   const int32 r = (raw.GetValueType() == VALUE_TYPE_INT32) ? raw.GetValueInt32() : -1;
   if (r < 0) return MakeStringValue("");
   // The meter form cuts to hundredths of a kHz: 44100 gives "44.10" and 44099 gives "44.09". The
   // setting form rounds to whole kHz, adding its 500 in 64 bits so that rates near the int32
   // maximum do not overflow.
   char buf[32];
   if (_meterForm)
      snprintf(buf, sizeof(buf), "%u.%.02u", static_cast<unsigned>(r / 1000), static_cast<unsigned>((r % 1000) / 10));
   else
      snprintf(buf, sizeof(buf), "%i kHz", static_cast<int>((static_cast<int64>(r) + 500) / 1000));
   return MakeStringValue(buf);
}

ControlPointValue SampleRateDisplayNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags) const
{
   const String& s = text.GetValueString();
   if (s.IsEmpty()) return ControlPointValue();

   // Any number of kHz past these ends is past the int32 range of Hz already, and the sums below stay in range.
   constexpr int64 KHZ_LIMIT = 10000000;
   const int64 kHz = ParseLeadingLong(s.Cstr());
   int64 r = ((kHz > KHZ_LIMIT) ? KHZ_LIMIT : ((kHz < -KHZ_LIMIT) ? -KHZ_LIMIT : kHz)) * 1000;
   if (_meterForm)
   {
      const int32 point = s.IndexOf('.');
      if (point >= 0)
      {
         // The digits after the point are a fraction of a kHz: the first three count, in Hz.
         const char* p = s.Cstr() + point + 1;
         int64 hz = 0;
         // The pointer stays on the first non-digit, so missing places count as zeros and the
         // terminator is never passed: ".1" builds 1, 10, 100 Hz, making "44.1" 44100.
         for (uint32 i = 0; i < 3; i++) hz = (hz * 10) + (IsAsciiDigit(*p) ? (*p++ - '0') : 0);
         r += hz;
      }
      return MakeInt32Value(SaturatingInt32(r));
   }
   // Displaying and parsing need not return the same rate here: 44100 shows as "44 kHz", which
   // parses to 44000 and snaps to 48000.
   return MakeInt32Value(GetClosestSupportedAESTransmitValue(SaturatingInt32(r)));
}

status_t SampleRateDisplayNormalizer::FilterInputCharacter(String& entryText, const String& typedCharacter) const
{
   return _meterForm ? AcceptOneDecimalPoint(entryText, typedCharacter) : B_ERROR;
}

status_t SampleRateDisplayNormalizer::EnumerateDenormalizedValueSequence(uint32 maxCount,
                                                                         Queue<ControlPointValue>& out) const
{
   for (const int32 r : TRANSMIT_RATES)
      if (out.GetNumItems() < maxCount) (void)out.AddTail(MakeInt32Value(r));
   return B_NO_ERROR;
}

// ---- AESClockSourceDisplayNormalizer ----

ControlPointValue AESClockSourceDisplayNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   if (raw.GetValueType() != VALUE_TYPE_INT32) return ControlPointValue();
   const int32 code = raw.GetValueInt32();
   if ((code >= 0) && (code < INTERNAL_CLOCK))
   {
      char buf[32];
      snprintf(buf, sizeof(buf), "AES Input Pair %i", static_cast<int>(code + 1));
      return MakeStringValue(buf);
   }
   if (code == INTERNAL_CLOCK) return MakeStringValue("Internal 96kHz");
   if (code == EXTERNAL_CLOCK) return MakeStringValue("External (local)");
   return ControlPointValue();
}

ControlPointValue AESClockSourceDisplayNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags) const
{
   const String s = text.GetValueString().Trim();
   if (s.IsEmpty()) return ControlPointValue();

   // Digits have to be tried before words: "AES Input Pair 3" contains an 'i' and would otherwise
   // be taken for the internal clock. The first number decides alone, so "13" gives the empty
   // value without reaching the word tests.
   for (uint32 i = 0; i < s.Length(); i++)
      if (IsAsciiDigit(s[i]))
      {
         const int32 n = ParseLeadingInt32(s.Cstr() + i);
         if (n == 96) return MakeInt32Value(INTERNAL_CLOCK);
         if ((n >= 1) && (n <= 12)) return MakeInt32Value(n - 1);
         return ControlPointValue();
      }

   // Words: an 'i' means internal even beside an 'e' ("internal" holds both), an 'e' alone external.
   if (s.IndexOfIgnoreCase('i') >= 0) return MakeInt32Value(INTERNAL_CLOCK);
   if (s.IndexOfIgnoreCase('e') >= 0) return MakeInt32Value(EXTERNAL_CLOCK);
   return ControlPointValue();
}

status_t AESClockSourceDisplayNormalizer::EnumerateDenormalizedValueSequence(uint32 maxCount,
                                                                             Queue<ControlPointValue>& out) const
{
   for (int32 code = 0; (code <= EXTERNAL_CLOCK) && (out.GetNumItems() < maxCount); code++)
      if (out.AddTail(MakeInt32Value(code)).IsError()) return B_OUT_OF_MEMORY;
   return B_NO_ERROR;
}

// ---- CueListEntryIDChordDisplayNormalizer ----

ControlPointValue CueListEntryIDChordDisplayNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   if (raw.GetValueType() != VALUE_TYPE_INT32) return ControlPointValue();
   const int32 v = raw.GetValueInt32();
   if (v < 0) return MakeStringValue("Unset");
   char buf[32];
   // The low half is shown as signed 16-bit: 196613 (3 * 65536 + 5) gives "3,5", while 0x0003FFFF
   // gives "3,-1".
   snprintf(buf, sizeof(buf), "%i,%i", static_cast<int>(v >> 16), static_cast<int>(static_cast<int16>(v & 0xFFFF)));
   return MakeStringValue(buf);
}

ControlPointValue CueListEntryIDChordDisplayNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags) const
{
   const String s = text.GetValueString().Trim();
   if (s.IsEmpty()) return ControlPointValue();

   // The first two runs of digits, each kept modulo 2^16 and read as a signed 16-bit number.
   int32 numbers[2];
   uint32 found = 0;
   const char* p = s.Cstr();
   while ((found < 2) && (*p != '\0'))
   {
      if (!IsAsciiDigit(*p))
      {
         p++;
         continue;
      }
      uint16 n = 0;
      // Wrapping in 16 bits keeps long digit runs free of signed overflow: 65541 becomes 5, and
      // 40000 becomes -25536 once read as signed, which makes the whole result -1.
      for (; IsAsciiDigit(*p); p++) n = static_cast<uint16>((n * 10) + (*p - '0'));
      numbers[found++] = static_cast<int16>(n);
   }
   // The count is tested first because entries of numbers that were not found are uninitialized.
   // "Unset" has no digits, so it returns to -1 here.
   if ((found < 2) || (numbers[0] < 0) || (numbers[1] < 0)) return MakeInt32Value(-1);
   // Both halves are within 0..32767, so the shift cannot reach the sign bit and the halves do not
   // overlap.
   return MakeInt32Value((numbers[0] << 16) | numbers[1]);
}

} // namespace qorvcommon
