/*
 * Rewrites loosely typed serial port settings into one fixed layout of speed, frame and flow
 * control. Both conversions go through CleanupSerialString and differ only in its pretty flag:
 * display gets spaced text with flow control spelled out, the stored value gets the compact form.
 * Each field is repaired separately, so a bad or missing one does not reject the others.
 */
#include "qorvcommon/norm/SerialSettingsTextNormalizer.h"

#include "corvid/util/StringTokenizer.h"
#include "qorvcommon/norm/DisplayNormalizerSupport.h"
#include "qorvcommon/norm/NormalizerHelpers.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

// Must stay ascending: the first and last entries act as the limits, and ties settle on the
// earlier one.
constexpr int64 _baudRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};
constexpr int64 DEFAULT_BAUD_RATE = 38400;

/** The standard speed nearest to the typed one; the lower on a tie. Works on the whole int64 range. */
int64 NearestBaudRate(int64 typed)
{
   constexpr uint32 count = CORVID_ARRAYITEMS(_baudRates);
   // Taking out-of-range speeds here, before any subtraction, is what keeps the distances below
   // from overflowing.
   if (typed <= _baudRates[0]) return _baudRates[0];
   if (typed >= _baudRates[count - 1]) return _baudRates[count - 1];
   int64 best = _baudRates[0];
   for (const int64 rate : _baudRates)
   {
      const int64 distance = (typed > rate) ? (typed - rate) : (rate - typed);
      const int64 bestDistance = (typed > best) ? (typed - best) : (best - typed);
      // Strict, so 14400, which is 4800 from both 9600 and 19200, gives 9600.
      if (distance < bestDistance) best = rate;
   }
   return best;
}

/** The frame of the second token: data bits '7' or '8', parity 'E', 'N' or 'O', stop bits '1' or '2'. */
void AppendFrame(const char* token, String& out)
{
   char frame[4] = {'8', 'N', '1', '\0'};
   if ((token != nullptr) && (token[0] != '\0'))
   {
      // Unsigned, so that bytes above 127 count as large and become '8' instead of comparing as
      // negative.
      const unsigned char bits = static_cast<unsigned char>(token[0]);
      frame[0] = (bits < '7') ? '7' : ((bits > '8') ? '8' : static_cast<char>(bits));
      const char parity = token[1];
      frame[1] = ((parity == 'E') || (parity == 'N') || (parity == 'O')) ? parity : 'N';
      // The parity test guards the read of token[2], which would lie past the terminator of a
      // one-character token. "7" gives "7N1" and "9X3" gives "8N2".
      frame[2] = ((parity != '\0') && (static_cast<unsigned char>(token[2]) >= '2')) ? '2' : '1';
   }
   out += frame;
}

} // namespace

String CleanupSerialString(const String& text, bool pretty)
{
   // Empty text stays empty instead of turning into the defaults, whereas "9600" alone is
   // completed to "9600,8N1,H".
   if (text.IsEmpty()) return String();

   // The parity and flow tests know only capitals, so this is what lets "7e2" and "s" be
   // recognized.
   const String upper = text.ToUpperCase();
   StringTokenizer tok(upper.Cstr(), ",", " \t\r\n");
   const char* speed = tok.GetNextToken();
   String ret;
   ret += String("%1").Arg(
       static_cast<long long>((speed != nullptr) ? NearestBaudRate(ParseLeadingLong(speed)) : DEFAULT_BAUD_RATE));

   const char* const separator = pretty ? ", " : ",";
   ret += separator;
   AppendFrame(tok.GetNextToken(), ret);

   ret += separator;
   const char* flow = tok.GetNextToken();
   // Only the first letter counts, so the long words of the pretty form read back to the same
   // setting. Anything but 'N' or 'S', including a missing field, means hardware.
   const char f = (flow != nullptr) ? flow[0] : '\0';
   if (f == 'N')
      ret += pretty ? "None" : "N";
   else if (f == 'S')
      ret += pretty ? "Software" : "S";
   else
      ret += pretty ? "Hardware" : "H";
   return ret;
}

ControlPointValue SerialSettingsStringNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   return MakeStringValue(CleanupSerialString(raw.GetValueString(), true));
}

ControlPointValue SerialSettingsStringNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags) const
{
   return MakeStringValue(CleanupSerialString(text.GetValueString(), false));
}

} // namespace qorvcommon
