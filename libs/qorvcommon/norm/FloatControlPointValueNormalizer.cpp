/*
 * Converts raw values of several numeric kinds to a float position in a normalized range and back,
 * leaving the shape of the curve to MapFloatValue and UnmapFloatValue. Normalizing snaps to the
 * quantum, finds the position between the bounds, maps it and scales it; denormalizing runs the
 * other way and may round to decimal places. The bounds are kept both as given and as floats, and
 * the kind of the minimum decides the kind of the results. SetRanges keeps the two forms in step.
 * Step, centre and neighbouring values come from explicit settings or are derived from the range.
 */
#include "qorvcommon/norm/FloatControlPointValueNormalizer.h"

#include <cmath>

#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/norm/NumberConversions.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

/** A bound as a float: bool 1 or 0, the numeric kinds converted, anything else the fallback. */
float32 BoundAsFloat(const ControlPointValue& v, float32 fallback)
{
   switch (v.GetValueType())
   {
   case VALUE_TYPE_BOOL:
      return v.GetValueBool() ? 1.0f : 0.0f;
   case VALUE_TYPE_FLOAT:
      return v.GetValueFloat();
   case VALUE_TYPE_INT32:
      return static_cast<float32>(v.GetValueInt32());
   case VALUE_TYPE_INT64:
      // A float holds whole numbers exactly only up to 2^24, so larger integers may shift:
      // 16777217 becomes 16777216.
      return static_cast<float32>(v.GetValueInt64());
   default:
      return fallback;
   }
}

/** c kept to the decimal places of factor (10^digits): c x factor rounded half away from zero through a 32-bit
 *  integer, divided by factor, every step in float. From 2^23 on every float is whole already: such a product is
 *  divided back as it is (adding 0.5 there would round odd numbers up), and one that overflowed leaves c as it is. */
float32 RoundToDecimalPlaces(float32 c, float32 factor)
{
   const float32 scaled = c * factor;
   // This also returns a c that is not a number unchanged, before it can reach the integer
   // conversion.
   if (!std::isfinite(scaled)) return c;
   if (!(std::fabs(scaled) < 8388608.0f)) return scaled / factor;
   // With factor 10, 1.26 scales to 12.6, becomes 13 and returns 1.3; -1.26 takes the mirrored
   // path to -1.3. The limit above keeps the product well inside int32.
   const int32 whole = (scaled >= 0.0f) ? static_cast<int32>(scaled + 0.5f) : -static_cast<int32>(0.5f - scaled);
   return static_cast<float32>(whole) / factor;
}

/** Limits a position to 0..1; a position that is not a number counts as 0. */
float32 LimitToUnit(float32 u)
{
   if (!(u > 0.0f)) return 0.0f;
   return (u > 1.0f) ? 1.0f : u;
}

} // namespace

FloatControlPointValueNormalizer::FloatControlPointValueNormalizer(const ControlPointValue& minimum,
                                                                   const ControlPointValue& maximum,
                                                                   float32 normalizedMinimum, float32 normalizedMaximum)
{
   SetRanges(minimum, maximum, normalizedMinimum, normalizedMaximum);
}

void FloatControlPointValueNormalizer::SetRanges(const ControlPointValue& minimum, const ControlPointValue& maximum,
                                                 float32 normalizedMinimum, float32 normalizedMaximum)
{
   _minimum = minimum;
   _maximum = maximum;
   _normalizedMinimum = normalizedMinimum;
   _normalizedMaximum = normalizedMaximum;
   // Bounds without a numeric kind fall back to 0 and 1. The float copies are what the conversions
   // calculate with, so a bound must not be changed without refreshing them here.
   _floatMinimum = BoundAsFloat(minimum, 0.0f);
   _floatMaximum = BoundAsFloat(maximum, 1.0f);
}

void FloatControlPointValueNormalizer::SetMaxSignificantDigits(uint32 digits)
{
   // The cap bounds the loop below and makes any larger count mean no rounding. Two digits give a
   // factor of 100.
   _digits = (digits > FLOAT_NORMALIZER_NO_ROUNDING) ? FLOAT_NORMALIZER_NO_ROUNDING : digits;
   float32 factor = 1.0f;
   for (uint32 i = 0; i < _digits; i++) factor *= 10.0f;
   _roundingFactor = factor;
}

status_t FloatControlPointValueNormalizer::ControlPointValueToFloat(const ControlPointValue& value, float32& out) const
{
   switch (value.GetValueType())
   {
   case VALUE_TYPE_BOOL:
      // A bool value selects an end of the range rather than 1 or 0: with bounds of -18 and 18,
      // true becomes 18.
      out = value.GetValueBool() ? _floatMaximum : _floatMinimum;
      return B_NO_ERROR;
   case VALUE_TYPE_FLOAT:
   case VALUE_TYPE_INT32:
   case VALUE_TYPE_INT64:
      out = BoundAsFloat(value, 0.0f);
      return B_NO_ERROR;
   default:
      return B_BAD_ARGUMENT;
   }
}

