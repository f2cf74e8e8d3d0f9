// Delays held as int64 nanoseconds, shown in seconds, milliseconds, microseconds, nanoseconds or the distance sound
// travels in that time (metres, feet), and parsed back into nanoseconds within the instance's range.
#ifndef QORVCOMMON_NORM_DELAYDISPLAYNORMALIZER_H
#define QORVCOMMON_NORM_DELAYDISPLAYNORMALIZER_H

#include "qorvcommon/norm/DisplayNormalizerSupport.h"

namespace qorvcommon
{

enum
{
   DELAY_UNITS_SECONDS = 0,       // "1.500S"
   DELAY_UNITS_MILLISECONDS,      // "1.235mS"
   DELAY_UNITS_MICROSECONDS,      // "1235uS"
   DELAY_UNITS_NANOSECONDS,       // "1234567nS"
   DELAY_UNITS_METRES,            // "3.43m"
   DELAY_UNITS_FEET,              // "11.27f"
   DELAY_UNITS_TENTH_MILLISECOND, // "1.2mS"
   NUM_DELAY_UNITS
};

class DelayDisplayNormalizer : public IControlPointValueNormalizer
{
public:
   /** trim: negative delays are shown (a signed correction); without it they show as the empty text. */
   DelayDisplayNormalizer(corvid::int32 units, bool showUnits, bool trim, corvid::int64 minimum, corvid::int64 maximum);

   /** Each field only when it differs from its archive default (suffix shown, milliseconds, no trim, 0 .. 2 s);
    *  every field is tried, the first failure returned. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;
   corvid::uint32 TypeCode() const override { return DELAY_DISPLAY_TYPE_CODE; }

   /** The magnitude in the unit (rounded half up to the unit's last digit shown), the sign and the suffix; the empty
    *  text for a value that is not an int64, a negative one without trim, or units outside 0 .. 6. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;

   /** The leading number in the unit (whole nanoseconds for units 3), saturating, clamped to the range (or the
    *  relative span). */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;

   /** One '.', except in nanoseconds; everything else is left to the caller. */
   corvid::status_t FilterInputCharacter(corvid::String& entryText,
                                         const corvid::String& typedCharacter) const override;

   corvid::uint32 CalculateChecksum() const override;

   corvid::int32 GetUnits() const { return _units; }
   bool GetShowUnits() const { return _showUnits; }
   bool GetTrim() const { return _trim; }
   corvid::int64 GetMinimum() const { return _minimum; }
   corvid::int64 GetMaximum() const { return _maximum; }

   static constexpr corvid::int64 DEFAULT_MAXIMUM_NS = 2000000000;

   DECLARE_STANDARD_CLONE_METHOD(DelayDisplayNormalizer);

private:
   corvid::int32 _units;
   bool _showUnits;
   bool _trim;
   corvid::int64 _minimum;
   corvid::int64 _maximum;
};

} // namespace qorvcommon

#endif
