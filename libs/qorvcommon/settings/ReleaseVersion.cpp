/*
 * Packs release numbers into one 64-bit value, converts them to and from text, and derives the
 * library's own number from a built-in version text, the protocol version and the compile time.
 * Parsing a text collects the dotted numbers first, then looks for the protocol version, build
 * date and beta marks in what follows, and hands the fields to the packing function. The local
 * number is computed on first request and kept for later calls; the command-line hook formats that
 * same number and ends the process.
 */
#include "qorvcommon/settings/ReleaseVersion.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "corvid/util/HumanReadableTime.h"
#include "corvid/util/StringTokenizer.h"
#include "qorvcommon/settings/CorePortDelta.h"

namespace qorvcommon
{

namespace
{

constexpr uint64 BUILD_DAY_MASK = 0xFFFF;
// This bit sits above the protocol version and build day, so with equal version digits a beta
// compares lower than a release, whatever the other two fields hold.
constexpr uint64 RELEASE_BIT = 1ULL << 32;
constexpr uint64 PV_MASK = 0xFFFFULL << 16;

const char* const _localReleaseText = "2.4.2";
const char* const _makerLine = "(c) Tavenor";

/** Whole days of a signed microsecond time, or 0 when the day does not fit its 16-bit field. */
uint64 BuildDayOf(int64 micros)
{
   const int64 day = micros / static_cast<int64>(MICROS_PER_BUILD_DAY);
   // Day 65535 is the last that fits; 65536 gives 0, which stands for no date, instead of wrapping
   // to a wrong early day.
   return ((day < 0) || (static_cast<uint64>(day) > BUILD_DAY_MASK)) ? 0 : static_cast<uint64>(day);
}

/** The decimal digits at text[pos...] (wrapping, only the low bits matter to callers); pos moves past them. */
uint64 ReadDecimal(const char* text, uint32& pos)
{
   uint64 v = 0;
   while (isdigit(static_cast<unsigned char>(text[pos]))) v = (v * 10) + static_cast<uint64>(text[pos++] - '0');
   return v;
}

/** A signed decimal number at text[pos...] (optional sign), saturated to the int32 range; pos moves past it. */
int64 ReadSignedDecimal(const char* text, uint32& pos)
{
   bool negative = false;
   if ((text[pos] == '-') || (text[pos] == '+')) negative = (text[pos++] == '-');
   int64 v = 0;
   while (isdigit(static_cast<unsigned char>(text[pos])))
   {
      // Digits are added only while v is below the limit, so the last step overshoots to at most
      // about 21.5 billion, which int64 holds, and the clamp below brings it back. Further digits
      // are still consumed so that pos ends after the whole number.
      if (v < 0x7FFFFFFF) v = (v * 10) + (text[pos] - '0');
      pos++;
   }
   if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
   return negative ? -v : v;
}

/** The build day of "month/day/year" at text[pos...], or 0 when it is malformed or out of range. */
uint64 ParseBuildDate(const char* text, uint32 pos)
{
   const int64 month = ReadSignedDecimal(text, pos);
   // At the terminating NUL this test fails and the function returns before pos is used again, so
   // nothing past the end is read. A month name consumes no digits and is refused here too.
   if (text[pos++] != '/') return 0;
   const int64 day = ReadSignedDecimal(text, pos);
   if (text[pos++] != '/') return 0;
   const int64 year = ReadSignedDecimal(text, pos);
   if ((month <= 0) || (day <= 0) || (year < 0) || (month > 12) || (day > 31)) return 0;

   // The time fields count month and day from 0, so 3/15/2024 goes in as month 2 and day 14.
   const HumanReadableTimeValues v(static_cast<int32>(year), static_cast<int32>(month - 1), static_cast<int32>(day - 1),
                                   0, 0, 0, 0, 0);
   uint64 micros;
   if (GetTimeStampFromHumanReadableTimeValues(v, micros, TIME_TYPE_LOCAL).IsError()) return 0;
   return BuildDayOf(static_cast<int64>(micros));
}

} // namespace

uint64 MakeCoreReleaseVersionNumber(bool isBeta, uint8 major, uint8 minor, uint8 micro, uint8 fourth, uint16 pv,
                                    uint64 buildTimeMicros)
{
   const uint64 day =
       static_cast<uint64>(static_cast<int64>(buildTimeMicros) / static_cast<int64>(MICROS_PER_BUILD_DAY));
   // Shifting major by 57 pushes its top bit out of the word, so 200 is stored as 72. A 2.4.2 beta
   // with protocol version 3 and build day 0 packs to 0x0408040000030000.
   return (static_cast<uint64>(major) << 57) | (static_cast<uint64>(minor) << 49) | (static_cast<uint64>(micro) << 41) |
          (static_cast<uint64>(fourth) << 33) | (isBeta ? 0 : RELEASE_BIT) | (static_cast<uint64>(pv) << 16) |
          (day & BUILD_DAY_MASK);
}

void ParseCoreReleaseVersionNumber(uint64 version, bool& retIsBeta, uint8& retMajor, uint8& retMinor, uint8& retMicro,
                                   uint8& retFourth, uint16& retPV, uint64& retBuildTimeMicros)
{
   retMajor = static_cast<uint8>((version >> 57) & 0x7F);
   retMinor = static_cast<uint8>((version >> 49) & 0xFF);
   retMicro = static_cast<uint8>((version >> 41) & 0xFF);
   retFourth = static_cast<uint8>((version >> 33) & 0xFF);
   retIsBeta = ((version & RELEASE_BIT) == 0);
   retPV = static_cast<uint16>((version >> 16) & 0xFFFF);
   retBuildTimeMicros = (version & BUILD_DAY_MASK) * MICROS_PER_BUILD_DAY;
}

bool AreCoreReleaseVersionsCompatible(uint64 v1, uint64 v2)
{
   return (v1 & PV_MASK) == (v2 & PV_MASK);
}

String GetCoreReleaseVersionString(uint64 version, bool includeBuildDate)
{
   bool isBeta;
   uint8 major, minor, micro, fourth;
   uint16 pv;
   uint64 buildTime;
   ParseCoreReleaseVersionNumber(version, isBeta, major, minor, micro, fourth, pv, buildTime);

   String ret = String("v%1.%2.%3").Arg(major).Arg(minor).Arg(micro);
   if (fourth != 0) ret += String(".%1").Arg(fourth);
   if (isBeta) ret += " BETA";
   if (pv != 0) ret += String(" pv%1").Arg(pv);
   if ((buildTime != 0) && includeBuildDate)
   {
      // The build day is a UTC midnight: break it down without any time-zone shift.
      HumanReadableTimeValues v;
      if (GetHumanReadableTimeValues(buildTime, v, TIME_TYPE_LOCAL).IsOK()) ret += v.ExpandTokens(" built %Q %D, %Y");
   }
   return ret;
}

uint64 ParseCoreReleaseVersionString(const String& text)
{
   const String lower = text.ToLowerCase();
   const char* s = lower.Cstr();

   uint64 numbers[4] = {0, 0, 0, 0};
   uint32 pos = 0;
   while ((s[pos] != '\0') && (!isdigit(static_cast<unsigned char>(s[pos])))) pos++;
   if (s[pos] != '\0')
   {
      numbers[0] = ReadDecimal(s, pos);
      // A dot counts only when a digit follows it, so "2.4." yields 2, 4, 0, 0 and leaves pos on
      // the last dot.
      for (uint32 i = 1; (i < 4) && (s[pos] == '.') && isdigit(static_cast<unsigned char>(s[pos + 1])); i++)
      {
         pos++;
         numbers[i] = ReadDecimal(s, pos);
      }
   }

   // The marks are searched only behind the version digits, so a "beta" in front of them has no
   // effect.
   const String rest = lower.Substring(pos);
   uint16 pv = 0;
   const int32 pvAt = rest.IndexOf(" pv");
   if (pvAt >= 0)
   {
      // Steps over the three characters of " pv". The cast keeps the low 16 bits, so " pv65539"
      // gives 3.
      uint32 p = static_cast<uint32>(pvAt) + 3;
      pv = static_cast<uint16>(ReadDecimal(rest.Cstr(), p));
   }

   uint64 day = 0;
   const int32 builtAt = rest.IndexOf("built ");
   if (builtAt >= 0) day = ParseBuildDate(rest.Cstr(), static_cast<uint32>(builtAt) + 6);

   const bool isBeta = (rest.IndexOf("beta") >= 0);
   // Each number keeps its low 8 bits, so 258 becomes 2. The day is scaled up because the packing
   // function divides by the same constant, which returns it exactly.
   return MakeCoreReleaseVersionNumber(isBeta, static_cast<uint8>(numbers[0]), static_cast<uint8>(numbers[1]),
                                       static_cast<uint8>(numbers[2]), static_cast<uint8>(numbers[3]), pv,
                                       day * MICROS_PER_BUILD_DAY);
}

bool IsLocalCoreReleaseFullyQualified()
{
   return false;
}

String GetCoreReleaseVersionTitle(const String& programName, uint64 version, bool includeMakerLine)
{
   String ret = programName.AppendWord(GetCoreReleaseVersionString(version, true));
   if (includeMakerLine) ret = ret.AppendWord(_makerLine);
   return ret;
}

uint64 GetLocalCoreReleaseVersion()
{
   static uint64 _ver = 0; // constant-initialised: valid during static initialisation
   // 0 means not computed yet; a finished number cannot be 0, because the protocol version 3 sets
   // bits in it.
   if (_ver != 0) return _ver;

   const uint64 parsed = ParseCoreReleaseVersionString(_localReleaseText);
   uint64 day = parsed & BUILD_DAY_MASK;
   if (day == 0) day = BuildDayOf(static_cast<int64>(GetBuildTimeStampMicros()));
   // The mask clears bits 0 to 32, the release flag among them, so the local number is a beta
   // although its text lacks the word, in line with IsLocalCoreReleaseFullyQualified(). The day
   // and the protocol version then fill their cleared fields.
   _ver = (parsed & ~((1ULL << 33) - 1)) | day | (static_cast<uint64>(GetLocalCoreProtocolVersion()) << 16);
   return _ver;
}

uint64 ParseBuildTimeStamp(const char* dateText, const char* timeText)
{
   static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};