status_t FloatControlPointValueNormalizer::FloatToControlPointValue(float32 x, ControlPointValue& out) const
{
   // The minimum's kind alone is consulted, so the maximum should be of the same kind. Without a
   // usable kind there is an error, which DenormalizeValue turns into the empty value.
   switch (_minimum.GetValueType())
   {
   case VALUE_TYPE_BOOL:
      // Exactly 0.5 counts as false.
      out.SetValueBool(x > 0.5f);
      return B_NO_ERROR;
   case VALUE_TYPE_FLOAT:
      out.SetValueFloat(x);
      return B_NO_ERROR;
   case VALUE_TYPE_INT32:
      out.SetValueInt32(SaturatingRound<int32>(x));
      return B_NO_ERROR;
   case VALUE_TYPE_INT64:
      out.SetValueInt64(SaturatingRound<int64>(x));
      return B_NO_ERROR;
   default:
      return B_BAD_ARGUMENT;
   }
}

float32 FloatControlPointValueNormalizer::GetPositionInRange(float32 x) const
{
   // Equal bounds would divide by zero below, so the range becomes a threshold: 0 under it, 1 from
   // it upwards.
   if (_floatMinimum == _floatMaximum) return (x < _floatMinimum) ? 0.0f : 1.0f;
   // A descending range works too, as both differences change sign: from 10 to 0, the value 2.5
   // gives -7.5 / -10 = 0.75.
   return LimitToUnit((x - _floatMinimum) / (_floatMaximum - _floatMinimum));
}

ControlPointValue FloatControlPointValueNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   ControlPointValue t = raw;
   if (_quantum.GetValueType() != VALUE_TYPE_UNSET)
   {
      // Dividing, rounding and multiplying back snaps to the nearest multiple: with a quantum of
      // 0.5, 3.3 becomes 6.6, then 7, then 3.5. The explicit rounding applies to a float quotient
      // only.
      t /= _quantum;
      if (t.GetValueType() == VALUE_TYPE_FLOAT)
         t.SetValueFloat(static_cast<float32>(RoundHalfAwayFromZero(t.GetValueFloat())));
      t *= _quantum;
   }

   float32 x = 0.0f;
   if (ControlPointValueToFloat(t, x).IsError()) return ControlPointValue();
   // For bounds of -18 and 18 the value 9 lies at 27 / 36 = 0.75 before the mapping. Values
   // outside the bounds end at 0 or 1, so the mapping receives nothing beyond them.
   const float32 m = MapFloatValue(GetPositionInRange(x));
   return MakeFloatValue((m * (_normalizedMaximum - _normalizedMinimum)) + _normalizedMinimum);
}

ControlPointValue FloatControlPointValueNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                     NormFlags) const
{
   if (normalized.GetValueType() != VALUE_TYPE_FLOAT) return ControlPointValue();

   const float32 n = normalized.GetValueFloat();
   float32 c;
   // The ends take the bounds directly, so no float error from the mapping or scaling can move
   // them.
   if (n <= 0.0f)
      c = _floatMinimum;
   else if (n >= 1.0f)
      c = _floatMaximum;
   else
   {
      float32 u;
      // An empty normalized range is treated as a threshold, as in GetPositionInRange, to avoid
      // dividing by zero.
      if (_normalizedMinimum == _normalizedMaximum)
         u = (n < _normalizedMinimum) ? 0.0f : 1.0f;
      else
         u = LimitToUnit((n - _normalizedMinimum) / (_normalizedMaximum - _normalizedMinimum));
      // If the unmapped position is 0.75, bounds of -18 and 18 give 27 - 18 = 9.
      c = (UnmapFloatValue(u) * (_floatMaximum - _floatMinimum)) + _floatMinimum;
   }

   if (_digits < FLOAT_NORMALIZER_NO_ROUNDING) c = RoundToDecimalPlaces(c, _roundingFactor);

   ControlPointValue ret;
   return FloatToControlPointValue(c, ret).IsOK() ? ret : ControlPointValue();
}

ControlPointValue FloatControlPointValueNormalizer::GetStepValueRaw() const
{
   if (_step.GetValueType() != VALUE_TYPE_UNSET) return _step;

   switch (_minimum.GetValueType())
   {
   case VALUE_TYPE_INT32:
   case VALUE_TYPE_INT64:
   {
      // The sign follows the direction of the range, so a step leads from the minimum towards the
      // maximum; equal bounds give 0.
      const int32 s = (_minimum < _maximum) ? 1 : ((_maximum < _minimum) ? -1 : 0);
      return (_minimum.GetValueType() == VALUE_TYPE_INT32) ? MakeInt32Value(s) : MakeInt64Value(s);
   }
   case VALUE_TYPE_FLOAT:
   {
      // A hundredth of the signed span: 0 to 50 gives 0.5, and a descending range gives a negative
      // step.
      ControlPointValue s = _maximum;
      s -= _minimum;
      s /= MakeFloatValue(100.0f);
      return s;
   }
   default:
      return ControlPointValue();
   }
}

