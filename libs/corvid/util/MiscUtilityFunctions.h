// Small text and system helpers: terminal escape sequences, DNS-safe names, program names and memory use.
#ifndef CORVID_UTIL_MISCUTILITYFUNCTIONS_H
#define CORVID_UTIL_MISCUTILITYFUNCTIONS_H

#include "corvid/util/String.h"

namespace corvid
{

/** Removes terminal escape sequences (ESC '[', an optional '=', digits and ';', and the command letter) in place. */
void RemoveANSISequences(String& text);

/** The text as one DNS label: at most 63 characters used, letters, digits and the extra characters kept, quotes
 *  and brackets dropped, and any other run of characters turned into one '-' (never leading or trailing). */
String CleanupDNSLabel(const String& text, const String& extraAllowed = String());

/** Each '.'-separated part cleaned as a label; empty parts are left out. */
String CleanupDNSPath(const String& text, const String& extraAllowed = String());

/** The program's name from its path: the last path component, or the bundle's name for a program inside a
 *  ".app/" bundle. */
String GetHumanReadableProgramNameFromArgv0(const char* argv0);

/** The fraction (0 to 1) of the system's memory in use, or -1 when it cannot be told. */
float GetSystemMemoryUsagePercentage();

} // namespace corvid

#endif
