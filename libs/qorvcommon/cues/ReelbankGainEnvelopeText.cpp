// The text form of a gain envelope, and of a list of them.
#include <cstdlib>
#include <memory>

#include "corvid/util/AsciiCharacters.h"
#include "corvid/util/StringTokenizer.h"
#include "qorvcommon/cues/ReelbankGainEnvelopeList.h"
#include "qorvcommon/norm/CoreDisplayNormalizers.h"
#include "qorvcommon/util/FormattedText.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
// Indexed by table number. FromString() tells the tables apart by the letter after the '@' and
// skips the '+' on its way to the first digit.
const char* const TABLE_PREFIXES[NUM_GAIN_ENVELOPE_TABLES] = {"@", "@L+", "@O+"};

String GainText(float gain)
{
   if (gain <= GAIN_ENVELOPE_MINUS_INFINITY_DB) return "-inf";
   // The sign is written for boosts too, because ParseGain() takes an unsigned number as a cut: 3
   // becomes "+3.0dB" and reads back as +3. One decimal is kept, so -3.14 reads back as -3.1.
   return FormattedText("%+.01fdB", static_cast<double>(gain));
}

/** The leading decimal number of a text (white space, sign, digits with a point and an exponent); 0 for none.
 *  Only that form is read: no hexadecimal, no "inf" or "nan". */
double LeadingDecimalNumber(const char* s)
{
   const char* p = s;
   while ((*p == ' ') || (*p == '\t') || (*p == '\r') || (*p == '\n')) p++;
   const char* start = p;
   if ((*p == '+') || (*p == '-')) p++;
   const char* digits = p;
   while (IsAsciiDigit(*p)) p++;
   if (*p == '.')
   {
      p++;
      while (IsAsciiDigit(*p)) p++;
   }
   // The second case is a lone point, as in "-.", which the scan above accepts without a digit.
   if ((p == digits) || ((p == digits + 1) && (*digits == '.'))) return 0.0; // no digit at all
   // An exponent counts only when a digit follows: "-3e+1" is -30, while "3e" stops before the 'e'
   // and is 3.
   if ((*p == 'e') || (*p == 'E'))
   {
      const char* q = p + 1;
      if ((*q == '+') || (*q == '-')) q++;
      if (IsAsciiDigit(*q))
      {
         while (IsAsciiDigit(*q)) q++;
         p = q;
      }
   }
   // strtod() sees only the characters scanned above. On the full text it would accept more forms:
   // "0x10" gives 0 here, not 16.
   const String number(start, static_cast<uint32>(p - start));
   return strtod(number.Cstr(), nullptr);
}

/** A typed gain: "-inf" (any i or n) is -90 dB; a number without '+' counts as a cut; -90 .. +10 dB. */
float ParseGain(const String& text)
{
   // This test has to come before the number is read: "-inf" has no leading digits and would
   // otherwise end as 0 dB.
   if ((text.IndexOfIgnoreCase('i') >= 0) || (text.IndexOfIgnoreCase('n') >= 0)) return GAIN_ENVELOPE_MINUS_INFINITY_DB;
   double v = LeadingDecimalNumber(text.Cstr());
   // "6" becomes -6 and "+6" stays +6. The '+' may stand anywhere in the text, so "1e+1" stays
   // +10.
   if ((v > 0.0) && (text.IndexOf('+') < 0)) v = -v;
   if (v < GAIN_ENVELOPE_MINUS_INFINITY_DB) v = GAIN_ENVELOPE_MINUS_INFINITY_DB;
   if (v > 10.0) v = 10.0;
   return static_cast<float>(v);
}
} // namespace

String ReelbankGainEnvelope::ToString(int32 timeFormat) const
{
   float g;
   if (IsSimpleGain(false, &g))
   {
      // A simple gain is written without a time. Parentheses mark a type other than the
      // loop-relative one, since FromString() takes the type from them alone.
      const String text = GainText(g);
      return (_type == GAIN_ENVELOPE_TYPE_LOOP_RELATIVE) ? text : ("(" + text + ")");
   }

   String text;
   for (uint32 i = 0; i < NUM_GAIN_ENVELOPE_TABLES; i++)
      for (auto it = _tables[i].GetIterator(); it.HasCurrent(); it++)
      {
         if (text.HasChars()) text += ", ";
         text += GainText(it.CurrentValue());
         text += TABLE_PREFIXES[i];
         text += NanosecondSMPTEToString(it.CurrentKey(), timeFormat);
      }
   return GetLeftGroupingCharForEnvelopeType(_type) + text + GetRightGroupingCharForEnvelopeType(_type);
}

