#include "qorvcommon/sets/IndexRange.h"

#include <cstdio>

#include "corvid/util/AsciiCharacters.h"
#include "qorvcommon/controlpoints/AddressProtocolTranslator.h"
#include "qorvcommon/controlpoints/ControlPointAddress.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

String NumberText(int32 v)
{
   char buf[16];
   snprintf(buf, sizeof(buf), "%i", static_cast<int>(v));
   return String(buf);
}

} // namespace

int32 IndexRange::ReadLeadingNumber(const char* text)
{
   const char* p = text;
   while ((*p == ' ') || (*p == '\t') || (*p == '\n') || (*p == '\v') || (*p == '\f') || (*p == '\r')) p++;
   bool negative = false;
   if ((*p == '-') || (*p == '+')) negative = (*p++ == '-');
   uint32 v = 0;
   while (IsAsciiDigit(*p)) v = (v * 10) + static_cast<uint32>(*p++ - '0');
   return static_cast<int32>(negative ? (0u - v) : v);
}

String IndexRange::ValueToString(int16 value, bool userFriendly) const
{
   String word;
   if (ControlPointAddress::_defaultTranslator->ConvertTokenToString(value, word).IsOK()) return word;
   if (value < 0)
   {
      return ControlPointAddress::_defaultTranslator->ConvertTokenToString(INDEX_UNKNOWN_TOKEN, word).IsOK()
                 ? word
                 : String("???");
   }
   if ((value == INDEX_ZERO_VALUE) && (userFriendly)) return String("0");
   return NumberText(userFriendly ? (static_cast<int32>(value) + 1) : value);
}

String IndexRange::ToString(bool userFriendly) const
{
   if (first == last) return ValueToString(first, userFriendly);
   if ((userFriendly) && (first >= 0) && (first < last) && ((first == INDEX_ZERO_VALUE) || (last == INDEX_ZERO_VALUE)))
   {
      // One-based, the zero at either end of a wider range would read back as "0-n", a different set: the zero is
      // written as an item of its own, beside the rest of the range.
      if (first == INDEX_ZERO_VALUE) return "0," + IndexRange(INDEX_ZERO_VALUE + 1, last).ToString(true);
      if (first == 0) return "0-" + ValueToString(INDEX_ZERO_VALUE - 1, true); // the same values, as "0-n" reads
      return "0," + IndexRange(first, INDEX_ZERO_VALUE - 1).ToString(true);
   }
   if ((first >= 0) || (last >= 0))
   {
      String s = ValueToString(first, userFriendly);
      s += '-';
      s += ValueToString(last, userFriendly);
      return s;
   }

   // A run of category tokens: every word, counted in 32 bits so that the walk ends.
   String s = ValueToString(first, userFriendly);
   for (int32 v = static_cast<int32>(first) + 1; v <= last; v++)
   {
      s += ',';
      s += ValueToString(static_cast<int16>(v), userFriendly);
   }
   return s;
}

int16 IndexRange::ValueFromString(const String& text, bool userFriendly) const
{
   // The longest leading part that is a word wins. No word is anywhere near this long, so a longer text starts
   // its search here: a long item then costs a few dozen lookups, not one per character.
   constexpr uint32 LONGEST_WORD_SEARCHED = 64;
   String t = ((text.Length() > LONGEST_WORD_SEARCHED) && (!IsAsciiDigit(text[0])))
                  ? text.Substring(0, LONGEST_WORD_SEARCHED)
                  : text;
   while (true)
   {
      int16 token;
      if (ControlPointAddress::_defaultTranslator->ConvertStringToToken(t, token).IsOK()) return token;
      if (t.IsEmpty()) return INDEX_UNKNOWN_TOKEN;
      if (IsAsciiDigit(t[0]))
      {
         const int16 n = static_cast<int16>(ReadLeadingNumber(t.Cstr()));
         if (!userFriendly) return n;
         if (n == 0) return INDEX_ZERO_VALUE;
         return (n > 1) ? static_cast<int16>(n - 1) : 0;
      }
      t = t.Substring(0, t.Length() - 1); // the longest leading part that is a word wins
   }
}

void IndexRange::FromString(const String& text, bool userFriendly)
{
   const int32 dash = text.IndexOf('-');
   if (dash > 0)
   {
      int16 a = ValueFromString(text.Substring(0, static_cast<uint32>(dash)).Trim(), userFriendly);
      int16 b = ValueFromString(text.Substring(static_cast<uint32>(dash) + 1).Trim(), userFriendly);
      if ((a < 0) != (b < 0)) a = b = INDEX_UNKNOWN_TOKEN; // a word against a number reads as unknown
      first = (a < b) ? a : b;
      last = (a < b) ? b : a;
   }
   else
      first = last = ValueFromString(text.Trim(), userFriendly);
}

status_t IndexRange::Merge(int16 value)
{
   const int32 v = value;
   if (v == static_cast<int32>(last) + 1)
      last = value;
   else if (v == static_cast<int32>(first) - 1)
      first = value;
   else if (!Holds(value))
      return B_BAD_OBJECT;
   return B_NO_ERROR;
}

status_t IndexRange::Merge(const IndexRange& other)
{
   const int16 minFirst = (first < other.first) ? first : other.first;
   const int16 maxLast = (last > other.last) ? last : other.last;
   const int16 lo = (minFirst < maxLast) ? minFirst : maxLast;
   const int16 hi = (minFirst < maxLast) ? maxLast : minFirst;
   const uint32 joined = static_cast<uint32>(static_cast<int32>(hi) - lo + 1);
   const uint32 apart = static_cast<uint32>(GetSignedSize()) + static_cast<uint32>(other.GetSignedSize());
   if (joined > apart) return B_BAD_OBJECT; // neither overlapping nor touching
   first = lo;
   last = hi;
   return B_NO_ERROR;
}

status_t IndexRange::UnpackValues(Hashtable<int16, void*>& values, void* p) const
{
   for (int32 v = first; v <= last; v++) // 32-bit count: a range ending at 32767 still ends
      if (values.Put(static_cast<int16>(v), p).IsError()) return B_OUT_OF_MEMORY;
   return B_NO_ERROR;
}

status_t IndexRange::UnpackValues(Queue<int16>& values) const
{
   if (values.EnsureSize(values.GetNumItems() + GetNumValues()).IsError()) return B_OUT_OF_MEMORY;
   for (int32 v = first; v <= last; v++)
      if (values.AddTail(static_cast<int16>(v)).IsError()) return B_OUT_OF_MEMORY;
   return B_NO_ERROR;
}

} // namespace qorvcommon
