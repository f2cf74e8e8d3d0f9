/*
 * Maps a value category to a shared, read-only normalizer that turns its values into text and
 * back, and rebuilds such normalizers from a type code. GetValueParseNormalizer asks four private
 * lookups in turn (formatted numbers, text classes, enumerations, display getters) and stops at
 * the first that does not answer null. The first three keep their objects in function-local
 * statics, made when a category is first asked for; the fourth passes on what other getters hand
 * out. CreateValueParseNormalizerObj returns new objects instead, mostly clones of the shared
 * entries, and is registered with the factory during static initialization, before any lookup has
 * to run.
 */
#include "qorvcommon/norm/CoreValueParseNormalizers.h"

#include <initializer_list>
#include <utility>

#include "corvid/util/ProcessWide.h"
#include "qorvcommon/norm/ChannelTestTextNormalizers.h"
#include "qorvcommon/norm/ColorTextNormalizer.h"
#include "qorvcommon/norm/CoreDisplayNormalizers.h"
#include "qorvcommon/norm/DecibelTextNormalizers.h"
#include "qorvcommon/norm/DisplayNormalizerSupport.h"
#include "qorvcommon/norm/DynamicsTimeTextNormalizer.h"
#include "qorvcommon/norm/EnumeratedTextNormalizers.h"
#include "qorvcommon/norm/HighLowPassMapControlPointValueNormalizer.h"
#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/norm/NumberTextNormalizers.h"
#include "qorvcommon/norm/RecordTextNormalizers.h"
#include "qorvcommon/norm/SerialSettingsTextNormalizer.h"
#include "qorvcommon/norm/SharedNormalizerSupport.h"
#include "qorvcommon/norm/TrackNumberTextNormalizer.h"
#include "qorvcommon/norm/ValueParseNameTables.h"
#include "qorvcommon/util/LinkAnchor.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

using namespace value_shorthands;

using StringNormalizer = StringControlPointValueNormalizer;
using ValueParseNormalizerRef = ConstControlPointValueNormalizerRef;

/** The time-code format the creator's copies and most callers use. */
constexpr uint32 DEFAULT_VARIANT = 7;
/** The highest time-code format. */
constexpr uint32 MAX_TIME_CODE_FORMAT = 8;

// In milliseconds the step is 0.1 and the attack minimum 0.2, so the minimum is two whole steps.
// The step and the attack minimum feed both the shared entry of category 35 and the object the
// creator builds, which keeps the two alike.
constexpr int64 DYNAMICS_TIME_RESOLUTION = 100000; // ns
constexpr int64 DYNAMICS_ATTACK_MINIMUM = 200000;  // ns
constexpr int64 DYNAMICS_HOLD_MINIMUM = 0;         // ns
// This floor is common to categories 12 and 111, which differ only in their ceiling (10 and 20
// dB). Changing it moves both, and the creator's decibel object as well.
constexpr float32 LEVEL_MINIMUM = -90.0f;          // dB
constexpr float32 LEVEL_MAXIMUM = 10.0f;           // dB
constexpr float32 MATRIX_LEVEL_MAXIMUM = 20.0f;    // dB

/** A map of raw values to texts, case-insensitive, starting with the empty value <-> the empty text. A mapping that
 *  cannot be stored is left out. */
MapControlPointValueNormalizer MakeTextMap(std::initializer_list<std::pair<ControlPointValue, const char*>> mappings)
{
   // Each map built in this file starts here, the enumerations with an empty list, so the pair of
   // empty value and empty text is present in all of them and comes first.
   MapControlPointValueNormalizer n;
   n.SetCaseSensitive(false);
   (void)n.PutMapping(ControlPointValue(), MakeStringValue(String()));
   // Pairs are stored in list order, and that order carries meaning when one raw value is listed
   // several times, as in category 3. Sorting or merging such a list changes which text is shown.
   for (const auto& m : mappings) (void)n.PutMapping(m.first, MakeStringValue(m.second));
   return n;
}

/** int32 0, 1, 2 ... to the texts. */
MapControlPointValueNormalizer MakeEnumeration(std::initializer_list<const char*> texts)
{
   // The position in the list is the raw value: {"Stop", "Pause", "Play"} stores 0, 1 and 2. A
   // text inserted before the end renumbers those after it, so values already stored would show a
   // different text; new ones belong at the end.
   MapControlPointValueNormalizer n = MakeTextMap({});
   int32 raw = 0;
   // The counter advances even when a mapping cannot be stored, so a failure leaves a gap at that
   // number and does not shift the texts that follow.
   for (const char* text : texts) (void)n.PutMapping(I(raw++), MakeStringValue(text));
   return n;
}

