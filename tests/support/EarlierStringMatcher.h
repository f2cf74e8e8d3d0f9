// The string matcher's earlier engine, kept only as the reference that the matcher's test, its fuzz harness and its
// benchmark compare the library with: the C library's regcomp() and regexec() (POSIX extended syntax), given the
// expression itself or the one a simple-mode wildcard was translated to. Its cost has no bound (that is why the
// library left it): give it only small patterns and texts, except to time it.
#ifndef TESTS_SUPPORT_EARLIERSTRINGMATCHER_H
#define TESTS_SUPPORT_EARLIERSTRINGMATCHER_H

#include <regex.h>

#include <string>

namespace earlier_matcher
{

/** The anchored expression of a simple-mode wildcard body, as the matcher wrote it before. */
inline std::string TranslateWildcard(const char* body)
{
   if ((body[0] == '\\') && (body[1] == '<')) body++;
   std::string e("^(");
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

/** One extended expression compiled by the platform's engine. */
class PosixExpression
{
public:
   explicit PosixExpression(const char* expression)
       : _compiled(regcomp(&_expression, expression, REG_EXTENDED | REG_NOSUB) == 0)
   {
   }
   ~PosixExpression()
   {
      if (_compiled) regfree(&_expression);
   }
   PosixExpression(const PosixExpression&) = delete;
   PosixExpression& operator=(const PosixExpression&) = delete;

   bool IsCompiled() const { return _compiled; }
   bool Match(const char* text) const { return (_compiled) && (regexec(&_expression, text, 0, nullptr, 0) == 0); }

private:
   regex_t _expression;
   bool _compiled;
};

/** What the earlier matcher made of a pattern: the expression it compiled (a negated simple pattern inverts its
 *  matches). A range list ("<1-5>") was never an expression: isRangeList is then set and the expression is empty. */
struct EarlierPattern
{
   std::string expression;
   bool negated = false;
   bool isRangeList = false;
};

inline EarlierPattern ReadEarlierPattern(const char* pattern, bool simple)
{
   EarlierPattern p;
   if (!simple)
   {
      p.expression = pattern;
      return p;
   }
   const char* body = pattern;
   if (*body == '~')
   {
      p.negated = true;
      body++;
   }
   const std::string b(body);
   if ((b.size() >= 2) && (b[0] == '<') && (b.find('>', 1) == b.size() - 1))
      p.isRangeList = true;
   else if (b[0] == '`')
      p.expression = b.substr(1);
   else
      p.expression = TranslateWildcard(body);
   return p;
}

} // namespace earlier_matcher

#endif
