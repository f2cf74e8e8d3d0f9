// Numbers with a word of their own as text: x/y points and normalized fractions, either of which may be
// "indeterminate", and trajectory repetitions, which may be "Infinite".
#ifndef QORVCOMMON_NORM_NUMBERTEXTNORMALIZERS_H
#define QORVCOMMON_NORM_NUMBERTEXTNORMALIZERS_H

#include "qorvcommon/norm/StringControlPointValueNormalizer.h"
#include "qorvcommon/norm/ValueParseTypeCodes.h"

namespace qorvcommon
{

/** Points as "x, y"; bool false stands for an indeterminate point. */
class PointStringNormalizer : public IControlPointValueNormalizer
{
public:
   corvid::uint32 TypeCode() const override { return POINT_STRING_TYPE_CODE; }
   /** "%g, %g" of a point, "indeterminate" for bool false; the empty value for anything else. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** "x, y" (a missing coordinate is 0), bool false for a text beginning with i, the empty value for the empty
    *  text. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   DECLARE_STANDARD_CLONE_METHOD(PointStringNormalizer);
};

/** Floats 0 .. 1 as percentages ("50.00%"); bool false stands for indeterminate. */
class NormFloatStringControlPointValueNormalizer : public StringControlPointValueNormalizer
{
public:
   NormFloatStringControlPointValueNormalizer();

   corvid::uint32 TypeCode() const override { return NORM_FLOAT_STRING_TYPE_CODE; }
   /** The percentage of a float, "indeterminate" for bool false; the empty value for anything else. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** The typed percentage as a fraction clamped to 0 .. 1 (-1 .. 1 relative); bool false for a text beginning with
    *  i; the empty value for the empty text. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   DECLARE_STANDARD_CLONE_METHOD(NormFloatStringControlPointValueNormalizer);
};

/** Trajectory repetitions: floats -1 (infinite) .. 1000, "%.02f". */
class RepetitionsDisplayNormalizer : public StringControlPointValueNormalizer
{
public:
   RepetitionsDisplayNormalizer();

   corvid::uint32 TypeCode() const override { return REPETITIONS_DISPLAY_TYPE_CODE; }
   /** "Infinite" below 0, else the number. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** -1 for a text with an i in it, else the number clamped to -1 .. 1000. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   /** A typed i makes the entry "Infinite" (B_NO_ERROR); anything else is left to the caller. */
   corvid::status_t FilterInputCharacter(corvid::String& entryText,
                                         const corvid::String& typedCharacter) const override;
   /** The first min(maxCount, 8) of 1, 2, 3, 4, 5, 10, 100 and -1. */
   corvid::status_t EnumerateDenormalizedValueSequence(corvid::uint32 maxCount,
                                                       corvid::Queue<ControlPointValue>& out) const override;
   DECLARE_STANDARD_CLONE_METHOD(RepetitionsDisplayNormalizer);
};

} // namespace qorvcommon

#endif
