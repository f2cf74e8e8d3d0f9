#include "corvid/regex/StringMatcher.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "corvid/regex/CompiledExpression.h"
#include "corvid/regex/ExtendedExpressionTranslation.h"
#include "corvid/regex/MatchCharacters.h"
#include "corvid/regex/PlainWildcard.h"
#include "corvid/util/AsciiCharacters.h"
#include "corvid/util/ProcessWide.h"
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
         (void)SetPattern(rhs._pattern, rhs.IsPatternSimple(), rhs.IsPatternCaseInsensitive());
   }
   return *this;
}

void StringMatcher::FreeExpression()
{
   delete _expression;
   _expression = nullptr;
   delete _plain;
   _plain = nullptr;
   _flags &= ~(FLAG_EXPRESSION_VALID | FLAG_PLAIN_WILDCARD);
}

uint32 StringMatcher::GetProgramSize() const
{
   return _expression ? _expression->GetProgramSize() : 0;
}

uint32 StringMatcher::GetMatchWork() const
{
   if (_ranges.HasItems()) return 1 + _ranges.GetNumItems(); // the number read, then each range
   // The canonical form costs a step a byte and may be twice the text, over which the rest is counted.
   const uint64 work = _plain ? _plain->GetMatchWork() : (_expression ? _expression->GetProgramSize() : 0);
   return (work == 0) ? 0 : static_cast<uint32>(std::min<uint64>(1 + 2 * work, UINT32_MAX));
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
   std::swap(_plain, other._plain);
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

status_t StringMatcher::SetPattern(const String& pattern, bool simple, bool ignoreCase)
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
   uint32 flags = ignoreCase ? FLAG_IGNORE_CASE : 0;
   if (simple)
   {
      flags |= FLAG_SIMPLE;
      if (CanWildcardStringMatchMultipleValues(_pattern, &onlyCommas)) flags |= FLAG_CAN_MATCH_MULTIPLE;
   }
   else if (HasRegexTokens(_pattern))
      flags |= FLAG_CAN_MATCH_MULTIPLE;

   String translated;
   const char* exprText = _pattern.Cstr(); // expression mode: the pattern as it stands
   const char* plainBody = nullptr;        // a plain wildcard body, when there is one
   bool isRangeList = false, plainFirst = false;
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
      else
      {
         if (PlainWildcard::IsPlainBody(body, plainFirst)) plainBody = body;
         if (!plainFirst)
         {
            ret = TranslateWildcard(body, translated);
            exprText = translated.Cstr();
         }
      }
   }

   if ((onlyCommas) && (!isRangeList) && ((flags & FLAG_NEGATED) == 0)) flags |= FLAG_LIST_OF_LITERALS;
   _flags = flags;
   if ((isRangeList) || (ret.IsError())) return ret;
   if (plainFirst) return SetPlainBody(plainBody);

   // The expression, read as POSIX extended syntax, is written in the engine's own syntax and compiled there. What
   // that took is kept whatever the outcome: a caller that pays for compiles pays for refused ones too.
   TranslatedExpression forEngine;
   ret = TranslateExtendedExpression(exprText, forEngine, ignoreCase);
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
   // A plain body too large for the engine (a list of thousands of starred names) is matched without it: its cost
   // is then what GetMatchWork() tells.
   if ((plainBody) && (ret == B_BAD_ARGUMENT) && (!forEngine.malformed)) return SetPlainBody(plainBody);
   if (ret == B_BAD_ARGUMENT)
      LogTime(forEngine.malformed ? LOG_LEVEL_DEBUG : LOG_LEVEL_WARNINGS, "StringMatcher:  Pattern [%s] refused: %s\n",
              _pattern.Cstr(), why ? why : "malformed");
   return ret;
}

status_t StringMatcher::SetPlainBody(const char* body)
{
   _plain = newnothrow PlainWildcard;
   if ((_plain == nullptr) || (_plain->SetBody(body, IsPatternCaseInsensitive()).IsError()))
   {
      if (_plain == nullptr) CORVID_WARN_OUT_OF_MEMORY;
      FreeExpression();
      return B_OUT_OF_MEMORY;
   }
   _flags |= FLAG_PLAIN_WILDCARD;
   return B_NO_ERROR;
}

bool StringMatcher::Match(const char* text) const
{
   uint64 steps = 0;
   return Match(text, steps);
}

bool StringMatcher::Match(const char* text, uint64& steps) const
{
   bool matched = false;
   if (_ranges.HasItems())
   {
      steps++;
      if (IsAsciiDigit(text[0]))
      {
         const size_t length = strlen(text);
         const uint32 v = ParseAtoi(text, text + length);
         steps += length;
         for (const IDRange& r : _ranges)
         {
            steps++;
            if (r.Contains(v))
            {
               matched = true;
               break;
            }
         }
      }
   }
   else if (_flags & (FLAG_PLAIN_WILDCARD | FLAG_EXPRESSION_VALID))
   {
      // Both are matched over the text's canonical form; only plain wildcards fold it (the engine's program
      // takes either case itself).
      CanonicalText canonical;
      if (canonical.Set(text, (_plain != nullptr) && (IsPatternCaseInsensitive())).IsError()) return false;
      steps += canonical.GetSourceLength() + 1;
      if (_plain)
         matched = _plain->Match(canonical.GetText(), canonical.GetLength(), steps);
      else
      {
         matched = _expression->Match(canonical.GetText(), canonical.GetLength());
         steps += (canonical.GetLength() + 1) * _expression->GetProgramSize(); // at most, see CompiledExpression
      }
   }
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
   static ProcessWide<ObjectPool<StringMatcher>> _stringMatcherPool;
   return _stringMatcherPool.Get();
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
