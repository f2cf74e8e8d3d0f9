// Reads arbitrary bytes as a pattern and a text: [flags byte][pattern] NUL [text]. Bit 0 of the flags picks
// simple (wildcard) patterns over regular expressions. The pattern goes to the string matcher, the segmented
// matcher and the path matcher, the text to each of them and to the path-clause helpers. A matcher's copy must
// agree with it, a wildcard must agree with the expression it translates to, a pattern matched ignoring case must
// agree with the same pattern whose letters were written in both cases, a text escaped into a wildcard must match
// itself, and a small pattern and text must get the answer of the platform's regcomp() (the earlier engine, kept
// as the reference in tests/support): in the C locale for ASCII, in a UTF-8 locale for valid UTF-8 (both without
// the ASCII classes, which that locale widens), compiled or refused alike and the same match. Departures: what the
// engine cannot express (back-references, "\<", "\>", "[=a=]", "[.a.]") is now refused, and an anchor inside a
// repeated group holds at each repetition, as POSIX has it (the platform let "(^a){2}" match "aa").
#include <locale.h>

#include <cstring>
#include <cwchar>

#include "FuzzSupport.h"
#include "corvid/regex/CompiledExpression.h"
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
      if (c == '{')
         for (size_t k = i + 1; (k + 1 < expression.size()) && (expression[k] != '}'); k++)
            if ((isdigit(static_cast<unsigned char>(expression[k]))) &&
                (isdigit(static_cast<unsigned char>(expression[k + 1]))))
               return false; // counts of one digit only ("{,300}" too)
      if ((c == '\\') && (i + 1 < expression.size()))
      {
         if (strchr("bB<>`'", expression[i + 1])) anchors++;
         i++;
      }
   }
   return (anchors <= 3) && (repetitions <= 4); // a wildcard's own "^(" and ")$" are two of the anchors
}

// Whether the text holds a byte above 0x7F, and whether all of it is valid UTF-8 (by the platform's own reading in
// the current locale, a UTF-8 one).
bool HasHighBytes(const std::string& s)
{
   for (const char c : s)
      if (static_cast<unsigned char>(c) >= 0x80) return true;
   return false;
}

bool IsValidUtf8InCurrentLocale(const std::string& s)
{
   mbstate_t state{};
   const char* p = s.c_str();
   const char* const end = p + s.size();
   while (p < end)
   {
      const size_t n = mbrtowc(nullptr, p, static_cast<size_t>(end - p), &state);
      if ((n == 0) || (n > static_cast<size_t>(end - p))) return false;
      p += n;
   }
   return true;
}

// Whether an anchor stands inside a group that a repetition operator follows: POSIX has it hold at each repetition
// ("(^a){2}" matches no text), which the earlier engine did not.
bool HasAnchorInRepeatedGroup(const std::string& e)
{
   std::string anchoredGroups; // per open group: '1' when it holds an anchor
   for (size_t i = 0; i < e.size(); i++)
   {
      const char c = e[i];
      bool anchor = (c == '^') || (c == '$');
      if ((c == '\\') && (i + 1 < e.size()))
      {
         anchor = (strchr("bB<>`'", e[++i]) != nullptr);
      }
      else if (c == '(')
      {
         anchoredGroups += '0';
         continue;
      }
      else if ((c == ')') && (!anchoredGroups.empty()))
      {
         const bool held = (anchoredGroups.back() == '1');
         anchoredGroups.pop_back();
         if ((held) && (i + 1 < e.size()) && (strchr("*+?{", e[i + 1]))) return true;
         if ((held) && (!anchoredGroups.empty())) anchoredGroups.back() = '1';
         continue;
      }
      if ((anchor) && (!anchoredGroups.empty())) anchoredGroups.back() = '1';
   }
   return false;
}

