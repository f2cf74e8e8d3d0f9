#include "corvid/regex/StringMatcher.h"

#include <cstdio>
#include <cstdlib>

#include "corvid/util/AsciiCharacters.h"
#include "corvid/util/SysLog.h"

namespace corvid
{

namespace
{

constexpr uint32 OPEN_UPPER_BOUND = 0xFFFFFFFF;

// The expression compiler copies the subexpression under a repetition once per copy it needs ("a+" is "aa*",
// "a{2,5}" five copies), so stacked or nested repetitions multiply ("a++++" doubles four times), and its work
// then grows with the square of the nodes. A typed pattern of a few dozen characters could ask for gigabytes
// and minutes. Patterns whose repetitions would add more than this many nodes are refused before they reach the
// compiler; long patterns without such repetitions (lists of names) are not limited.
constexpr uint64 MAX_REPEATED_EXPRESSION_NODES = 1000;

// Repetitions stacked on one atom ("a*++++") add few nodes but nest empty loops, whose closure the compiler works
// out by recursion that grows exponentially with their number. More than this many in a row are refused.
constexpr uint32 MAX_STACKED_REPETITIONS = 3;

/** Saturates the node counts far above the limit, so that the products below cannot overflow. */
uint64 Capped(uint64 n)
{
   constexpr uint64 cap = 1ULL << 31;
   return (n > cap) ? cap : n;
}

/** An upper estimate of the nodes the repetitions of an extended expression add once copied out. */
uint64 EstimateRepeatedExpressionNodes(const char* re)
{
   struct Level
   {
      uint64 total; // nodes of this group so far
      uint64 last;  // nodes of its last atom: what a repetition applies to
   };
   Level levels[64];
   uint32 depth = 0;
   uint64 added = 0;
   uint32 stacked = 0; // repetitions in a row on the last atom
   levels[0] = {0, 0};
   auto addAtom = [&](uint64 n)
   {
      levels[depth].total = Capped(levels[depth].total + n);
      levels[depth].last = n;
      stacked = 0;
   };
   auto repeat = [&](uint64 copies)
   {
      if (++stacked > MAX_STACKED_REPETITIONS) added = MAX_REPEATED_EXPRESSION_NODES + 1;
      Level& l = levels[depth];
      if (l.last == 0)
      {
         addAtom(1); // nothing to repeat: the compiler reads the character as it stands or refuses it
         return;
      }
      const uint64 grown = Capped(l.last * copies + 1);
      added = Capped(added + grown - l.last);
      l.total = Capped(l.total - l.last + grown);
      l.last = grown;
   };

   for (const char* p = re; *p; p++)
   {
      switch (*p)
      {
      case '\\':
         if (p[1]) p++;
         addAtom(1);
         break;
      case '[':
      {
         // A bracket expression is one node: skip to its closing bracket ("[]a]", "[^]a]" and "[[:alpha:]]" allowed).
         const char* q = p + 1;
         if (*q == '^') q++;
         if (*q == ']') q++;
         while ((*q) && (*q != ']'))
         {
            if ((*q == '[') && ((q[1] == ':') || (q[1] == '=') || (q[1] == '.')))
            {
               const char kind = q[1];
               q += 2;
               while ((*q) && (!((q[0] == kind) && (q[1] == ']')))) q++;
               if (*q) q++;
            }
            if (*q) q++;
         }
         p = (*q) ? q : (q - 1);
         addAtom(1);
         break;
      }
      case '(':
         if (depth + 1 < CORVID_ARRAYITEMS(levels))
            levels[++depth] = {0, 0};
         else
            return MAX_REPEATED_EXPRESSION_NODES + 1; // nested beyond any pattern a person types
         break;
      case ')':
         if (depth > 0)
         {
            const uint64 group = levels[depth--].total + 1;
            addAtom(group);
         }
         else
            addAtom(1);
         break;
      case '|':
         levels[depth].total = Capped(levels[depth].total + 1);
         levels[depth].last = 0;
         break;
      case '*':
      case '?':
         repeat(1);
         break;
      case '+':
         repeat(2);
         break;
      case '{':
      {
         // {m}, {m,} or {m,n}: n copies, or m + 1 for an open bound; anything else is a plain character.
         const char* q = p + 1;
         uint64 m = 0, n = 0;
         bool digits = false, comma = false, nDigits = false;
         for (; IsAsciiDigit(*q); q++)
         {
            m = Capped(m * 10 + static_cast<uint64>(*q - '0'));
            digits = true;
         }
         if (*q == ',')
         {
            comma = true;
            q++;
            for (; IsAsciiDigit(*q); q++)
            {
               n = Capped(n * 10 + static_cast<uint64>(*q - '0'));
               nDigits = true;
            }
         }
         if ((digits) && (*q == '}'))
         {
            repeat((!comma) ? ((m > 0) ? m : 1) : (nDigits ? ((n > 0) ? n : 1) : (m + 1)));
            p = q;
         }
         else
            addAtom(1);
         break;
      }
      default:
         addAtom(1);
         break;
      }
   }
   return added;
}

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

// Whether a wildcard body can be matched without the expression engine: texts separated by commas, with "*" and "?"
// as wildcards, and backslashes only before punctuation that the engine reads as itself ("\\<", "\\>", "\\`" and
// "\\'" are word and text anchors there, "\\" before a letter or digit a class or a back-reference). Compiling such
// a body would cost the engine's whole machinery for a comparison. "?" stands for one character, which is one byte
// only where characters are single bytes.
bool IsPlainWildcardBody(const char* body)
{
   const bool singleByteCharacters = (MB_CUR_MAX == 1);
   for (const char* p = body; *p; p++)
   {
      const char c = *p;
      if ((c == '?') && (!singleByteCharacters)) return false;
      if (strchr("[](){}^$|", c)) return false;
      if (c == '\\')
      {
         const char next = p[1];
         if (next == '\0') return true;                             // a trailing backslash stands for itself
         const bool leadingLessThan = (p == body) && (next == '<'); // dropped by the translation
         if ((!leadingLessThan) && ((!IsAsciiPunctuation(next)) || (strchr("<>`'", next)))) return false;
         p++;
      }
   }
   return true;
}

// Whether the whole text matches one alternative [p, end) of a plain wildcard body: "*" any run, "?" one character,
// a backslash escaping the next one. A "*" that fails is retried one character further (the last "*" only).
bool MatchesPlainAlternative(const char* p, const char* end, const char* text)
{
   const char* t = text;
   const char* starP = nullptr; // where the pattern resumes after the last "*"
   const char* starT = nullptr; // where that "*" stopped in the text
   while (true)
   {
      if (p < end)
      {
         char c = *p;
         if (c == '*')
         {
            starP = ++p;
            starT = t;
            continue;
         }
         if (*t != '\0')
         {
            const char* next = p + 1;
            if ((c == '\\') && (next < end))
               c = *next++;
            else if (c == '?')
            {
               p = next;
               t++;
               continue;
            }
            if (c == *t)
            {
               p = next;
               t++;
               continue;
            }
         }
      }
      else if (*t == '\0')
         return true;
      if ((starP == nullptr) || (*starT == '\0')) return false;
      p = starP;
      t = ++starT;
   }
}

// Whether the text matches one of the comma-separated alternatives of a plain wildcard body.
bool MatchesPlainWildcardBody(const char* body, const char* text)
{
   const char* alt = body;
   for (const char* p = body;; p++)
   {
      if ((*p == '\\') && (p[1] != '\0'))
         p++;
      else if ((*p == ',') || (*p == '\0'))
      {
         if (MatchesPlainAlternative(alt, p, text)) return true;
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
   if (_flags & FLAG_EXPRESSION_VALID)
   {
      regfree(&_expression);
      _flags &= ~FLAG_EXPRESSION_VALID;
   }
}

void StringMatcher::Reset()
{
   FreeExpression();
   _flags = 0;
   _ranges.Clear(true);
   _pattern.ClearAndFlush(); // an idle pooled matcher holds no memory of the patterns it had
}

void StringMatcher::SwapContents(StringMatcher& other) noexcept
{
   if (this == &other) return;
   std::swap(_flags, other._flags);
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

   if (EstimateRepeatedExpressionNodes(exprText) > MAX_REPEATED_EXPRESSION_NODES)
   {
      LogTime(LOG_LEVEL_DEBUG, "StringMatcher %p:  Pattern [%s] refused: its repetitions expand too far\n", this,
              _pattern.Cstr());
      return B_BAD_ARGUMENT;
   }
   // Match() never asks where the groups matched: without REG_NOSUB the compiler would still prepare for it, at a
   // cost that grows with the square of the pattern (every wildcard is wrapped in a group).
   const int rc = regcomp(&_expression, exprText, REG_EXTENDED | REG_NOSUB);
   if (rc == 0)
   {
      _flags |= FLAG_EXPRESSION_VALID;
      return B_NO_ERROR;
   }
   if (rc == REG_ESPACE)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   return B_BAD_ARGUMENT;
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
      matched = (regexec(&_expression, text, 0, nullptr, 0) == 0); // an engine error is no match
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
