// Turns a channel number into its text and a typed channel number back into a number limited to 0 .. a maximum.
// Its type code is 0: it is made where it is used and never rebuilt from an archive.
#ifndef QORVCOMMON_NORM_CHANNELSENDNORMALIZER_H
#define QORVCOMMON_NORM_CHANNELSENDNORMALIZER_H

#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"

namespace qorvcommon
{

class ChannelSendNormalizer : public IControlPointValueNormalizer
{
public:
   explicit ChannelSendNormalizer(corvid::int32 maxChannel) : _maxChannel(maxChannel) {}

   corvid::uint32 TypeCode() const override { return 0; }

   /** The int32 (0 for another kind) printed as "%i". */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;

   /** The text's leading number, as atoi reads it (saturating), limited to 0 .. the maximum channel. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;

   corvid::int32 GetMaxChannel() const { return _maxChannel; }

   DECLARE_STANDARD_CLONE_METHOD(ChannelSendNormalizer);

private:
   corvid::int32 _maxChannel;
};

} // namespace qorvcommon

#endif
