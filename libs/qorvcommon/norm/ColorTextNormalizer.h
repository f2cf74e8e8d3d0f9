// Colours (int32 0xAARRGGBB) as text: the name of one of twenty known colours, a lighter or darker variation of one
// ("light red", "very dark blue"), or red, green and blue components ("rgb 255, 128, 0").
#ifndef QORVCOMMON_NORM_COLORTEXTNORMALIZER_H
#define QORVCOMMON_NORM_COLORTEXTNORMALIZER_H

#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"
#include "qorvcommon/norm/ValueParseTypeCodes.h"

namespace qorvcommon
{

class RGBStringNormalizer : public IControlPointValueNormalizer
{
public:
   corvid::uint32 TypeCode() const override { return RGB_STRING_TYPE_CODE; }

   /** The name of a known colour (all 32 bits equal), else "r,g,b" (alpha not shown); the empty value for another
    *  kind. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** A known name (any case), a variation of one (alpha 0), else the first three numbers from the first digit on,
    *  each taken modulo 256, opaque; a text without digits is opaque black. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   /** The known colours in table order, one at a time, until the queue holds maxCount values or all twenty are in;
    *  at least one. */
   corvid::status_t EnumerateDenormalizedValueSequence(corvid::uint32 maxCount,
                                                       corvid::Queue<ControlPointValue>& out) const override;

   /** When text is prefix (any case) followed by a known colour's name, out becomes that colour with each component
    *  moved by 256 x factor (rounded, held in 0 .. 255) and alpha 0; else B_BAD_ARGUMENT and out unchanged. */
   corvid::status_t FindVariation(const corvid::String& text, const corvid::String& prefix, ControlPointValue& out,
                                  corvid::float32 factor) const;

   DECLARE_STANDARD_CLONE_METHOD(RGBStringNormalizer);
};

} // namespace qorvcommon

#endif
