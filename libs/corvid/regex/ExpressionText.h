// ExpressionText: how the translation of expressions (ExtendedExpressionTranslation) and its character sets
// (ExpressionCharacterSet) append text in the engine's syntax. Inline: a translation appends many small parts.
#ifndef CORVID_REGEX_EXPRESSIONTEXT_H
#define CORVID_REGEX_EXPRESSIONTEXT_H

#include "corvid/util/AsciiCharacters.h"
#include "corvid/util/String.h"

namespace corvid
{

/** Appends n bytes, growing the text by half again when it must grow (a translation appends many small parts).
 *  Returns false when memory ran out. */
inline bool AppendExpressionText(String& to, const char* s, uint32 n)
{
   const uint32 before = to.Length();
   if (n == 0) return true;
   if ((n >= to.GetBufferSize() - before) && (to.EnsureBufferSize(before + n + 1 + before / 2).IsError())) return false;
   to += String(s, n);
   return to.Length() == before + n;
}

/** Appends one byte as a member of a bracket expression: letters and digits as they are, other bytes in
 *  hexadecimal. Returns false when memory ran out. */
inline bool AppendExpressionBracketByte(String& to, uint8 b)
{
   if (IsAsciiAlnum(static_cast<char>(b)))
   {
      const char c = static_cast<char>(b);
      return AppendExpressionText(to, &c, 1);
   }
   static constexpr char hex[] = "0123456789abcdef";
   const char buf[4] = {'\\', 'x', hex[b >> 4], hex[b & 15]};
   return AppendExpressionText(to, buf, 4);
}

/** Appends one byte standing for itself: letters and digits as they are, other bytes in hexadecimal, and a byte
 *  above 0x7F as a bracket expression of it and NUL (no text holds NUL: the engine reads a lone such byte as a
 *  literal, and where alternatives begin with the same such literals it takes them out in front in a form that no
 *  longer reads them as single bytes). Returns false when memory ran out. */
inline bool AppendExpressionByte(String& to, uint8 b)
{
   if (b < 0x80) return AppendExpressionBracketByte(to, b);
   static constexpr char open[] = "[\\x00", close[] = "]";
   return (AppendExpressionText(to, open, sizeof(open) - 1)) && (AppendExpressionBracketByte(to, b)) &&
          (AppendExpressionText(to, close, sizeof(close) - 1));
}

} // namespace corvid

#endif