/** int32 0 .. count - 1 to count entries of the name table from first on. */
MapControlPointValueNormalizer MakeNameTableEnumeration(uint32 first, uint32 count)
{
   // Reads the table from first to first + count - 1 without a bounds check, so the caller must
   // pass a range that lies inside it. Raw values restart at 0 for each range, whatever its place
   // in the table.
   MapControlPointValueNormalizer n = MakeTextMap({});
   for (uint32 i = 0; i < count; i++)
      (void)n.PutMapping(I(static_cast<int32>(i)), MakeStringValue(_diTypeNames[first + i]));
   return n;
}

/** The Trough slope choices: codes 1 .. 6 (and 8 with sevenChoices) to "N dB/Oct". */
MapControlPointValueNormalizer MakeSlopeMap(bool sevenChoices)
{
   MapControlPointValueNormalizer n = MakeTextMap({});
   // The slope is the code times 6: code 1 gives "6 dB/Oct", code 6 gives "36 dB/Oct" and code 8
   // gives "48 dB/Oct". Code 7 has no entry. The 8 must stay last, because the six-choice map is
   // made by ending the loop one element early.
   const int32 codes[] = {1, 2, 3, 4, 5, 6, 8};
   for (uint32 i = 0; i < (sevenChoices ? 7u : 6u); i++)
      (void)n.PutMapping(I(codes[i]), MakeStringValue(String("%1 dB/Oct").Arg(static_cast<int>(codes[i] * 6), "%i")));
   return n;
}

/** Categories 81 (seven choices) and 82 (six), built together. */
ValueParseNormalizerRef GetSlopeMap(bool sevenChoices)
{
   // Both maps are made at the first call for either one. The seven-choice map sits at index 0, so
   // the flag cannot serve directly as the index: true selects 0 and false selects 1.
   static const MapControlPointValueNormalizer _maps[2] = {MakeSlopeMap(true), MakeSlopeMap(false)};
   return SharedNormalizerRef(_maps[sevenChoices ? 0 : 1]);
}

