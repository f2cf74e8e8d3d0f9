// Helpers that inspect and rewrite wildcard patterns: which characters are special, whether a pattern can name more
// than one text, and escaping, unescaping and case folding of pattern text.
#ifndef CORVID_REGEX_REGEXTOKENS_H
#define CORVID_REGEX_REGEXTOKENS_H

#include "corvid/util/String.h"

namespace corvid
{

/** True for the characters that have a meaning in a pattern: $ ( ) * + , - = ? [ \ ] ^ { | }, and "<" and "~" when
 *  they come first. */
bool IsRegexToken(char c, bool isFirstChar);

/** True when some character of the text is a pattern token (the first one tested as first). */
bool HasRegexTokens(const char* text);
inline bool HasRegexTokens(const String& text)
{
   return HasRegexTokens(text.Cstr());
}

/** Whether a simple-mode pattern can match more than one text. Escaped characters and "-" are ignored. With the
 *  out-argument, commas alone do not decide at once: the result is then whether the pattern is a comma-separated list
 *  of literals, and the out-argument says so too. */
bool CanWildcardStringMatchMultipleValues(const char* text, bool* optOnlyCommas = nullptr);
inline bool CanWildcardStringMatchMultipleValues(const String& text, bool* optOnlyCommas = nullptr)
{
   return CanWildcardStringMatchMultipleValues(text.Cstr(), optOnlyCommas);
}

/** A copy with a backslash before every character found in optCharsToEscape, or, when that is null, before every
 *  pattern token. */
String EscapeRegexTokens(const String& text, const char* optCharsToEscape = nullptr);

/** A copy without escaping backslashes: an unescaped backslash is dropped and the next character kept. */
String RemoveEscapeChars(const String& text);

/** Rewrites every ASCII letter as a bracket pair of its two cases ("A" becomes "[Aa]"). True when a letter was
 *  replaced; otherwise the text is left untouched. */
bool MakeRegexCaseInsensitive(String& text);

} // namespace corvid

#endif
