// ExpressionText: how the translation of expressions (ExtendedExpressionTranslation) and its character sets
// (ExpressionCharacterSet) append text in the engine's syntax.
#ifndef CORVID_REGEX_EXPRESSIONTEXT_H
#define CORVID_REGEX_EXPRESSIONTEXT_H

#include "corvid/util/String.h"

namespace corvid
{

/** Appends n bytes, growing the text by half again when it must grow (a translation appends many small parts).
 *  Returns false when memory ran out. */
bool AppendExpressionText(String& to, const char* s, uint32 n);

/** Appends one byte standing for itself: letters and digits as they are, other bytes in hexadecimal, and a byte
 *  above 0x7F as a bracket expression of it and NUL (no text holds NUL: the engine reads a lone such byte as a
 *  literal, and where alternatives begin with the same such literals it takes them out in front in a form that no
 *  longer reads them as single bytes). Returns false when memory ran out. */
bool AppendExpressionByte(String& to, uint8 b);

/** Appends one byte as a member of a bracket expression: letters and digits as they are, other bytes in
 *  hexadecimal. Returns false when memory ran out. */
bool AppendExpressionBracketByte(String& to, uint8 b);

} // namespace corvid

#endif
