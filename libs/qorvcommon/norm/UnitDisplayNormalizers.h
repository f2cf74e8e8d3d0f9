// Values a user reads and types in units: early-reflection delays (int64 ns shown in ms), EQ-band gains (float dB,
// parametric or Trough band), wait and fade times (int32 ms shown in seconds) and times of day (int32 ms shown as
// h:mm:ss.mmm).
#ifndef QORVCOMMON_NORM_UNITDISPLAYNORMALIZERS_H
#define QORVCOMMON_NORM_UNITDISPLAYNORMALIZERS_H

#include "qorvcommon/norm/DisplayNormalizerSupport.h"

namespace qorvcommon
{

/** An int64 delay in ns shown in ms with five decimals; parsed into 0 .. 682656250 ns. */
class PRAXERDelayDisplayNormalizer : public IControlPointValueNormalizer
{
public:
   corvid::uint32 TypeCode() const override { return PRAX_ER_DELAY_DISPLAY_TYPE_CODE; }
   /** The empty text for a value that is not an int64. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** Typed ms, saturating, clamped; the empty text gives the empty value. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   /** One '.'; everything else is left to the caller. */
   corvid::status_t FilterInputCharacter(corvid::String& entryText,
                                         const corvid::String& typedCharacter) const override;

   static constexpr corvid::int64 MAXIMUM_NS = 682656250;

   DECLARE_STANDARD_CLONE_METHOD(PRAXERDelayDisplayNormalizer);
};

/** A float EQ-band gain in dB as "+3.5"; typed gains follow the sign rule of the decibel display. The band is the
 *  type code. */
class EQGainDisplayNormalizer : public IControlPointValueNormalizer
{
public:
   /** false: the parametric band (-18 .. 18 dB); true: the Trough band (-15 .. 15 dB). */
   explicit EQGainDisplayNormalizer(bool troughBand) : _troughBand(troughBand) {}

   corvid::uint32 TypeCode() const override
   {
      return _troughBand ? TROUGH_EQ_GAIN_DISPLAY_TYPE_CODE : EQ_GAIN_DISPLAY_TYPE_CODE;
   }
   /** The empty text for a value that is not a float. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** The empty text gives the empty value; otherwise clamped to the band's range (or the relative span). */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   /** All of -15, -10, -5, 0, 5, 10, 15, whatever maxCount is. */
   corvid::status_t EnumerateDenormalizedValueSequence(corvid::uint32 maxCount,
                                                       corvid::Queue<ControlPointValue>& out) const override;

   bool IsTroughBand() const { return _troughBand; }

   DECLARE_STANDARD_CLONE_METHOD(EQGainDisplayNormalizer);

private:
   bool _troughBand;
};

/** An int32 wait or fade time in ms shown in seconds ("1.50"); parsed into 0 .. 999990 ms. The form is not
 *  archived. */
class WaitFadeDisplayNormalizer : public IControlPointValueNormalizer
{
public:
   /** true: the abbreviated form, whole seconds from 10 s on. */
   explicit WaitFadeDisplayNormalizer(bool abbreviated) : _abbreviated(abbreviated) {}

   corvid::uint32 TypeCode() const override { return WAIT_FADE_DISPLAY_TYPE_CODE; }
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** Typed seconds (the empty text is 0), saturating, clamped. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   /** One '.'; everything else is left to the caller. */
   corvid::status_t FilterInputCharacter(corvid::String& entryText,
                                         const corvid::String& typedCharacter) const override;
   /** The first maxCount of 0, 10, 50, 100, 200, 500, 1000, 5000 ms. */
   corvid::status_t EnumerateDenormalizedValueSequence(corvid::uint32 maxCount,
                                                       corvid::Queue<ControlPointValue>& out) const override;

   bool IsAbbreviated() const { return _abbreviated; }

   static constexpr corvid::int32 MAXIMUM_MS = 999990;

   DECLARE_STANDARD_CLONE_METHOD(WaitFadeDisplayNormalizer);

private:
   bool _abbreviated;
};

/** An int32 time in ms as "1:02:03.004", or without its leading zeroes ("1:05.000", "0.500"). */
class TimeCodeMillisecondsDisplayNormalizer : public IControlPointValueNormalizer
{
public:
   explicit TimeCodeMillisecondsDisplayNormalizer(bool omitLeadingZeroes) : _omitLeadingZeroes(omitLeadingZeroes) {}

   /** "tcm_oz" only when leading zeroes are omitted. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;
   corvid::uint32 TypeCode() const override { return TIME_CODE_MILLISECONDS_DISPLAY_TYPE_CODE; }
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;

   /** The fields before the first '.' are read from the right, so that a shown text reads back as the value shown:
    *  one is seconds, two minutes and seconds, three hours, minutes and seconds (a fourth, without a '.', is
    *  milliseconds); the number after the '.' is milliseconds. Hours are taken modulo 596, minutes and seconds
    *  modulo 60, milliseconds modulo 1000; not clamped. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;

   corvid::uint32 CalculateChecksum() const override;

   bool GetOmitLeadingZeroes() const { return _omitLeadingZeroes; }

   DECLARE_STANDARD_CLONE_METHOD(TimeCodeMillisecondsDisplayNormalizer);

private:
   bool _omitLeadingZeroes;
};

} // namespace qorvcommon

#endif
