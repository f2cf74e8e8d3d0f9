// Turns a value into display text with a printf-style format, after an optional scale and offset, and parses typed
// text back into a value of the kind the format implies: rounded to a quantum, the offset removed, divided by the
// scale and limited to a range, absolute or, for relative entries, [minimum - maximum, maximum - minimum]
// (type code 'norp').
#ifndef QORVCOMMON_NORM_STRINGCONTROLPOINTVALUENORMALIZER_H
#define QORVCOMMON_NORM_STRINGCONTROLPOINTVALUENORMALIZER_H

#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"
#include "qorvcommon/norm/NormalizerTypeCodes.h"

namespace qorvcommon
{

class StringControlPointValueNormalizer : public IControlPointValueNormalizer
{
public:
   /** No format (value kind 0), no range. */
   StringControlPointValueNormalizer() = default;
   /** The value kind comes from the format; no clamping. */
   explicit StringControlPointValueNormalizer(const corvid::String& format);
   /** Clamps parsed values to [minimum, maximum]. */
   StringControlPointValueNormalizer(const corvid::String& format, const ControlPointValue& minimum,
                                     const ControlPointValue& maximum);
   /** Clamps parsed values to the range of the normalizer: its denormalized 0.0 and 1.0. */
   StringControlPointValueNormalizer(const corvid::String& format, const IControlPointValueNormalizer& rangeOf);

   corvid::uint32 TypeCode() const override { return STRING_NORMALIZER_TYPE_CODE; }

   /** The value (times the scale, plus the offset chosen by NORM_FLAG_RELATIVE) printed with the format; the empty
    *  text when it is not of the format's kind or the format is not one to print it with. */
   ControlPointValue NormalizeValue(const ControlPointValue& value, NormFlags flags) const override;
   /** The trimmed text parsed as the format's kind (as atof, atoi or Atoll read it, saturating), then rounded to the
    *  quantum, the offset removed, divided by the scale and clamped. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   corvid::uint32 CalculateChecksum() const override;

   /** "s_fs" unless the format is empty, "s_er" false when not clamping, "s_cc": minimum, maximum, scale, quantum,
    *  absolute offset, relative offset. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   /** A format that is not safe to print a value of its kind with falls back to the empty format. */
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;

   /** The kind of the first conversion: 'L' int64; 'd', 'i', 'l', 'u', 'x' int64 when followed by 'l', else int32;
    *  'f' float; 's' string; none: 0. */
   static ValueType GetTypeFromFormat(const corvid::String& format);

   // Set-up only, before the normalizer is shared. An empty value clears a setting.
   void SetFormat(const corvid::String& format);
   void SetRange(const ControlPointValue& minimum, const ControlPointValue& maximum);
   void SetClamp(bool clamp) { _clamp = clamp; }
   void SetScale(const ControlPointValue& scale) { _scale = scale; }
   void SetAbsoluteOffset(const ControlPointValue& offset) { _absoluteOffset = offset; }
   void SetRelativeOffset(const ControlPointValue& offset) { _relativeOffset = offset; }
   void SetQuantum(const ControlPointValue& quantum) { _quantum = quantum; }

   const corvid::String& GetFormat() const { return _format; }
   ValueType GetValueKind() const { return _valueKind; }
   const ControlPointValue& GetMinimum() const { return _minimum; }
   const ControlPointValue& GetMaximum() const { return _maximum; }
   bool IsClamping() const { return _clamp; }
   const ControlPointValue& GetScale() const { return _scale; }
   const ControlPointValue& GetAbsoluteOffset() const { return _absoluteOffset; }
   const ControlPointValue& GetRelativeOffset() const { return _relativeOffset; }
   const ControlPointValue& GetQuantum() const { return _quantum; }

   DECLARE_STANDARD_CLONE_METHOD(StringControlPointValueNormalizer);

private:
   const ControlPointValue& GetOffset(NormFlags flags) const
   {
      return flags.IsBitSet(NORM_FLAG_RELATIVE) ? _relativeOffset : _absoluteOffset;
   }

   corvid::String _format;
   ValueType _valueKind = VALUE_TYPE_UNSET;
   ControlPointValue _minimum;
   ControlPointValue _maximum;
   bool _clamp = false;
   ControlPointValue _scale;
   ControlPointValue _absoluteOffset;
   ControlPointValue _relativeOffset;
   ControlPointValue _quantum;
};

} // namespace qorvcommon

#endif
