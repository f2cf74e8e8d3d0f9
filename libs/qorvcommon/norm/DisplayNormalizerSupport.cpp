/*
 * Holds helpers for the display normalizers: limiting a value to a range or to its relative span,
 * editing an entry for a typed decimal point, applying the gain sign rule and reading a leading
 * integer.
 */
#include "qorvcommon/norm/DisplayNormalizerSupport.h"

#include "qorvcommon/norm/NumberConversions.h"

using namespace corvid;

namespace qorvcommon
{

ControlPointValue ClampControlPointValue(const ControlPointValue& value, const ControlPointValue& minimum,
                                         const ControlPointValue& maximum, NormFlags flags)
{
   ControlPointValue lower = minimum, upper = maximum;
   if (flags.IsBitSet(NORM_FLAG_RELATIVE))
   {
      // A relative value can be as large as the distance between the limits: -90 .. 10 gives -100
      // .. 100.
      lower -= maximum;
      upper -= minimum;
   }
   if (value < lower) return lower;
   if (value > upper) return upper;
   return value;
}

status_t AcceptOneDecimalPoint(String& entryText, const String& typedCharacter)
{
   if ((typedCharacter == ".") && (entryText.IndexOf('.') < 0))
   {
      entryText += '.';
      return B_NO_ERROR;
   }
   return B_ERROR;
}

float32 ApplyTypedGainSign(float32 x, const String& typedText, NormFlags flags)
{
   return ((!flags.IsBitSet(NORM_FLAG_RELATIVE)) && (x > 0.0f) && (!typedText.StartsWith('+'))) ? -x : x;
}

int64 ParseLeadingLong(const char* text)
{
   if (text == nullptr) return 0;
   while ((*text == ' ') || ((*text >= '\t') && (*text <= '\r'))) text++;
   bool negative = false;
   if ((*text == '-') || (*text == '+')) negative = (*text++ == '-');
   // After one sign a digit has to follow, so "--5" and "- 5" both give 0.
   if ((*text < '0') || (*text > '9')) return 0; // keeps ParseLeadingInt64 from reading a second sign
   const int64 magnitude = ParseLeadingInt64(text);
   return negative ? -magnitude : magnitude;
}

} // namespace qorvcommon
