/*
 * Scans pattern text character by character, with IsRegexToken() as the one table of special
 * characters. HasRegexTokens(), the wildcard test and default escaping all consult it, so a change
 * there shifts all three. The rewriting functions build their result in a separate string and keep
 * no state between calls.
 */
#include "corvid/regex/RegexTokens.h"

namespace corvid
{

bool IsRegexToken(char c, bool isFirstChar)
{
   switch (c)
   {
   case '$':
   case '(':
   case ')':
   case '*':
   case '+':
   case ',':
   case '-':
   case '=':
   case '?':
   case '[':
   case '\\':
   case ']':
   case '^':
   case '{':
   case '|':
   case '}':
      return true;
   // These count only in first place: "<5" has a token, "5<" has none.
   case '<':
   case '~':
      return isFirstChar;
   default:
      return false;
   }
}

bool HasRegexTokens(const char* text)
{
   for (const char* p = text; *p; p++)
      if (IsRegexToken(*p, p == text)) return true;
   return false;
}

bool CanWildcardStringMatchMultipleValues(const char* text, bool* optOnlyCommas)
{
   if (optOnlyCommas) *optOnlyCommas = false;
   if (*text == '\0') return false;
   // A leading backquote counts as multiple without a scan, and the out-argument stays false.
   if (*text == '`') return true;

   bool sawComma = false;
   bool escaped = false;
   for (const char* p = text; *p; p++)
   {
      const char c = *p;
      if (escaped)
         escaped = false;
      else if (c == '\\')
         escaped = true;
      else if ((c != '-') && (IsRegexToken(c, p == text)))
      {
         // With the out-argument a comma is only noted, because a later token may still decide:
         // "a,b" ends with both results true, while "a,b*" returns true at "*" with the
         // out-argument still false.
         if ((c == ',') && (optOnlyCommas))
            sawComma = true;
         else
            return true;
      }
   }
   if (optOnlyCommas) *optOnlyCommas = sawComma;
   return sawComma;
}

String EscapeRegexTokens(const String& text, const char* optCharsToEscape)
{
   String ret;
   // Worst case: a backslash before every character, plus the NUL.
   if (ret.EnsureBufferSize(2 * text.Length() + 1).IsError()) return ret;
   const char* s = text.Cstr();
   for (uint32 i = 0; i < text.Length(); i++)
   {
      const char c = s[i];
      const bool escape = optCharsToEscape ? (strchr(optCharsToEscape, c) != nullptr) : IsRegexToken(c, i == 0);
      if (escape) ret += '\\';
      ret += c;
   }
   return ret;
}

String RemoveEscapeChars(const String& text)
{
   String ret;
   if (ret.EnsureBufferSize(text.Length() + 1).IsError()) return ret;
   bool escaped = false;
   for (const char* p = text.Cstr(); *p; p++)
   {
      // A backslash after an escaping one is kept, so two become one; a lone trailing one is
      // dropped.
      if ((*p == '\\') && (!escaped))
         escaped = true;
      else
      {
         ret += *p;
         escaped = false;
      }
   }
   return ret;
}

bool MakeRegexCaseInsensitive(String& text)
{
   bool changed = false;
   String ret;
   for (const char* p = text.Cstr(); *p; p++)
   {
      const char c = *p;
      const bool lower = ((c >= 'a') && (c <= 'z'));
      const bool upper = ((c >= 'A') && (c <= 'Z'));
      if (lower || upper)
      {
         if (!changed)
         {
            // First letter: size the result for the worst case (every remaining character a letter).
            if (ret.EnsureBufferSize(text.Length() * 4 + 1).IsError()) return false;
            // Copies the letterless prefix skipped so far: for "12b" that is "12", then "[bB]"
            // follows.
            ret.SetCstr(text.Cstr(), static_cast<uint32>(p - text.Cstr()));
            changed = true;
         }
         const char other = lower ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c - 'A' + 'a');
         ret += '[';
         ret += c;
         ret += other;
         ret += ']';
      }
      else if (changed)
         ret += c;
   }
   // Swapped only now, since p walks the buffer of text throughout the loop.
   if (changed) text.SwapContents(ret);
   return changed;
}

} // namespace corvid