   const String date = String(dateText).ToLowerCase();
   StringTokenizer dateTok(date.Cstr(), ",;:", " \t\r\n");
   const char* monthTok = dateTok.GetNextToken();
   // Each token is fetched only when the one before it exists, so testing the last one covers all
   // three.
   const char* dayTok = monthTok ? dateTok.GetNextToken() : nullptr;
   const char* yearTok = dayTok ? dateTok.GetNextToken() : nullptr;
   if (yearTok == nullptr) return 0;

   int32 month = -1;
   // The name may stand anywhere in the token, so "january" matches "jan" as well; this relies on
   // the lower-casing above.
   for (uint32 i = 0; i < CORVID_ARRAYITEMS(months); i++)
      if (strstr(monthTok, months[i]) != nullptr)
      {
         month = static_cast<int32>(i);
         break;
      }
   uint32 p = 0;
   const int64 day = ReadSignedDecimal(dayTok, p);
   p = 0;
   const int64 year = ReadSignedDecimal(yearTok, p);
   if ((day <= 0) || (month < 0) || (year < 0)) return 0;

   StringTokenizer timeTok(timeText, ",;:", " \t\r\n");
   const char* hourTok = timeTok.GetNextToken();
   const char* minuteTok = hourTok ? timeTok.GetNextToken() : nullptr;
   const char* secondTok = minuteTok ? timeTok.GetNextToken() : nullptr;
   if (secondTok == nullptr) return 0;
   p = 0;
   const int64 hour = ReadSignedDecimal(hourTok, p);
   p = 0;
   const int64 minute = ReadSignedDecimal(minuteTok, p);
   p = 0;
   const int64 second = ReadSignedDecimal(secondTok, p);

