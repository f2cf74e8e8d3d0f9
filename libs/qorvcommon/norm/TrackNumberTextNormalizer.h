// Multitrack track numbers as text: the raw int32 holds the zero-based track in bits 0-7 and the sub-track above;
// the text is the one-based track, with ".sub" when there is a sub-track ("3.2").
#ifndef QORVCOMMON_NORM_TRACKNUMBERTEXTNORMALIZER_H
#define QORVCOMMON_NORM_TRACKNUMBERTEXTNORMALIZER_H

#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"
#include "qorvcommon/norm/ValueParseTypeCodes.h"

namespace qorvcommon
{

class RBKMTrackStringNormalizer : public IControlPointValueNormalizer
{
public:
   corvid::uint32 TypeCode() const override { return TRACK_NUMBER_STRING_TYPE_CODE; }
   /** "track" or "track.sub"; "0" for a negative value or another kind. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** Track 1 .. 64 (larger numbers give 64, 0 and below -1), sub-track 0 .. 63 after the first '.'; typed numbers
    *  saturate rather than wrap. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   DECLARE_STANDARD_CLONE_METHOD(RBKMTrackStringNormalizer);
};

} // namespace qorvcommon

#endif