status_t ReelbankGainEnvelope::FromString(const String& text, int32 timeFormat)
{
   Clear();
   if ((text.IndexOf('(') >= 0) || (text.IndexOf(')') >= 0))
      _type = GAIN_ENVELOPE_TYPE_WHOLE_TRACK;
   else
      _type = GAIN_ENVELOPE_TYPE_LOOP_RELATIVE;

   String bare = text;
   // The type has been taken from the brackets by now, so they can go, wherever they stand, before
   // the points are split.
   for (const char* bracket : {"(", ")", "[", "]"}) (void)bare.Replace(bracket, "");
   bare = bare.Trim();

   // Blanks split points just as commas do. The list's FromString() relies on this, as it hands
   // over bracketed groups with their commas turned into blanks.
   StringTokenizer tok(bare.Cstr(), ",", " \t\r\n");
   while (const char* raw = tok.GetNextToken())
   {
      const String token = String(raw).Trim();
      uint32 table = GAIN_ENVELOPE_TABLE_BEFORE_LOOP;
      int64 time = 0;
      String gainText = token;
      const int32 at = token.IndexOf('@');
      if (at >= 0)
      {
         gainText = token.Substring(0, at);
         // The character right after the '@' picks the table: "-6dB@L+5" goes to the loop's table,
         // "-6dB@5" and a bare "-6dB@" to the one before the loop.
         const char which = ((uint32)at + 1 < token.Length()) ? token[at + 1] : '\0';
         if ((which == 'L') || (which == 'l'))
            table = GAIN_ENVELOPE_TABLE_LOOP;
         else if ((which == 'O') || (which == 'o'))
            table = GAIN_ENVELOPE_TABLE_AFTER_LOOP;

         // The time text starts at the first digit after the '@' (past a sign or "L+" / "O+").
         uint32 first = at + 1;
         while ((first < token.Length()) && (!IsAsciiDigit(token[first]))) first++;
         // Without a digit after the '@', first has reached the token's length and the time text
         // is empty.
         time = StringToNanosecondSMPTE(token.Substring(first), timeFormat);
         if (time < 0) time = 0;
      }
      if (PutPoint(table, time, ParseGain(gainText)).IsError()) return B_OUT_OF_MEMORY;
   }

   float g;
   // A text that comes to a plain 0 dB, such as "0.0dB", is cleared again instead of keeping the
   // point just put.
   if ((IsSimpleGain(false, &g)) && (g == 0.0f)) Clear();
   return B_NO_ERROR;
}

String ReelbankGainEnvelopeList::ToString(int32 timeFormat) const
{
   String text;
   for (const ReelbankGainEnvelopeRef& e : _envelopes)
   {
      // A null slot leaves no trace in the text, so the envelopes after it move up when the text
      // is read back.
      if (e() == nullptr) continue;
      if (text.HasChars()) text += ", ";
      text += e()->ToString(timeFormat);
   }
   return text.HasChars() ? text : String("0.0dB");
}

status_t ReelbankGainEnvelopeList::FromString(const String& text, int32 timeFormat, uint8 defaultType)
{
   _envelopes.Clear();

   // A writable copy with room for the closing zero, as the separators are overwritten in place.
   std::unique_ptr<char[]> buffer(newnothrow char[text.Length() + 1]);
   if (buffer == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   memcpy(buffer.get(), text.Cstr(), text.Length() + 1);

   // Inside brackets, blanks and commas separate an envelope's points, not envelopes: hide them for now.
   int32 depth = 0;
   // In "(-3dB@1, -6dB@2), -1dB" the comma and blank inside the parentheses become "$$", so the
   // split below yields two tokens, not three. Both kinds of bracket share one depth.
   for (char* p = buffer.get(); *p; p++)
   {
      if ((*p == '(') || (*p == '['))
         depth++;
      else if ((*p == ')') || (*p == ']'))
         depth--;
      else if ((depth != 0) && ((*p == ' ') || (*p == '\t') || (*p == ',')))
         *p = '$';
   }

   status_t ret;
   StringTokenizer tok(true, buffer.get(), ",", " \t\r\n");
   while (char* token = tok.GetNextToken())
   {
      // Hidden commas come back as blanks too, which is enough for the envelope's own split.
      for (char* p = token; *p; p++)
         if (*p == '$') *p = ' ';
      ReelbankGainEnvelopeRef e(newnothrow ReelbankGainEnvelope);
      if (e() == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         ret = B_OUT_OF_MEMORY;
         break;
      }
      // An error ends the loop but not the method: the envelopes read so far stay, the default
      // type is still applied, and ret carries the error to the end.
      ret = e()->FromString(token, timeFormat);
      if (ret.IsError()) break;
      if (_envelopes.AddTail(e).IsError())
      {
         ret = B_OUT_OF_MEMORY;
         break;
      }
   }

   if (defaultType != GAIN_ENVELOPE_TYPE_LOOP_RELATIVE)
   {
      // The order of the tests matters: Head() is reached only when the list has an item, and
      // IsDefault() only when that item is not null.
      const bool firstIsDefault =
          _envelopes.IsEmpty() || (_envelopes.Head()() == nullptr) || _envelopes.Head()()->IsDefault();
      if (firstIsDefault)
      {
         // An empty list first gets a null slot, so that it and a list with a null head share the
         // allocation below.
         if ((_envelopes.IsEmpty()) && (_envelopes.AddTail(ReelbankGainEnvelopeRef()).IsError()))
            return ret | B_OUT_OF_MEMORY;
         ReelbankGainEnvelopeRef& first = _envelopes.Head();
         if (first() == nullptr)
         {
            first.SetRef(newnothrow ReelbankGainEnvelope);
            if (first() == nullptr) CORVID_WARN_OUT_OF_MEMORY;
         }
         if (first()) first()->SetEnvelopeType(defaultType);
      }
   }
   return ret;
}

} // namespace qorvcommon
