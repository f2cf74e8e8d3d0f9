// The channel test's three settings as text: which channel family is tested, the test signal and the transport.
#ifndef QORVCOMMON_NORM_CHANNELTESTTEXTNORMALIZERS_H
#define QORVCOMMON_NORM_CHANNELTESTTEXTNORMALIZERS_H

#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"
#include "qorvcommon/norm/ValueParseTypeCodes.h"

namespace qorvcommon
{

/** The tested family as an int32 address token: Input, Output, Aux, Bus or MatrixRow. */
class ChannelTestCategoryStringNormalizer : public IControlPointValueNormalizer
{
public:
   corvid::uint32 TypeCode() const override { return CHANNEL_TEST_CATEGORY_STRING_TYPE_CODE; }
   /** The family's word; "None" for any other number; the empty value for another kind. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** The token of the text read as an address whose first token is a tested family, else 0. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   /** MatrixRow, Input and Output, whatever the count. */
   corvid::status_t EnumerateDenormalizedValueSequence(corvid::uint32 maxCount,
                                                       corvid::Queue<ControlPointValue>& out) const override;
   DECLARE_STANDARD_CLONE_METHOD(ChannelTestCategoryStringNormalizer);
};

/** The test signal: 0 "Voice", 1 "Voice+Pink", 2 "Pink Noise", 3 "Log Sweep", 4 "Pink Pulse". */
class ChannelTestAudioTypeStringNormalizer : public IControlPointValueNormalizer
{
public:
   corvid::uint32 TypeCode() const override { return CHANNEL_TEST_AUDIO_TYPE_STRING_TYPE_CODE; }
   /** The signal's name, "???" for another number; the empty value for another kind. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** The signal a loosely typed text names ("pink", "sweep", "v+p" ...), else the empty value. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   /** The signals 0 .. min(maxCount, 5) - 1. */
   corvid::status_t EnumerateDenormalizedValueSequence(corvid::uint32 maxCount,
                                                       corvid::Queue<ControlPointValue>& out) const override;
   DECLARE_STANDARD_CLONE_METHOD(ChannelTestAudioTypeStringNormalizer);
};

/** The test's transport: 0 "Stop", 1 "Pause", 2 "Start", 3 "Loop". */
class ChannelTestStatusStringNormalizer : public IControlPointValueNormalizer
{
public:
   corvid::uint32 TypeCode() const override { return CHANNEL_TEST_STATUS_STRING_TYPE_CODE; }
   /** The transport's name, "???" for another number; the empty value for another kind. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** stop, paus, play or start, loop anywhere in the text (any case), else the empty value. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   /** The states 0 .. min(maxCount, 4) - 1. */
   corvid::status_t EnumerateDenormalizedValueSequence(corvid::uint32 maxCount,
                                                       corvid::Queue<ControlPointValue>& out) const override;
   DECLARE_STANDARD_CLONE_METHOD(ChannelTestStatusStringNormalizer);
};

} // namespace qorvcommon

#endif
