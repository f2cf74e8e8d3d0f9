// StringMatcher: a compiled wildcard or regular-expression pattern, tested against texts.
#ifndef CORVID_REGEX_STRINGMATCHER_H
#define CORVID_REGEX_STRINGMATCHER_H

#include "corvid/regex/RegexTokens.h"
#include "corvid/util/ObjectPool.h"
#include "corvid/util/Queue.h"
#include "corvid/util/RefCount.h"
#include "corvid/util/String.h"

namespace corvid
{

class CompiledExpression;
class PlainWildcard;

/** Decides whether a text matches a pattern. In simple mode the pattern is a shell-style wildcard ("*" any run, "?"
 *  one character, "," alternatives, "\" escapes) where a leading "~" negates, "<1-5,10>" lists numeric ranges and a
 *  leading backquote hands the rest over as a raw extended regular expression. Otherwise the whole pattern is a POSIX
 *  extended regular expression. A match costs time linear in the text, whatever the pattern (the expressions are
 *  compiled by an engine made for patterns from outside, see CompiledExpression). A matcher without a pattern, or
 *  whose pattern failed to compile, matches nothing, negated or not.
 *
 *  Texts and patterns are read as UTF-8, the same in every process whatever its locale: "?", ".", a bracket
 *  expression and a negated one each take one character, a UTF-8 sequence; a byte that neither starts nor belongs to
 *  a valid sequence is a character of its own, so Latin-1 texts match as before (MatchCharacters.h). Case is
 *  ASCII's: matching is case-sensitive unless asked otherwise (SetPattern()), and then only ASCII letters match in
 *  either case. The classes ("[:alpha:]", "\w", "\s") and word boundaries are ASCII's too. */
class StringMatcher : public RefCountable
{
public:
   /** One inclusive range of a range-list pattern; min never above max. An open upper end is 4294967295. */
   class IDRange
   {
   public:
      constexpr IDRange() noexcept : _min(0), _max(0) {}
      constexpr IDRange(uint32 min, uint32 max) noexcept : _min(min), _max(max) {}
      constexpr uint32 GetMin() const noexcept { return _min; }
      constexpr uint32 GetMax() const noexcept { return _max; }
      constexpr bool Contains(uint32 v) const noexcept { return (v >= _min) && (v <= _max); }
      constexpr bool operator==(const IDRange& rhs) const noexcept { return (_min == rhs._min) && (_max == rhs._max); }

   private:
      uint32 _min;
      uint32 _max;
   };

   StringMatcher() noexcept : _flags(0), _compileWork(0), _expression(nullptr), _plain(nullptr) {}

   /** Same as default construction followed by SetPattern(); its result is dropped. */
   explicit StringMatcher(const String& pattern, bool simple = true) : StringMatcher()
   {
      (void)SetPattern(pattern, simple);
   }

   /** A copy compiles the other's pattern again (a matcher in the default state copies as one). */
   StringMatcher(const StringMatcher& rhs) : StringMatcher() { *this = rhs; }
   StringMatcher(StringMatcher&& rhs) noexcept : StringMatcher() { SwapContents(rhs); }
   StringMatcher& operator=(const StringMatcher& rhs);
   StringMatcher& operator=(StringMatcher&& rhs) noexcept
   {
      SwapContents(rhs);
      return *this;
   }

   ~StringMatcher() override { Reset(); }

   /** Replaces the whole state with the pattern. With ignoreCase, ASCII letters match in either case, in bracket
    *  expressions too. B_BAD_ARGUMENT for a malformed pattern, or one that asks what the engine cannot do
    *  (back-references, the word anchors "\<" and "\>", "[=a=]" and "[.a.]") or that would compile to more than
    *  MAX_EXPRESSION_PROGRAM_SIZE instructions (these last are logged; a wildcard of texts, "*" and "?" alone, such
    *  as a list of thousands of starred names, is matched without the engine instead); B_OUT_OF_MEMORY when memory
    *  ran out. The matcher then matches nothing. */
   status_t SetPattern(const String& pattern, bool simple = true, bool ignoreCase = false);

   /** Whether the text matches the pattern. */
   bool Match(const char* text) const;
   bool Match(const String& text) const { return Match(text.Cstr()); }

   /** As above, adding the steps it took to steps: counted for wildcards matched without the engine, and for an
    *  expression the most its engine may take. Never more than (the text's length + 1) times GetMatchWork(). */
   bool Match(const char* text, uint64& steps) const;

   /** Back to the default state: no pattern, no expression, no ranges, all flags clear. */
   void Reset();

   void SwapContents(StringMatcher& other) noexcept;

