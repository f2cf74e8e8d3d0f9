// Coded values as words and loosely typed words back into codes: address category tokens, the taper type, the input
// mode and the time-code hint. Abbreviations and any letter case are accepted where a user types.
#ifndef QORVCOMMON_NORM_ENUMERATEDTEXTNORMALIZERS_H
#define QORVCOMMON_NORM_ENUMERATEDTEXTNORMALIZERS_H

#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"
#include "qorvcommon/norm/ValueParseTypeCodes.h"

namespace qorvcommon
{

/** An int32 holding a 16-bit address token and the token's word ("Input" for -32758). */
class CategoryControlPointValueNormalizer : public IControlPointValueNormalizer
{
public:
   corvid::uint32 TypeCode() const override { return CATEGORY_TOKEN_STRING_TYPE_CODE; }
   /** The word of the token (the int32 cut to 16 bits); the empty value for a token without one. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** The token of the word, in any case, as a signed int32; the empty value for an unknown word. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   DECLARE_STANDARD_CLONE_METHOD(CategoryControlPointValueNormalizer);
};

/** The fader taper: 0 "Default", 1 "Alternate". */
class TaperTypeStringNormalizer : public IControlPointValueNormalizer
{
public:
   corvid::uint32 TypeCode() const override { return TAPER_TYPE_STRING_TYPE_CODE; }
   /** "Default", "Alternate", "???" for another number; the empty value for another kind. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** 1 for a text holding "alt", 0 for one holding "def" (any case), else the empty value. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   /** 0 and 1, whatever the count. */
   corvid::status_t EnumerateDenormalizedValueSequence(corvid::uint32 maxCount,
                                                       corvid::Queue<ControlPointValue>& out) const override;
   DECLARE_STANDARD_CLONE_METHOD(TaperTypeStringNormalizer);
};

/** The mode of an input: "None", "Analog", "AES3L", "AES3R", "AVB". */
class InputModeDisplayNormalizer : public IControlPointValueNormalizer
{
public:
   corvid::uint32 TypeCode() const override { return INPUT_MODE_DISPLAY_TYPE_CODE; }
   /** The mode's name, "???" for another number; the empty value for another kind. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** The first mode whose name the trimmed text begins (any case; "???" is mode 5), 0 for none; the empty value
    *  for the empty text. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   /** The modes 0 .. min(maxCount, 5) - 1. */
   corvid::status_t EnumerateDenormalizedValueSequence(corvid::uint32 maxCount,
                                                       corvid::Queue<ControlPointValue>& out) const override;
   DECLARE_STANDARD_CLONE_METHOD(InputModeDisplayNormalizer);
};

/** The time-code hint: bits 0-7 the frame rate (1 29.97, 2 30), bits 8-15 the drop mode (1 drop, 2 non-drop). */
class TimeCodeHintStringNormalizer : public IControlPointValueNormalizer
{
public:
   corvid::uint32 TypeCode() const override { return TIME_CODE_HINT_STRING_TYPE_CODE; }
   /** "30 non-drop", "29.97 drop" ... (parts that are not set are left out); the empty value for another kind. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** Rate from "30" or "29", drop mode from an n (non-drop) or a d (drop). */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   DECLARE_STANDARD_CLONE_METHOD(TimeCodeHintStringNormalizer);
};

} // namespace qorvcommon

#endif
