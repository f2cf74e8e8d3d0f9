// Four small numeric normalizers with fixed settings, served by the category catalogue for preamp gains (26),
// analog input scales (27), UDP output rates (68) and Tessera position details (76). None of them stores a value
// category.
#ifndef QORVCOMMON_NORM_CATEGORYNORMALIZERCLASSES_H
#define QORVCOMMON_NORM_CATEGORYNORMALIZERCLASSES_H

#include "qorvcommon/norm/LinearFloatControlPointValueNormalizer.h"

namespace qorvcommon
{

/** Whole decibels 10 .. 65: snapped to 1 dB before normalizing, rounded to whole decibels when denormalized. */
class PreampGainNormalizer : public LinearFloatControlPointValueNormalizer
{
public:
   PreampGainNormalizer();
   corvid::uint32 TypeCode() const override { return PREAMP_GAIN_NORMALIZER_TYPE_CODE; }
   DECLARE_STANDARD_CLONE_METHOD(PreampGainNormalizer);
};

/** A choice between the analog input scales 16 and 26 dB. */
class AnalogScaleNormalizer : public FloatControlPointValueNormalizer
{
public:
   AnalogScaleNormalizer();
   corvid::uint32 TypeCode() const override { return ANALOG_SCALE_NORMALIZER_TYPE_CODE; }
   /** 1.0 from 20 dB up, else 0.0; a value that is not a float counts as -1. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** 26 dB from 0.5 up, else 16 dB; a value that is not a float counts as -1. */
   ControlPointValue DenormalizeValue(const ControlPointValue& normalized, NormFlags flags) const override;
   corvid::float32 MapFloatValue(corvid::float32 position) const override { return position; }
   corvid::float32 UnmapFloatValue(corvid::float32 position) const override { return position; }
   /** 26 up, 16 down, whatever the value. */
   ControlPointValue GetAdjacentValueRaw(const ControlPointValue& value, bool up) const override;
   DECLARE_STANDARD_CLONE_METHOD(AnalogScaleNormalizer);
};

/** Bytes per second, int32 0 .. 134 217 728. */
class UDPOutputRateNormalizer : public LinearFloatControlPointValueNormalizer
{
public:
   UDPOutputRateNormalizer();
   corvid::uint32 TypeCode() const override { return UDP_OUTPUT_RATE_NORMALIZER_TYPE_CODE; }
   DECLARE_STANDARD_CLONE_METHOD(UDPOutputRateNormalizer);
};

/** -1000 .. 1000. */
class TesseraPositionDetailNormalizer : public LinearFloatControlPointValueNormalizer
{
public:
   TesseraPositionDetailNormalizer();
   corvid::uint32 TypeCode() const override { return TESSERA_POSITION_DETAIL_NORMALIZER_TYPE_CODE; }
   DECLARE_STANDARD_CLONE_METHOD(TesseraPositionDetailNormalizer);
};

} // namespace qorvcommon

#endif
