// Decibel values as text through a printf-style format ("%+.01fdB"), with "-∞" for the floor when asked, and typed
// decibels back, clamped to the floor of -90 dB and the instance's maximum.
#ifndef QORVCOMMON_NORM_DECIBELSDISPLAYNORMALIZER_H
#define QORVCOMMON_NORM_DECIBELSDISPLAYNORMALIZER_H

#include "qorvcommon/norm/DisplayNormalizerSupport.h"

namespace qorvcommon
{

class DecibelsDisplayNormalizer : public IControlPointValueNormalizer
{
public:
   /** A format that is not one floating-point conversion (see CheckedFormat.h) prints the empty text. */
   DecibelsDisplayNormalizer(const corvid::String& format, corvid::float32 maximum);

   /** "dd_fmt" when the format is not empty, "dd_max" when the maximum is not 10. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   /** A format that is not safe for one float reads as the empty format. */
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;
   corvid::uint32 TypeCode() const override { return DECIBELS_DISPLAY_TYPE_CODE; }

   /** The float through the format; "-∞" at or below the floor with NORM_FLAG_MINUS_INFINITY; the empty text for a
    *  value that is not a float. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;

   /** "-∞" is the floor; otherwise the leading number with the gain sign rule (a plain 6 is -6 dB unless
    *  NORM_FLAG_RELATIVE), clamped to floor .. maximum (or the relative span). The empty text gives the empty value. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;

   corvid::uint32 CalculateChecksum() const override;

   /** The first maxCount of 0, -5, -10, -15, -20, -25, -30, -35, -45, -60, -90. */
   corvid::status_t EnumerateDenormalizedValueSequence(corvid::uint32 maxCount,
                                                       corvid::Queue<ControlPointValue>& out) const override;

   const corvid::String& GetFormat() const { return _format; }
   corvid::float32 GetMaximum() const { return _maximum; }

   /** "-∞" (the UTF-8 bytes 2D E2 88 9E). */
   static const corvid::String& GetInfinityString();

   static constexpr corvid::float32 FLOOR_DB = -90.0f;
   static constexpr corvid::float32 DEFAULT_MAXIMUM_DB = 10.0f;

   DECLARE_STANDARD_CLONE_METHOD(DecibelsDisplayNormalizer);

private:
   corvid::String _format;
   corvid::float32 _maximum;
};

} // namespace qorvcommon

#endif
