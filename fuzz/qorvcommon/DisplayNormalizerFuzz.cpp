// Display normalizers fed arbitrary archives and typed text: the archive is rebuilt through the factory under its
// own type code or one of the display codes (chosen by the first byte) and restored into a copy of every display
// class, and the text is parsed, shown and filtered by every display class. Checks that what was rebuilt archives
// back to the same archive, that the time-code displays read their own texts back as the values shown, and that
// typed times saturate instead of wrapping.
//
// Input: [code selector][uint32 little-endian length][flattened archive][typed text]
#include <algorithm>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "qorvcommon/norm/ControlPointValueNormalizerFactory.h"
#include "qorvcommon/norm/CoreDisplayNormalizers.h"
#include "qorvcommon/norm/DisplayNormalizerSupport.h"
#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/norm/NumericDisplayNormalizers.h"
#include "qorvcommon/util/TimeCode.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

constexpr uint32 CODES[] = {PRAX_ER_DELAY_DISPLAY_TYPE_CODE,
                            EQ_GAIN_DISPLAY_TYPE_CODE,
                            DECIBELS_DISPLAY_TYPE_CODE,
                            WAIT_FADE_DISPLAY_TYPE_CODE,
                            PAN_DISPLAY_TYPE_CODE,
                            TIME_CODE_MILLISECONDS_DISPLAY_TYPE_CODE,
                            MTC_DISPLAY_TYPE_CODE,
                            NANOSECOND_SMPTE_DISPLAY_TYPE_CODE,
                            INDEX_DISPLAY_TYPE_CODE,
                            NDIGIT_FLOAT_DISPLAY_TYPE_CODE,
                            CHANNEL_POSITION_DISPLAY_TYPE_CODE,
                            EQ_TYPE_DISPLAY_TYPE_CODE,
                            PREAMP_GAIN_DISPLAY_TYPE_CODE,
                            ANALOG_SCALE_DISPLAY_TYPE_CODE,
                            DELAY_DISPLAY_TYPE_CODE,
                            UDP_OUTPUT_RATE_DISPLAY_TYPE_CODE,
                            MTC_COUNT_DISPLAY_TYPE_CODE,
                            AVB_PATH_NAME_DISPLAY_TYPE_CODE,
                            SAMPLE_RATE_DISPLAY_TYPE_CODE,
                            AES_CLOCK_SOURCE_DISPLAY_TYPE_CODE,
                            CUE_LIST_ENTRY_ID_CHORD_DISPLAY_TYPE_CODE,
                            TROUGH_EQ_GAIN_DISPLAY_TYPE_CODE,
                            NYREL3_LOCATION_DISPLAY_TYPE_CODE,
                            0};

/** Quiets the library's log while the fuzzer runs (unknown codes log). */
struct QuietLog
{
   QuietLog() { (void)SetConsoleLogLevel(LOG_LEVEL_NONE); }
};

/** One instance of every display class, in every form the catalogue hands out. */
std::vector<ConstControlPointValueNormalizerRef> EveryDisplay()
{
   std::vector<ConstControlPointValueNormalizerRef> ret = {GetSampleRateDisplayNormalizer(false),
                                                           GetSampleRateDisplayNormalizer(true),
                                                           GetAESClockSourceDisplayNormalizer(),
                                                           GetCueListEntryIDChordDisplayNormalizer(),
                                                           GetTesseraPositionDetailDisplayNormalizer(),
                                                           GetPRAXERDelayDisplayNormalizer(),
                                                           GetNDigitFloatDisplayNormalizer(3),
                                                           GetEQGainDisplayNormalizer(false),
                                                           GetEQGainDisplayNormalizer(true),
                                                           GetMakeupGainDisplayNormalizer(),
                                                           GetMeterLevelsDisplayNormalizer(),
                                                           GetDecibelsDisplayNormalizer(1, "dB"),
                                                           GetMatrixDecibelsDisplayNormalizer(0, ""),
                                                           GetWaitFadeDisplayNormalizer(false),
                                                           GetWaitFadeDisplayNormalizer(true),
                                                           GetPanDisplayNormalizer(),
                                                           GetCrossfadeDisplayNormalizer(),
                                                           GetTimeCodeMillisecondsNormalizer(false),
                                                           GetTimeCodeMillisecondsNormalizer(true),
                                                           GetMTCDisplayNormalizer(true, true),
                                                           GetMTCDisplayNormalizer(true, false),
                                                           GetMTCCountDisplayNormalizer(),
                                                           GetPRAXSinkIndexDisplayNormalizer(),
                                                           GetAVBEntityNameDisplayNormalizer(0xFFFFFFFF),
                                                           GetControlLocationDisplayNormalizer(2),
                                                           GetIndexDisplayNormalizer("In"),
                                                           GetEQTypeDisplayNormalizer(0),
                                                           GetEQTypeDisplayNormalizer(3),
                                                           GetNyrel3LocationDisplayNormalizer(),
                                                           GetChannelPositionNormalizer(2),
                                                           GetMegabytesDisplayNormalizer(),
                                                           GetPRAXReverbTimeDisplayNormalizer(),
                                                           GetPreampGainDisplayNormalizer("dBu"),
                                                           GetAnalogScaleDisplayNormalizer("dB"),
                                                           GetUDPOutputRateDisplayNormalizer()};
   for (uint32 units = 0; units < 8; units++) ret.push_back(GetDelayDisplayNormalizer(units, true, true));
   for (uint32 format = 0; format < NUM_SMPTE_FORMATS; format++)
      ret.push_back(GetNanosecondSMPTEDisplayNormalizer(format));
   return ret;
}

