// The shared normalizers of equalizer gains, frequencies and Q, of the Trough band, of the low- and high-pass
// filters and of the KEVA array's beam control.
#ifndef QORVCOMMON_NORM_EQUALIZERNORMALIZERS_H
#define QORVCOMMON_NORM_EQUALIZERNORMALIZERS_H

#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"

namespace qorvcommon
{

ConstControlPointValueNormalizerRef GetEQGainNormalizer();
ConstControlPointValueNormalizerRef GetEQFrequencyNormalizer();
ConstControlPointValueNormalizerRef GetLinearEQFrequencyNormalizer();
ConstControlPointValueNormalizerRef GetEQQNormalizer();
/** Bands below 2 share one instance (category 81), the others another (82). */
ConstControlPointValueNormalizerRef GetTroughSlopeNormalizer(int band);
ConstControlPointValueNormalizerRef GetTroughGainNormalizer();
/** The band is limited to 0..3; every band reports category 7. */
ConstControlPointValueNormalizerRef GetTroughFrequencyNormalizer(int band);
ConstControlPointValueNormalizerRef GetLowPassFrequencyNormalizer();
ConstControlPointValueNormalizerRef GetHighPassFrequencyNormalizer();
ConstControlPointValueNormalizerRef GetKEVAArraySplayNormalizer();
ConstControlPointValueNormalizerRef GetKEVAOutputSizeNormalizer();
ConstControlPointValueNormalizerRef GetKEVAElementCountNormalizer();
ConstControlPointValueNormalizerRef GetKEVAElementLocationNormalizer();
ConstControlPointValueNormalizerRef GetKEVAFirstOutputNormalizer();

} // namespace qorvcommon

#endif