   const HumanReadableTimeValues v(static_cast<int32>(year), month, static_cast<int32>(day - 1), 0,
                                   static_cast<int32>(hour), static_cast<int32>(minute), static_cast<int32>(second), 0);
   uint64 micros;
   return GetTimeStampFromHumanReadableTimeValues(v, micros, TIME_TYPE_LOCAL).IsOK() ? micros : 0;
}

uint64 GetBuildTimeStampMicros()
{
   // Both macros are expanded when this source is compiled, so the stamp stays the same until this
   // source is compiled again.
   return ParseBuildTimeStamp(__DATE__, __TIME__);
}

void DoWriteVersionFileCheck(int argc, char** argv)
{
   if ((argc < 2) || (argv == nullptr) || (argv[1] == nullptr) || (strcmp(argv[1], "writeversion") != 0)) return;

   const String text = GetCoreReleaseVersionString(GetLocalCoreReleaseVersion(), true);
   if ((argc >= 3) && (argv[2] != nullptr))
   {
      FILE* f = fopen(argv[2], "w");
      if (f == nullptr)
      {
         fprintf(stderr, "Error, could not open version output file [%s]\n", argv[2]);
         exit(10);
      }
      fprintf(f, "%s\n", text.Cstr());
      fclose(f);
   }
   else
      printf("%s\n", text.Cstr());
   // Both output branches end here; exit() flushes standard output, so the printed text is not
   // lost.
   exit(0);
}

String GetSourceCodeRevisionString()
{
   return String();
}

} // namespace qorvcommon
