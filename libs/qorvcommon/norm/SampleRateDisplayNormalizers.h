// Small int32 displays of the audio network's settings: sample rates in kHz (snapped to the rates the system can
// transmit when set), AES clock sources by name, and a cue list and entry packed in one int32 ("3,5").
#ifndef QORVCOMMON_NORM_SAMPLERATEDISPLAYNORMALIZERS_H
#define QORVCOMMON_NORM_SAMPLERATEDISPLAYNORMALIZERS_H

#include "qorvcommon/norm/DisplayNormalizerSupport.h"

namespace qorvcommon
{

/** The transmit rate (48000, 64000, 96000 or 192000 Hz) nearest to rate; on a tie the lower one. */
int GetClosestSupportedAESTransmitValue(int rate);

/** A sample rate in Hz. Data type key 73; the form is not archived. */
class SampleRateDisplayNormalizer : public IControlPointValueNormalizer
{
public:
   /** false: the setting form ("44 kHz", a parse snaps to a transmit rate); true: the meter form ("44.10"). */
   explicit SampleRateDisplayNormalizer(bool meterForm) : IControlPointValueNormalizer(73), _meterForm(meterForm) {}

   corvid::uint32 TypeCode() const override { return SAMPLE_RATE_DISPLAY_TYPE_CODE; }

   /** The empty text for a negative rate or a value that is not an int32. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;

   /** The leading number in kHz; in the meter form the first three digits after a '.' are further Hz; the setting
    *  form snaps to a transmit rate. Saturates at the int32 range. The empty text gives the empty value. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;

   /** The meter form takes one '.'; everything else is left to the caller (B_ERROR). */
   corvid::status_t FilterInputCharacter(corvid::String& entryText,
                                         const corvid::String& typedCharacter) const override;

   /** The transmit rates, while the queue holds fewer than maxCount items. */
   corvid::status_t EnumerateDenormalizedValueSequence(corvid::uint32 maxCount,
                                                       corvid::Queue<ControlPointValue>& out) const override;

   bool IsMeterForm() const { return _meterForm; }

   DECLARE_STANDARD_CLONE_METHOD(SampleRateDisplayNormalizer);

private:
   bool _meterForm;
};

/** An AES clock-source code: 0 to 11 "AES Input Pair 1" to "AES Input Pair 12", 12 "Internal 96kHz", 13 "External
 *  (local)". Data type key 40. */
class AESClockSourceDisplayNormalizer : public IControlPointValueNormalizer
{
public:
   AESClockSourceDisplayNormalizer() : IControlPointValueNormalizer(40) {}

   corvid::uint32 TypeCode() const override { return AES_CLOCK_SOURCE_DISPLAY_TYPE_CODE; }

   /** The empty value for a code outside 0 .. 13 or a value that is not an int32. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;

   /** A number names the pair (1 to 12) or 96 the internal clock; without digits a text with an 'i' is internal
    *  (12), one with an 'e' and no 'i' external (13). Anything else gives the empty value. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;

   /** The codes 0 to 13, while the queue holds fewer than maxCount items. */
   corvid::status_t EnumerateDenormalizedValueSequence(corvid::uint32 maxCount,
                                                       corvid::Queue<ControlPointValue>& out) const override;

   DECLARE_STANDARD_CLONE_METHOD(AESClockSourceDisplayNormalizer);
};

/** A cue list (bits 16 to 30) and an entry in it (bits 0 to 15); negative means unset. Data type key 75. */
class CueListEntryIDChordDisplayNormalizer : public IControlPointValueNormalizer
{
public:
   CueListEntryIDChordDisplayNormalizer() : IControlPointValueNormalizer(75) {}

   corvid::uint32 TypeCode() const override { return CUE_LIST_ENTRY_ID_CHORD_DISPLAY_TYPE_CODE; }

   /** "list,entry", "Unset" for a negative value, the empty value for a value that is not an int32. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;

   /** The first two runs of digits, each cut to a signed 16-bit number; -1 unless both exist and neither is
    *  negative. The empty text gives the empty value. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;

   DECLARE_STANDARD_CLONE_METHOD(CueListEntryIDChordDisplayNormalizer);
};

} // namespace qorvcommon

#endif