/** Formatted numbers clamped to a range (and three without a range). */
ValueParseNormalizerRef GetFormattedTextNormalizer(ValueCategory category)
{
   switch (category)
   {
   case 1:
   {
      static const ProcessWide<StringNormalizer> _n("%i");
      return SharedNormalizerRef(_n.Get());
   }
   case 5:
   {
      static const ProcessWide<StringNormalizer> _n("%.2f", F(1.0f), F(20.0f));
      return SharedNormalizerRef(_n.Get());
   }
   case 6:
   case 113:
   {
      // The precision "02" means two decimals, the same as "%.2f". Categories 6 and 113 get the
      // same object, so a new format or limit here affects both.
      static const ProcessWide<StringNormalizer> _n("%.02f", F(0.5f), F(10.0f));
      return SharedNormalizerRef(_n.Get());
   }
   case 7:
   case 83:
   case 84:
   case 85:
   case 86:
   {
      // One object serves all five categories. The upper limit lies ten octaves above the lower:
      // 20 x 2^10 = 20480. Frequencies appear without decimals, so 440.4 reads "440Hz".
      static const ProcessWide<StringNormalizer> _n("%.0fHz", F(20.0f), F(20480.0f));
      return SharedNormalizerRef(_n.Get());
   }
   case 8:
   {
      // The scale is not a constructor argument and the static is const, so a lambda completes a
      // local object first and the static is initialized from the finished result. No caller can
      // get hold of it before the scale is set.
      static const ProcessWide<StringNormalizer> _n(
          []
          {
             StringNormalizer n("%.0f%%", F(-1000.0f), F(1000.0f));
             n.SetScale(F(100.0f)); // the rate 1.0 shows as 100%
             return n;
          }());
      return SharedNormalizerRef(_n.Get());
   }
   case 9:
   {
      static const ProcessWide<StringNormalizer> _n("%.2f", F(-360.0f), F(360.0f));
      return SharedNormalizerRef(_n.Get());
   }
   case 10:
   {
      static const ProcessWide<StringNormalizer> _n("%i", I(-1), I(9999));
      return SharedNormalizerRef(_n.Get());
   }
   case 14:
   case 48:
   case 49:
   {
      static const ProcessWide<StringNormalizer> _n("%.2f", F(-10000.0f), F(10000.0f));
      return SharedNormalizerRef(_n.Get());
   }
   case 16:
   {
      static const ProcessWide<StringNormalizer> _n("%s");
      return SharedNormalizerRef(_n.Get());
   }
   case 18:
   {
      // Unlike category 8, no scale is set here: the raw value is already a percentage, and 50.0
      // shows as "50.00%".
      static const ProcessWide<StringNormalizer> _n("%.2f%%", F(0.0f), F(100.0f));
      return SharedNormalizerRef(_n.Get());
   }
   case 20:
   {
      static const ProcessWide<StringNormalizer> _n("%.2f", F(0.7f), F(0.99f));
      return SharedNormalizerRef(_n.Get());
   }
   case 21:
   {
      static const ProcessWide<StringNormalizer> _n("%.2f", F(2.0f), F(20.0f));
      return SharedNormalizerRef(_n.Get());
   }
   case 25:
   {
      // Built through a lambda for the same reason as category 8: the offset must be in place
      // before the object becomes shared. With it, raw 0 is shown as 1.
      static const ProcessWide<StringNormalizer> _n(
          []
          {
             StringNormalizer n("%i", I(-1), I(576));
             n.SetAbsoluteOffset(I(1)); // channel and group numbers are shown one-based
             return n;
          }());
      return SharedNormalizerRef(_n.Get());
   }
   case 38:
   {
      // The text is %i followed by the unit "ms", so -20 shows as "-20ms".
      static const ProcessWide<StringNormalizer> _n("%ims", I(-512), I(512));
      return SharedNormalizerRef(_n.Get());
   }
   case 52:
   {
      static const ProcessWide<StringNormalizer> _n("%lli");
      return SharedNormalizerRef(_n.Get());
   }
   case 53:
   {
      static const ProcessWide<StringNormalizer> _n("%.2f", F(0.1f), F(1.0f));
      return SharedNormalizerRef(_n.Get());
   }
   case 57:
   {
      static const ProcessWide<StringNormalizer> _n("%.03fv", F(0.0f), F(5.0f));
      return SharedNormalizerRef(_n.Get());
   }
   case 91:
   {
      // Category 109 has the same format and limits but its own object, so a change here does not
      // carry over to it.
      static const ProcessWide<StringNormalizer> _n("%i", I(1), I(16));
      return SharedNormalizerRef(_n.Get());
   }
   case 92:
   {
      static const ProcessWide<StringNormalizer> _n("%i", I(0), I(14));
      return SharedNormalizerRef(_n.Get());
   }
   case 96:
   {
      static const ProcessWide<StringNormalizer> _n("%.1fC", F(0.0f), F(45.0f));
      return SharedNormalizerRef(_n.Get());
   }
   case 97:
   {
      static const ProcessWide<StringNormalizer> _n("%.1fm", F(0.0f), F(150.0f));
      return SharedNormalizerRef(_n.Get());
   }
   case 98:
   {
      static const ProcessWide<StringNormalizer> _n("%.1fm", F(0.0f), F(15000.0f));
      return SharedNormalizerRef(_n.Get());
   }
   case 100:
   {
      static const ProcessWide<StringNormalizer> _n("%.2fHz", F(32.0f), F(20000.0f));
      return SharedNormalizerRef(_n.Get());
   }
   case 102:
   {
      // Both limits are half of those of category 100: 32 / 2 = 16 and 20000 / 2 = 10000.
      static const ProcessWide<StringNormalizer> _n("%.2fHz", F(16.0f), F(10000.0f));
      return SharedNormalizerRef(_n.Get());
   }
   case 104:
   {
      static const ProcessWide<StringNormalizer> _n("%.2f", F(10.0f), F(99.0f));
      return SharedNormalizerRef(_n.Get());
   }
   case 106:
   {
      static const ProcessWide<StringNormalizer> _n("%i", I(1), I(2));
      return SharedNormalizerRef(_n.Get());
   }
   case 107:
   {
      static const ProcessWide<StringNormalizer> _n("%i", I(8), I(32));
      return SharedNormalizerRef(_n.Get());
   }
   case 108:
   {
      static const ProcessWide<StringNormalizer> _n("%i", I(1), I(32));
      return SharedNormalizerRef(_n.Get());
   }
   case 109:
   {
      static const ProcessWide<StringNormalizer> _n("%i", I(1), I(16));
      return SharedNormalizerRef(_n.Get());
   }
   case 115:
   {
      // The format is %lli followed by the unit "ns". The limits are 64-bit to match it and stand
      // for 0.25 ms to 2 ms; the lowest reads "250000ns".
      static const ProcessWide<StringNormalizer> _n("%llins", L(250000), L(2000000));
      return SharedNormalizerRef(_n.Get());
   }
   case 117:
   {
      static const ProcessWide<StringNormalizer> _n("%.2f", F(0.0f), F(POLAR_RADIUS_MAXIMUM));
      return SharedNormalizerRef(_n.Get());
   }
   case 118:
   {
      static const ProcessWide<StringNormalizer> _n("%.2f", F(-180.0f), F(180.0f));
      return SharedNormalizerRef(_n.Get());
   }
   default:
      // A null reference is the signal for GetValueParseNormalizer to try the next lookup, so it
      // must stay null for categories handled elsewhere.
      return ValueParseNormalizerRef();
   }
}

