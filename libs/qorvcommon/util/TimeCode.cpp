/*
 * Converts time code between separate fields, packed 30 fps counts, text, nanoseconds and packed
 * MIDI words. The format code indexes the rate and name tables, and two predicates decide
 * independently whether a format skips frame numbers and whether it runs slower than its nominal
 * rate. Frame-based conversions to and from nanoseconds go through a wide frame count. The way
 * back rounds what is left of a frame, so a carry may run up through seconds, minutes and hours.
 */
#include "qorvcommon/util/TimeCode.h"

#include <cctype>
#include <cstdio>
#include <strings.h>

#include "qorvcommon/util/CaseInsensitivePrefix.h"

namespace qorvcommon
{

namespace
{

// Wide intermediates: no product of valid or invalid fields can wrap.
using uint128 = unsigned __int128;
using int128 = __int128;

constexpr uint64 NANOS_PER_SECOND = 1000000000ULL;

const uint32 _fpsArray[NUM_SMPTE_FORMATS] = {1, 1000000000, 96000, 24, 25, 30, 30, 30, 30};
const uint64 _fpsTimes100[NUM_SMPTE_FORMATS] = {1, 100000000000ULL, 9600000, 2400, 2500, 2997, 2997, 3000, 3000};
const char* const _longNames[NUM_SMPTE_FORMATS] = {
    "Invalid", "Nanos", "Samples", "24fps", "25fps", "29.97", "29.97 drop frame", "30fps", "30fps drop frame"};
const char* const _shortNames[NUM_SMPTE_FORMATS] = {"Invalid", "Nanos",   "Samples", "24fps", "25fps",
                                                    "29.97",   "29.97DF", "30fps",   "30DF"};

bool IsDropFrame(uint32 format)
{
   return (format == SMPTE_FORMAT_2997_DROP) || (format == SMPTE_FORMAT_30FPS_DROP);
}

// The 30 fps drop format is left out: it skips numbers but runs at a full 30 per second.
bool IsNTSCRate(uint32 format)
{
   return (format == SMPTE_FORMAT_2997) || (format == SMPTE_FORMAT_2997_DROP);
}

uint64 Saturate(uint128 v)
{
   return (v > static_cast<uint128>(UINT64_MAX)) ? UINT64_MAX : static_cast<uint64>(v);
}

} // namespace

void UnpackSMPTE(int value, uint8& hours, uint8& minutes, uint8& seconds, uint8& frames)
{
   frames = static_cast<uint8>(value % 30);
   seconds = static_cast<uint8>((value / 30) % 60);
   minutes = static_cast<uint8>((value / 1800) % 60);
   hours = static_cast<uint8>((value / 108000) % 24);
}

int PackSMPTE(uint8 hours, uint8 minutes, uint8 seconds, uint8 frames)
{
   return (hours * 108000) + (minutes * 1800) + (seconds * 30) + frames;
}

String SMPTEToString(int value)
{
   // The remainders of a negative count would be negative and turn into wrong uint8 fields.
   if (value < 0) return String();
   uint8 h, m, s, f;
   UnpackSMPTE(value, h, m, s, f);
   char buf[32];
   snprintf(buf, sizeof(buf), "%02u:%02u:%02u:%02u", h, m, s, f);
   return buf;
}

int StringToSMPTE(const char* text)
{
   if (text == nullptr) return -1;
   while ((*text >= 1) && (*text <= 32)) text++;
   if (*text == '\0') return -1;

   uint8 fields[4] = {0, 0, 0, 0};
   for (uint8& field : fields)
   {
      while ((*text != '\0') && !isdigit(static_cast<unsigned char>(*text))) text++;
      // Fields fill from the left and the rest stay 0, so "1:02" is one hour and two minutes. A
      // text that is not blank but has no digits gives 0, not -1.
      if (*text == '\0') break;
      uint8 v = 0; // only the low 8 bits count, so the sum may wrap freely
      while (isdigit(static_cast<unsigned char>(*text))) v = static_cast<uint8>((v * 10) + (*text++ - '0'));
      field = v;
   }
   return PackSMPTE(fields[0], fields[1], fields[2], fields[3]);
}

uint32 GetNominalFPS(uint32 format)
{
   if (format >= NUM_SMPTE_FORMATS) CORVID_CRASH("Bad format to GetNominalFPS!");
   return _fpsArray[format];
}

uint64 GetFramesPerSecondTimesOneHundred(uint32 format)
{
   return ((format >= SMPTE_FORMAT_NANOS) && (format < NUM_SMPTE_FORMATS)) ? _fpsTimes100[format] : 1;
}

uint64 SMPTEToNanoseconds(uint32 format, uint32 hours, uint32 minutes, uint32 seconds, uint32 frames, uint32 hundredths)
{
   if (format == SMPTE_FORMAT_INVALID) return 0;
   if (format == SMPTE_FORMAT_NANOS)
      return Saturate((static_cast<uint128>(hours) * 3600 + static_cast<uint128>(minutes) * 60 + seconds) *
                          NANOS_PER_SECOND +
                      frames);

   const uint32 fps = GetNominalFPS(format);
   // Ten minutes skip 18 numbers, two in each minute but the first, which makes 108 an hour. So
   // 00:01:00:02 is frame 1800 + 2 - 2 = 1800, right after 00:00:59:29.
   const int128 dropped =
       IsDropFrame(format) ? (static_cast<int128>(hours) * 108) + ((minutes / 10) * 18) + ((minutes % 10) * 2) : 0;
   const int128 frameCount =
       (((static_cast<int128>(hours) * 3600) + (static_cast<int128>(minutes) * 60) + seconds) * fps) + frames - dropped;
   if (frameCount < 0) return 0; // only fields that no valid drop-frame time code has get here

   // A hundredth of a frame is 10000000 / fps nanoseconds, 400000 at 25 fps.
   uint128 ns =
       ((static_cast<uint128>(frameCount) * NANOS_PER_SECOND) + (static_cast<uint128>(hundredths) * 10000000)) / fps;
   // The real rate is 999/1000 of 30, so 108000 frames last about 3603.6 seconds, not 3600.
   if (IsNTSCRate(format)) ns = (ns * 1000) / 999;
   return Saturate(ns);
}

void NanosecondsToSMPTE(uint64 nanoseconds, uint32 format, uint32& hours, uint32& minutes, uint32& seconds,
                        uint32& frames, uint32& hundredths)
{
   hours = minutes = seconds = frames = hundredths = 0;
   if (format == SMPTE_FORMAT_INVALID) return;
   if (format == SMPTE_FORMAT_NANOS)
   {
      hours = static_cast<uint32>(nanoseconds / 3600000000000ULL);
      minutes = static_cast<uint32>((nanoseconds / 60000000000ULL) % 60);
      seconds = static_cast<uint32>((nanoseconds / NANOS_PER_SECOND) % 60);
      frames = static_cast<uint32>(nanoseconds % NANOS_PER_SECOND);
      return;
   }

   const uint32 fps = GetNominalFPS(format);
   // Counting in thirds of a nanosecond keeps the frame length whole at 24 and 30 fps: 3000000000
   // / 30 is 100000000, while 1000000000 / 30 would lose a fraction on each frame.
   const uint128 t = IsNTSCRate(format) ? ((static_cast<uint128>(nanoseconds) * 999) / 1000) * 3
                                        : static_cast<uint128>(nanoseconds) * 3;
   const uint32 d = 3000000000U / fps; // three times the nanoseconds per frame
   uint128 frameCount = t / d;
   const uint64 remainderNanos = static_cast<uint64>((t % d) / 3);

   uint32 carry = 0;
   if (format != SMPTE_FORMAT_SAMPLES)
   {
      // d / 600 is half a hundredth of a frame, so this rounds to the nearest hundredth. Close to
      // the frame's end that gives 100, which becomes one more frame and 0 hundredths.
      hundredths = static_cast<uint32>(((d / 600) + remainderNanos) * 100 / (d / 3));
      if (hundredths >= 100)
      {
         hundredths -= 100;
         frames = 1;
         carry = 1;
      }
   }

   if (IsDropFrame(format))
   {
      // Renumber the frame count around the skipped numbers: 17 982 frames per ten minutes, of which the first
      // minute keeps all its numbers and each later one skips two. (The frame after a carried hundredth counts.)
      const uint128 f = frameCount + carry;
      // For frame 1799 with a carry, f is 1800 and two numbers are skipped: 1801 plus the carried
      // frame reads 00:01:00:02. Without the carry it would read 00:01:00:00, which drop-frame
      // numbering does not have. The test on inBlock keeps the unsigned subtraction from wrapping
      // at 0 and 1.
      const uint128 block = f / 17982, inBlock = f % 17982;
      frameCount += (18 * block) + ((inBlock >= 2) ? 2 * ((inBlock - 2) / 1798) : 0);
   }

   const uint128 secondsTotal = frameCount / fps;
   frames += static_cast<uint32>(frameCount % fps);
   // Samples have no hundredths, so the count is rounded to the nearest sample instead, up from
   // 5208 ns.
   if ((format == SMPTE_FORMAT_SAMPLES) && (remainderNanos >= (NANOS_PER_SECOND / fps) / 2)) frames++;

   // At most one frame was added to a remainder below fps, so one subtraction is enough; the same
   // holds for the seconds and minutes below.
   if (frames >= fps)
   {
      frames -= fps;
      seconds++;
   }
   seconds += static_cast<uint32>(secondsTotal % 60);
   if (seconds > 59)
   {
      seconds -= 60;
      minutes++;
   }
   minutes += static_cast<uint32>((secondsTotal / 60) % 60);
   if (minutes > 59)
   {
      minutes -= 60;
      hours++;
   }
   hours += static_cast<uint32>(secondsTotal / 3600); // at most about 5.1 million hours: fits
}

const char* GetSMPTEFormatDescription(uint32 format, bool shortForm)
{
   if (format >= NUM_SMPTE_FORMATS) return "Unknown";
   return shortForm ? _shortNames[format] : _longNames[format];
}

uint32 ParseSMPTEFormatDescription(const char* text)
{
   if (text == nullptr) text = "";
   // Exact names go first so that "30fps" gives format 7. By prefix alone, counting down, it would
   // be taken for "30fps drop frame".
   for (uint32 f = NUM_SMPTE_FORMATS; f-- > 0;)
      if ((strcasecmp(text, _longNames[f]) == 0) || (strcasecmp(text, _shortNames[f]) == 0)) return f;
   for (uint32 f = NUM_SMPTE_FORMATS - 1; f >= SMPTE_FORMAT_NANOS; f--)
      if (StartsWithIgnoreCase(_longNames[f], text) || StartsWithIgnoreCase(_shortNames[f], text)) return f;
   return SMPTE_FORMAT_INVALID;
}

uint32 ParseSMPTEFormatDescription(const String& text)
{
   return ParseSMPTEFormatDescription(text.Cstr());
}

void UnpackMTCValue(uint32 value, uint8& format, uint8& hours, uint8& minutes, uint8& seconds, uint8& frames,
                    uint8& flags)
{
   hours = static_cast<uint8>((value >> 25) & 0x7F);
   minutes = static_cast<uint8>((value >> 19) & 0x3F);
   seconds = static_cast<uint8>((value >> 13) & 0x3F);
   frames = static_cast<uint8>((value >> 8) & 0x1F);
   format = static_cast<uint8>((value >> 3) & 0x1F);
   flags = static_cast<uint8>(value & 0x07);
}

uint32 PackMTCValue(uint8 format, uint8 hours, uint8 minutes, uint8 seconds, uint8 frames, uint8 flags)
{
   // Each field must fit its bits: frames above 31 would change the seconds. 01:02:03:04 with
   // format and flags 0 packs to 34628608.
   return ((static_cast<uint32>(hours) << 25) + (static_cast<uint32>(format) * 8)) |
          (static_cast<uint32>(minutes) << 19) | (static_cast<uint32>(seconds) << 13) |
          (static_cast<uint32>(frames) << 8) | flags;
}

uint32 GetFrameCountFromMTCValue(uint32 value, bool* optFlag)
{
   uint8 format, hours, minutes, seconds, frames, flags;
   UnpackMTCValue(value, format, hours, minutes, seconds, frames, flags);
   if (optFlag) *optFlag = ((flags & 0x02) != 0);
   // Counts at 30 fps whatever the format bits say. Hours may reach 127 here, but
   // GetMTCValueFromFrameCount() reduces them modulo 24, so only hours below 24 survive a round
   // trip.
   return (hours * 108000U) + (minutes * 1800U) + (seconds * 30U) + frames;
}

uint32 GetMTCValueFromFrameCount(uint8 format, uint32 frameCount, uint8 flags)
{
   return PackMTCValue(format, static_cast<uint8>((frameCount / 108000) % 24),
                       static_cast<uint8>((frameCount / 1800) % 60), static_cast<uint8>((frameCount / 30) % 60),
                       static_cast<uint8>(frameCount % 30), flags);
}

} // namespace qorvcommon
