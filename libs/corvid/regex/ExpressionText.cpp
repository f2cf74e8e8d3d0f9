/*
 * Spells bytes in the engine's syntax, each writer passing its text to one appender and handing
 * back its false on failure.
 */
#include "corvid/regex/ExpressionText.h"

#include "corvid/util/AsciiCharacters.h"

namespace corvid
{

bool AppendExpressionText(String& to, const char* s, uint32 n)
{
   const uint32 before = to.Length();
   if (n == 0) return true;
   // Room exactly equal to n also grows: length 10 in a buffer of 16 with n = 6 asks for 22.
   if ((n >= to.GetBufferSize() - before) && (to.EnsureBufferSize(before + n + 1 + before / 2).IsError())) return false;
   to += String(s, n);
   return to.Length() == before + n;
}

bool AppendExpressionBracketByte(String& to, uint8 b)
{
   if (IsAsciiAlnum(static_cast<char>(b)))
   {
      const char c = static_cast<char>(b);
      return AppendExpressionText(to, &c, 1);
   }
   static const char hex[] = "0123456789abcdef";
   // Hexadecimal keeps "]", "-" and "^" from acting as operators: "]" becomes "\x5d".
   const char buf[4] = {'\\', 'x', hex[b >> 4], hex[b & 15]};
   return AppendExpressionText(to, buf, 4);
}

bool AppendExpressionByte(String& to, uint8 b)
{
   if (b < 0x80) return AppendExpressionBracketByte(to, b);
   static const char open[] = "[\\x00", close[] = "]";
   // 0xE9 becomes "[\x00\xe9]".
   return (AppendExpressionText(to, open, sizeof(open) - 1)) && (AppendExpressionBracketByte(to, b)) &&
          (AppendExpressionText(to, close, sizeof(close) - 1));
}

} // namespace corvid
