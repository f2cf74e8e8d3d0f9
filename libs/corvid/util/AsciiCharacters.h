// Character classes of plain ASCII, independent of the C locale (for parsers of protocol and file texts).
#ifndef CORVID_UTIL_ASCIICHARACTERS_H
#define CORVID_UTIL_ASCIICHARACTERS_H

namespace corvid
{

constexpr bool IsAsciiDigit(char c)
{
   return (c >= '0') && (c <= '9');
}

constexpr bool IsAsciiAlpha(char c)
{
   return ((c >= 'a') && (c <= 'z')) || ((c >= 'A') && (c <= 'Z'));
}

constexpr bool IsAsciiAlnum(char c)
{
   return IsAsciiAlpha(c) || IsAsciiDigit(c);
}

/** The blanks of the C locale's isspace(): space, tab, newline, carriage return, vertical tab and form feed. */
constexpr bool IsAsciiSpace(char c)
{
   return (c == ' ') || (c == '\t') || (c == '\n') || (c == '\r') || (c == '\v') || (c == '\f');
}

} // namespace corvid

#endif
