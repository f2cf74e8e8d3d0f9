// OSC 1.0 address-pattern matching: '?' any one character, '*' any run, '[...]' a set (with ranges and '!'), '{a,b}'
// literal alternatives and '\' a literal character. Patterns come from the network, so the match runs in time
// proportional to pattern length x name length whatever the pattern.
#ifndef QORVCOMMON_OSC_OSCPATTERNMATCH_H
#define QORVCOMMON_OSC_OSCPATTERNMATCH_H

namespace qorvcommon
{

/** True when the pattern matches the whole name. An unterminated '[' or '{', and a ']' or '}' outside a set or
 *  list, are logged (once per call) when the match reaches them and match nothing. */
bool OSCPatternMatch(const char* pattern, const char* name);

/** True when the text holds any of '*', '?', '[', ']', '{', '}'. */
bool DoesOSCPatternContainWildCardCharacters(const char* text);

} // namespace qorvcommon

#endif
