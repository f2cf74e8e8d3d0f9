// The numeric normalizers' base: a raw range (bool, float, int32 or int64) mapped onto a normalized float range
// (0..1 in every instance the system builds), with an optional step, center and quantum and a rounding precision.
// A virtual curve, MapFloatValue and its inverse UnmapFloatValue, bends the position inside the raw range before it
// is scaled into the normalized range.
#ifndef QORVCOMMON_NORM_FLOATCONTROLPOINTVALUENORMALIZER_H
#define QORVCOMMON_NORM_FLOATCONTROLPOINTVALUENORMALIZER_H

#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"

namespace qorvcommon
{

/** Decimal places kept by DenormalizeValue when nothing else is set: no rounding. */
inline constexpr corvid::uint32 FLOAT_NORMALIZER_NO_ROUNDING = 20;

class FloatControlPointValueNormalizer : public IControlPointValueNormalizer
{
public:
   /** Empty raw bounds, float bounds 0 and 1, normalized range 0 to 1, no rounding. */
   FloatControlPointValueNormalizer() = default;
   FloatControlPointValueNormalizer(const ControlPointValue& minimum, const ControlPointValue& maximum,
                                    corvid::float32 normalizedMinimum = 0.0f, corvid::float32 normalizedMaximum = 1.0f);
   FloatControlPointValueNormalizer(const FloatControlPointValueNormalizer&) = default;
   FloatControlPointValueNormalizer& operator=(const FloatControlPointValueNormalizer&) = default;

   /** Writes "fn_v" (minimum, maximum, step, center, quantum), "fn_f" (the normalized range) and, unless there is
    *  no rounding, "fn_msd". */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   /** Missing fields take their defaults; never fails once the type code matched. */
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;

   /** The raw value (after snapping to the quantum) as a position in the normalized range; empty for kinds other
    *  than bool, float, int32 and int64. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** A normalized float as a raw value of the raw minimum's kind (rounded to the rounding digits); empty for
    *  anything else, or when the raw minimum has no numeric kind. */
   ControlPointValue DenormalizeValue(const ControlPointValue& normalized, NormFlags flags) const override;
   corvid::uint32 CalculateChecksum() const override;

   /** The curve applied to a position 0..1 inside the raw range, and its inverse. */
   virtual corvid::float32 MapFloatValue(corvid::float32 position) const = 0;
   virtual corvid::float32 UnmapFloatValue(corvid::float32 position) const = 0;
   /** The value one step above (or below) value, limited to the raw range. */
   virtual ControlPointValue GetAdjacentValueRaw(const ControlPointValue& value, bool up) const;
   /** 1: the raw maximum; -1: the raw minimum; anything else: the center. */
   virtual ControlPointValue GetExtremeValueRaw(corvid::int32 which) const;

   /** Stores the bounds and recomputes the float bounds. Does not refresh a subclass's derived values. */
   void SetRanges(const ControlPointValue& minimum, const ControlPointValue& maximum, corvid::float32 normalizedMinimum,
                  corvid::float32 normalizedMaximum);
   /** An empty value clears the setting. */
   void SetStepValueRaw(const ControlPointValue& step) { _step = step; }
   void SetCenterValueRaw(const ControlPointValue& center) { _center = center; }
   void SetQuantumValueRaw(const ControlPointValue& quantum) { _quantum = quantum; }
   /** Decimal places kept by DenormalizeValue; 20 (or more) means no rounding. */
   void SetMaxSignificantDigits(corvid::uint32 digits);

   /** The step, or one derived from the range: +-1 (0 for an empty range) for integers, a hundredth of the range for
    *  floats. */
   ControlPointValue GetStepValueRaw() const;
   /** The center, or the denormalized middle of the normalized range. */
   ControlPointValue GetCenterValueRaw() const;

   const ControlPointValue& GetMinimumValueRaw() const { return _minimum; }
   const ControlPointValue& GetMaximumValueRaw() const { return _maximum; }
   const ControlPointValue& GetStepSetting() const { return _step; }
   const ControlPointValue& GetCenterSetting() const { return _center; }
   const ControlPointValue& GetQuantumValueRaw() const { return _quantum; }
   corvid::float32 GetFloatMinimum() const { return _floatMinimum; }
   corvid::float32 GetFloatMaximum() const { return _floatMaximum; }
   corvid::float32 GetNormalizedMinimum() const { return _normalizedMinimum; }
   corvid::float32 GetNormalizedMaximum() const { return _normalizedMaximum; }
   corvid::uint32 GetMaxSignificantDigits() const { return _digits; }

   /** bool: the float maximum for true, the minimum for false; float, int32, int64 converted; B_BAD_ARGUMENT, out
    *  unchanged, for anything else. */
   corvid::status_t ControlPointValueToFloat(const ControlPointValue& value, corvid::float32& out) const;
   /** x in the raw minimum's kind: bool true above 0.5, integers rounded half away from zero (saturating);
    *  B_BAD_ARGUMENT when the raw minimum has no numeric kind. */
   corvid::status_t FloatToControlPointValue(corvid::float32 x, ControlPointValue& out) const;

protected:
   /** The position 0..1 of x inside the float bounds, limited. */
   corvid::float32 GetPositionInRange(corvid::float32 x) const;

private:
   ControlPointValue _minimum;
   ControlPointValue _maximum;
   ControlPointValue _step;
   ControlPointValue _center;
   ControlPointValue _quantum;
   corvid::float32 _floatMinimum = 0.0f;
   corvid::float32 _floatMaximum = 1.0f;
   corvid::float32 _normalizedMinimum = 0.0f;
   corvid::float32 _normalizedMaximum = 1.0f;
   corvid::uint32 _digits = FLOAT_NORMALIZER_NO_ROUNDING;
   corvid::float32 _roundingFactor = 1e20f;
};

} // namespace qorvcommon

#endif
