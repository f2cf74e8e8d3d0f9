// Reads arbitrary bytes as typed time-code texts, format names and release-version texts, and as the fields of a
// time code. What parses must print back to a text that parses to the same value, and valid time-code fields must
// survive the trip through nanoseconds in every format.
#include "FuzzSupport.h"
#include "qorvcommon/settings/ReleaseVersion.h"
#include "qorvcommon/util/TimeCode.h"

using namespace corvid;
using namespace qorvcommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   String text;
   if (text.SetCstr(reinterpret_cast<const char*>(data), static_cast<uint32>(size)).IsError()) return 0;

   const int smpte = StringToSMPTE(text.Cstr());
   if (smpte >= 0) FUZZ_CHECK(StringToSMPTE(SMPTEToString(smpte).Cstr()) == smpte % (24 * 108000));

   const uint32 format = ParseSMPTEFormatDescription(text);
   FUZZ_CHECK(format <= 8);
   FUZZ_CHECK(ParseSMPTEFormatDescription(GetSMPTEFormatDescription(format, true)) == format);

   const uint64 version = ParseCoreReleaseVersionString(text);
   const uint64 withoutDay = version & ~0xFFFFULL;
   FUZZ_CHECK(ParseCoreReleaseVersionString(GetCoreReleaseVersionString(withoutDay, false)) == withoutDay);

   // Time-code fields from the first bytes: valid fields in a frame format come back unchanged.
   if (size >= 8)
   {
      const uint32 fmt = 2 + (data[0] % 7);
      const uint32 fps = GetNominalFPS(fmt);
      const uint32 hours = data[1] | (static_cast<uint32>(data[2]) << 8) |
                           (static_cast<uint32>(data[3] % 64) << 16); // within the 64-bit nanosecond range
      const uint32 minutes = data[4] % 60, seconds = data[5] % 60;
      uint32 frames = (data[6] | (static_cast<uint32>(data[7]) << 8)) % fps;
      const bool drop = (fmt == 6) || (fmt == 8);
      if (drop && (seconds == 0) && (frames < 2) && ((minutes % 10) != 0)) frames = 2;

      uint32 h, m, s, f, hundredths;
      NanosecondsToSMPTE(SMPTEToNanoseconds(fmt, hours, minutes, seconds, frames, 0), fmt, h, m, s, f, hundredths);
      FUZZ_CHECK((h == hours) && (m == minutes) && (s == seconds) && (f == frames) && (hundredths == 0));
   }
   return 0;
}
