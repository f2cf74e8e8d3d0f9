// Pans (L50, C, R25) and crossfades between maps A and B (A30, C, B30): a float -1 .. 1 shown as a side letter and
// a percentage, parsed back, with an input filter that keeps typed text in the letter-and-number shape.
#ifndef QORVCOMMON_NORM_PANDISPLAYNORMALIZER_H
#define QORVCOMMON_NORM_PANDISPLAYNORMALIZER_H

#include "qorvcommon/norm/DisplayNormalizerSupport.h"

namespace qorvcommon
{

class PanDisplayNormalizer : public IControlPointValueNormalizer
{
public:
   /** true: the pan form (L, C, R); false: the crossfade form (A, C, B). */
   explicit PanDisplayNormalizer(bool panForm);

   /** "pd_p" only for the pan form. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;
   corvid::uint32 TypeCode() const override { return PAN_DISPLAY_TYPE_CODE; }

   /** The side letter and the percentage rounded half away from zero (not clamped: 1.5 is R150), the centre letter
    *  alone for 0; the empty value for a value that is not a float. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;

   /** The right side when the text holds the right letter or '+', else the left; the number from the first digit
    *  on, in percent; clamped to -1 .. 1 (or the relative span). The empty text gives the empty value. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;

   /** '.' is swallowed; '-', '+' and the side letters move the typed number to that side; the centre letter gives
    *  the centre; a digit starts a left value in an empty entry or replaces the centre. Anything else is left to the
    *  caller (B_ERROR, entry unchanged). */
   corvid::status_t FilterInputCharacter(corvid::String& entryText,
                                         const corvid::String& typedCharacter) const override;

   corvid::uint32 CalculateChecksum() const override;

   /** All of -1, -0.75, ... 1, whatever maxCount is. */
   corvid::status_t EnumerateDenormalizedValueSequence(corvid::uint32 maxCount,
                                                       corvid::Queue<ControlPointValue>& out) const override;

   bool IsPanForm() const { return _panForm; }
   const corvid::String& GetLeftLetter() const { return _left; }
   const corvid::String& GetRightLetter() const { return _right; }
   const corvid::String& GetCenterLetter() const { return _center; }

   DECLARE_STANDARD_CLONE_METHOD(PanDisplayNormalizer);

private:
   /** The letters of the form. */
   void UpdateChars();

   bool _panForm;
   corvid::String _left, _right, _center;
};

} // namespace qorvcommon

#endif
