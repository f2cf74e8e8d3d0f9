// Time-code displays: packed MIDI time-code words ("01:02:03.04 (30fps)"), 30 fps frame counts ("-00:00:01.00") and
// int64 nanosecond times in one of the nine time-code formats ("01:00:00:00.00"), each parsed back from typed text.
#ifndef QORVCOMMON_NORM_TIMECODEDISPLAYNORMALIZERS_H
#define QORVCOMMON_NORM_TIMECODEDISPLAYNORMALIZERS_H

#include "qorvcommon/norm/DisplayNormalizerSupport.h"

namespace qorvcommon
{

/** A packed MTC word (int32) with its time, its rate's short name, both or neither. Data type key 40. */
class MTCDisplayNormalizer : public IControlPointValueNormalizer
{
public:
   explicit MTCDisplayNormalizer(bool showValue = true, bool showRate = true);

   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;
   corvid::uint32 TypeCode() const override { return MTC_DISPLAY_TYPE_CODE; }

   /** "hh:mm:ss.ff (rate)" (';' between the fields of a drop-frame word), its parts, or "N/A" for a value that is
    *  not an int32 or has no format. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;

   /** One token is seconds, two minutes and seconds, three or four hours, minutes, seconds (and frames); ".ff"
    *  gives the frames. The rate comes from "NNfps" or from a "(name)" suffix as the display writes it (30 fps when
    *  neither is there); "drop" or a ';' between the fields sets the drop-frame flag. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;

   corvid::uint32 CalculateChecksum() const override;

   bool GetShowValue() const { return _showValue; }
   bool GetShowRate() const { return _showRate; }

   DECLARE_STANDARD_CLONE_METHOD(MTCDisplayNormalizer);

private:
   bool _showValue;
   bool _showRate;
};

/** A signed 30 fps frame count (int32) as "-hh:mm:ss.ff". Data type key 69. */
class MTCCountDisplayNormalizer : public IControlPointValueNormalizer
{
public:
   MTCCountDisplayNormalizer() : IControlPointValueNormalizer(69) {}

   corvid::uint32 TypeCode() const override { return MTC_COUNT_DISPLAY_TYPE_CODE; }

   /** "N/A" for a value that is not an int32; hours are not wrapped at 24. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;

   /** A leading '-' negates; the fields as the MTC display reads them (hours at most 23). */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;

   DECLARE_STANDARD_CLONE_METHOD(MTCCountDisplayNormalizer);
};

/** An int64 time in nanoseconds in a time-code format 0 .. 8. Data type key 30. */
class NanosecondSMPTEDisplayNormalizer : public IControlPointValueNormalizer
{
public:
   /** A format outside 0 .. 8 is format 0. */
   explicit NanosecondSMPTEDisplayNormalizer(corvid::uint32 format = DEFAULT_FORMAT);

   /** The format written ("ssm_f") only when it is not 30 fps. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   /** B_BAD_DATA, and nothing changed, for an "ssm_f" outside 0 .. 8. */
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;
   corvid::uint32 TypeCode() const override { return NANOSECOND_SMPTE_DISPLAY_TYPE_CODE; }

   /** The empty text for a value that is not an int64 or is INT64_MAX; otherwise "-hh:mm:ss.nnnnn" (formats 0 to 2)
    *  or "-hh:mm:ss:ff.hh" (formats 3 to 8, ';' for the drop-frame ones), the sign only for negative times. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;

   /** The time of the typed text as ParseText() reads it in this format, as an int64. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;

   /** Digits, ':', ';' and ' ' go in, and one '.'; anything else is left to the caller (B_ERROR). */
   corvid::status_t FilterInputCharacter(corvid::String& entryText,
                                         const corvid::String& typedCharacter) const override;

   corvid::uint32 CalculateChecksum() const override;

   corvid::uint32 GetFormat() const { return _format; }

   /** Typed time-code text in nanoseconds. A leading "(name)" names the format to read in (in place of the given
    *  one); any '-' negates; fields are right-aligned (the last field before a '.' is the frame in formats 3 to 8,
    *  the seconds in formats 0 to 2), the digits after the '.' are the hundredths, nanoseconds or samples. The
    *  result saturates at the int64 range (short of INT64_MAX, which shows as no time). */
   static corvid::int64 ParseText(const corvid::String& text, corvid::uint32 format);

   static constexpr corvid::uint32 DEFAULT_FORMAT = 7;

   DECLARE_STANDARD_CLONE_METHOD(NanosecondSMPTEDisplayNormalizer);

private:
   corvid::uint32 _format;
};

} // namespace qorvcommon

#endif
