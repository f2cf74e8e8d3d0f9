// A command entry's one-line text and the text of wait times.
#include <cctype>
#include <cstdio>

#include "qorvcommon/cues/CommandEntry.h"
#include "qorvcommon/db/CoreDBObject.h"
#include "qorvcommon/norm/NumberConversions.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
/** The template with each "%1" .. "%9" replaced by its argument, all in one pass, so that an argument's own "%N"
 *  text is never taken for a placeholder. */
String FillPlaceholders(const char* format, const String* args, uint32 numArgs)
{
   String out;
   for (const char* p = format; *p != '\0'; p++)
   {
      // For a character below '1' the cast wraps to a huge number, which fails n < numArgs.
      // Reading p[1] is in bounds because *p is not the NUL. With nine arguments "%9" gives n = 8;
      // a '%' without a matching argument is copied unchanged.
      const uint32 n = static_cast<uint32>(p[1] - '1');
      if ((p[0] == '%') && (p[1] >= '1') && (p[1] <= '9') && (n < numArgs))
      {
         out += args[n];
         p++;
      }
      else
         out += *p;
   }
   return out;
}

String Unsigned(uint32 v)
{
   // Room for the ten digits of 4294967295 and the NUL.
   char buf[16];
   snprintf(buf, sizeof(buf), "%u", v);
   return buf;
}

const char* BoolText(bool b)
{
   return b ? "true" : "false";
}

/** The letter's position in the alphabet (a = 1), or 0 for anything that is not an ASCII letter. */
uint32 LetterPosition(char c)
{
   if ((c >= 'a') && (c <= 'z')) return static_cast<uint32>(c - 'a') + 1;
   if ((c >= 'A') && (c <= 'Z')) return static_cast<uint32>(c - 'A') + 1;
   return 0;
}
} // namespace

String CommandEntry::ToString() const
{
   // The order here fixes the placeholder numbers. Icon and mode are printed unsigned, so -1
   // appears as 4294967295.
   const String args[] = {SanitizeBrackets(_typeText), SanitizeBrackets(_commandText),
                          BoolText(_enabled),          Unsigned(static_cast<uint32>(_icon)),
                          Unsigned(_waitTime),         Unsigned(_waitTimeSubOffset),
                          SanitizeBrackets(_comment),  Unsigned(static_cast<uint32>(_tttMode)),
                          SanitizeBrackets(_tttKey)};
   String ret = FillPlaceholders("[%1 / %2]: enabled=%3 icon=%4 waitTime=%5 waitTimeSubOffset=%6 Cmt=[%7] tttMode=%8 "
                                 "tttKey=[%9]",
                                 args, sizeof(args) / sizeof(args[0]));
   // Appended separately because "%9" is the last placeholder that a single digit can name.
   ret += " user=";
   ret += BoolText(_tttUser);
   return ret;
}

String CommandEntry::GetWaitTimeString(uint32 waitTime, uint16 waitTimeSubOffset)
{
   char buf[64];
   snprintf(buf, sizeof(buf), "%.02fs", static_cast<double>(static_cast<float>(waitTime) / 1000.0f));
   String ret(buf);
   if (waitTimeSubOffset != 0)
   {
      // Counts from zero: 1 gives "a", 26 gives "z", and 27 gives c = 26, hence "aa". The cap of
      // 701 is "zz" (701 / 26 = 26, 701 % 26 = 25), so larger sub-offsets all show as "zz".
      uint32 c = static_cast<uint32>(waitTimeSubOffset) - 1;
      if (c > 701) c = 701;
      if (c <= 25)
         snprintf(buf, sizeof(buf), " (%c)", static_cast<char>('a' + c));
      else
         snprintf(buf, sizeof(buf), " (%c%c)", static_cast<char>('a' + c / 26 - 1), static_cast<char>('a' + c % 26));
      ret += buf;
   }
   return ret;
}

void CommandEntry::ParseWaitTimeFromString(const String& text, uint32& waitTime, uint16& waitTimeSubOffset)
{
   float seconds = SaturatingFloat(ParseLeadingDouble(text.Cstr()));
   // Limited before the multiplication and the cast, since converting a float too large for uint32
   // is undefined. NaN passes this test and is caught by the comparison below.
   if (seconds > 999.99f) seconds = 999.99f;
   const float millis = seconds * 1000.0f;
   waitTime = (millis > 0.0f) ? static_cast<uint32>(millis) : 0; // also 0 for NaN

   waitTimeSubOffset = 0;
   // The search for letters starts at the blank, so the "s" after the seconds is not taken for a
   // sub-offset; a text without a blank has sub-offset 0.
   const int32 blank = text.IndexOf(' ');
   if (blank < 0) return;
   for (uint32 i = static_cast<uint32>(blank); i < text.Length(); i++)
   {
      const uint32 first = LetterPosition(text[i]);
      if (first == 0) continue;
      // At most two letters count: "(b)" gives 2, "(aa)" gives 26 * 1 + 1 = 27 and "(zz)" gives
      // 702, the inverse of GetWaitTimeString.
      const uint32 second = (i + 1 < text.Length()) ? LetterPosition(text[i + 1]) : 0;
      waitTimeSubOffset = static_cast<uint16>((second != 0) ? (26 * first + second) : first);
      return;
   }
}

} // namespace qorvcommon
