/*
 * Compares, checksums and prints a target made of a value, an operation, a wait and a fade time,
 * and turns typed seconds into milliseconds. Typed text goes from ParseWaitFadeTimeFromString() to
 * SecondsTextToMillis(), which clamps what ParseLeadingDecimalSeconds() reads. For display,
 * ToString() gathers the time clauses from TimeString() and puts the value text in front of them.
 * The comparison leaves out the value-set flag but the checksum counts it, so targets that compare
 * equal can differ in checksum.
 */
#include "qorvcommon/cues/MixerParameterValueTarget.h"

#include <cctype>
#include <charconv>

#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"
#include "qorvcommon/db/CoreDBObject.h"
#include "qorvcommon/util/FormattedText.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
int CompareUnsigned(uint32 a, uint32 b)
{
   // Compares rather than subtracts, since an unsigned difference wraps: 1 - 2 would be
   // 4294967295.
   return (a < b) ? -1 : ((a > b) ? 1 : 0);
}

/** The leading decimal number of the text in seconds (white space, sign, digits, fraction, exponent); 0 when the
 *  text does not start with one. Read without the process's locale. */
double ParseLeadingDecimalSeconds(const char* text)
{
   if (text == nullptr) return 0.0;
   const char* p = text;
   while (isspace(static_cast<unsigned char>(*p))) p++;
   const char* start = p;
   if ((*p == '+') || (*p == '-')) p++;
   const char* digits = p;
   while (isdigit(static_cast<unsigned char>(*p))) p++;
   bool any = (p > digits);
   if (*p == '.')
   {
      p++;
      const char* fraction = p;
      while (isdigit(static_cast<unsigned char>(*p))) p++;
      // A digit on either side of the point is enough: ".5" and "5." are numbers, "." alone gives
      // 0.
      any = any || (p > fraction);
   }
   if (!any) return 0.0;
   if ((*p == 'e') || (*p == 'E'))
   {
      const char* e = p + 1;
      if ((*e == '+') || (*e == '-')) e++;
      // The exponent counts only when a digit follows, so "2e" and "2e+" read as 2.
      if (isdigit(static_cast<unsigned char>(*e)))
      {
         while (isdigit(static_cast<unsigned char>(*e))) e++;
         p = e;
      }
   }
   // from_chars takes no '+' sign.
   const bool negative = (*start == '-');
   if ((*start == '+') || (*start == '-')) start++;
   double v = 0.0;
   const std::from_chars_result r = std::from_chars(start, p, v, std::chars_format::general);
   if (r.ec == std::errc::result_out_of_range)
   {
      // Too large or too small for a double: only the clamp matters, so take a huge number or zero.
      bool tiny = false;
      // from_chars leaves v unchanged when out of range, so the exponent's sign decides: "1e999"
      // becomes 1e300, "1e-999" becomes 0.
      for (const char* e = start; e < p; e++)
         if ((*e == 'e') || (*e == 'E')) tiny = (e[1] == '-');
      v = tiny ? 0.0 : 1e300;
   }
   else if (r.ec != std::errc())
      v = 0.0;
   return negative ? -v : v;
}

int32 SecondsTextToMillis(const char* text)
{
   const double ms = ParseLeadingDecimalSeconds(text) * 1000.0;
   if (!(ms > 0.0)) return 0; // negative, zero or not a number
   // The clamp must precede the cast, because converting a double beyond the range of int32 is
   // undefined.
   if (ms >= static_cast<double>(MAX_WAIT_FADE_MILLIS)) return MAX_WAIT_FADE_MILLIS;
   // Drops any part of a millisecond: "1.2345" gives 1234.
   return static_cast<int32>(ms);
}
} // namespace

int MixerParameterValueTarget::CompareTargets(const MixerParameterValueTarget& a, const MixerParameterValueTarget& b,
                                              bool compareValues)
{
   // The first field that differs decides; a disabled target sorts before an enabled one.
   int c = CompareUnsigned(a._enabled ? 1 : 0, b._enabled ? 1 : 0);
   if (c == 0) c = CompareUnsigned(a._operation, b._operation);
   if (c == 0) c = CompareUnsigned(a._fadeTime, b._fadeTime);
   if (c == 0) c = CompareUnsigned(a._waitTime, b._waitTime);
   if ((c == 0) && (compareValues))
   {
      if (b._value < a._value)
         c = 1;
      else if (a._value < b._value)
         c = -1;
   }
   return c;
}

uint32 MixerParameterValueTarget::CalculateChecksum() const
{
   // A plain sum cannot tell the times apart: wait 1000 with fade 0 adds the same as wait 0 with
   // fade 1000.
   return _waitTime + _fadeTime + _value.CalculateChecksum() + (_valueSet ? 7 : 0) + (_enabled ? 19 : 0) + _operation;
}

String MixerParameterValueTarget::TimeString(const ControlPointAddress* address, int16 prefixToken, uint32 millis,
                                             const char* name)
{
   // Without an address there is nothing to look up, so the clause is then written in every case.
   if ((address) && (GetAddressInfo(address->WithPrefix(prefixToken)).GetNumTokens() == 0)) return String();
   return FormattedText(" %s=%.02fs", name ? name : "", static_cast<double>(static_cast<float>(millis) / 1000.0f));
}

String MixerParameterValueTarget::ToString(const ControlPointAddress* address) const
{
   String s = TimeString(address, MIXER_PREFIX_WAIT_TIME, _waitTime, "wt");
   s += TimeString(address, MIXER_PREFIX_FADE_TIME, _fadeTime, "ft");
   if (!_enabled) s += " (DISABLED)";
   // Each clause starts with a space: " wt=1.50s ft=0.50s" is trimmed and becomes " (wt=1.50s
   // ft=0.50s)".
   if (s.HasChars()) s = String(" (") + s.Trim() + ")";
   if (!_valueSet) return s;

   if (_operation == MIXER_PARAMETER_OPERATION_ADD)
      s += " [ADD]";
   else if (_operation == MIXER_PARAMETER_OPERATION_SUBTRACT)
      s += " [SUB]";

   String valueText;
   const ConstRef<IControlPointValueNormalizer> display =
       address ? GetDisplayNormalizerForAddress(*address, 7) : ConstRef<IControlPointValueNormalizer>();
   if (display())
      valueText = display()->NormalizeValue(_value, NormFlags()).GetValueString();
   else
      valueText = _value.ToString(true);
   // Only the value text passes through SanitizeBrackets(); the parentheses and tags in s are
   // added after it and stay as built.
   return SanitizeBrackets(valueText) + s;
}

int32 MixerParameterValueTarget::ParseWaitFadeTimeFromString(const char* text, bool allowNegative)
{
   if (text == nullptr) return 0;
   // The minus must be the very first character: "-2.5" gives -2500, but " -2.5" takes the path
   // below and gives 0, as does any negative number without allowNegative.
   if ((allowNegative) && (text[0] == '-')) return -SecondsTextToMillis(text + 1);
   return SecondsTextToMillis(text);
}

} // namespace qorvcommon
