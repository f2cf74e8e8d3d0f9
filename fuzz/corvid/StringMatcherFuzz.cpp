// Reads arbitrary bytes as a pattern and a text: [flags byte][pattern] NUL [text]. Bit 0 of the flags picks
// simple (wildcard) patterns over regular expressions. The pattern goes to the string matcher, the segmented
// matcher and the path matcher, the text to each of them and to the path-clause helpers. A matcher's copy must
// agree with it, a wildcard must agree with the expression it translates to, and a text escaped into a wildcard
// must match itself.
#include <cstring>

#include "FuzzSupport.h"
#include "corvid/regex/PathMatcher.h"
#include "corvid/regex/SegmentedStringMatcher.h"
#include "corvid/regex/StringMatcher.h"

using namespace corvid;

namespace
{

// The anchored expression a simple-mode wildcard body stands for, written out independently of the matcher.
String TranslateWildcard(const char* body)
{
   if ((body[0] == '\\') && (body[1] == '<')) body++;
   String e("^(");
   bool escaped = false;
   for (const char* p = body; *p; p++)
   {
      const char c = *p;
      if (escaped)
      {
         e += c;
         escaped = false;
      }
      else if (c == '*')
         e += ".*";
      else if (c == '?')
         e += '.';
      else if (c == ',')
         e += '|';
      else if ((c == '.') || (c == '+'))
      {
         e += '\\';
         e += c;
      }
      else
      {
         e += c;
         escaped = (c == '\\');
      }
   }
   if (escaped) e += '\\';
   e += ")$";
   return e;
}

} // namespace

// regcomp() makes many small allocations. Under AddressSanitizer's default 256 MB quarantine each of them landed
// on a fresh page: page faults and the allocator's fill of new blocks took most of this harness's time (about 150
// inputs a second at 700 MB). 16 MB still holds freed blocks back far longer than one input lives.
extern "C" const char* __asan_default_options()
{
   return "quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   if ((size < 1) || (size > 1 + corvid_fuzz::MAX_TEXT_LINE)) return 0; // pattern and text: a text line
   const bool simple = (data[0] & 1) != 0;
   const char* rest = reinterpret_cast<const char*>(data + 1);
   const uint32 restSize = static_cast<uint32>(size - 1);
   const char* nul = static_cast<const char*>(memchr(rest, 0, restSize));
   const String pattern(rest, nul ? static_cast<uint32>(nul - rest) : restSize);
   const String text = nul ? String(nul + 1, static_cast<uint32>(restSize - (nul + 1 - rest))) : String();

   StringMatcher m;
   const bool compiled = m.SetPattern(pattern, simple).IsOK();
   const bool matched = m.Match(text);
   FUZZ_CHECK(compiled || !matched); // a pattern that failed matches nothing
   (void)m.ToString();
   const StringMatcher copy(m);
   FUZZ_CHECK(copy.Match(text) == matched);

   // A wildcard (one the matcher may compare without the expression engine) matches what its expression matches.
   const bool rangeList = pattern.StartsWith('<') && (pattern.IndexOf('>') == static_cast<int32>(pattern.Length()) - 1);
   if ((simple) && (compiled) && (!rangeList) && (!pattern.StartsWith('~')) && (!pattern.StartsWith('`')))
   {
      StringMatcher viaEngine;
      if (viaEngine.SetPattern(String("`") + TranslateWildcard(pattern.Cstr()), true).IsOK())
         FUZZ_CHECK(viaEngine.Match(text) == matched);
   }

   (void)HasRegexTokens(pattern);
   (void)CanWildcardStringMatchMultipleValues(pattern);
   bool onlyCommas = false;
   (void)CanWildcardStringMatchMultipleValues(pattern, &onlyCommas);
   (void)RemoveEscapeChars(pattern);
   String folded(pattern);
   (void)MakeRegexCaseInsensitive(folded);

   // A text with every token escaped is a wildcard that names exactly that text.
   if (!text.StartsWith('`'))
   {
      StringMatcher literal;
      FUZZ_CHECK(literal.SetPattern(EscapeRegexTokens(text), true).IsOK());
      FUZZ_CHECK(literal.Match(text));
   }

   SegmentedStringMatcher segmented;
   if (segmented.SetPattern(pattern, simple).IsOK()) (void)segmented.Match(text);
   (void)segmented.ToString();

   PathMatcher paths;
   if (paths.PutPathString(pattern, ConstRef<QueryFilter>()).IsOK()) (void)paths.MatchesPath(text.Cstr());
   (void)paths.PutPathFromString(text, ConstRef<QueryFilter>(), "prefix");
   const uint32 depth = GetPathDepth(text.Cstr());
   for (uint32 d = 0; d <= depth + 1; d++) (void)GetPathClauseString(static_cast<int32>(d), text.Cstr());
   return 0;
}
