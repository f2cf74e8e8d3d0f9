/*
 * Hands out shared display normalizers and builds fresh ones for archived objects. Getters with a
 * fixed or small argument pick a function-local static; those with an open-ended argument build a
 * key and go through GetCached, which finds or makes the instance under the cache's lock. The two
 * units-suffix getters instead make a new instance when the suffix is neither empty nor the usual
 * one. CreateDisplayNormalizerObj turns a type code into an instance its caller may change, by
 * cloning a shared one or copying a temporary to the heap, and a static initializer registers it
 * with the factory at load time.
 */
#include "qorvcommon/norm/CoreDisplayNormalizers.h"

#include <array>
#include <cstdio>
#include <mutex>
#include <utility>

#include "corvid/util/Hashtable.h"
#include "corvid/util/ProcessWide.h"
#include "qorvcommon/norm/DecibelsDisplayNormalizer.h"
#include "qorvcommon/norm/DelayDisplayNormalizer.h"
#include "qorvcommon/norm/IndexDisplayNormalizers.h"
#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/norm/NumericDisplayNormalizers.h"
#include "qorvcommon/norm/PanDisplayNormalizer.h"
#include "qorvcommon/norm/SampleRateDisplayNormalizers.h"
#include "qorvcommon/norm/SharedNormalizerSupport.h"
#include "qorvcommon/norm/StringControlPointValueNormalizer.h"
#include "qorvcommon/norm/TimeCodeDisplayNormalizers.h"
#include "qorvcommon/norm/UnitDisplayNormalizers.h"
#include "qorvcommon/util/LinkAnchor.h"
#include "qorvcommon/util/TimeCode.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

// Moves a configured prototype to the heap. The creator passes temporaries that die at the end of
// its return statement, so the result must be a copy and not a reference to the prototype.
template <typename T>
ControlPointValueNormalizerRef NewDisplayNormalizerCopy(const T& prototype)
{
   T* n = newnothrow T(prototype);
   return ControlPointValueNormalizerRef(n); // null when memory ran out
}

/** A format of the time-code functions: 0 .. 8, any other is 0. */
uint32 TimeCodeFormat(int format)
{
   // The sign is tested before the cast, because -1 as a uint32 would be 4294967295.
   // NUM_SMPTE_FORMATS itself is already out of range.
   return ((format >= 0) && (format < NUM_SMPTE_FORMATS)) ? static_cast<uint32>(format) : 0;
}

/** A cache of counted instances that is never emptied. Getters may be called on any thread, so every lookup and
 *  insertion holds the lock. */
template <typename Key>
struct DisplayCache
{
   std::mutex lock;
   // Each entry holds a counted reference, so an instance stays alive in the cache after its
   // callers have let go of theirs.
   Hashtable<Key, ConstControlPointValueNormalizerRef> table;
};

/** What a keyed getter does when its new instance cannot be cached. */
enum class OnInsertFailure
{
   DROP,       // null
   DROP_WARN,  // null, after the out-of-memory warning
   // The next call with the same key finds nothing and builds again, so equal keys can then yield
   // distinct instances.
   RETURN,     // the instance, uncached
   RETURN_WARN // the instance, uncached, after the out-of-memory warning
};

/** The cached instance of the key, or a new one from make() put in the cache. make() returns a heap instance or
 *  null (after its own warning, if any). */
template <typename Key, typename Make>
ConstControlPointValueNormalizerRef GetCached(DisplayCache<Key>& cache, const Key& key, Make make,
                                              OnInsertFailure onFailure)
{
   // Held across the lookup, make() and the insertion, so two threads that ask for the same new
   // key cannot both build it. The mutex is not recursive: make() must not call a getter that uses
   // this same cache.
   const std::lock_guard<std::mutex> guard(cache.lock);
   // The reference is copied out before the lock is released; the pointer leads into the table,
   // which another thread's insertion may change.
   if (const ConstControlPointValueNormalizerRef* found = cache.table.Get(key)) return *found;

   // The reference takes the instance over before the insertion is tried, so a failed insertion
   // that returns null also releases it.
   const ConstControlPointValueNormalizerRef ref(make());
   // A null is not cached, so a later call with the key tries again. No warning here: make() has
   // already given its own if it wanted one.
   if (ref() == nullptr) return ref;
   if (cache.table.Put(key, ref).IsOK()) return ref;

   if ((onFailure == OnInsertFailure::DROP_WARN) || (onFailure == OnInsertFailure::RETURN_WARN))
      CORVID_WARN_OUT_OF_MEMORY;
   // For the two DROP modes ref is the sole holder, and the instance goes away with it on return.
   return ((onFailure == OnInsertFailure::RETURN) || (onFailure == OnInsertFailure::RETURN_WARN))
              ? ref
              : ConstControlPointValueNormalizerRef();
}

