// The text form of index range sets, which stored cue content keeps: it must read back exactly as written.
#include "qorvcommon/sets/IndexRangeSet.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

/** Bracket syntax to comma syntax: ":" becomes "-", " " becomes ",", "[" and "]" go. */
String ConvertBracketSyntax(const String& text)
{
   String s = text.WithReplacements(':', '-').WithReplacements(' ', ',');
   s.Replace("[", "");
   s.Replace("]", "");
   return s;
}

} // namespace

String IndexRangeSet::ToString(bool wildcardAsStar, bool userFriendly) const
{
   if (_ranges.IsEmpty()) return wildcardAsStar ? String("*") : String();
   if (IsNone()) return String("None");

   String s;
   const uint32 n = _ranges.GetNumItems();
   for (uint32 i = 0; i < n; i++)
   {
      if (i > 0) s += ',';
      const IndexRange& r = _ranges[i];
      if ((userFriendly) && (r == _indexZeroRange) && (i + 1 < n) && (_ranges[i + 1].first == 0) &&
          (_ranges[i + 1].last != INDEX_ZERO_VALUE))
      {
         // The zero directly followed by a range from index 0 reads as one item, "0-n".
         s += "0-";
         s += r.ValueToString(_ranges[i + 1].last, true);
         i++;
      }
      else
         s += r.ToString(userFriendly);
   }
   return s;
}

status_t IndexRangeSet::FromString(const String& text, bool userFriendly)
{
   _ranges.Clear();
   if (text.EqualsIgnoreCase("none")) return _ranges.AddTail(_nullRange);
   if ((text == "*") || (text.IsEmpty())) return B_NO_ERROR;

   const String s = ConvertBracketSyntax(text);
   uint32 start = 0;
   while (true)
   {
      const int32 comma = s.IndexOf(',', start);
      const uint32 end = (comma >= 0) ? static_cast<uint32>(comma) : s.Length();
      const String item = s.Substring(start, end);

      const int32 dash = item.IndexOf('-');
      const int32 a = IndexRange::ReadLeadingNumber(item.Cstr());
      const int32 b = (dash > 0) ? IndexRange::ReadLeadingNumber(item.Cstr() + dash + 1) : 0;
      if ((userFriendly) && (dash > 0) && ((a == 0) || (b == 0)))
      {
         // One-based "0-n": the zero, then the indices 1 to n.
         if (_ranges.AddTail(_indexZeroRange).IsError()) return B_OUT_OF_MEMORY;
         const int16 a16 = static_cast<int16>(a), b16 = static_cast<int16>(b);
         if (a16 != b16)
         {
            const int32 m = ((a16 > b16) ? a16 : b16) - 1;
            if (_ranges.AddTail((m < 0) ? IndexRange(0, 1) : IndexRange(0, static_cast<int16>(m))).IsError())
               return B_OUT_OF_MEMORY;
         }
      }
      else
      {
         IndexRange r;
         r.FromString(item, userFriendly);
         if (_ranges.AddTail(r).IsError()) return B_OUT_OF_MEMORY;
      }

      if (comma < 0) break;
      start = end + 1;
   }
   return B_NO_ERROR;
}

} // namespace qorvcommon
