// Release version numbers of the common library: packing, text forms, compatibility, the library's own release
// and build time, and the "writeversion" command-line hook.
//
// Layout of a release number, from the most significant bit down: major (bits 57-63), minor (49-56), micro
// (41-48), fourth (33-40), release flag (32; clear for a beta), protocol version "pv" (16-31), build day (0-15,
// whole days since 1970-01-01 UTC). Release numbers compare as plain unsigned integers.
#ifndef QORVCOMMON_SETTINGS_RELEASEVERSION_H
#define QORVCOMMON_SETTINGS_RELEASEVERSION_H

#include "corvid/util/String.h"

namespace qorvcommon
{

using namespace corvid;

/** Microseconds per build day. */
inline constexpr uint64 MICROS_PER_BUILD_DAY = 86400000000ULL;

/** Packs the fields. The major number keeps its low 7 bits; the build day is buildTimeMicros divided by
 *  MICROS_PER_BUILD_DAY (truncating) and keeps its low 16 bits. */
uint64 MakeCoreReleaseVersionNumber(bool isBeta, uint8 major, uint8 minor, uint8 micro, uint8 fourth, uint16 pv,
                                    uint64 buildTimeMicros);

/** Unpacks a release number; the build time comes back as midnight UTC of the build day. */
void ParseCoreReleaseVersionNumber(uint64 version, bool& retIsBeta, uint8& retMajor, uint8& retMinor, uint8& retMicro,
                                   uint8& retFourth, uint16& retPV, uint64& retBuildTimeMicros);

/** True when both releases speak the same protocol version (bits 16-31); nothing else counts. */
bool AreCoreReleaseVersionsCompatible(uint64 v1, uint64 v2);

/** "v2.4.2", then ".fourth" when not 0, " BETA", " pvN" when pv is not 0, and " built Month DD, YYYY" when asked
 *  for and the build day is not 0. */
String GetCoreReleaseVersionString(uint64 version, bool includeBuildDate);

/** Reads the text form back (case-insensitively); the date is read only in numeric month/day/year form. */
uint64 ParseCoreReleaseVersionString(const String& text);

/** Whether the local release is a fully qualified (non-beta) release: it is not. */
bool IsLocalCoreReleaseFullyQualified();

/** The program name, the version text with its build date and, when asked for, the maker line. */
String GetCoreReleaseVersionTitle(const String& programName, uint64 version, bool includeMakerLine);

/** The library's own release number (computed once; callable while static objects are built). */
uint64 GetLocalCoreReleaseVersion();

/** The library's build time in microseconds since 1970-01-01 UTC, or 0 when its build stamp cannot be read. */
uint64 GetBuildTimeStampMicros();

/** Reads a build stamp in the compiler's date ("Mmm dd yyyy") and time ("hh:mm:ss") forms, taken as UTC; 0 when
 *  either cannot be read. */
uint64 ParseBuildTimeStamp(const char* dateText, const char* timeText);

/** When argv[1] is "writeversion": writes the local version text and a line feed to the file argv[2] (or to
 *  standard output without one) and ends the process (exit code 0, or 10 when the file cannot be opened).
 *  Otherwise returns at once. */
void DoWriteVersionFileCheck(int argc, char** argv);

/** The source revision text: empty, as the library carries none. */
String GetSourceCodeRevisionString();

} // namespace qorvcommon

#endif