ControlPointValue FloatControlPointValueNormalizer::GetCenterValueRaw() const
{
   if (_center.GetValueType() != VALUE_TYPE_UNSET) return _center;
   // The middle is taken on the normalized scale and sent through the virtual DenormalizeValue, so
   // on a curved scale it differs from the average of the bounds.
   return DenormalizeValue(MakeFloatValue((_normalizedMinimum + _normalizedMaximum) * 0.5f), NormFlags());
}

ControlPointValue FloatControlPointValueNormalizer::GetAdjacentValueRaw(const ControlPointValue& value, bool up) const
{
   ControlPointValue w = value;
   if (up)
      w += GetStepValueRaw();
   else
      w -= GetStepValueRaw();
   // A step that overshoots ends on the bound itself: 17.5 plus 1 with a maximum of 18 gives 18.
   if (w < _minimum) return _minimum;
   if (w > _maximum) return _maximum;
   return w;
}

ControlPointValue FloatControlPointValueNormalizer::GetExtremeValueRaw(int32 which) const
{
   if (which == 1) return _maximum;
   if (which == -1) return _minimum;
   // Every selector other than 1 and -1 means the centre.
   return GetCenterValueRaw();
}

uint32 FloatControlPointValueNormalizer::CalculateChecksum() const
{
   // The sum covers the settings that SaveToArchive writes. The float bounds and the rounding
   // factor are left out because they follow from those settings.
   return IControlPointValueNormalizer::CalculateChecksum() + _minimum.CalculateChecksum() +
          _maximum.CalculateChecksum() + _step.CalculateChecksum() + _center.CalculateChecksum() +
          _quantum.CalculateChecksum() + HashFloatBytes(_normalizedMinimum) + HashFloatBytes(_normalizedMaximum) +
          _digits;
}

status_t FloatControlPointValueNormalizer::SaveToArchive(Message& archive) const
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SaveToArchive(archive)).IsError()) return ret;
   // The order of this list is the archive format; SetFromArchive assigns the values back by
   // position.
   if ((ret = AddValueListToArchive(archive, "fn_v", {&_minimum, &_maximum, &_step, &_center, &_quantum})).IsError())
      return ret;
   // Both limits go under one field name, the minimum first, and are read back by index 0 and 1.
   if ((ret = archive.AddFloat("fn_f", _normalizedMinimum)).IsError()) return ret;
   if ((ret = archive.AddFloat("fn_f", _normalizedMaximum)).IsError()) return ret;
   if (_digits != FLOAT_NORMALIZER_NO_ROUNDING) return archive.AddInt32("fn_msd", static_cast<int32>(_digits));
   return B_NO_ERROR;
}

status_t FloatControlPointValueNormalizer::SetFromArchive(const Message& archive)
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SetFromArchive(archive)).IsError()) return ret;

   Queue<ControlPointValue> values;
   (void)FindValueListInArchive(archive, "fn_v", 0, values); // missing or unreadable: all five empty
   ControlPointValue* const fields[] = {&_minimum, &_maximum, &_step, &_center, &_quantum};
   // Fields beyond the end of the list are emptied, so a short list leaves no old setting in
   // place.
   for (uint32 i = 0; i < CORVID_ARRAYITEMS(fields); i++)
      *fields[i] = (i < values.GetNumItems()) ? values[i] : ControlPointValue();

   float32 normalizedMinimum = 0.0f, normalizedMaximum = 1.0f;
   if (archive.FindFloat("fn_f", 0, normalizedMinimum).IsError()) normalizedMinimum = 0.0f;
   if (archive.FindFloat("fn_f", 1, normalizedMaximum).IsError()) normalizedMaximum = 1.0f;

   int32 digits = FLOAT_NORMALIZER_NO_ROUNDING;
   // Going through the setter also rebuilds the rounding factor. A negative count turns into a
   // very large unsigned one and is capped to no rounding.
   SetMaxSignificantDigits(archive.FindInt32("fn_msd", 0, digits).IsOK() ? static_cast<uint32>(digits)
                                                                         : FLOAT_NORMALIZER_NO_ROUNDING);

   // SetRanges takes references and writes these same members, so it is given copies. Calling it
   // is what brings the float bounds up to date with the loaded values.
   const ControlPointValue minimum = _minimum, maximum = _maximum;
   SetRanges(minimum, maximum, normalizedMinimum, normalizedMaximum);
   return B_NO_ERROR;
}

} // namespace qorvcommon
