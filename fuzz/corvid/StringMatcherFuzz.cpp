// Reads arbitrary bytes as a pattern and a text: [flags byte][pattern] NUL [text]. Bit 0 of the flags picks
// simple (wildcard) patterns over regular expressions. The pattern goes to the string matcher, the segmented
// matcher and the path matcher, the text to each of them and to the path-clause helpers. A matcher's copy must
// agree with it, a wildcard must agree with the expression it translates to, a text escaped into a wildcard must
// match itself, and a small pattern and text must get the earlier engine's answer (the platform's regcomp(), kept as
// the reference in tests/support): compiled or refused alike, and the same match, except that what the engine
// cannot express (back-references, "\<", "\>", "[=a=]", "[.a.]") is now refused.
#include <cstring>

#include "FuzzSupport.h"
#include "corvid/regex/ExtendedExpressionTranslation.h"
#include "corvid/regex/PathMatcher.h"
#include "corvid/regex/SegmentedStringMatcher.h"
#include "corvid/regex/StringMatcher.h"
#include "support/EarlierStringMatcher.h"

using namespace corvid;

namespace
{

// The earlier engine took seconds on some short expressions (anchors and repetitions of empty parts multiplied its
// work): it is asked only about expressions and texts small enough to stay fast there.
constexpr size_t MAX_REFERENCE_EXPRESSION = 32;
constexpr size_t MAX_REFERENCE_TEXT = 64;

bool IsSmallForReference(const std::string& expression)
{
   if (expression.size() > MAX_REFERENCE_EXPRESSION) return false;
   uint32 anchors = 0, repetitions = 0;
   for (size_t i = 0; i < expression.size(); i++)
   {
      const char c = expression[i];
      if ((c == '^') || (c == '$')) anchors++;
      if ((c == '*') || (c == '+') || (c == '?') || (c == '{')) repetitions++;
      if ((c == '{') && (i + 2 < expression.size()) && (isdigit(static_cast<unsigned char>(expression[i + 1]))) &&
          (isdigit(static_cast<unsigned char>(expression[i + 2]))))
         return false; // counts of one digit only
      if ((c == '\\') && (i + 1 < expression.size()))
      {
         if (strchr("bB<>`'", expression[i + 1])) anchors++;
         i++;
      }
   }
   return (anchors <= 3) && (repetitions <= 4); // a wildcard's own "^(" and ")$" are two of the anchors
}

// The matcher's verdict on a pattern against the earlier engine's.
void CompareWithEarlierEngine(const String& pattern, bool simple, bool compiled, bool matched, const String& text)
{
   const earlier_matcher::EarlierPattern earlier = earlier_matcher::ReadEarlierPattern(pattern.Cstr(), simple);
   if ((earlier.isRangeList) || (text.Length() > MAX_REFERENCE_TEXT) || (!IsSmallForReference(earlier.expression)))
      return;
   // Against POSIX, the earlier engine let "^" and "$" match beside a line feed that the expression itself reads
   // ("a$\nb" matched "a\nb"); they anchor at the ends of the text alone now.
   if ((strchr(text.Cstr(), '\n')) && (earlier.expression.find_first_of("^$") != std::string::npos)) return;
   const earlier_matcher::PosixExpression reference(earlier.expression.c_str());
   if (compiled)
   {
      FUZZ_CHECK(reference.IsCompiled());
      FUZZ_CHECK(matched == (reference.Match(text.Cstr()) != earlier.negated));
      return;
   }
   // Refused now: malformed for the earlier engine too, unless it asks what the engine cannot do.
   TranslatedExpression translated;
   if (TranslateExtendedExpression(earlier.expression.c_str(), translated) == B_BAD_ARGUMENT)
      FUZZ_CHECK((!translated.malformed) || (!reference.IsCompiled()));
   else
      FUZZ_CHECK(false); // a translation that the engine then refused
}

} // namespace

// Compiling makes many small allocations (in both engines). Under AddressSanitizer's default 256 MB quarantine each
// of them landed on a fresh page: page faults and the allocator's fill of new blocks took most of this harness's
// time (about 150 inputs a second at 700 MB). 16 MB still holds freed blocks back far longer than one input lives.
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
      const std::string expression = "`" + earlier_matcher::TranslateWildcard(pattern.Cstr());
      if (viaEngine.SetPattern(expression.c_str(), true).IsOK()) FUZZ_CHECK(viaEngine.Match(text) == matched);
   }
   CompareWithEarlierEngine(pattern, simple, compiled, matched, text);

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