/** Instances of the catalogue's own text classes. */
ValueParseNormalizerRef GetTextClassNormalizer(ValueCategory category)
{
   // These classes bring their own text conversion, so a case supplies at most a few constructor
   // arguments. Where one class serves two categories with different arguments (12 and 111, 35 and
   // 44, 99 and 101), each needs its own static; categories 13 and 116 need no difference and
   // share one.
   switch (category)
   {
   case 12:
   {
      static const ProcessWide<DecibelStringNormalizer> _n(LEVEL_MINIMUM, LEVEL_MAXIMUM);
      return SharedNormalizerRef(_n.Get());
   }
   case 111:
   {
      static const ProcessWide<DecibelStringNormalizer> _n(LEVEL_MINIMUM, MATRIX_LEVEL_MAXIMUM);
      return SharedNormalizerRef(_n.Get());
   }
   case 43:
   {
      static const ProcessWide<MakeupGainDecibelStringNormalizer> _n;
      return SharedNormalizerRef(_n.Get());
   }
   case 13:
   case 116:
   {
      static const ProcessWide<PointStringNormalizer> _n;
      return SharedNormalizerRef(_n.Get());
   }
   case 15:
   {
      static const ProcessWide<NormFloatStringControlPointValueNormalizer> _n;
      return SharedNormalizerRef(_n.Get());
   }
   case 23:
   {
      static const ProcessWide<CategoryControlPointValueNormalizer> _n;
      return SharedNormalizerRef(_n.Get());
   }
   case 28:
   {
      static const ProcessWide<RepetitionsDisplayNormalizer> _n;
      return SharedNormalizerRef(_n.Get());
   }
   case 35:
   {
      static const ProcessWide<DynamicsTimeDisplayNormalizer> _n(DYNAMICS_TIME_RESOLUTION, DYNAMICS_ATTACK_MINIMUM);
      return SharedNormalizerRef(_n.Get());
   }
   case 44:
   {
      // Differs from category 35 only in the minimum, which is 0 here instead of 200000 ns.
      static const ProcessWide<DynamicsTimeDisplayNormalizer> _n(DYNAMICS_TIME_RESOLUTION, DYNAMICS_HOLD_MINIMUM);
      return SharedNormalizerRef(_n.Get());
   }
   case 36:
   {
      static const ProcessWide<RBKMTrackStringNormalizer> _n;
      return SharedNormalizerRef(_n.Get());
   }
   case 50:
   {
      static const ProcessWide<AddressInfoStringNormalizer> _n;
      return SharedNormalizerRef(_n.Get());
   }
   case 51:
   {
      static const ProcessWide<RGBStringNormalizer> _n;
      return SharedNormalizerRef(_n.Get());
   }
   case 54:
   {
      static const ProcessWide<TimeCodeHintStringNormalizer> _n;
      return SharedNormalizerRef(_n.Get());
   }
   case 58:
   {
      static const ProcessWide<SerialSettingsStringNormalizer> _n;
      return SharedNormalizerRef(_n.Get());
   }
   case 60:
   {
      static const ProcessWide<TaperTypeStringNormalizer> _n;
      return SharedNormalizerRef(_n.Get());
   }
   case 61:
   {
      static const ProcessWide<ChannelTestCategoryStringNormalizer> _n;
      return SharedNormalizerRef(_n.Get());
   }
   case 62:
   {
      static const ProcessWide<IndexSequenceStringNormalizer> _n;
      return SharedNormalizerRef(_n.Get());
   }
   case 63:
   {
      static const ProcessWide<ChannelTestAudioTypeStringNormalizer> _n;
      return SharedNormalizerRef(_n.Get());
   }
   case 64:
   {
      static const ProcessWide<ChannelTestStatusStringNormalizer> _n;
      return SharedNormalizerRef(_n.Get());
   }
   case 89:
   {
      static const ProcessWide<InputModeDisplayNormalizer> _n;
      return SharedNormalizerRef(_n.Get());
   }
   case 93:
   {
      static const ProcessWide<MeterGeometryDisplayNormalizer> _n;
      return SharedNormalizerRef(_n.Get());
   }
   case 99:
   {
      static const ProcessWide<HighLowPassMapControlPointValueNormalizer> _n(false);
      return SharedNormalizerRef(_n.Get());
   }
   case 101:
   {
      static const ProcessWide<HighLowPassMapControlPointValueNormalizer> _n(true);
      return SharedNormalizerRef(_n.Get());
   }
   default:
      return ValueParseNormalizerRef();
   }
}

