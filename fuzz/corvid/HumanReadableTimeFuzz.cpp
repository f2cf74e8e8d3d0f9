// Reads arbitrary text with the time, interval and unit parsers, and checks that every interval and time that
// the library prints reads back as the value it came from.
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "corvid/util/HumanReadableTime.h"

using namespace corvid;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
   setenv("TZ", "UTC", 1); // time texts are local: one fixed zone keeps the round trip free of DST gaps
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   String text;
   if (text.SetCstr(reinterpret_cast<const char*>(data), static_cast<uint32>(size)).IsError()) return 0;

   (void)ParseHumanReadableTimeString(text, TIME_TYPE_UTC);
   (void)ParseHumanReadableTimeString(text, TIME_TYPE_LOCAL);
   (void)ParseHumanReadableTimeIntervalString(text);
   (void)ParseHumanReadableSignedTimeIntervalString(text);
   (void)GetTimeUnitMultiplier(text, 0);
   (void)HumanReadableTimeValues(2024, 1, 28, 3, 23, 59, 58, 999999).ExpandTokens(text);

   // The same bytes as a number: printed values must read back.
   uint64 v = 0;
   memcpy(&v, data, (size < sizeof(v)) ? size : sizeof(v));

   FUZZ_CHECK(ParseHumanReadableTimeIntervalString(GetHumanReadableTimeIntervalString(v)) == v);
   const int64 sv = static_cast<int64>(v);
   FUZZ_CHECK(ParseHumanReadableSignedTimeIntervalString(GetHumanReadableSignedTimeIntervalString(sv)) == sv);

   const uint64 seconds = v % (253402300800ULL); // up to the end of year 9999
   const String printed = GetHumanReadableTimeString(seconds * 1000000, TIME_TYPE_UTC);
   FUZZ_CHECK(ParseHumanReadableTimeString(printed, TIME_TYPE_UTC) == seconds * 1000000);
   return 0;
}