bool IsTextOrEmpty(const ControlPointValue& v)
{
   return (v.GetValueType() == VALUE_TYPE_STRING) || (v.GetValueType() == VALUE_TYPE_UNSET);
}

/** The typed text parsed, shown and filtered: cheap enough for every display on every input. */
void TypeInto(const IControlPointValueNormalizer& n, const String& text)
{
   for (uint32 bits = 0; bits < 4; bits++)
   {
      NormFlags flags;
      flags.SetWord(0, bits);
      const ControlPointValue parsed = n.DenormalizeValue(MakeStringValue(text), flags);
      FUZZ_CHECK(IsTextOrEmpty(n.NormalizeValue(parsed, flags)));
   }
   String entry = text;
   const String typed = (text.HasChars()) ? text.Substring(0, 1) : String(".");
   if (n.FilterInputCharacter(entry, typed).IsError())
      FUZZ_CHECK(entry == text); // a character left to the caller leaves the entry as it was
}

/** Values of every kind both ways under every flag, the value sequence and a clone. A display shows every value
 *  as a text or the empty value; the factory may also rebuild other normalizers. */
void Exercise(const IControlPointValueNormalizer& n, bool isDisplay, const String& text, const uint8* rest,
              uint32 restSize)
{
   int32 i = 7;
   int64 l = 5000000000LL;
   float32 f = 0.37f;
   if (restSize >= sizeof(i)) memcpy(&i, rest, sizeof(i));
   if (restSize >= sizeof(l)) memcpy(&l, rest, sizeof(l));
   if (restSize >= sizeof(f)) memcpy(&f, rest, sizeof(f));
   const ControlPointValue values[] = {ControlPointValue(),       MakeFloatValue(f),    MakeFloatValue(-95.0f),
                                       MakeInt32Value(i),         MakeInt32Value(-1),   MakeInt64Value(l),
                                       MakeInt64Value(INT64_MIN), MakeStringValue(text)};
   for (uint32 bits = 0; bits < 4; bits++)
   {
      NormFlags flags;
      flags.SetWord(0, bits);
      for (const ControlPointValue& v : values)
      {
         FUZZ_CHECK((!isDisplay) || (IsTextOrEmpty(n.NormalizeValue(v, flags))));
         (void)n.DenormalizeValue(n.NormalizeValue(v, flags), flags);
      }
   }
   if (isDisplay) TypeInto(n, text);

   // Every class stops at maxCount (after one value at least) or at the end of its own list, the longest of which
   // is the twenty named colours (the factory may rebuild a colour normalizer).
   Queue<ControlPointValue> sequence;
   const uint32 maxCount = static_cast<uint32>(i) & 0xFF;
   (void)n.EnumerateDenormalizedValueSequence(maxCount, sequence);
   FUZZ_CHECK(sequence.GetNumItems() <= std::max<uint32>(maxCount, 20));

   const ConstControlPointValueNormalizerRef clone = ConstControlPointValueNormalizerRef(&n, false).Clone();
   if (clone()) FUZZ_CHECK(clone()->CalculateChecksum() == n.CalculateChecksum());
}