/** Enumerations: maps of int32 or bool raw values to their texts. */
ValueParseNormalizerRef GetEnumerationNormalizer(ValueCategory category)
{
   // Equal texts do not make these maps interchangeable. Raw 1 is "Pause" in categories 37 and 47
   // but "Run" in 41, and only 37 has a raw 3, "Record".
   switch (category)
   {
   case 3:
   {
      // A later text for the same raw value replaces the shown one: true shows "true", false "false".
      static const ProcessWide<MapControlPointValueNormalizer> _n(MakeTextMap({{MakeBoolValue(true), "t"},
                                                                               {MakeBoolValue(true), "1"},
                                                                               {MakeBoolValue(true), "true"},
                                                                               {MakeBoolValue(false), "f"},
                                                                               {MakeBoolValue(false), "0"},
                                                                               {MakeBoolValue(false), "false"}}));
      return SharedNormalizerRef(_n.Get());
   }
   case 31:
   {
      static const ProcessWide<MapControlPointValueNormalizer> _n(MakeEnumeration({"Low", "Mid"}));
      return SharedNormalizerRef(_n.Get());
   }
   case 37:
   {
      static const ProcessWide<MapControlPointValueNormalizer> _n(MakeEnumeration({"Stop", "Pause", "Play", "Record"}));
      return SharedNormalizerRef(_n.Get());
   }
   case 41:
   {
      static const ProcessWide<MapControlPointValueNormalizer> _n(MakeEnumeration({"Stop", "Run", "Restart"}));
      return SharedNormalizerRef(_n.Get());
   }
   case 47:
   {
      static const ProcessWide<MapControlPointValueNormalizer> _n(MakeEnumeration({"Stop", "Pause", "Play"}));
      return SharedNormalizerRef(_n.Get());
   }
   case 55:
   {
      static const ProcessWide<MapControlPointValueNormalizer> _n(
          MakeEnumeration({"Disabled", "ER", "PRAX-16", "PRAX-32"}));
      return SharedNormalizerRef(_n.Get());
   }
   case 81:
      return GetSlopeMap(true);
   case 82:
      return GetSlopeMap(false);
   case 94:
   {
      static const ProcessWide<MapControlPointValueNormalizer> _n(MakeEnumeration({"Dim", "Normal", "Bright"}));
      return SharedNormalizerRef(_n.Get());
   }
   case 95:
   {
      static const ProcessWide<MapControlPointValueNormalizer> _n(
          MakeEnumeration({"Green", "Blue", "Yellow", "Cyan", "Magenta"}));
      return SharedNormalizerRef(_n.Get());
   }
   case 103:
   {
      // Takes the first block of the name table. Category 110 starts where this block ends, so the
      // table must list the delay integration names first and the array product names directly
      // after them.
      static const ProcessWide<MapControlPointValueNormalizer> _n(
          MakeNameTableEnumeration(0, NUM_DELAY_INTEGRATION_TYPE_NAMES));
      return SharedNormalizerRef(_n.Get());
   }
   case 105:
   {
      static const ProcessWide<MapControlPointValueNormalizer> _n(MakeEnumeration({"Beam Spread", "Steer Up"}));
      return SharedNormalizerRef(_n.Get());
   }
   case 110:
   {
      // The names start further into the table, yet raw 0 still means the first name of this
      // block.
      static const ProcessWide<MapControlPointValueNormalizer> _n(
          MakeNameTableEnumeration(NUM_DELAY_INTEGRATION_TYPE_NAMES, NUM_ARRAY_PRODUCT_NAMES));
      return SharedNormalizerRef(_n.Get());
   }
   default:
      return ValueParseNormalizerRef();
   }
}

