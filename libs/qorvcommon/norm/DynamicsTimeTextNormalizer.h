// Dynamics attack, release and hold times: int64 nanoseconds shown in milliseconds ("12.300ms"), typed in
// milliseconds, snapped to a resolution and limited to a minimum .. 5 s.
#ifndef QORVCOMMON_NORM_DYNAMICSTIMETEXTNORMALIZER_H
#define QORVCOMMON_NORM_DYNAMICSTIMETEXTNORMALIZER_H

#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"
#include "qorvcommon/norm/ValueParseTypeCodes.h"

namespace qorvcommon
{

class DynamicsTimeDisplayNormalizer : public IControlPointValueNormalizer
{
public:
   /** The longest time a typed value reaches: 5 s. */
   static constexpr corvid::int64 MAXIMUM_NANOSECONDS = 5000000000LL;

   /** Times are snapped to multiples of resolution (in ns, 1 and up) and typed ones kept at minimum or above. */
   DynamicsTimeDisplayNormalizer(corvid::int64 resolution, corvid::int64 minimum);

   corvid::uint32 TypeCode() const override { return DYNAMICS_TIME_DISPLAY_TYPE_CODE; }

   /** The time rounded to the resolution, then to the microsecond, as "%lli.%03llims"; the empty text for a
    *  negative time or another kind. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** Typed milliseconds as int64 ns rounded to the resolution and clamped to minimum .. 5 s (relative: the span
    *  between them either way). Numbers too large for int64 saturate. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   /** Lets one decimal point into the entry; everything else is left to the caller (B_BAD_ARGUMENT). */
   corvid::status_t FilterInputCharacter(corvid::String& entryText,
                                         const corvid::String& typedCharacter) const override;
   /** TypeCode() + data type key + the hash of the minimum's eight bytes. */
   corvid::uint32 CalculateChecksum() const override;

   /** The interface's fields, then "mv" (int64) with the minimum unless it is 0. The resolution is not archived. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   /** The minimum from "mv" (0 when missing). */
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;

   corvid::int64 GetResolution() const { return _resolution; }
   corvid::int64 GetMinimum() const { return _minimum; }

   DECLARE_STANDARD_CLONE_METHOD(DynamicsTimeDisplayNormalizer);

private:
   corvid::int64 _resolution;
   corvid::int64 _minimum;
};

} // namespace qorvcommon

#endif
