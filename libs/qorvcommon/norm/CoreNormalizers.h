// The catalogue of normalizers by value category, its generic getters and the shared normalizers that no other
// family covers. Each single-instance getter builds its normalizer once, settings included, at its first call (safe
// when several threads make it together) and hands it out by a reference that does not count; cached getters keep
// one counted instance per argument set, behind a lock. GetNormalizerForValueCategory (controlpoints) answers from
// this catalogue in every program that links the library.
#ifndef QORVCOMMON_NORM_CORENORMALIZERS_H
#define QORVCOMMON_NORM_CORENORMALIZERS_H

#include "corvid/util/HashParts.h"
#include "qorvcommon/controlpoints/ControlPointAddressInfo.h"
#include "qorvcommon/controlpoints/ValueNormalizerLookup.h"
#include "qorvcommon/norm/ControlPointValueNormalizerFactory.h"
#include "qorvcommon/norm/DecibelNormalizers.h"
#include "qorvcommon/norm/EqualizerNormalizers.h"
#include "qorvcommon/norm/TimeNormalizers.h"

namespace qorvcommon
{

/** The catalogue itself: the normalizer of the category, or null for a category without one (and for any number
 *  outside 0 to 118). Prefer GetNormalizerForValueCategory, which a test may redirect. */
ConstControlPointValueNormalizerRef GetCoreNormalizerForValueCategory(ValueCategory category);

/** The key of GetLinearRangeIntegerNormalizer's cache. */
struct LinearRangeNormalizerKey
{
   ValueCategory category;
   corvid::int32 minimum;
   corvid::int32 maximum;

   bool operator==(const LinearRangeNormalizerKey& rhs) const
   {
      return (category == rhs.category) && (minimum == rhs.minimum) && (maximum == rhs.maximum);
   }
   /** 13 times the minimum, the category and 71 times the maximum, summed. */
   corvid::uint32 HashCode() const { return corvid::HashParts::PlainHashOf(*this); }
   void AddHashParts(corvid::HashParts& parts) const
   {
      parts.Number(static_cast<corvid::uint32>(minimum), 13).Number(static_cast<corvid::uint32>(category));
      parts.Number(static_cast<corvid::uint32>(maximum), 71);
   }
};

/** The cached linear normalizer of int32 minimum .. maximum storing the category; null when it cannot be made. */
ConstControlPointValueNormalizerRef GetLinearRangeIntegerNormalizer(ValueCategory category, corvid::int32 minimum,
                                                                    corvid::int32 maximum);
/** bool false .. true, category 3. */
ConstControlPointValueNormalizerRef GetBoolNormalizer();
/** A map that swaps false and true, category 3. */
ConstControlPointValueNormalizerRef GetNotNormalizer();
/** The cached comparison normalizer that tells whether a value equals the reference (bool results); null when it
 *  cannot be made. */
ConstControlPointValueNormalizerRef GetEqualityNormalizer(const ControlPointValue& reference);

ConstControlPointValueNormalizerRef GetPanNormalizer();
ConstControlPointValueNormalizerRef GetCrossfadeNormalizer();
ConstControlPointValueNormalizerRef GetDynamicsRatioNormalizer();
ConstControlPointValueNormalizerRef GetExpanderRatioNormalizer();
ConstControlPointValueNormalizerRef GetADCVoltageNormalizer();
ConstControlPointValueNormalizerRef GetNormFloatNormalizer();
ConstControlPointValueNormalizerRef GetPercentNormalizer();
ConstControlPointValueNormalizerRef GetTesseraRateNormalizer();
ConstControlPointValueNormalizerRef GetTesseraRepetitionsNormalizer();
ConstControlPointValueNormalizerRef GetTesseraDistanceNormalizer();
ConstControlPointValueNormalizerRef GetTesseraScaleNormalizer();
ConstControlPointValueNormalizerRef GetRotationNormalizer();
ConstControlPointValueNormalizerRef GetPolarRadiusNormalizer();
ConstControlPointValueNormalizerRef GetPolarAngleNormalizer();
ConstControlPointValueNormalizerRef GetAtmosphericCelsiusNormalizer();
ConstControlPointValueNormalizerRef GetAtmosphericDistanceNormalizer();
ConstControlPointValueNormalizerRef GetAltitudeNormalizer();
ConstControlPointValueNormalizerRef GetPRAXDeltaMaxNormalizer();
ConstControlPointValueNormalizerRef GetPRAXShapeFactorNormalizer();
ConstControlPointValueNormalizerRef GetPRAXSinkIndexNormalizer();
ConstControlPointValueNormalizerRef GetPRAXReverbChannelCountNormalizer();
ConstControlPointValueNormalizerRef GetPageGroupOffsetNormalizer();

/** The prototypes of the classes of CategoryNormalizerClasses.h, also served for categories 26, 27, 68 and 76. */
ConstControlPointValueNormalizerRef GetPreampGainNormalizer();
ConstControlPointValueNormalizerRef GetAnalogScaleNormalizer();
ConstControlPointValueNormalizerRef GetUDPOutputRateNormalizer();
ConstControlPointValueNormalizerRef GetTesseraPositionDetailNormalizer();

/** The factory's first creator: a counted copy of the prototype of the preamp-gain, analog-scale, Keltor2-decibels,
 *  UDP-output-rate or Tessera-position-detail class; null for any other code. */
ControlPointValueNormalizerRef __createNormalizerObj(corvid::uint32 typeCode);

} // namespace qorvcommon

#endif
