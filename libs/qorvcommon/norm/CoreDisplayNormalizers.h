// The catalogue of display normalizers: the texts a user reads beside a control and the parsing of what is typed
// back. Every getter hands out a shared, read-only instance: single ones and those chosen by a small argument are
// function-local statics built at the first call (safe when several threads make it together) and handed out by
// references that do not count; those keyed by an argument that cannot be enumerated live in process-wide caches of
// counted instances that are never emptied (each behind its own lock). Code that must change an instance works on a
// clone. The factory rebuilds archived display normalizers through this catalogue's creator, which every program
// that links the library has installed.
#ifndef QORVCOMMON_NORM_COREDISPLAYNORMALIZERS_H
#define QORVCOMMON_NORM_COREDISPLAYNORMALIZERS_H

#include "qorvcommon/norm/ControlPointValueNormalizerFactory.h"

namespace qorvcommon
{

/** Sample rates in Hz shown in kHz, data type key 73: false the setting form (a parse snaps to a transmit rate),
 *  true the meter form (two decimals). */
ConstControlPointValueNormalizerRef GetSampleRateDisplayNormalizer(bool meterForm);
/** AES clock-source names, data type key 40. */
ConstControlPointValueNormalizerRef GetAESClockSourceDisplayNormalizer();
/** Cue list and entry packed in an int32, shown "list,entry"; data type key 75. */
ConstControlPointValueNormalizerRef GetCueListEntryIDChordDisplayNormalizer();
/** Position details, "%.03f", floats clamped to -1000 .. 1000 when parsed. */
ConstControlPointValueNormalizerRef GetTesseraPositionDetailDisplayNormalizer();
/** Early-reflection delays: int64 ns shown in ms with five decimals. */
ConstControlPointValueNormalizerRef GetPRAXERDelayDisplayNormalizer();
/** Floats with that many decimals (cached per count); null when none can be made. */
ConstControlPointValueNormalizerRef GetNDigitFloatDisplayNormalizer(corvid::uint32 digits);
/** The same as GetNDigitFloatDisplayNormalizer(0). */
ConstControlPointValueNormalizerRef GetEQFrequencyDisplayNormalizer();
/** EQ-band gains: false the parametric band (-18 .. 18 dB), true the Trough band (-15 .. 15 dB). */
ConstControlPointValueNormalizerRef GetEQGainDisplayNormalizer(bool troughBand);
/** Decibels "%+.01fdB" up to 50 dB. */
ConstControlPointValueNormalizerRef GetMakeupGainDisplayNormalizer();
/** Decibels "%+.01fdB" up to 0 dB. */
ConstControlPointValueNormalizerRef GetMeterLevelsDisplayNormalizer();
/** Decibels with that many decimals and that suffix (null counts as empty; printed literally) up to 10 dB; one
 *  cached instance per format and maximum; null when none can be made. */
ConstControlPointValueNormalizerRef GetDecibelsDisplayNormalizer(corvid::uint32 digits, const char* suffix);
/** The same up to 20 dB. */
ConstControlPointValueNormalizerRef GetMatrixDecibelsDisplayNormalizer(corvid::uint32 digits, const char* suffix);
/** Wait and fade times in int32 ms shown in seconds: false the full form, true the abbreviated form. */
ConstControlPointValueNormalizerRef GetWaitFadeDisplayNormalizer(bool abbreviated);
/** Pans: L50, C, R25. */
ConstControlPointValueNormalizerRef GetPanDisplayNormalizer();
/** Crossfades between maps A and B: A30, C, B30. */
ConstControlPointValueNormalizerRef GetCrossfadeDisplayNormalizer();
/** int32 ms as h:mm:ss.mmm: false with leading zeroes, true without. */
ConstControlPointValueNormalizerRef GetTimeCodeMillisecondsNormalizer(bool omitLeadingZeroes);
/** Packed MIDI time-code words, data type key 40: with or without the time and the rate's name. */
ConstControlPointValueNormalizerRef GetMTCDisplayNormalizer(bool showValue, bool showRate);
/** 30 fps frame counts, data type key 69. */
ConstControlPointValueNormalizerRef GetMTCCountDisplayNormalizer();
/** int64 ns in a time-code format 0 .. 8 (any other format is format 0), data type key 30. */
ConstControlPointValueNormalizerRef GetNanosecondSMPTEDisplayNormalizer(corvid::uint32 format);
/** Indexes shown one-based, without prefix, parsed up to 31. */
ConstControlPointValueNormalizerRef GetPRAXSinkIndexDisplayNormalizer();
/** AVB entity names: at most maxEntries entries of two segments (cached per argument); null when none can be
 *  made. */
ConstControlPointValueNormalizerRef GetAVBEntityNameDisplayNormalizer(corvid::uint32 maxEntries);
/** AVB control locations: the same with three segments. */
ConstControlPointValueNormalizerRef GetControlLocationDisplayNormalizer(corvid::uint32 maxEntries);
/** Indexes shown one-based behind the prefix (null: no prefix), with no ceiling (cached per prefix); null when none
 *  can be made. */
ConstControlPointValueNormalizerRef GetIndexDisplayNormalizer(const char* prefix);
/** EQ type names at verbosity 0 .. 3 (the argument read as signed and clamped to that range). */
ConstControlPointValueNormalizerRef GetEQTypeDisplayNormalizer(corvid::uint32 verbosity);
/** Measurement-point locations. */
ConstControlPointValueNormalizerRef GetNyrel3LocationDisplayNormalizer();
/** Packed channel positions in style 0 .. 3 (any other style is style 1). */
ConstControlPointValueNormalizerRef GetChannelPositionNormalizer(corvid::uint32 style);
/** Byte counts in MB with one decimal. */
ConstControlPointValueNormalizerRef GetMegabytesDisplayNormalizer();
/** Reverberation times: int64 ns in seconds, parsed into 0.2 .. 10 s. */
ConstControlPointValueNormalizerRef GetPRAXReverbTimeDisplayNormalizer();
/** Delays in int64 ns in that unit (0 .. 6), with or without the unit's suffix, and as trims (negative delays
 *  allowed) or not; cached per argument set; null when none can be made. */
ConstControlPointValueNormalizerRef GetDelayDisplayNormalizer(corvid::uint32 units, bool showUnits, bool trim);
/** Preamp gains in whole dB with that units suffix (copied; null counts as empty): shared for "" and "dBu", a new
 *  instance for any other suffix; null when none can be made. */
ConstControlPointValueNormalizerRef GetPreampGainDisplayNormalizer(const char* suffix);
/** Analog input scales 16 or 26 dB with that units suffix: shared for "" and "dB", as above otherwise. */
ConstControlPointValueNormalizerRef GetAnalogScaleDisplayNormalizer(const char* suffix);
/** UDP output rates in MB, kB or bytes per second, or "Unlimited". */
ConstControlPointValueNormalizerRef GetUDPOutputRateDisplayNormalizer();

/** The time as text in the time-code format (0 .. 8; any other is format 0); the empty text for INT64_MAX. */
corvid::String NanosecondSMPTEToString(corvid::int64 nanoseconds, int format);
/** The typed time-code text as nanoseconds in the format (0 .. 8; any other is format 0); a "(name)" prefix names
 *  another format; saturates at the int64 range. */
corvid::int64 StringToNanosecondSMPTE(const corvid::String& text, int format);

/** The display catalogue's creator for the factory: a fresh display normalizer of the type code in its default
 *  settings, ready for SetFromArchive; null for a code it does not make. */
ControlPointValueNormalizerRef CreateDisplayNormalizerObj(corvid::uint32 typeCode);

} // namespace qorvcommon

#endif
