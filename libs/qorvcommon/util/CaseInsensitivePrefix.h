// Whether a text starts with a prefix, ASCII letters compared without regard to case (an empty prefix always matches).
#ifndef QORVCOMMON_UTIL_CASEINSENSITIVEPREFIX_H
#define QORVCOMMON_UTIL_CASEINSENSITIVEPREFIX_H

#include <cstring>
#include <strings.h>

#include "corvid/util/String.h"

namespace qorvcommon
{

inline bool StartsWithIgnoreCase(const char* text, const char* prefix)
{
   return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

inline bool StartsWithIgnoreCase(const corvid::String& text, const char* prefix)
{
   return StartsWithIgnoreCase(text.Cstr(), prefix);
}

} // namespace qorvcommon

#endif
