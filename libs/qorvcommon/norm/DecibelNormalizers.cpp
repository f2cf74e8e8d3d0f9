/*
 * Builds the decibel normalizers and hands out shared references to them. The getters that take a
 * fine flag keep a normal and a fine instance together, made by MakeDecibelPair with the same
 * floor, centre and digits, so these getters differ in category, maximum and normal step. The
 * other getters keep a single instance. A call after the first only picks the stored instance and
 * wraps it with SharedNormalizerRef.
 */
#include "qorvcommon/norm/DecibelNormalizers.h"

#include "corvid/util/ProcessWide.h"
#include "qorvcommon/norm/Keltor2DecibelsNormalizer.h"
#include "qorvcommon/norm/LinearFloatControlPointValueNormalizer.h"
#include "qorvcommon/norm/LogarithmicFloatControlPointValueNormalizer.h"
#include "qorvcommon/norm/SharedNormalizerSupport.h"
#include "qorvcommon/settings/ConditionalFeature.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

using Log = LogarithmicFloatControlPointValueNormalizer;

/** A normal and a fine instance, which differ only in the step. */
struct DecibelPair
{
   Log normal;
   Log fine;
};

/** The step of a normal instance: 0.1 dB with the feature on, else 1 dB (decided once per getter). */
float32 NormalDecibelStep()
{
   const ConditionalFeature fineSteps(0, FINE_DECIBEL_STEP_FEATURE, false, UINT64_MAX);
   return fineSteps.IsEnabled() ? 0.1f : 1.0f;
}

DecibelPair MakeDecibelPair(int32 category, float32 maximum, float32 normalStep)
{
   const Log n(DEFAULT_LOGARITHMIC_DIVISOR, MakeFloatValue(-90.0f), MakeFloatValue(maximum));
   NumericNormalizerSettings s{.category = category, .center = MakeFloatValue(0.0f), .digits = 3};
   s.step = MakeFloatValue(normalStep);
   const Log normal = WithSettings(n, s);
   // Both instances come from the same settings object, so normal has to be made before the step
   // is overwritten with 0.1; otherwise it would get the fine step.
   s.step = MakeFloatValue(0.1f);
   return DecibelPair{normal, WithSettings(n, s)};
}

} // namespace

ConstControlPointValueNormalizerRef GetDecibelsNormalizer(bool fine)
{
   // Both members are built at the first call, whichever one it asks for, and the feature is read
   // only then.
   static const ProcessWide<DecibelPair> _pair(MakeDecibelPair(12, 10.0f, NormalDecibelStep()));
   return SharedNormalizerRef(fine ? _pair->fine : _pair->normal);
}

ConstControlPointValueNormalizerRef GetMatrixDecibelsNormalizer(bool fine)
{
   static const ProcessWide<DecibelPair> _pair(MakeDecibelPair(111, 20.0f, NormalDecibelStep()));
   return SharedNormalizerRef(fine ? _pair->fine : _pair->normal);
}

ConstControlPointValueNormalizerRef GetMakeupGainDecibelsNormalizer(bool fine)
{
   static const ProcessWide<DecibelPair> _pair(MakeDecibelPair(43, 50.0f, 1.0f));
   return SharedNormalizerRef(fine ? _pair->fine : _pair->normal);
}

ConstControlPointValueNormalizerRef GetMeterDecibelsNormalizer()
{
   // The centre of 0 dB is also the top of this range.
   static const ProcessWide<Log> _n(
       WithSettings(Log(DEFAULT_LOGARITHMIC_DIVISOR, MakeFloatValue(-90.0f), MakeFloatValue(0.0f)),
                    {.category = 12, .step = MakeFloatValue(1.0f), .center = MakeFloatValue(0.0f)}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetKeltor2EncoderDecibelsNormalizer()
{
   // The range spans 100 dB, so a step of 0.1 dB divides it into 1000 equal moves.
   static const ProcessWide<LinearFloatControlPointValueNormalizer> _n(
       WithSettings(LinearFloatControlPointValueNormalizer(MakeFloatValue(-90.0f), MakeFloatValue(10.0f)),
                    {.category = 12, .step = MakeFloatValue(0.1f), .center = MakeFloatValue(0.0f), .digits = 3}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetKeltor2DecibelsNormalizer()
{
   static const ProcessWide<Keltor2DecibelsNormalizer> _n;
   return SharedNormalizerRef(_n.Get());
}

} // namespace qorvcommon
