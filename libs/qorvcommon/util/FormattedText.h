// printf-style text into a String, and pointers printed the same way on every platform.
#ifndef QORVCOMMON_UTIL_FORMATTEDTEXT_H
#define QORVCOMMON_UTIL_FORMATTEDTEXT_H

#include "corvid/util/String.h"

namespace qorvcommon
{

/** The printf text of the format and arguments, of whatever length; empty when memory runs out. */
corvid::String FormattedText(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

/** "0x" and the lower-case hex digits of the pointer; "0x0" for null (never glibc's "(nil)"). */
corvid::String PointerText(const void* p);

} // namespace qorvcommon

#endif
