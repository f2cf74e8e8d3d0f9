#include "corvid/regex/StringMatcher.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "corvid/regex/CompiledExpression.h"
#include "corvid/regex/ExtendedExpressionTranslation.h"
#include "corvid/util/AsciiCharacters.h"
#include "corvid/util/SysLog.h"

namespace corvid
{

namespace
{

constexpr uint32 OPEN_UPPER_BOUND = 0xFFFFFFFF;

// The C atoi rule over [s, end): leading white space, an optional sign, then digits. Computed in unsigned
// arithmetic, so an overlong number wraps instead of overflowing.
uint32 ParseAtoi(const char* s, const char* end)
{
   while ((s < end) && (IsAsciiSpace(*s))) s++;
   bool negative = false;
   if ((s < end) && ((*s == '+') || (*s == '-'))) negative = (*s++ == '-');
   uint32 v = 0;
   while ((s < end) && (IsAsciiDigit(*s))) v = v * 10 + static_cast<uint32>(*s++ - '0');
   return negative ? (0u - v) : v;
}

// The number made of all decimal digits in [s, end), other characters skipped; the fallback when there are none.
uint32 CollectDigits(const char* s, const char* end, uint32 noDigits)
{
   bool any = false;
   uint32 v = 0;
   for (; s < end; s++)
      if (IsAsciiDigit(*s))
      {
         v = v * 10 + static_cast<uint32>(*s - '0');
         any = true;
      }
   return any ? v : noDigits;
}

bool IsAsciiPunctuation(char c)
{
   return ((c >= '!') && (c <= '/')) || ((c >= ':') && (c <= '@')) || ((c >= '[') && (c <= '`')) ||
          ((c >= '{') && (c <= '~'));
}

// A plain wildcard is matched alternative by alternative, and in an alternative with "*" each piece between two "*"
// is looked for in the text from where the piece before it ended (the first piece must start the text, the last end
// it). A piece of literal bytes is found by a search linear in the text; a piece with "?" or escapes is tried at
// each place, at a cost of the text times its length. So that matching stays linear in the text, a body past these
// bounds goes to the engine instead.
constexpr uint32 MAX_PLAIN_WILDCARD_STARRED_ALTERNATIVES = 64; // each is one pass over the text
constexpr uint32 MAX_PLAIN_WILDCARD_TRIED_PIECE_BYTES = 256;   // the pieces tried at each place, summed

// Whether the piece [p, end) (no unescaped "*") is literal bytes alone.
bool IsLiteralPlainPiece(const char* p, const char* end)
{
   for (; p < end; p++)
      if ((*p == '?') || (*p == '\\')) return false;
   return true;
}

// Whether a wildcard body can be matched without the expression engine: texts separated by commas, with "*" and "?"
// as wildcards, and backslashes only before punctuation that the engine reads as itself ("\\<", "\\>", "\\`" and
// "\\'" are word and text anchors there, "\\" before a letter or digit a class or a back-reference), within the
// bounds above. Compiling such a body would cost the engine's whole machinery for a comparison.
bool IsPlainWildcardBody(const char* body)
{
   uint32 starredAlternatives = 0, triedPieceBytes = 0;
   const char* piece = body;        // the piece being read
   const char* firstStar = nullptr; // in the alternative being read
   for (const char* p = body;; p++)
   {
      const char c = *p;
      if ((c == '*') || (c == ',') || (c == '\0'))
      {
         // A piece between two "*" is looked for; one of literal bytes costs a linear search only.
         if ((c == '*') && (firstStar) && (!IsLiteralPlainPiece(piece, p)))
         {
            triedPieceBytes +=
                static_cast<uint32>(std::min<size_t>(p - piece, MAX_PLAIN_WILDCARD_TRIED_PIECE_BYTES + 1));
            if (triedPieceBytes > MAX_PLAIN_WILDCARD_TRIED_PIECE_BYTES) return false;
         }
         if (c == '*')
         {
            if (firstStar == nullptr) firstStar = p;
            piece = p + 1;
            continue;
         }
         if ((firstStar) && (++starredAlternatives > MAX_PLAIN_WILDCARD_STARRED_ALTERNATIVES)) return false;
         if (c == '\0') return true;
         piece = p + 1;
         firstStar = nullptr;
         continue;
      }
      if (strchr("[](){}^$|", c)) return false;
      if (c == '\\')
      {
         const char next = p[1];
         if (next == '\0') continue;                                // a trailing backslash stands for itself
         const bool leadingLessThan = (p == body) && (next == '<'); // dropped by the translation
         if ((!leadingLessThan) && ((!IsAsciiPunctuation(next)) || (strchr("<>`'", next)))) return false;
         p++;
      }
   }
}

// The number of text bytes the piece [p, end) stands for (an escape pair is one).
size_t PlainPieceLength(const char* p, const char* end)
{
   size_t n = 0;
   for (; p < end; p++, n++)
      if ((*p == '\\') && (p + 1 < end)) p++;
   return n;
}

// Whether the piece [p, end) matches the text at t ("?" any byte, a backslash escaping the next byte; a backslash
// that ends the piece is itself). The text holds at least the piece's length.
bool PlainPieceMatchesAt(const char* p, const char* end, const char* t)
{
   for (; p < end; p++, t++)
   {
      char c = *p;
      if ((c == '\\') && (p + 1 < end))
         c = *++p;
      else if (c == '?')
         continue;
      if (c != *t) return false;
   }
   return true;
}

// Where the piece [p, end) of the given length first matches within [from, limit) of the text, or null.
const char* FindPlainPiece(const char* p, const char* end, size_t length, const char* from, const char* limit)
{
   if (static_cast<size_t>(limit - from) < length) return nullptr;
   if (IsLiteralPlainPiece(p, end))
      return static_cast<const char*>(memmem(from, static_cast<size_t>(limit - from), p, length));
   for (const char* t = from; t + length <= limit; t++)
      if (PlainPieceMatchesAt(p, end, t)) return t;
   return nullptr;
}

// Whether the whole text [text, textEnd) matches one alternative [p, end) of a plain wildcard body: "*" any run.
// Taking each piece at its first place leaves the most text to the pieces after it, so no place is tried twice.
bool MatchesPlainAlternative(const char* p, const char* end, const char* text, const char* textEnd)
{
   // The pieces are the runs between unescaped "*".
   const char* star = nullptr;
   for (const char* q = p; q < end; q++)
   {
      if ((*q == '\\') && (q + 1 < end))
         q++;
      else if (*q == '*')
      {
         star = q;
         break;
      }
   }
   const size_t firstLength = PlainPieceLength(p, star ? star : end);
   if (star == nullptr)
      return (static_cast<size_t>(textEnd - text) == firstLength) && (PlainPieceMatchesAt(p, end, text));

   const char* lastStart = end; // the last piece: after the last "*"
   for (const char* q = star; q < end; q++)
   {
      if ((*q == '\\') && (q + 1 < end))
         q++;
      else if (*q == '*')
         lastStart = q + 1;
   }
   const size_t lastLength = PlainPieceLength(lastStart, end);
   if (static_cast<size_t>(textEnd - text) < firstLength + lastLength) return false;
   if ((!PlainPieceMatchesAt(p, star, text)) || (!PlainPieceMatchesAt(lastStart, end, textEnd - lastLength)))
      return false;

   const char* t = text + firstLength;
   const char* const limit = textEnd - lastLength;
   const char* piece = star + 1;
   for (const char* q = piece; q < lastStart; q++)
   {
      if ((*q == '\\') && (q + 1 < lastStart))
         q++;
      else if (*q == '*')
      {
         const size_t length = PlainPieceLength(piece, q);
         const char* found = FindPlainPiece(piece, q, length, t, limit);
         if (found == nullptr) return false;
         t = found + length;
         piece = q + 1;
      }
   }
   return true;
}

// Whether the text matches one of the comma-separated alternatives of a plain wildcard body.
bool MatchesPlainWildcardBody(const char* body, const char* text)
{
   const char* const textEnd = text + strlen(text);
   const char* alt = body;
   for (const char* p = body;; p++)
   {
      if ((*p == '\\') && (p[1] != '\0'))
         p++;
      else if ((*p == ',') || (*p == '\0'))
      {
         if (MatchesPlainAlternative(alt, p, text, textEnd)) return true;
         if (*p == '\0') return false;
         alt = p + 1;
      }
   }
}

// Writes the simple-mode wildcard body as an anchored extended expression.
status_t TranslateWildcard(const char* body, String& expr)
{
   if ((body[0] == '\\') && (body[1] == '<')) body++; // "\<" only keeps a leading "<" from starting a range list

   // Every character becomes at most two, plus "^(", ")$", a possible extra backslash and the NUL.
   if (expr.EnsureBufferSize(static_cast<uint32>(2 * strlen(body) + 8), false).IsError()) return B_OUT_OF_MEMORY;
   expr = "^(";
   bool escaped = false;
   for (const char* p = body; *p; p++)
   {
      const char c = *p;
      if (escaped)
      {
         expr += c;
         escaped = false;
         continue;
      }
      switch (c)
      {
      case '*':
         expr += ".*";
         break;
      case '?':
         expr += '.';
         break;
      case ',':
         expr += '|';
         break;
      case '.':
         expr += "\\.";
         break;
      case '+':
         expr += "\\+";
         break;
      case '\\':
         expr += c;
         escaped = true;
         break;
      default:
         expr += c;
         break;
      }
   }
   if (escaped) expr += '\\'; // a trailing backslash stands for itself
   expr += ")$";
   return B_NO_ERROR;
}

} // namespace

StringMatcher& StringMatcher::operator=(const StringMatcher& rhs)
{
   if (this != &rhs)
   {
      if ((rhs._flags == 0) && (rhs._pattern.IsEmpty()))
         Reset(); // the default state is not one that SetPattern() produces
      else
         (void)SetPattern(rhs._pattern, rhs.IsPatternSimple());
   }
   return *this;
}

void StringMatcher::FreeExpression()
{
   delete _expression;
   _expression = nullptr;
   _flags &= ~FLAG_EXPRESSION_VALID;
}

uint32 StringMatcher::GetProgramSize() const
{
   return _expression ? _expression->GetProgramSize() : 0;
}

void StringMatcher::Reset()
{
   FreeExpression();
   _flags = 0;
   _compileWork = 0;
   _ranges.Clear(true);
   _pattern.ClearAndFlush(); // an idle pooled matcher holds no memory of the patterns it had
}

void StringMatcher::SwapContents(StringMatcher& other) noexcept
{
   if (this == &other) return;
   std::swap(_flags, other._flags);
   std::swap(_compileWork, other._compileWork);
   _pattern.SwapContents(other._pattern);
   std::swap(_expression, other._expression);
   _ranges.SwapContents(other._ranges);
}

status_t StringMatcher::ParseRanges(const char* list)
{
   // list is the text after "<", the closing ">" included; every comma ends one item.
   const char* item = list;
   while (true)
   {
      const char* comma = strchr(item, ',');
      const char* end = comma ? comma : (item + strlen(item));
      const char* dash = static_cast<const char*>(memchr(item, '-', static_cast<size_t>(end - item)));

      uint32 lo, hi;
      if (dash)
      {
         lo = CollectDigits(item, dash, 0);
         hi = CollectDigits(dash + 1, end, OPEN_UPPER_BOUND);
      }
      else if (*item == '>')
      {
         lo = 0;
         hi = OPEN_UPPER_BOUND;
      }
      else
         lo = hi = ParseAtoi(item, end);

      if (_ranges.AddTail((lo <= hi) ? IDRange(lo, hi) : IDRange(hi, lo)).IsError())
      {
         _ranges.Clear();
         return B_OUT_OF_MEMORY;
      }
      if (comma == nullptr) return B_NO_ERROR;
      item = comma + 1;
   }
}

status_t StringMatcher::SetPattern(const String& pattern, bool simple)
{
   FreeExpression();
   _ranges.Clear();
   _flags = 0;
   _compileWork = 0;
   if (_pattern.SetFromString(pattern).IsError())
   {
      Reset();
      return B_OUT_OF_MEMORY;
   }

   bool onlyCommas = false;
   uint32 flags = 0;
   if (simple)
   {
      flags |= FLAG_SIMPLE;
      if (CanWildcardStringMatchMultipleValues(_pattern, &onlyCommas)) flags |= FLAG_CAN_MATCH_MULTIPLE;
   }
   else if (HasRegexTokens(_pattern))
      flags |= FLAG_CAN_MATCH_MULTIPLE;

   String translated;
   const char* exprText = _pattern.Cstr(); // expression mode: the pattern as it stands
   bool isRangeList = false, isLiteral = false;
   status_t ret;
   if (simple)
   {
      const char* body = exprText;
      if (*body == '~')
      {
         flags |= FLAG_NEGATED;
         body++;
      }

      const char* close = (*body == '<') ? strchr(body + 1, '>') : nullptr;
      if ((close) && (close[1] == '\0'))
      {
         isRangeList = true;
         ret = ParseRanges(body + 1);
      }
      else if (*body == '`')
         exprText = body + 1;
      else if (IsPlainWildcardBody(body))
         isLiteral = true;
      else
      {
         ret = TranslateWildcard(body, translated);
         exprText = translated.Cstr();
      }
   }

   if ((onlyCommas) && (!isRangeList) && ((flags & FLAG_NEGATED) == 0)) flags |= FLAG_LIST_OF_LITERALS;
   _flags = flags | (isLiteral ? FLAG_LITERAL : 0);
   if ((isRangeList) || (isLiteral) || (ret.IsError())) return ret;

   // The expression, read as POSIX extended syntax, is written in the engine's own syntax and compiled there. What
   // that took is kept whatever the outcome: a caller that pays for compiles pays for refused ones too.
   TranslatedExpression forEngine;
   ret = TranslateExtendedExpression(exprText, forEngine);
   _compileWork = forEngine.work;
   const char* why = forEngine.why;
   if (ret.IsOK())
   {
      uint32 engineWork = 0;
      ret = CompiledExpression::Compile(forEngine.engineText.Cstr(), forEngine.engineText.Length(), _expression, &why,
                                        &engineWork);
      _compileWork = static_cast<uint32>(std::min<uint64>(static_cast<uint64>(_compileWork) + engineWork, UINT32_MAX));
   }
   if (ret.IsOK())
   {
      _flags |= FLAG_EXPRESSION_VALID;
      return B_NO_ERROR;
   }
   if (ret == B_BAD_ARGUMENT)
      LogTime(forEngine.malformed ? LOG_LEVEL_DEBUG : LOG_LEVEL_WARNINGS, "StringMatcher:  Pattern [%s] refused: %s\n",
              _pattern.Cstr(), why ? why : "malformed");
   return ret;
}

bool StringMatcher::Match(const char* text) const
{
   bool matched = false;
   if (_ranges.HasItems())
   {
      if (IsAsciiDigit(text[0]))
      {
         const uint32 v = ParseAtoi(text, text + strlen(text));
         for (const IDRange& r : _ranges)
            if (r.Contains(v))
            {
               matched = true;
               break;
            }
      }
   }
   else if (_flags & FLAG_LITERAL)
      matched = MatchesPlainWildcardBody(_pattern.Cstr() + (IsPatternNegated() ? 1 : 0), text);
   else if (_flags & FLAG_EXPRESSION_VALID)
      matched = _expression->Match(text, strlen(text));
   else
      return false; // nothing compiled: no match, negated or not

   return IsPatternNegated() ? !matched : matched;
}

String StringMatcher::ToString() const
{
   if (_ranges.IsEmpty()) return _pattern;

   String ret;
   if (IsPatternNegated()) ret += '~';
   ret += '<';
   for (uint32 i = 0; i < _ranges.GetNumItems(); i++)
   {
      const IDRange& r = _ranges[i];
      char buf[32];
      if (r.GetMin() < r.GetMax())
         snprintf(buf, sizeof(buf), "%u-%u", r.GetMin(), r.GetMax());
      else
         snprintf(buf, sizeof(buf), "%u", r.GetMin());
      if (i > 0) ret += ',';
      ret += buf;
   }
   ret += '>';
   return ret;
}

ObjectPool<StringMatcher>& GetStringMatcherPool()
{
   static ObjectPool<StringMatcher> _stringMatcherPool;
   return _stringMatcherPool;
}

Ref<StringMatcher> GetStringMatcherFromPool()
{
   return Ref<StringMatcher>(GetStringMatcherPool().ObtainObject());
}

Ref<StringMatcher> GetStringMatcherFromPool(const String& pattern, bool simple)
{
   Ref<StringMatcher> ret = GetStringMatcherFromPool();
   if ((ret()) && (ret()->SetPattern(pattern, simple).IsError())) ret.Reset();
   return ret;
}

} // namespace corvid