// What the UTF-8 locale reads otherwise than the matcher: its classes and word characters take letters beyond ASCII.
bool UsesClasses(const std::string& e)
{
   return (e.find("[:") != std::string::npos) || (e.find("\\w") != std::string::npos) ||
          (e.find("\\W") != std::string::npos) || (e.find("\\s") != std::string::npos) ||
          (e.find("\\S") != std::string::npos) || (e.find("\\b") != std::string::npos) ||
          (e.find("\\B") != std::string::npos) || (e.find("\\<") != std::string::npos) ||
          (e.find("\\>") != std::string::npos);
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
   if (HasAnchorInRepeatedGroup(earlier.expression)) return;

   // Characters beyond ASCII are UTF-8's in the matcher, whatever the locale: the platform reads them so in a UTF-8
   // locale, where the text and the expression are valid UTF-8 and use no class.
   const std::string textBytes(text.Cstr(), text.Length());
   static const locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
   locale_t previous = static_cast<locale_t>(0);
   if ((HasHighBytes(earlier.expression)) || (HasHighBytes(textBytes)))
   {
      if ((utf8 == static_cast<locale_t>(0)) || (UsesClasses(earlier.expression))) return;
      previous = uselocale(utf8);
      if ((!IsValidUtf8InCurrentLocale(earlier.expression)) || (!IsValidUtf8InCurrentLocale(textBytes)))
      {
         uselocale(previous);
         return;
      }
   }
   const earlier_matcher::PosixExpression reference(earlier.expression.c_str());
   const bool referenceCompiled = reference.IsCompiled();
   const bool referenceMatched = reference.Match(text.Cstr());
   if (previous != static_cast<locale_t>(0))
   {
      uselocale(previous);
      // The platform's UTF-8 locale refuses ranges whose ends are beyond ASCII; what it compiles, it answers.
      if ((!referenceCompiled) || (!compiled)) return;
   }
   if (compiled)
   {
      FUZZ_CHECK(referenceCompiled);
      FUZZ_CHECK(matched == (referenceMatched != earlier.negated));
      return;
   }
   // Refused now: malformed for the earlier engine too, unless it asks what the engine cannot do, or its program
   // would pass the bound ("(x?){,3000}" is short).
   TranslatedExpression translated;
   if (TranslateExtendedExpression(earlier.expression.c_str(), translated) == B_BAD_ARGUMENT)
   {
      FUZZ_CHECK((!translated.malformed) || (!referenceCompiled));
      return;
   }
   CompiledExpression* expression = nullptr;
   const char* why = nullptr;
   FUZZ_CHECK(CompiledExpression::Compile(translated.engineText.Cstr(), translated.engineText.Length(), expression,
                                          &why) == B_BAD_ARGUMENT);
   FUZZ_CHECK((why != nullptr) && (strcmp(why, "its program would be too large") == 0));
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

   // Ignoring case is the pattern with each letter written in both cases, where no bracket expression, escape, raw
   // expression or range list holds letters that the rewriting would break.
   if ((simple) && (pattern.IndexOf('[') < 0) && (pattern.IndexOf('\\') < 0) && (pattern.IndexOf('`') < 0) &&
       (pattern.IndexOf('<') < 0) && (pattern.IndexOf('{') < 0))
   {
      StringMatcher ignoringCase, bothCases;
      String written(pattern);
      (void)MakeRegexCaseInsensitive(written);
      // (The longer rewriting may pass the engine's bound where the pattern itself does not.)
      if ((ignoringCase.SetPattern(pattern, true, true).IsOK()) && (bothCases.SetPattern(written, true).IsOK()))
         FUZZ_CHECK(ignoringCase.Match(text) == bothCases.Match(text));
   }

   (void)HasRegexTokens(pattern);
   (void)CanWildcardStringMatchMultipleValues(pattern);
   bool onlyCommas = false;
   (void)CanWildcardStringMatchMultipleValues(pattern, &onlyCommas);
   (void)RemoveEscapeChars(pattern);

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
