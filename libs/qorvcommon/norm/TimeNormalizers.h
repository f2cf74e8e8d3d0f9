// The shared normalizers of times: delays and delay trims chosen by an address category token, wait and fade
// times (cached by step and maximum), and the PRAX, dynamics and AVB times. Delays are int64 nanoseconds, wait and
// fade times int32 milliseconds.
#ifndef QORVCOMMON_NORM_TIMENORMALIZERS_H
#define QORVCOMMON_NORM_TIMENORMALIZERS_H

#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"

namespace qorvcommon
{

/** The delay normalizer of Input, Output or MatrixRow (fine: step 0.1 ms instead of 1 ms); any other token is
 *  logged as unsupported and gives null. */
ConstControlPointValueNormalizerRef GetDelayNormalizerForCategory(corvid::int16 categoryToken, bool fine);
/** The same for the delay trims. */
ConstControlPointValueNormalizerRef GetDelayTrimNormalizerForCategory(corvid::int16 categoryToken, bool fine);

/** Wait and fade times 0 .. maximum ms (999 990 for a negative maximum), category 17, with that step; one cached
 *  instance per pair; null when none can be made. */
ConstControlPointValueNormalizerRef GetWaitFadeNormalizer(corvid::uint32 step, corvid::int32 maximum);

ConstControlPointValueNormalizerRef GetPRAXERDelayNormalizer();
ConstControlPointValueNormalizerRef GetPRAXReverbTimeNormalizer();
ConstControlPointValueNormalizerRef GetDynamicsTimeNormalizer();
ConstControlPointValueNormalizerRef GetDynamicsHoldTimeNormalizer();
ConstControlPointValueNormalizerRef GetAVBPresentationTimeNormalizer();

} // namespace qorvcommon

#endif