/** The time-code displays read their own texts back as the values they show. */
void CheckTimeCodeReadBack(const String& text)
{
   const IControlPointValueNormalizer& mtc = *GetMTCDisplayNormalizer(true, true)();
   const ControlPointValue word = mtc.DenormalizeValue(MakeStringValue(text), NormFlags());
   FUZZ_CHECK(mtc.DenormalizeValue(mtc.NormalizeValue(word, NormFlags()), NormFlags()) == word);

   for (const bool omit : {false, true})
   {
      const IControlPointValueNormalizer& tc = *GetTimeCodeMillisecondsNormalizer(omit)();
      const ControlPointValue ms = tc.DenormalizeValue(MakeStringValue(text), NormFlags());
      if (ms.GetValueInt32() >= 0)
         FUZZ_CHECK(tc.DenormalizeValue(tc.NormalizeValue(ms, NormFlags()), NormFlags()) == ms);
   }

   // Typed times saturate short of the ends (INT64_MAX shows as no time), and nanoseconds read back exactly.
   for (int format = 0; format < static_cast<int>(NUM_SMPTE_FORMATS); format++)
   {
      const int64 ns = StringToNanosecondSMPTE(text, format);
      FUZZ_CHECK((ns < INT64_MAX) && (ns > -INT64_MAX));
      FUZZ_CHECK(NanosecondSMPTEToString(ns, format).HasChars());
      if (format == SMPTE_FORMAT_NANOS)
         FUZZ_CHECK(StringToNanosecondSMPTE(NanosecondSMPTEToString(ns, format), format) == ns);
   }
}

/** The archive restored into a copy of every display class: no abort, and what is accepted archives back to an
 *  archive that restores the same way. */
void RestoreIntoEveryDisplay(const Message& archive, const std::vector<ConstControlPointValueNormalizerRef>& displays)
{
   for (const ConstControlPointValueNormalizerRef& shared : displays)
   {
      const Ref<IControlPointValueNormalizer> copy = shared.Clone();
      if (copy() == nullptr) continue;
      Message forced(archive);
      forced.what = copy()->TypeCode();
      if (copy()->SetFromArchive(forced).IsError()) continue;
      Message saved;
      if (copy()->SaveToArchive(saved).IsError()) continue; // the megabytes display has no archive
      const Ref<IControlPointValueNormalizer> again = shared.Clone();
      FUZZ_CHECK(again());
      FUZZ_CHECK(again()->SetFromArchive(saved).IsOK());
      FUZZ_CHECK(again()->CalculateChecksum() == copy()->CalculateChecksum());
   }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   static const QuietLog _quiet;
   static const std::vector<ConstControlPointValueNormalizerRef> _displays = EveryDisplay();
   if (size < 1) return 0;
   const uint8 selector = data[0];
   const uint8* flat = nullptr;
   const uint8* rest = nullptr;
   uint32 flatSize = 0, restSize = 0;
   if (!corvid_fuzz::SplitLengthPrefixed(data + 1, size - 1, flat, flatSize, rest, restSize)) return 0;
   const String text(reinterpret_cast<const char*>(rest), restSize);

   for (const ConstControlPointValueNormalizerRef& n : _displays) TypeInto(*n(), text);
   Exercise(*_displays[selector % _displays.size()](), true, text, rest, restSize);
   CheckTimeCodeReadBack(text);

   Message archive;
   if (archive.Unflatten(flat, flatSize).IsError()) return 0;
   RestoreIntoEveryDisplay(archive, _displays);
   if (selector < CORVID_ARRAYITEMS(CODES)) archive.what = CODES[selector];

   const ConstControlPointValueNormalizerRef n =
       GetDefaultValueNormalizerFactory()->GetControlPointValueNormalizer(archive);
   if (n() == nullptr) return 0;
   Exercise(*n(), false, text, rest, restSize);

   // What was rebuilt archives back; from the second round on the archives and checksums stay the same.
   Message second;
   if (n()->SaveToArchive(second).IsError()) return 0; // out of memory only
   const ConstControlPointValueNormalizerRef again =
       GetDefaultValueNormalizerFactory()->GetControlPointValueNormalizer(second);
   FUZZ_CHECK(again());
   FUZZ_CHECK(again()->TypeCode() == n()->TypeCode());
   Message third;
   FUZZ_CHECK(again()->SaveToArchive(third).IsOK());
   FUZZ_CHECK(corvid_fuzz::FlattenChecked(third) == corvid_fuzz::FlattenChecked(second));
   FUZZ_CHECK(again()->CalculateChecksum() == n()->CalculateChecksum());
   return 0;
}
