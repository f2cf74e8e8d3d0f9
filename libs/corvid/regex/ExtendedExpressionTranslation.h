// ExtendedExpressionTranslation: rewrites a POSIX extended regular expression, read as the C library's regcomp()
// reads it with REG_EXTENDED (its GNU operators included, one byte a character), into the syntax of the expression
// engine (RE2), so that the engine matches the same texts.
#ifndef CORVID_REGEX_EXTENDEDEXPRESSIONTRANSLATION_H
#define CORVID_REGEX_EXTENDEDEXPRESSIONTRANSLATION_H

#include "corvid/util/String.h"

namespace corvid
{

/** The longest engine expression a translation may produce: repetitions are written out ("a{3}" becomes "aaa"), so
 *  that the engine's program holds no more than what was written here. */
inline constexpr uint32 MAX_TRANSLATED_EXPRESSION_LENGTH = 256 * 1024;

/** Deepest nesting of groups that is read (the reader descends once per group). */
inline constexpr uint32 MAX_EXPRESSION_GROUP_DEPTH = 256;

/** Writes the expression (up to its NUL) into engineText in the engine's syntax.
 *  - B_NO_ERROR: engineText holds the translation.
 *  - B_BAD_ARGUMENT: the expression is malformed (where regcomp() would have refused it too), or it uses what the
 *    engine cannot express: back-references ("\1" to "\9"), the word anchors "\<" and "\>", equivalence classes
 *    ("[=a=]") or collating symbols ("[.a.]"); or its translation would be longer than
 *    MAX_TRANSLATED_EXPRESSION_LENGTH, or its groups nest deeper than MAX_EXPRESSION_GROUP_DEPTH. optRetWhy (when
 *    given) then points to a short constant text that says which, and optRetMalformed tells the first kind (true)
 *    from the others.
 *  - B_OUT_OF_MEMORY: memory ran out.
 *  Reading rules kept from regcomp(): a backslash before any other character stands for that character ("\d" is
 *  "d"); "\w", "\W", "\s", "\S", "\b", "\B", "\`" and "\'" are the GNU classes and anchors; "^" and "$" anchor at
 *  either end of the text wherever they stand; a ")" without "(" and a "}" stand for themselves; "{" must start a
 *  valid interval; a repetition operator cannot follow "(", "|", an anchor or the start; a backslash inside a
 *  bracket expression stands for itself; classes ("[:alpha:]") and ranges are those of the C locale, over bytes;
 *  "^" and "$" anchor at the ends of the text only (as POSIX has it without REG_NEWLINE: the C library also let
 *  them match beside a line feed that the expression itself reads). The texts matched hold no NUL, which the
 *  translation uses: a byte above 0x7F is written as a bracket expression of it and NUL. */
status_t TranslateExtendedExpression(const char* expression, String& engineText, const char** optRetWhy = nullptr,
                                     bool* optRetMalformed = nullptr);

} // namespace corvid

#endif
