// SMPTE time code: the packed 30 fps frame count with its text form, the time-code formats with their names and
// rates, exact conversion between time code and nanoseconds (drop frame included), and packed MIDI time code.
#ifndef QORVCOMMON_UTIL_TIMECODE_H
#define QORVCOMMON_UTIL_TIMECODE_H

#include "corvid/util/String.h"

namespace qorvcommon
{

using namespace corvid;

/** Time-code format codes. */
enum
{
   SMPTE_FORMAT_INVALID = 0,
   SMPTE_FORMAT_NANOS,   ///< the frame field holds nanoseconds
   SMPTE_FORMAT_SAMPLES, ///< the frame field holds samples at 96 kHz
   SMPTE_FORMAT_24FPS,
   SMPTE_FORMAT_25FPS,
   SMPTE_FORMAT_2997,      ///< 30 frame numbers per second, running at 29.97 per second
   SMPTE_FORMAT_2997_DROP, ///< as above with drop-frame numbering
   SMPTE_FORMAT_30FPS,
   SMPTE_FORMAT_30FPS_DROP, ///< 30 per second with drop-frame numbering
   NUM_SMPTE_FORMATS
};

/** Splits a packed 30 fps frame count (0 or more) into its fields; hours are taken modulo 24. */
void UnpackSMPTE(int value, uint8& hours, uint8& minutes, uint8& seconds, uint8& frames);

/** hours * 108000 + minutes * 1800 + seconds * 30 + frames, unchecked. */
int PackSMPTE(uint8 hours, uint8 minutes, uint8 seconds, uint8 frames);

/** "hh:mm:ss:ff", or the empty string for a negative value. */
String SMPTEToString(int value);

/** Reads up to four numbers separated by any non-digits (low 8 bits of each); -1 for a blank text. */
int StringToSMPTE(const char* text);

/** Nominal frames per second of a format; a code above 8 is a fatal error. */
uint32 GetNominalFPS(uint32 format);

/** Frames per second times 100 of a format; 1 for codes out of 1 to 8. */
uint64 GetFramesPerSecondTimesOneHundred(uint32 format);

/** The time code as nanoseconds; a result past the 64-bit range saturates at 0xFFFFFFFFFFFFFFFF. A format code
 *  above 8 is a fatal error. */
uint64 SMPTEToNanoseconds(uint32 format, uint32 hours, uint32 minutes, uint32 seconds, uint32 frames,
                          uint32 hundredths);

/** The inverse of SMPTEToNanoseconds(): hours are not reduced modulo 24. A format code above 8 is a fatal error. */
void NanosecondsToSMPTE(uint64 nanoseconds, uint32 format, uint32& hours, uint32& minutes, uint32& seconds,
                        uint32& frames, uint32& hundredths);

/** The format's name (its short name when asked for), "Unknown" for a code above 8. */
const char* GetSMPTEFormatDescription(uint32 format, bool shortForm);

/** The format named by text: an exact match ignoring case, else the first name (from 8 down to 1) that the text
 *  begins, else 0. */
uint32 ParseSMPTEFormatDescription(const char* text);
uint32 ParseSMPTEFormatDescription(const String& text);

/** Splits a packed MTC word: hours bits 25-31, minutes 19-24, seconds 13-18, frames 8-12, format 3-7, flags 0-2. */
void UnpackMTCValue(uint32 value, uint8& format, uint8& hours, uint8& minutes, uint8& seconds, uint8& frames,
                    uint8& flags);

/** Packs an MTC word; fields are not masked. */
uint32 PackMTCValue(uint8 format, uint8 hours, uint8 minutes, uint8 seconds, uint8 frames, uint8 flags);

/** The 30 fps frame count of an MTC word; optFlag receives its bit 1. */
uint32 GetFrameCountFromMTCValue(uint32 value, bool* optFlag = nullptr);

/** The MTC word of a 30 fps frame count (hours modulo 24). */
uint32 GetMTCValueFromFrameCount(uint8 format, uint32 frameCount, uint8 flags);

} // namespace qorvcommon

#endif
