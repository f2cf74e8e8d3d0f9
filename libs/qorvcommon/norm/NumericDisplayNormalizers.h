// Numbers with a fixed precision or a unit: floats with N decimals, byte counts in MB, preamp gains and analog input
// scales in whole dB with a units suffix, and UDP output rates in MB, kB or bytes per second.
#ifndef QORVCOMMON_NORM_NUMERICDISPLAYNORMALIZERS_H
#define QORVCOMMON_NORM_NUMERICDISPLAYNORMALIZERS_H

#include "qorvcommon/norm/DisplayNormalizerSupport.h"

namespace qorvcommon
{

/** A normalizer without an archive: saving and restoring are B_UNIMPLEMENTED. */
class NonArchivableControlPointValueNormalizer : public IControlPointValueNormalizer
{
public:
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;
};

/** A float with a number of decimals; it does not parse. */
class NDigitFloatDisplayNormalizer : public IControlPointValueNormalizer
{
public:
   explicit NDigitFloatDisplayNormalizer(corvid::uint32 digits) { SetDigits(digits); }

   /** "nd_n" when the digits are not 0. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;
   corvid::uint32 TypeCode() const override { return NDIGIT_FLOAT_DISPLAY_TYPE_CODE; }
   /** The float (-1 for another kind) with the digits; more than MAX_FORMAT_FIELD_WIDTH digits print nothing. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** Always the empty value. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   corvid::uint32 CalculateChecksum() const override;

   corvid::uint32 GetDigits() const { return _digits; }
   /** "%.03f" for 3 digits. */
   const corvid::String& GetFormat() const { return _format; }

   DECLARE_STANDARD_CLONE_METHOD(NDigitFloatDisplayNormalizer);

private:
   void SetDigits(corvid::uint32 digits);

   corvid::uint32 _digits = 0;
   corvid::String _format;
};

/** An int32 byte count in MB with one decimal ("1.5MB"); it neither parses nor archives. Type code 0. */
class ShowMegabytesDisplayNormalizer : public NonArchivableControlPointValueNormalizer
{
public:
   corvid::uint32 TypeCode() const override { return 0; }
   /** The empty text for a value that is not an int32; a negative count shows its sign once ("-1.5MB"). */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** Always the empty value. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;

   DECLARE_STANDARD_CLONE_METHOD(ShowMegabytesDisplayNormalizer);
};

/** A float gain in whole dB with its own copy of a units suffix ("33dBu"). */
class UnitsSuffixDisplayNormalizer : public IControlPointValueNormalizer
{
public:
   /** A null suffix is the empty one. */
   explicit UnitsSuffixDisplayNormalizer(const char* suffix) : _suffix(suffix) {}

   /** "%.0f" of the float and the suffix; "N/A" for a value that is not a float. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;

   const corvid::String& GetSuffix() const { return _suffix; }

private:
   corvid::String _suffix;
};

/** Preamp gains, parsed into whole dB 10 .. 65. Shares its type code (and so its archive) with the value normalizer
 *  PreampGainNormalizer, which the factory rebuilds in its place. */
class PreampGainDisplayNormalizer : public UnitsSuffixDisplayNormalizer
{
public:
   explicit PreampGainDisplayNormalizer(const char* suffix) : UnitsSuffixDisplayNormalizer(suffix) {}
   corvid::uint32 TypeCode() const override { return PREAMP_GAIN_DISPLAY_TYPE_CODE; }
   /** The empty value for a text beginning with 'n' ("N/A"); otherwise the leading whole number, 10 .. 65. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   /** A '.' is dropped (B_NO_ERROR, entry unchanged); anything else is left to the caller. */
   corvid::status_t FilterInputCharacter(corvid::String& entryText,
                                         const corvid::String& typedCharacter) const override;
   DECLARE_STANDARD_CLONE_METHOD(PreampGainDisplayNormalizer);
};

/** Analog input scales, parsed to 26 dB above 19 and to 16 dB otherwise. Shares its type code with the value
 *  normalizer AnalogScaleNormalizer. */
class AnalogScaleDisplayNormalizer : public UnitsSuffixDisplayNormalizer
{
public:
   explicit AnalogScaleDisplayNormalizer(const char* suffix) : UnitsSuffixDisplayNormalizer(suffix) {}
   corvid::uint32 TypeCode() const override { return ANALOG_SCALE_DISPLAY_TYPE_CODE; }
   /** The empty value for a text beginning with 'n' ("N/A"); otherwise 16 or 26. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   /** '-' and '.' are dropped (B_NO_ERROR, entry unchanged); anything else is left to the caller. */
   corvid::status_t FilterInputCharacter(corvid::String& entryText,
                                         const corvid::String& typedCharacter) const override;
   DECLARE_STANDARD_CLONE_METHOD(AnalogScaleDisplayNormalizer);
};

/** An int32 rate in bytes per second, read as unsigned: "Unlimited" (all ones), "2 MB/sec", "3 kB/sec" or "1500
 *  bytes/sec". Shares its type code with the value normalizer UDPOutputRateNormalizer. */
class UDPOutputRateDisplayNormalizer : public IControlPointValueNormalizer
{
public:
   corvid::uint32 TypeCode() const override { return UDP_OUTPUT_RATE_DISPLAY_TYPE_CODE; }
   /** The empty text for a value that is not an int32. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** A 'u' (as in "Unlimited") gives all ones; otherwise the leading number, times 2^20 with an 'M', times 2^10
    *  with a 'k'; a product past 32 bits saturates (a rate past the largest is no limit). */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   DECLARE_STANDARD_CLONE_METHOD(UDPOutputRateDisplayNormalizer);
};

} // namespace qorvcommon

#endif