   /** The pattern as given, or for a range list the ranges in a canonical form ("~<5,1-3>"). */
   String ToString() const;

   /** The pattern text exactly as last given to SetPattern(), a leading "~" included. */
   const String& GetPattern() const { return _pattern; }

   bool IsPatternSimple() const { return (_flags & FLAG_SIMPLE) != 0; }
   bool IsPatternNegated() const { return (_flags & FLAG_NEGATED) != 0; }
   bool IsPatternCaseInsensitive() const { return (_flags & FLAG_IGNORE_CASE) != 0; }

   /** Whether the pattern can match more than one text. */
   bool CanMatchMultipleValues() const { return (_flags & FLAG_CAN_MATCH_MULTIPLE) != 0; }

   /** Whether the pattern is a plain comma-separated list of literal texts (simple mode, not negated). */
   bool IsPatternListOfLiterals() const { return (_flags & FLAG_LIST_OF_LITERALS) != 0; }

   /** Whether the last SetPattern() left something to match with (an expression, a plain wildcard or numeric
    *  ranges). */
   bool IsCompiled() const
   {
      return ((_flags & (FLAG_EXPRESSION_VALID | FLAG_PLAIN_WILDCARD)) != 0) || (_ranges.HasItems());
   }

   /** The ranges of a range-list pattern; empty for every other pattern. */
   const Queue<IDRange>& GetNumericRanges() const { return _ranges; }

   /** The size (in instructions) of the program the pattern compiled to; 0 when it is matched without the engine
    *  (numeric ranges, plain wildcards) or did not compile. */
   uint32 GetProgramSize() const;

   /** What one comparison costs per byte of text, at most (see Match()): for an expression its program's size, for
    *  a wildcard matched without the engine about one for each alternative and piece plus the bytes of the pieces
    *  of "?" that are tried at each place, each doubled for the canonical form, which may be twice the text. 0 when
    *  nothing compiled. */
   uint32 GetMatchWork() const;

   /** What the last SetPattern() took to compile the pattern, whether or not it succeeded: the characters its
    *  translation read and the length it reached, plus the instructions the engine built (the engine's work grows with
    * both; a literal run that starts an anchored expression, for one, is matched outside the program). 0 when the
    * engine was not tried (numeric ranges, plain wildcards within the bounds of PlainWildcard.h). */
   uint32 GetCompileWork() const { return _compileWork; }

private:
   // What the pattern is: FLAG_SIMPLE, FLAG_NEGATED, FLAG_CAN_MATCH_MULTIPLE, FLAG_LIST_OF_LITERALS (see the
   // accessors), FLAG_IGNORE_CASE. How it is matched, once compiled: by the engine (FLAG_EXPRESSION_VALID), or as a
   // plain simple-mode wildcard of texts, "*" and "?" without it (FLAG_PLAIN_WILDCARD, see PlainWildcard); a range
   // list sets neither.
   static constexpr uint32 FLAG_EXPRESSION_VALID = 1u << 0;
   static constexpr uint32 FLAG_NEGATED = 1u << 1;
   static constexpr uint32 FLAG_CAN_MATCH_MULTIPLE = 1u << 2;
   static constexpr uint32 FLAG_SIMPLE = 1u << 3;
   static constexpr uint32 FLAG_LIST_OF_LITERALS = 1u << 4;
   static constexpr uint32 FLAG_PLAIN_WILDCARD = 1u << 5;
   static constexpr uint32 FLAG_IGNORE_CASE = 1u << 6;

   void FreeExpression();
   status_t ParseRanges(const char* list);
   status_t SetPlainBody(const char* body);

   uint32 _flags;
   uint32 _compileWork;
   String _pattern;
   CompiledExpression* _expression; // owned; non-null exactly when FLAG_EXPRESSION_VALID is set
   PlainWildcard* _plain;           // owned; non-null exactly when FLAG_PLAIN_WILDCARD is set
   Queue<IDRange> _ranges;
};

using StringMatcherRef = Ref<StringMatcher>;
using ConstStringMatcherRef = ConstRef<StringMatcher>;

/** The process-wide pool of matchers (at most 100 idle ones). */
ObjectPool<StringMatcher>& GetStringMatcherPool();

/** A pooled matcher in the default state; null (after the out-of-memory warning) when none can be had. */
Ref<StringMatcher> GetStringMatcherFromPool();

/** A pooled matcher holding the compiled pattern; null when SetPattern() failed or no matcher could be had. */
Ref<StringMatcher> GetStringMatcherFromPool(const String& pattern, bool simple = true);

} // namespace corvid

#endif
