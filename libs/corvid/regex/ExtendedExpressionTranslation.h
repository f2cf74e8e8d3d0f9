// ExtendedExpressionTranslation: rewrites a POSIX extended regular expression, read as the C library's regcomp()
// reads it with REG_EXTENDED (its GNU operators included), into the syntax of the expression engine (RE2), so that
// the engine matches the same texts, character by character (see MatchCharacters.h), over their canonical form.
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

/** What a translation gave. */
struct TranslatedExpression
{
   String engineText;         ///< the expression in the engine's syntax, when it was translated
   const char* why = nullptr; ///< when refused: a short constant text that says why
   bool malformed = false;    ///< when refused: malformed (rather than beyond the engine or the bounds)
   uint32 work = 0;           ///< whatever the outcome: the characters read plus the longest text built
};

/** Writes the expression (up to its NUL) in the engine's syntax into ret.engineText, for matching canonical texts
 *  (CanonicalText) with the engine's Latin-1 encoding. With ignoreCase, ASCII letters match in either case, in
 *  bracket expressions too.
 *  - B_NO_ERROR: translated.
 *  - B_BAD_ARGUMENT: the expression is malformed (where regcomp() would have refused it too), or it uses what the
 *    engine cannot express: back-references ("\1" to "\9"), the word anchors "\<" and "\>", equivalence classes
 *    ("[=a=]") or collating symbols ("[.a.]"); or its translation would be longer than
 *    MAX_TRANSLATED_EXPRESSION_LENGTH, or its groups nest deeper than MAX_EXPRESSION_GROUP_DEPTH. ret.why and
 *    ret.malformed say which.
 *  - B_OUT_OF_MEMORY: memory ran out.
 *  Reading rules kept from regcomp(): a backslash before any other character stands for that character ("\d" is
 *  "d"); "\w", "\W", "\s", "\S", "\b", "\B", "\`" and "\'" are the GNU classes and anchors; "^" and "$" anchor
 *  wherever they stand; a ")" without "(" and a "}" stand for themselves; "{" must start a valid interval; a
 *  repetition operator cannot follow "(", "|", an anchor or the start; a backslash inside a bracket expression stands
 *  for itself. Read otherwise, and the same whatever the locale:
 *  - a character, not a byte, is what ".", a bracket expression, a negated one and a repeated literal take: a UTF-8
 *    sequence, or a stray byte of its own (MatchCharacters.h);
 *  - the classes ("[:alpha:]", "\w", "\s") and word boundaries are ASCII's, and case is ASCII's;
 *  - a range takes the characters whose numbers lie between its ends, a stray byte numbered as its Latin-1
 *    character (GetCharacterRangeValue());
 *  - "^" and "$" anchor at the ends of the text only (as POSIX has it without REG_NEWLINE: the C library also let
 *    them match beside a line feed that the expression itself reads).
 *  The texts matched hold no NUL, which the translation uses: a byte above 0x7F is written as a bracket expression
 *  of it and NUL. */
status_t TranslateExtendedExpression(const char* expression, TranslatedExpression& ret, bool ignoreCase = false);

} // namespace corvid

#endif