/** The display normalizers, as their getters hand them out. */
ValueParseNormalizerRef GetDisplayEntry(ValueCategory category, uint32 variant)
{
   // No object is kept here; each case forwards to a getter with fixed arguments. The variant
   // matters to category 30 alone and is ignored by the rest. Related categories differ by a flag:
   // 11 and 80 in the only argument, 24 and 87 in the last.
   switch (category)
   {
   case 4:
      return GetPanDisplayNormalizer();
   case 11:
      return GetEQGainDisplayNormalizer(false);
   case 17:
      return GetWaitFadeDisplayNormalizer(false);
   case 19:
      return GetPRAXReverbTimeDisplayNormalizer();
   case 22:
      return GetPRAXERDelayDisplayNormalizer();
   case 24:
   case 78:
   case 79:
      return GetDelayDisplayNormalizer(1, true, false);
   case 87:
   case 88:
   case 114:
      return GetDelayDisplayNormalizer(1, true, true);
   case 26:
      return GetPreampGainDisplayNormalizer("dBu");
   case 27:
      return GetAnalogScaleDisplayNormalizer("dB");
   case 30:
      // Clamps the format to the highest one: 7 stays 7, while 9 or any larger number becomes 8.
      // The type is unsigned, so no lower check is needed.
      return GetNanosecondSMPTEDisplayNormalizer((variant < MAX_TIME_CODE_FORMAT) ? variant : MAX_TIME_CODE_FORMAT);
   case 33:
      return GetCrossfadeDisplayNormalizer();
   case 34:
      return GetEQTypeDisplayNormalizer(1);
   case 40:
      return GetMTCDisplayNormalizer(true, true);
   case 68:
      return GetUDPOutputRateDisplayNormalizer();
   case 69:
      return GetMTCCountDisplayNormalizer();
   case 70:
      return GetPRAXSinkIndexDisplayNormalizer();
   case 71:
      return GetControlLocationDisplayNormalizer(0xFFFFFFFF);
   case 72:
      return GetAVBEntityNameDisplayNormalizer(0xFFFFFFFF);
   case 73:
      return GetSampleRateDisplayNormalizer(false);
   case 74:
      return GetAESClockSourceDisplayNormalizer();
   case 75:
      return GetCueListEntryIDChordDisplayNormalizer();
   case 76:
      return GetTesseraPositionDetailDisplayNormalizer();
   case 80:
      return GetEQGainDisplayNormalizer(true);
   case 90:
      return GetNyrel3LocationDisplayNormalizer();
   default:
      return ValueParseNormalizerRef();
   }
}

/** A new counted copy of the category's shared entry; null when there is none or memory runs out. */
ControlPointValueNormalizerRef CopyOfEntry(ValueCategory category)
{
   // The shared entry is const and used by everyone who asks for the category, so the creator must
   // hand out a clone that its caller can alter. The default variant has no effect on the
   // categories the creator requests, since 30 is not among them.
   return GetValueParseNormalizer(category, DEFAULT_VARIANT).Clone();
}

// Arguments are taken by value and passed on as they are, which suits the plain numbers used here.
// When the allocation fails, the constructor does not run, a warning is issued and the caller
// receives a null reference, so the result must be checked.
template <typename T, typename... Args>
ControlPointValueNormalizerRef NewValueParseNormalizer(Args... args)
{
   T* n = newnothrow T(args...);
   if (n == nullptr) CORVID_WARN_OUT_OF_MEMORY;
   return ControlPointValueNormalizerRef(n);
}

} // namespace

