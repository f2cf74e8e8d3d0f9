/*
 * Converts channel numbers to decimal text and typed text back to a channel within range.
 */
#include "qorvcommon/norm/ChannelSendNormalizer.h"

#include <cstdio>

#include "qorvcommon/norm/NumberConversions.h"

using namespace corvid;

namespace qorvcommon
{

ControlPointValue ChannelSendNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   // The longest int32 text, "-2147483648", needs 12 bytes with its terminator.
   char buf[16];
   snprintf(buf, sizeof(buf), "%i", static_cast<int>(raw.GetValueInt32(0)));
   ControlPointValue ret;
   ret.SetValueString(buf);
   return ret;
}

ControlPointValue ChannelSendNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags) const
{
   int32 channel = ParseLeadingInt32(text.GetValueString().Cstr());
   // With a maximum of 64, "70" gives 64 and "-3" gives 0.
   if (channel > _maxChannel) channel = _maxChannel;
   if (channel < 0) channel = 0;
   ControlPointValue ret;
   ret.SetValueInt32(channel);
   return ret;
}

} // namespace qorvcommon
