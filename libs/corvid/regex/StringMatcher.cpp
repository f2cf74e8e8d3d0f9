#include "corvid/regex/StringMatcher.h"

#include <cstdio>
#include <cstdlib>

#include "corvid/regex/ExpressionBudget.h"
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

   // Some short expressions would cost the engine minutes and gigabytes to compile, or to match: refused before
   // it sees them (see ExpressionBudget.cpp for the bounds and why).
   const char* excess = GetExpressionBudgetExcess(EstimateExpressionCost(exprText));
   if (excess != nullptr)
   {
      LogTime(LOG_LEVEL_DEBUG, "StringMatcher %p:  Pattern [%s] refused: %s\n", this, _pattern.Cstr(), excess);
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
