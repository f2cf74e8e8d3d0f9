/*
 * Supplies the normalizers that give control values their range, step and data type key, and picks
 * one by value category. Getters with fixed settings return a function-local static, while integer
 * ranges and equality tests are made on demand and kept in locked caches.
 * GetCoreNormalizerForValueCategory is the hub: its switch sends a category number to one of these
 * getters, and it is installed as the library's lookup function when the program loads.
 * __createNormalizerObj serves rebuilding by type code and returns clones, so that the shared
 * instances stay unchanged.
 */
#include "qorvcommon/norm/CoreNormalizers.h"

#include <mutex>

#include "corvid/util/Hashtable.h"
#include "corvid/util/ProcessWide.h"
#include "qorvcommon/controlpoints/AddressWords.h"
#include "qorvcommon/norm/CategoryNormalizerClasses.h"
#include "qorvcommon/norm/ComparisonControlPointValueNormalizer.h"
#include "qorvcommon/norm/Keltor2DecibelsNormalizer.h"
#include "qorvcommon/norm/MapControlPointValueNormalizer.h"
#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/norm/NormalizerTypeCodes.h"
#include "qorvcommon/norm/SharedNormalizerSupport.h"
#include "qorvcommon/util/LinkAnchor.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

using namespace value_shorthands;

using Linear = LinearFloatControlPointValueNormalizer;

/** The pan and crossfade step and quantum: the single-precision 2/201. */
constexpr float32 PAN_QUANTUM = 2.0f / 201.0f;

// Builds the range from two floats and then applies the named settings. Integer ranges do not pass
// through here: they call WithSettings on a Linear of their own, so that their bounds stay
// integers.
Linear MakeLinear(float32 minimum, float32 maximum, const NumericNormalizerSettings& s)
{
   return WithSettings(Linear(F(minimum), F(maximum)), s);
}

/** A cache of counted instances that is never emptied; conversions may run on any thread, so every lookup and
 *  insertion holds the lock. */
template <typename Key>
struct NormalizerCache
{
   std::mutex lock;
   // The counted references keep the instances alive for as long as the cache, so memory grows
   // with the number of different keys asked for.
   Hashtable<Key, ConstControlPointValueNormalizerRef> table;
};

} // namespace

ConstControlPointValueNormalizerRef GetLinearRangeIntegerNormalizer(ValueCategory category, int32 minimum,
                                                                    int32 maximum)
{
   static ProcessWide<NormalizerCache<LinearRangeNormalizerKey>> _cache;
   // The category belongs in the key because the instance carries it as its data type key.
   // Categories 31 and 60 both run from 0 to 1, yet must not share an object.
   const LinearRangeNormalizerKey key{category, minimum, maximum};

   // Held until return, so the lookup and the insertion are one step and two threads cannot both
   // add the same key.
   const std::lock_guard<std::mutex> guard(_cache->lock);
   // Returns a copy of the reference, made while the lock still protects the table.
   if (const ConstControlPointValueNormalizerRef* found = _cache->table.Get(key)) return *found;

   Linear* n = newnothrow Linear(I(minimum), I(maximum));
   if (n == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return ConstControlPointValueNormalizerRef();
   }
   // Must happen before the instance is wrapped, since the reference gives only const access, and
   // before other threads can find it in the table.
   n->SetDataTypeKey(category);
   const ConstControlPointValueNormalizerRef ref(n);
   // An instance that cannot be cached is not handed out: ref is its only holder and releases it
   // on return. Callers therefore get null when memory runs out, either here or at the allocation
   // above.
   if (_cache->table.Put(key, ref).IsError())
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return ConstControlPointValueNormalizerRef();
   }
   return ref;
}