/** A new instance, or null after the out-of-memory warning. */
template <typename T, typename... Args>
T* NewOrWarn(Args&&... args)
{
   // Makers that should report a lack of memory go through here; those that should fail silently
   // use newnothrow directly.
   T* n = newnothrow T(std::forward<Args>(args)...);
   if (n == nullptr) CORVID_WARN_OUT_OF_MEMORY;
   return n;
}

/** The decibels display with that many decimals, that suffix and that maximum, shared by format and maximum. The
 *  suffix is printed literally: its '%' are doubled, so that no caller's text can add a conversion. */
ConstControlPointValueNormalizerRef GetDecibelsDisplayNormalizerAux(uint32 digits, const char* suffix, float32 maximum)
{
   // One cache serves both the 10 dB and the 20 dB getter, which is why the maximum has to be part
   // of the key.
   static ProcessWide<DisplayCache<String>> _cache;

   // Large enough for both uses: the conversion needs at most 16 bytes with a ten-digit count, and
   // the key's tail at most 17, both with the terminator.
   char number[32];
   // The doubled percent sign prints one, so digits 1 gives "%+.01f": an explicit sign and one
   // decimal.
   snprintf(number, sizeof(number), "%%+.0%uf", digits);
   String format = number;
   // With digits 1, the suffix "%" makes the format "%+.01f%%", which prints as a number followed
   // by a single percent sign. A null suffix adds nothing.
   for (const char* p = suffix ? suffix : ""; *p != '\0'; p++)
   {
      if (*p == '%') format += '%';
      format += *p;
   }
   // Nine significant digits tell any two different float32 values apart, so different maxima
   // cannot give the same key.
   snprintf(number, sizeof(number), "_%.9g", static_cast<float64>(maximum));
   // The suffix "dB" with one decimal and 10 dB gives "%+.01fdB_10". The printed number holds no
   // underscore, so the last one marks where the maximum starts, even if the suffix has
   // underscores of its own.
   const String key = format + number;

   // The lambda may capture locals by reference because GetCached calls it before returning.
   // Failure to allocate or to insert gives null without a warning.
   return GetCached(
       _cache.Get(), key, [&]() { return newnothrow DecibelsDisplayNormalizer(format, maximum); },
       OnInsertFailure::DROP);
}

/** Single instances for the two usual suffixes, a new one of the suffix's own otherwise. */
template <typename T>
ConstControlPointValueNormalizerRef GetUnitsSuffixDisplayNormalizer(const char* suffix, const T& empty, const T& usual)
{
   if ((suffix == nullptr) || (*suffix == '\0')) return SharedNormalizerRef(empty);
   // The null and empty cases are gone by now, so the comparison gets a real text.
   if (usual.GetSuffix() == suffix) return SharedNormalizerRef(usual);
   // Nothing caches this instance: two calls with the same unusual suffix give two objects, each
   // living as long as its references. Callers that need it often should keep the reference.
   return ConstControlPointValueNormalizerRef(NewOrWarn<T>(suffix));
}

/** The getters' single instances that the creator clones. */
const PRAXERDelayDisplayNormalizer& SharedERDelay()
{
   static const ProcessWide<PRAXERDelayDisplayNormalizer> _n;
   return _n.Get();
}

// Entry 0 is the parametric band and entry 1 the Trough band. The getter and both EQ gain cases of
// the creator take their instance from here, so their settings cannot drift apart.
const EQGainDisplayNormalizer& SharedEQGain(bool troughBand)
{
   static const ProcessWide<std::array<EQGainDisplayNormalizer, 2>> _n(
       std::array<EQGainDisplayNormalizer, 2>{EQGainDisplayNormalizer(false), EQGainDisplayNormalizer(true)});
   return _n.Get()[troughBand ? 1 : 0];
}

