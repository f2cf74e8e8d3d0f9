/*
 * Evaluates one string test against a message, and moves the filter's settings to and from an
 * archive. Matches picks the message's string or the default, reduces the case-ignoring codes to
 * their plain counterparts, and hands both strings to the small helpers or to MatchesPattern. The
 * compiled pattern in _matcher depends on _value and on _op, so it must be dropped when either
 * changes.
 */
#include "corvid/regex/StringQueryFilter.h"

#include <strings.h>

#include "corvid/util/StringUtilities.h"

namespace corvid
{

namespace
{

bool HasPrefix(const String& s, const String& prefix, bool ignoreCase)
{
   const uint32 n = prefix.Length();
   // Keeps the n-byte compare inside s; an empty prefix passes and matches every string.
   if (s.Length() < n) return false;
   return ignoreCase ? (strncasecmp(s.Cstr(), prefix.Cstr(), n) == 0) : (memcmp(s.Cstr(), prefix.Cstr(), n) == 0);
}

bool HasSuffix(const String& s, const String& suffix, bool ignoreCase)
{
   const uint32 n = suffix.Length();
   if (s.Length() < n) return false;
   // With s of length 5 and a suffix of length 2, the compare starts at offset 3.
   const char* tail = s.Cstr() + (s.Length() - n);
   return ignoreCase ? (strncasecmp(tail, suffix.Cstr(), n) == 0) : (memcmp(tail, suffix.Cstr(), n) == 0);
}

// Whether needle occurs in haystack; an empty needle occurs everywhere.
bool Contains(const String& haystack, const String& needle, bool ignoreCase)
{
   if (needle.IsEmpty()) return true;
   if (ignoreCase)
      return StrcasestrEx(haystack.Cstr(), haystack.Length(), needle.Cstr(), needle.Length(), false) != nullptr;
   return MemMem(reinterpret_cast<const uint8*>(haystack.Cstr()), haystack.Length(),
                 reinterpret_cast<const uint8*>(needle.Cstr()), needle.Length()) != nullptr;
}

bool Equal(const String& a, const String& b, bool ignoreCase)
{
   return (a.Length() == b.Length()) && (ignoreCase ? (strncasecmp(a.Cstr(), b.Cstr(), a.Length()) == 0)
                                                    : (memcmp(a.Cstr(), b.Cstr(), a.Length()) == 0));
}

} // namespace

status_t StringQueryFilter::SaveToArchive(Message& archive) const
{
   status_t ret = ValueQueryFilter::SaveToArchive(archive);
   // Added first, even when empty, because SetFromArchive reads the value at index 0 of "val" and
   // the default at index 1.
   if (ret.IsOK()) ret = archive.AddString("val", _value);
   if ((ret.IsOK()) && (_hasDefault)) ret = archive.AddString("val", _default);
   if (ret.IsOK()) ret = archive.AddInt8("op", static_cast<int8>(_op));
   return ret;
}

status_t StringQueryFilter::SetFromArchive(const Message& archive)
{
   // MatchesPattern compiles only while _matcher is null, so a matcher kept here would go on
   // applying the old value and operator.
   FreeMatcher();
   _default.Clear();
   _hasDefault = archive.FindString("val", 1, _default).IsOK();

   status_t ret = ValueQueryFilter::SetFromArchive(archive);
   if (ret.IsError()) return ret;
   ret = archive.FindString("val", 0, _value);
   if (ret.IsError()) return ret;
   int8 op;
   ret = archive.FindInt8("op", op);
   if (ret.IsError()) return ret;
   // An archived -1 becomes 255, which reaches the default case in Matches and matches nothing.
   _op = static_cast<uint8>(op);
   return B_NO_ERROR;
}

bool StringQueryFilter::MatchesPattern(const char* s) const
{
   if (_matcher() == nullptr)
   {
      Ref<StringMatcher> m = GetStringMatcherFromPool(); // warns when out of memory
      // _matcher is still null here, so the next call tries the pool again.
      if (m() == nullptr) return false;
      const status_t ret = m()->SetPattern(_value, _op == OP_SIMPLE_WILDCARD_MATCH);
      _matcher = m; // kept even when the pattern failed: it then matches nothing
      if (ret.IsError()) return false;
   }
   return _matcher()->Match(s);
}

bool StringQueryFilter::Matches(ConstRef<Message>& msg, const DataNode* /*optNode*/) const
{
   const String* found = nullptr;
   if (msg()->FindString(GetFieldName(), GetIndex(), &found).IsError())
   {
      if (!_hasDefault) return false;
      found = &_default;
   }
   const String& s = *found;
   const String& v = _value;

   const bool ignoreCase = (_op >= OP_EQUAL_TO_IGNORECASE) && (_op <= OP_SUBSTRING_OF_IGNORECASE);
   // Codes 12 to 23 become 0 to 11: 20 turns into 8, OP_CONTAINS, with ignoreCase set. The pattern
   // codes 24 and 25 pass through unchanged.
   const uint8 op = ignoreCase ? static_cast<uint8>(_op - OP_EQUAL_TO_IGNORECASE) : _op;
   switch (op)
   {
   case OP_EQUAL_TO:
      return Equal(s, v, ignoreCase);
   case OP_NOT_EQUAL_TO:
      return !Equal(s, v, ignoreCase);
   case OP_LESS_THAN:
   case OP_GREATER_THAN:
   case OP_LESS_THAN_OR_EQUAL_TO:
   case OP_GREATER_THAN_OR_EQUAL_TO:
   {
      const int c = ignoreCase ? strcasecmp(s.Cstr(), v.Cstr()) : strcmp(s.Cstr(), v.Cstr());
      switch (op)
      {
      case OP_LESS_THAN:
         return c < 0;
      case OP_GREATER_THAN:
         return c > 0;
      case OP_LESS_THAN_OR_EQUAL_TO:
         return c <= 0;
      // Only OP_GREATER_THAN_OR_EQUAL_TO can arrive here, as the outer case admits just four
      // codes.
      default:
         return c >= 0;
      }
   }
   case OP_STARTS_WITH:
      return HasPrefix(s, v, ignoreCase);
   case OP_ENDS_WITH:
      return HasSuffix(s, v, ignoreCase);
   case OP_CONTAINS:
      // Contains accepts an empty needle, so s needs its own test: with v empty, "abc" matches and
      // an empty s does not.
      return (s.HasChars()) && (Contains(s, v, ignoreCase));
   case OP_START_OF:
      // The arguments trade places: the filter's value is searched for the message's string.
      return HasPrefix(v, s, ignoreCase);
   case OP_END_OF:
      return HasSuffix(v, s, ignoreCase);
   case OP_SUBSTRING_OF:
      return (v.HasChars()) && (Contains(v, s, ignoreCase));
   case OP_SIMPLE_WILDCARD_MATCH:
   case OP_REGULAR_EXPRESSION_MATCH:
      return MatchesPattern(s.Cstr());
   default:
      return false;
   }
}

} // namespace corvid
