// A fading level: as a fading value, but a fade runs linearly in the position of the levels' fader law rather
// than linearly in decibels.
#ifndef QORVCOMMON_DERIVED_FADINGDECIBELVALUECALLBACKRECORD_H
#define QORVCOMMON_DERIVED_FADINGDECIBELVALUECALLBACKRECORD_H

#include "qorvcommon/derived/FadingValueCallbackRecord.h"

namespace qorvcommon
{

class FadingDecibelValueCallbackRecord : public FadingValueCallbackRecord
{
public:
   /** The shared decibels normalizer (-90 to +10 dB). */
   const IControlPointValueNormalizer* GetFadeNormalizer() const override;
};

} // namespace qorvcommon

#endif