// No category appears in more than one of the four lookups, so their order does not affect the
// answer today. If one were added to a second lookup, the earlier would win and the later entry
// would never be reached.
ConstControlPointValueNormalizerRef GetValueParseNormalizer(ValueCategory category, uint32 variant)
{
   // Numbers out of range give the same null as a valid category without an entry, such as 0 or 2,
   // so callers cannot tell the two apart.
   if ((category < 0) || (category >= NUM_VALUE_CATEGORIES)) return ValueParseNormalizerRef();
   ValueParseNormalizerRef n = GetFormattedTextNormalizer(category);
   if (n() == nullptr) n = GetTextClassNormalizer(category);
   if (n() == nullptr) n = GetEnumerationNormalizer(category);
   if (n() == nullptr) n = GetDisplayEntry(category, variant);
   return n;
}

// A type code selects a class, not a category, so one category stands in for each class: 13 also
// covers 116, which uses the same object. An unknown code gives null, as does a lack of memory.
ControlPointValueNormalizerRef CreateValueParseNormalizerObj(uint32 typeCode)
{
   switch (typeCode)
   {
   case MTC_DISPLAY_TYPE_CODE:
      return CopyOfEntry(40);
   case POINT_STRING_TYPE_CODE:
      return CopyOfEntry(13);
   case CATEGORY_TOKEN_STRING_TYPE_CODE:
      return CopyOfEntry(23);
   case TRACK_NUMBER_STRING_TYPE_CODE:
      return CopyOfEntry(36);
   case PREAMP_GAIN_DISPLAY_TYPE_CODE:
      return CopyOfEntry(26);
   case ANALOG_SCALE_DISPLAY_TYPE_CODE:
      return CopyOfEntry(27);
   // This class and the two decibel classes below are constructed afresh instead of cloned. They
   // start with the settings of categories 35, 12 and 43; the minimum of category 44 and the 20 dB
   // ceiling of 111 are not reproduced by the code alone.
   case DYNAMICS_TIME_DISPLAY_TYPE_CODE:
      return NewValueParseNormalizer<DynamicsTimeDisplayNormalizer>(DYNAMICS_TIME_RESOLUTION, DYNAMICS_ATTACK_MINIMUM);
   case DECIBEL_STRING_TYPE_CODE:
      return NewValueParseNormalizer<DecibelStringNormalizer>(LEVEL_MINIMUM, LEVEL_MAXIMUM);
   case MAKEUP_GAIN_DECIBEL_STRING_TYPE_CODE:
      return NewValueParseNormalizer<MakeupGainDecibelStringNormalizer>();
   case REPETITIONS_DISPLAY_TYPE_CODE:
      return CopyOfEntry(28);
   case RGB_STRING_TYPE_CODE:
      return CopyOfEntry(51);
   case ADDRESS_INFO_STRING_TYPE_CODE:
      return CopyOfEntry(50);
   case SERIAL_SETTINGS_STRING_TYPE_CODE:
      return CopyOfEntry(58);
   case TAPER_TYPE_STRING_TYPE_CODE:
      return CopyOfEntry(60);
   case CHANNEL_TEST_CATEGORY_STRING_TYPE_CODE:
      return CopyOfEntry(61);
   case INDEX_SEQUENCE_STRING_TYPE_CODE:
      return CopyOfEntry(62);
   case CHANNEL_TEST_AUDIO_TYPE_STRING_TYPE_CODE:
      return CopyOfEntry(63);
   case CHANNEL_TEST_STATUS_STRING_TYPE_CODE:
      return CopyOfEntry(64);
   case UDP_OUTPUT_RATE_DISPLAY_TYPE_CODE:
      return CopyOfEntry(68);
   case MTC_COUNT_DISPLAY_TYPE_CODE:
      return CopyOfEntry(69);
   case INPUT_MODE_DISPLAY_TYPE_CODE:
      return CopyOfEntry(89);
   case NYREL3_LOCATION_DISPLAY_TYPE_CODE:
      return CopyOfEntry(90);
   default:
      return ControlPointValueNormalizerRef();
   }
}

namespace
{

/** Installs the creator with the factory when the library is loaded. */
const bool _valueParseCreatorInstalled = (SetValueParseNormalizerCreator(&CreateValueParseNormalizerObj), true);

} // namespace

// Every program that links the library rebuilds archived text normalizers through this catalogue.
QORVCOMMON_LINK_ANCHOR(CoreValueParseNormalizers)

} // namespace qorvcommon