// Gives a normalizer that answers whether a value equals the reference, with one cached instance
// per reference value. Returns null, without a warning, when it cannot be made or cached.
ConstControlPointValueNormalizerRef GetEqualityNormalizer(const ControlPointValue& reference)
{
   // The reference value is itself the key, so the table relies on the hashing and equality of
   // ControlPointValue to tell references apart.
   static ProcessWide<NormalizerCache<ControlPointValue>> _cache;

   const std::lock_guard<std::mutex> guard(_cache->lock);
   if (const ConstControlPointValueNormalizerRef* found = _cache->table.Get(reference)) return *found;

   // The results stay the bools true and false, so that the normalizer answers whether a value equals the reference.
   ComparisonControlPointValueNormalizer* n = newnothrow ComparisonControlPointValueNormalizer();
   if (n == nullptr) return ConstControlPointValueNormalizerRef();
   // The comparand and operator are set while the object is still private to this call; once in
   // the table it is shared and read-only.
   n->SetComparand(reference);
   n->SetOperator(COMPARISON_EQUAL);
   const ConstControlPointValueNormalizerRef ref(n);
   if (_cache->table.Put(reference, ref).IsError()) return ConstControlPointValueNormalizerRef();
   return ref;
}

ConstControlPointValueNormalizerRef GetBoolNormalizer()
{
   // The bounds are bools and not numbers, under category 3, the one for which the category lookup
   // returns this normalizer.
   static const ProcessWide<Linear> _n(
       WithSettings(Linear(MakeBoolValue(false), MakeBoolValue(true)), {.category = 3}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetNotNormalizer()
{
   // The lambda runs once, when the static is first built, because a map needs several calls to
   // fill and cannot be set up in one expression.
   static const ProcessWide<MapControlPointValueNormalizer> _n(
       []
       {
          MapControlPointValueNormalizer n;
          // The same data type key as GetBoolNormalizer. The category lookup returns that one for
          // 3, so the inverted form has to be asked for by name.
          n.SetDataTypeKey(3);
          (void)n.PutMapping(MakeBoolValue(false), MakeBoolValue(true));
          (void)n.PutMapping(MakeBoolValue(true), MakeBoolValue(false));
          // The two mappings swap false and true, so applying the map twice gives back the
          // original bool.
          return n;
       }());
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetPanNormalizer()
{
   // The range is 2 wide and the quantum 2/201, which divides it into 201 equal parts. Step and
   // quantum are the same, so one step moves by exactly one quantum.
   static const ProcessWide<Linear> _n(
       MakeLinear(-1.0f, 1.0f, {.category = 4, .step = F(PAN_QUANTUM), .quantum = F(PAN_QUANTUM)}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetCrossfadeNormalizer()
{
   // Numerically the same as the pan. It is a separate instance because the category, 33 instead
   // of 4, is stored in the object.
   static const ProcessWide<Linear> _n(
       MakeLinear(-1.0f, 1.0f, {.category = 33, .step = F(PAN_QUANTUM), .quantum = F(PAN_QUANTUM)}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetDynamicsRatioNormalizer()
{
   // From 1 to 20 in steps of 0.1 makes 190 steps. The expander ratio below covers 0.1 to 1 in
   // steps of 0.01, which makes 90.
   static const ProcessWide<Linear> _n(MakeLinear(1.0f, 20.0f, {.category = 5, .step = F(0.1f)}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetExpanderRatioNormalizer()
{
   static const ProcessWide<Linear> _n(MakeLinear(0.1f, 1.0f, {.category = 53, .step = F(0.01f)}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetADCVoltageNormalizer()
{
   static const ProcessWide<Linear> _n(MakeLinear(0.0f, 5.0f, {.category = 57, .step = F(0.01f)}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetNormFloatNormalizer()
{
   static const ProcessWide<Linear> _n(MakeLinear(0.0f, 1.0f, {.category = 15, .step = F(0.01f)}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetPercentNormalizer()
{
   // Names no step, so the default of NumericNormalizerSettings applies; the same holds for the
   // two PRAX float ranges further down.
   static const ProcessWide<Linear> _n(MakeLinear(0.0f, 100.0f, {.category = 18}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetTesseraRateNormalizer()
{
   static const ProcessWide<Linear> _n(MakeLinear(-100.0f, 100.0f, {.category = 8, .step = F(0.1f)}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetTesseraRepetitionsNormalizer()
{
   // The center is given explicitly as 500, a little off the arithmetic middle of -1 and 1000,
   // which is 499.5. The minimum of -1 keeps one whole step below zero.
   static const ProcessWide<Linear> _n(
       MakeLinear(-1.0f, 1000.0f, {.category = 28, .step = F(1.0f), .center = F(500.0f), .digits = 2}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetTesseraDistanceNormalizer()
{
   // With a step of 10 the range takes 2000 steps from end to end.
   static const ProcessWide<Linear> _n(MakeLinear(-10000.0f, 10000.0f, {.category = 48, .step = F(10.0f)}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetTesseraScaleNormalizer()
{
   // The same range as the distance but a step of 0.01, which makes two million steps. Near 10000
   // a float32 still resolves about 0.001, so neighbouring steps remain distinct.
   static const ProcessWide<Linear> _n(MakeLinear(-10000.0f, 10000.0f, {.category = 49, .step = F(0.01f)}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetRotationNormalizer()
{
   // Spans a full turn in either direction, unlike the polar angle below, which stops at half a
   // turn each way.
   static const ProcessWide<Linear> _n(MakeLinear(-360.0f, 360.0f, {.category = 9, .step = F(1.0f)}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetPolarRadiusNormalizer()
{
   // The upper bound is the shared constant, so a change of POLAR_RADIUS_MAXIMUM changes this
   // range too.
   static const ProcessWide<Linear> _n(MakeLinear(0.0f, POLAR_RADIUS_MAXIMUM, {.category = 117, .step = F(1.0f)}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetPolarAngleNormalizer()
{
   static const ProcessWide<Linear> _n(MakeLinear(-180.0f, 180.0f, {.category = 118, .step = F(1.0f)}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetAtmosphericCelsiusNormalizer()
{
   static const ProcessWide<Linear> _n(MakeLinear(0.0f, 45.0f, {.category = 96, .step = F(1.0f)}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetAtmosphericDistanceNormalizer()
{
   static const ProcessWide<Linear> _n(MakeLinear(0.0f, 150.0f, {.category = 97, .step = F(1.0f)}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetAltitudeNormalizer()
{
   static const ProcessWide<Linear> _n(MakeLinear(0.0f, 15000.0f, {.category = 98, .step = F(100.0f)}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetPRAXDeltaMaxNormalizer()
{
   static const ProcessWide<Linear> _n(MakeLinear(0.7f, 0.99f, {.category = 20}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetPRAXShapeFactorNormalizer()
{
   static const ProcessWide<Linear> _n(MakeLinear(2.0f, 20.0f, {.category = 21}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetPRAXSinkIndexNormalizer()
{
   // The category lookup does not use this instance: its case 70 asks the integer cache for the
   // same -1 to 31. A change of range has to be made in both places.
   static const ProcessWide<Linear> _n(WithSettings(Linear(I(-1), I(31)), {.category = 70}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetPRAXReverbChannelCountNormalizer()
{
   // Category 1 has no case in the category lookup, so this normalizer is reached only by calling
   // the getter.
   static const ProcessWide<Linear> _n(WithSettings(Linear(I(0), I(14)), {.category = 1}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetPageGroupOffsetNormalizer()
{
   // Case 38 of the category lookup builds its own instance with the same bounds of -512 and 512;
   // keep the two equal.
   static const ProcessWide<Linear> _n(WithSettings(Linear(I(-512), I(512)), {.category = 38}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetPreampGainNormalizer()
{
   // Takes no arguments: the class brings its own range and settings. The same goes for the analog
   // scale, UDP output rate and position detail getters below.
   static const ProcessWide<PreampGainNormalizer> _n;
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetAnalogScaleNormalizer()
{
   static const ProcessWide<AnalogScaleNormalizer> _n;
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetUDPOutputRateNormalizer()
{
   static const ProcessWide<UDPOutputRateNormalizer> _n;
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetTesseraPositionDetailNormalizer()
{
   static const ProcessWide<TesseraPositionDetailNormalizer> _n;
   return SharedNormalizerRef(_n.Get());
}

// Finds the shared instance for a type code and returns a copy that the caller may change. Linear,
// map and comparison normalizers have no case here and give null.
ControlPointValueNormalizerRef __createNormalizerObj(uint32 typeCode)
{
   // Stays const while it refers to a shared instance; only the clone at the end gives write
   // access.
   ConstControlPointValueNormalizerRef prototype;
   switch (typeCode)
   {
   case PREAMP_GAIN_NORMALIZER_TYPE_CODE:
      prototype = GetPreampGainNormalizer();
      break;
   case ANALOG_SCALE_NORMALIZER_TYPE_CODE:
      prototype = GetAnalogScaleNormalizer();
      break;
   case KELTOR2_DECIBELS_NORMALIZER_TYPE_CODE:
      prototype = GetKeltor2DecibelsNormalizer();
      break;
   case UDP_OUTPUT_RATE_NORMALIZER_TYPE_CODE:
      prototype = GetUDPOutputRateNormalizer();
      break;
   case TESSERA_POSITION_DETAIL_NORMALIZER_TYPE_CODE:
      prototype = GetTesseraPositionDetailNormalizer();
      break;
   default:
      // Returns before the clone, so that Clone() is not called on an empty reference.
      return ControlPointValueNormalizerRef();
   }
   // The copy is what keeps a rebuilt object's settings from changing the normalizer that the
   // getters and the category lookup share.
   return prototype.Clone();
}

// Maps a value category to its shared normalizer. Null usually means that the category has no case
// here, but the integer ranges can also give null when memory runs out, so callers must allow for
// it with listed categories too.
ConstControlPointValueNormalizerRef GetCoreNormalizerForValueCategory(ValueCategory category)
{
   switch (category)
   {
   case 3:
      return GetBoolNormalizer();
   case 4:
      return GetPanNormalizer();
   case 5:
      return GetDynamicsRatioNormalizer();
   case 6:
   // Both categories get the result of the same getter, so the object cannot tell a caller which
   // of the two was asked for.
   case 113:
      return GetEQQNormalizer();
   case 7:
      return GetEQFrequencyNormalizer();
   case 8:
      return GetTesseraRateNormalizer();
   case 9:
      return GetRotationNormalizer();
   case 11:
      return GetEQGainNormalizer();
   case 12:
      return GetDecibelsNormalizer(false);
   case 15:
      return GetNormFloatNormalizer();
   case 17:
      return GetWaitFadeNormalizer(100, -1);
   case 18:
      return GetPercentNormalizer();
   case 19:
      return GetPRAXReverbTimeNormalizer();
   case 20:
      return GetPRAXDeltaMaxNormalizer();
   case 21:
      return GetPRAXShapeFactorNormalizer();
   case 22:
      return GetPRAXERDelayNormalizer();
   case 24:
      return GetDelayNormalizerForCategory(tok::Output, false);
   case 25:
      // In this and the other integer cases the first argument must repeat the case number, since
      // it becomes the instance's data type key as well as part of the cache key.
      return GetLinearRangeIntegerNormalizer(25, -1, 576);
   case 26:
      return GetPreampGainNormalizer();
   case 27:
      return GetAnalogScaleNormalizer();
   case 28:
      return GetTesseraRepetitionsNormalizer();
   case 31:
      return GetLinearRangeIntegerNormalizer(31, 0, 1);
   case 33:
      return GetCrossfadeNormalizer();
   case 35:
      return GetDynamicsTimeNormalizer();
   case 37:
      return GetLinearRangeIntegerNormalizer(37, 0, 3);
   case 38:
      // Uses the cached integer range and not GetPageGroupOffsetNormalizer, so the two paths give
      // different objects with the same bounds.
      return GetLinearRangeIntegerNormalizer(38, -512, 512);
   case 41:
      return GetLinearRangeIntegerNormalizer(41, 0, 3);
   case 43:
      return GetMakeupGainDecibelsNormalizer(false);
   case 44:
      return GetDynamicsHoldTimeNormalizer();
   case 47:
      return GetLinearRangeIntegerNormalizer(47, 0, 2);
   case 48:
      return GetTesseraDistanceNormalizer();
   case 49:
      return GetTesseraScaleNormalizer();
   case 53:
      return GetExpanderRatioNormalizer();
   case 55:
      return GetLinearRangeIntegerNormalizer(55, 0, 3);
   case 57:
      return GetADCVoltageNormalizer();
   case 60:
      return GetLinearRangeIntegerNormalizer(60, 0, 1);
   case 63:
      return GetLinearRangeIntegerNormalizer(63, 0, 4);
   case 64:
      return GetLinearRangeIntegerNormalizer(64, 0, 3);
   case 68:
      return GetUDPOutputRateNormalizer();
   case 69:
      // One day of frames at 30 per second, counted from zero: 24 * 3600 * 30 = 2592000, so the
      // last frame is 2591999.
      return GetLinearRangeIntegerNormalizer(69, 0, 2591999);
   case 70:
      return GetLinearRangeIntegerNormalizer(70, -1, 31);
   case 73:
      // Sample rates in Hz; the range also admits -1, one below zero.
      return GetLinearRangeIntegerNormalizer(73, -1, 96000);
   case 74:
      return GetLinearRangeIntegerNormalizer(74, 0, 13);
   case 76:
      return GetTesseraPositionDetailNormalizer();
   case 78:
      return GetDelayNormalizerForCategory(tok::MatrixRow, false);
   case 79:
      return GetDelayNormalizerForCategory(tok::Input, false);
   case 80:
      return GetTroughGainNormalizer();
   case 83:
   case 84:
   case 85:
   case 86:
      // The subtraction turns 83 to 86 into the indexes 0 to 3, so category 85 asks for index 2.
      // The four numbers must stay consecutive and in this order.
      return GetTroughFrequencyNormalizer(category - 83);
   case 87:
      return GetDelayTrimNormalizerForCategory(tok::Input, false);
   case 88:
      return GetDelayTrimNormalizerForCategory(tok::Output, false);
   case 89:
      return GetLinearRangeIntegerNormalizer(89, 0, 4);
   case 90:
      return GetLinearRangeIntegerNormalizer(90, 0, 5);
   case 91:
      return GetLinearRangeIntegerNormalizer(91, 1, 16);
   // The one integer range here that starts at 1, so 0 is outside it.
   case 92:
      return GetLinearRangeIntegerNormalizer(92, 0, 14);
   case 94:
      return GetLinearRangeIntegerNormalizer(94, 0, 2);
   case 95:
      return GetLinearRangeIntegerNormalizer(95, 0, 4);
   case 96:
      return GetAtmosphericCelsiusNormalizer();
   case 97:
      return GetAtmosphericDistanceNormalizer();
   case 98:
      return GetAltitudeNormalizer();
   case 99:
      return GetLinearRangeIntegerNormalizer(99, 0, 12);
   case 100:
      return GetLowPassFrequencyNormalizer();
   case 101:
      return GetLinearRangeIntegerNormalizer(101, 0, 12);
   case 102:
      return GetHighPassFrequencyNormalizer();
   case 104:
      return GetKEVAArraySplayNormalizer();
   case 105:
      return GetLinearRangeIntegerNormalizer(105, 0, 1);
   case 106:
      return GetKEVAOutputSizeNormalizer();
   case 107:
      return GetKEVAElementCountNormalizer();
   case 108:
      return GetKEVAElementLocationNormalizer();
   case 109:
      return GetKEVAFirstOutputNormalizer();
   case 110:
      return GetLinearRangeIntegerNormalizer(110, 0, 8);
   case 111:
      return GetMatrixDecibelsNormalizer(false);
   case 114:
      return GetDelayTrimNormalizerForCategory(tok::MatrixRow, false);
   case 115:
      return GetAVBPresentationTimeNormalizer();
   case 117:
      return GetPolarRadiusNormalizer();
   case 118:
      return GetPolarAngleNormalizer();
   default:
      // A category without a case gets an empty reference and no default range, so a new category
      // needs a case before this lookup can serve it.
      return ConstControlPointValueNormalizerRef();
   }
}

// Every program that links the library gets this catalogue behind GetNormalizerForValueCategory.
QORVCOMMON_LINK_ANCHOR(CoreNormalizers)
[[maybe_unused]] static const ValueNormalizerLookupFunction _previousLookup =
    SetValueNormalizerLookupFunction(GetCoreNormalizerForValueCategory);

} // namespace qorvcommon