// Entry 0 is the full form and entry 1 the abbreviated one; the creator clones entry 0.
const WaitFadeDisplayNormalizer& SharedWaitFade(bool abbreviated)
{
   static const ProcessWide<std::array<WaitFadeDisplayNormalizer, 2>> _n(
       std::array<WaitFadeDisplayNormalizer, 2>{WaitFadeDisplayNormalizer(false), WaitFadeDisplayNormalizer(true)});
   return _n.Get()[abbreviated ? 1 : 0];
}

const IndexDisplayNormalizer& SharedIndexWithoutPrefix()
{
   // The braces matter: with parentheses, a lone String() would be read as a parameter type and
   // the line would declare a function instead of an object.
   static const ProcessWide<IndexDisplayNormalizer> _n{String()};
   return _n.Get();
}

} // namespace

ConstControlPointValueNormalizerRef GetSampleRateDisplayNormalizer(bool meterForm)
{
   static const SampleRateDisplayNormalizer _n[2] = {SampleRateDisplayNormalizer(false),
                                                     SampleRateDisplayNormalizer(true)};
   // The reference does not count, as fits a static: dropping the last one must not delete an
   // array element.
   return SharedNormalizerRef(_n[meterForm ? 1 : 0]);
}

ConstControlPointValueNormalizerRef GetAESClockSourceDisplayNormalizer()
{
   static const ProcessWide<AESClockSourceDisplayNormalizer> _n;
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetCueListEntryIDChordDisplayNormalizer()
{
   static const ProcessWide<CueListEntryIDChordDisplayNormalizer> _n;
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetTesseraPositionDetailDisplayNormalizer()
{
   // A printf format and two float bounds are enough here, so the general string normalizer serves
   // without a class of its own.
   static const ProcessWide<StringControlPointValueNormalizer> _n("%.03f", MakeFloatValue(-1000.0f),
                                                                  MakeFloatValue(1000.0f));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetPRAXERDelayDisplayNormalizer()
{
   return SharedNormalizerRef(SharedERDelay());
}

ConstControlPointValueNormalizerRef GetNDigitFloatDisplayNormalizer(uint32 digits)
{
   static ProcessWide<DisplayCache<uint32>> _cache;
   // The digit count is the whole key. NewOrWarn reports a failed allocation and DROP_WARN a
   // failed insertion, so either failure warns once and gives null.
   return GetCached(
       _cache.Get(), digits, [&]() { return NewOrWarn<NDigitFloatDisplayNormalizer>(digits); },
       OnInsertFailure::DROP_WARN);
}

ConstControlPointValueNormalizerRef GetEQFrequencyDisplayNormalizer()
{
   // Shares the cache entry for 0 digits, and can therefore return null when memory runs out,
   // unlike the getters that hand out a static.
   return GetNDigitFloatDisplayNormalizer(0);
}

ConstControlPointValueNormalizerRef GetEQGainDisplayNormalizer(bool troughBand)
{
   return SharedNormalizerRef(SharedEQGain(troughBand));
}

ConstControlPointValueNormalizerRef GetMakeupGainDisplayNormalizer()
{
   static const ProcessWide<DecibelsDisplayNormalizer> _n("%+.01fdB", 50.0f);
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetMeterLevelsDisplayNormalizer()
{
   // The same format as the makeup gain; only the ceiling differs, which is why it needs an
   // instance of its own.
   static const ProcessWide<DecibelsDisplayNormalizer> _n("%+.01fdB", 0.0f);
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetDecibelsDisplayNormalizer(uint32 digits, const char* suffix)
{
   // The ceiling separates this from the matrix getter: equal digits and suffix still give two
   // cached instances, under keys ending in "_10" and "_20".
   return GetDecibelsDisplayNormalizerAux(digits, suffix, 10.0f);
}

ConstControlPointValueNormalizerRef GetMatrixDecibelsDisplayNormalizer(uint32 digits, const char* suffix)
{
   return GetDecibelsDisplayNormalizerAux(digits, suffix, 20.0f);
}

ConstControlPointValueNormalizerRef GetWaitFadeDisplayNormalizer(bool abbreviated)
{
   return SharedNormalizerRef(SharedWaitFade(abbreviated));
}

ConstControlPointValueNormalizerRef GetPanDisplayNormalizer()
{
   // One class serves pans and crossfades: true selects the L and R letters, false in the next
   // getter the A and B letters.
   static const ProcessWide<PanDisplayNormalizer> _n(true);
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetCrossfadeDisplayNormalizer()
{
   static const ProcessWide<PanDisplayNormalizer> _n(false);
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetTimeCodeMillisecondsNormalizer(bool omitLeadingZeroes)
{
   static const TimeCodeMillisecondsDisplayNormalizer _n[2] = {TimeCodeMillisecondsDisplayNormalizer(false),
                                                               TimeCodeMillisecondsDisplayNormalizer(true)};
   return SharedNormalizerRef(_n[omitLeadingZeroes ? 1 : 0]);
}

ConstControlPointValueNormalizerRef GetMTCDisplayNormalizer(bool showValue, bool showRate)
{
   // The first index is showValue and the second showRate, in the same order as the constructor's
   // arguments, so _n[1][0] shows the time without the rate.
   static const MTCDisplayNormalizer _n[2][2] = {
       {MTCDisplayNormalizer(false, false), MTCDisplayNormalizer(false, true)},
       {MTCDisplayNormalizer(true, false), MTCDisplayNormalizer(true, true)}};
   return SharedNormalizerRef(_n[showValue ? 1 : 0][showRate ? 1 : 0]);
}

ConstControlPointValueNormalizerRef GetMTCCountDisplayNormalizer()
{
   static const ProcessWide<MTCCountDisplayNormalizer> _n;
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetNanosecondSMPTEDisplayNormalizer(uint32 format)
{
   // The format is used directly as the index, so entry i must be built for format i, and a new
   // format needs its entry at the matching position.
   static const NanosecondSMPTEDisplayNormalizer _n[NUM_SMPTE_FORMATS] = {
       NanosecondSMPTEDisplayNormalizer(0), NanosecondSMPTEDisplayNormalizer(1), NanosecondSMPTEDisplayNormalizer(2),
       NanosecondSMPTEDisplayNormalizer(3), NanosecondSMPTEDisplayNormalizer(4), NanosecondSMPTEDisplayNormalizer(5),
       NanosecondSMPTEDisplayNormalizer(6), NanosecondSMPTEDisplayNormalizer(7), NanosecondSMPTEDisplayNormalizer(8)};
   return SharedNormalizerRef(_n[(format < NUM_SMPTE_FORMATS) ? format : 0]);
}

String NanosecondSMPTEToString(int64 nanoseconds, int format)
{
   // The getter hands out a static for whatever format it is given, so the pointer needs no null
   // test. The text is returned by value and outlives the temporaries of this expression.
   return GetNanosecondSMPTEDisplayNormalizer(TimeCodeFormat(format))()
       ->NormalizeValue(MakeInt64Value(nanoseconds), NormFlags())
       .GetValueString();
}

int64 StringToNanosecondSMPTE(const String& text, int format)
{
   // Uses the same instance as NanosecondSMPTEToString for a given format, in the opposite
   // direction, so text and number follow the same rules.
   return GetNanosecondSMPTEDisplayNormalizer(TimeCodeFormat(format))()
       ->DenormalizeValue(MakeStringValue(text), NormFlags())
       .GetValueInt64(0);
}

ConstControlPointValueNormalizerRef GetPRAXSinkIndexDisplayNormalizer()
{
   // The ceiling 31 equals the top of the range in GetPRAXSinkIndexNormalizer; change the two
   // together. Indexes are zero-based inside, so index 31 shows as 32.
   static const ProcessWide<IndexDisplayNormalizer> _n(String(), 31);
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetAVBEntityNameDisplayNormalizer(uint32 maxEntries)
{
   // The key is only maxEntries, so this cache must stay apart from that of the control locations:
   // in a shared one, whichever getter came first would fix the segment count for both.
   static ProcessWide<DisplayCache<uint32>> _cache;
   return GetCached(
       _cache.Get(), maxEntries, [&]() { return newnothrow AVBPathNameDisplayNormalizer(maxEntries, 2); },
       OnInsertFailure::RETURN);
}

ConstControlPointValueNormalizerRef GetControlLocationDisplayNormalizer(uint32 maxEntries)
{
   static ProcessWide<DisplayCache<uint32>> _cache;
   // Three segments instead of two. A failed insertion still gives the caller a working instance,
   // without a warning.
   return GetCached(
       _cache.Get(), maxEntries, [&]() { return newnothrow AVBPathNameDisplayNormalizer(maxEntries, 3); },
       OnInsertFailure::RETURN);
}

ConstControlPointValueNormalizerRef GetIndexDisplayNormalizer(const char* prefix)
{
   // Null must be handled before the key is built from the pointer. An empty prefix takes the
   // cached path, so it gives a different object from null.
   if (prefix == nullptr) return SharedNormalizerRef(SharedIndexWithoutPrefix());
   static ProcessWide<DisplayCache<String>> _cache;
   const String key(prefix);
   return GetCached(
       _cache.Get(), key, [&]() { return NewOrWarn<IndexDisplayNormalizer>(key); }, OnInsertFailure::RETURN);
}

ConstControlPointValueNormalizerRef GetEQTypeDisplayNormalizer(uint32 verbosity)
{
   static const EQTypeDisplayNormalizer _n[4] = {EQTypeDisplayNormalizer(0), EQTypeDisplayNormalizer(1),
                                                 EQTypeDisplayNormalizer(2), EQTypeDisplayNormalizer(3)};
   // Read as signed, 4294967295 becomes -1 and is clamped to 0, while 7 is clamped to 3.
   const int32 v = static_cast<int32>(verbosity);
   return SharedNormalizerRef(_n[(v < 0) ? 0 : ((v > 3) ? 3 : v)]);
}

ConstControlPointValueNormalizerRef GetNyrel3LocationDisplayNormalizer()
{
   static const ProcessWide<Nyrel3LocationDisplayNormalizer> _n;
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetChannelPositionNormalizer(uint32 style)
{
   static const ChannelPositionNormalizer _n[4] = {ChannelPositionNormalizer(0), ChannelPositionNormalizer(1),
                                                   ChannelPositionNormalizer(2), ChannelPositionNormalizer(3)};
   return SharedNormalizerRef(_n[(style < 4) ? style : 1]); // any other style shows as style 1
}

ConstControlPointValueNormalizerRef GetMegabytesDisplayNormalizer()
{
   static const ProcessWide<ShowMegabytesDisplayNormalizer> _n;
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetPRAXReverbTimeDisplayNormalizer()
{
   // The bounds are nanoseconds: 200000000 is 0.2 s and 10000000000 is 10 s, which is beyond 32
   // bits. The two flags turn off the unit suffix and the trim form.
   static const ProcessWide<DelayDisplayNormalizer> _n(DELAY_UNITS_SECONDS, false, false, 200000000, 10000000000LL);
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetDelayDisplayNormalizer(uint32 units, bool showUnits, bool trim)
{
   // 64 bits, so that no units number can share another's key.
   static ProcessWide<DisplayCache<uint64>> _cache;
   // Bit 0 is trim, bit 1 is showUnits, and the unit starts at bit 16: unit 3 with its suffix and
   // no trim gives 196608 + 2 = 196610. The cast must come before the shift, or high bits of units
   // would be lost.
   const uint64 key = (static_cast<uint64>(units) << 16) | (showUnits ? 2 : 0) | (trim ? 1 : 0);
   return GetCached(
       _cache.Get(), key,
       [&]()
       {
          // A trim may be negative, so its range mirrors the maximum below zero; a plain delay
          // starts at 0.
          return NewOrWarn<DelayDisplayNormalizer>(static_cast<int32>(units), showUnits, trim,
                                                   trim ? -DelayDisplayNormalizer::DEFAULT_MAXIMUM_NS : 0,
                                                   DelayDisplayNormalizer::DEFAULT_MAXIMUM_NS);
       },
       OnInsertFailure::RETURN_WARN);
}

ConstControlPointValueNormalizerRef GetPreampGainDisplayNormalizer(const char* suffix)
{
   // Both statics are built on the first call, whatever the suffix. The analog scale getter works
   // the same way but has "dB" as its usual suffix.
   static const ProcessWide<PreampGainDisplayNormalizer> _empty(""), _dBu("dBu");
   return GetUnitsSuffixDisplayNormalizer(suffix, _empty.Get(), _dBu.Get());
}

ConstControlPointValueNormalizerRef GetAnalogScaleDisplayNormalizer(const char* suffix)
{
   static const ProcessWide<AnalogScaleDisplayNormalizer> _empty(""), _dB("dB");
   return GetUnitsSuffixDisplayNormalizer(suffix, _empty.Get(), _dB.Get());
}

ConstControlPointValueNormalizerRef GetUDPOutputRateDisplayNormalizer()
{
   static const ProcessWide<UDPOutputRateDisplayNormalizer> _n;
   return SharedNormalizerRef(_n.Get());
}

// Each call gives a separate object, because SetFromArchive overwrites its settings and must not
// reach an instance that the getters share.
ControlPointValueNormalizerRef CreateDisplayNormalizerObj(uint32 typeCode)
{
   switch (typeCode)
   {
   case PRAX_ER_DELAY_DISPLAY_TYPE_CODE:
      return SharedNormalizerRef(SharedERDelay()).Clone();
   // Here the type code itself tells the bands apart: this one is the parametric band, and
   // TROUGH_EQ_GAIN_DISPLAY_TYPE_CODE below is the Trough band.
   case EQ_GAIN_DISPLAY_TYPE_CODE:
      return SharedNormalizerRef(SharedEQGain(false)).Clone();
   case DECIBELS_DISPLAY_TYPE_CODE:
      // Built directly instead of through the decibels cache, which holds only instances with a
      // caller's digits and suffix.
      return NewDisplayNormalizerCopy(
          DecibelsDisplayNormalizer(String(), DecibelsDisplayNormalizer::DEFAULT_MAXIMUM_DB));
   case WAIT_FADE_DISPLAY_TYPE_CODE:
      return SharedNormalizerRef(SharedWaitFade(false)).Clone();
   case PAN_DISPLAY_TYPE_CODE:
      return NewDisplayNormalizerCopy(PanDisplayNormalizer(true));
   case TIME_CODE_MILLISECONDS_DISPLAY_TYPE_CODE:
      return NewDisplayNormalizerCopy(TimeCodeMillisecondsDisplayNormalizer(false));
   case MTC_DISPLAY_TYPE_CODE:
      return NewDisplayNormalizerCopy(MTCDisplayNormalizer(true, true));
   case NANOSECOND_SMPTE_DISPLAY_TYPE_CODE:
      return NewDisplayNormalizerCopy(
          NanosecondSMPTEDisplayNormalizer(NanosecondSMPTEDisplayNormalizer::DEFAULT_FORMAT));
   case INDEX_DISPLAY_TYPE_CODE:
      return SharedNormalizerRef(SharedIndexWithoutPrefix()).Clone();
   case NDIGIT_FLOAT_DISPLAY_TYPE_CODE:
      return NewDisplayNormalizerCopy(NDigitFloatDisplayNormalizer(0));
   case CHANNEL_POSITION_DISPLAY_TYPE_CODE:
      return NewDisplayNormalizerCopy(ChannelPositionNormalizer(0));
   case EQ_TYPE_DISPLAY_TYPE_CODE:
      return NewDisplayNormalizerCopy(EQTypeDisplayNormalizer(0));
   case DELAY_DISPLAY_TYPE_CODE:
      return NewDisplayNormalizerCopy(
          DelayDisplayNormalizer(DELAY_UNITS_SECONDS, false, false, 0, DelayDisplayNormalizer::DEFAULT_MAXIMUM_NS));
   case AVB_PATH_NAME_DISPLAY_TYPE_CODE:
      // Zero entries and zero segments are just a starting state; the two name getters use 2 and 3
      // segments.
      return NewDisplayNormalizerCopy(AVBPathNameDisplayNormalizer(0, 0));
   case SAMPLE_RATE_DISPLAY_TYPE_CODE:
      return NewDisplayNormalizerCopy(SampleRateDisplayNormalizer(false));
   case AES_CLOCK_SOURCE_DISPLAY_TYPE_CODE:
      return NewDisplayNormalizerCopy(AESClockSourceDisplayNormalizer());
   case CUE_LIST_ENTRY_ID_CHORD_DISPLAY_TYPE_CODE:
      return NewDisplayNormalizerCopy(CueListEntryIDChordDisplayNormalizer());
   case TROUGH_EQ_GAIN_DISPLAY_TYPE_CODE:
      return SharedNormalizerRef(SharedEQGain(true)).Clone();
   // A display class without a case above gets null, so a new archivable class needs a case here
   // as well as its getter.
   default:
      // 25, 26 and 47 are rebuilt as the category catalogue's value normalizers, 48 and 56 by the value-parse
      // catalogue.
      return ControlPointValueNormalizerRef();
   }
}

namespace
{

/** Installs the creator with the factory when the library is loaded. */
const bool _displayCreatorInstalled = (SetDisplayNormalizerCreator(&CreateDisplayNormalizerObj), true);

} // namespace

// Every program that links the library rebuilds archived display normalizers through this catalogue.
QORVCOMMON_LINK_ANCHOR(CoreDisplayNormalizers)

} // namespace qorvcommon
