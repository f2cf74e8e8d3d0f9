/*
 * Supplies preset normalizers for equalizer, filter and array control values, each defined by its
 * range, category and, where given, step and centre. Every getter builds its object in a
 * function-local static on the first call and hands out a reference to that same object
 * afterwards. Since callers share these objects, changing a preset changes it for all users of
 * that getter. Frequencies and Q use the exponential scale, except in the linear frequency
 * variant; the other presets are linear.
 */
#include "qorvcommon/norm/EqualizerNormalizers.h"

#include "qorvcommon/norm/ExponentialFloatControlPointValueNormalizer.h"
#include "qorvcommon/norm/LinearFloatControlPointValueNormalizer.h"
#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/norm/SharedNormalizerSupport.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

using namespace value_shorthands;

using Linear = LinearFloatControlPointValueNormalizer;
using Exponential = ExponentialFloatControlPointValueNormalizer;

// The bands differ in their limits alone; step, category and centre are common to them, and 2000
// lies inside all four ranges.
Exponential MakeTroughFrequency(float32 minimum, float32 maximum)
{
   return WithSettings(Exponential(F(minimum), F(maximum)), {.category = 7, .step = F(10.0f), .center = F(2000.0f)});
}

// Grouping the bands lets one static build them together on the first request for any of them.
struct TroughFrequencies
{
   Exponential bands[4];
};

struct TroughSlopes
{
   Linear low;
   Linear high;
};

} // namespace

ConstControlPointValueNormalizerRef GetEQGainNormalizer()
{
   static const ProcessWide<Linear> _n(
       WithSettings(Linear(F(-18.0f), F(18.0f)), {.category = 11, .step = F(1.0f), .center = F(0.0f)}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetEQFrequencyNormalizer()
{
   // On this scale the halfway position is 10 * sqrt(2000), about 447, while the given centre of
   // 2000 sits near position 0.70.
   static const ProcessWide<Exponential> _n(
       WithSettings(Exponential(F(10.0f), F(20000.0f)), {.category = 7, .step = F(10.0f), .center = F(2000.0f)}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetLinearEQFrequencyNormalizer()
{
   // The range and centre match GetEQFrequencyNormalizer, but the step is 1 instead of 10 and
   // positions are spread evenly.
   static const ProcessWide<Linear> _n(
       WithSettings(Linear(F(10.0f), F(20000.0f)), {.category = 7, .step = F(1.0f), .center = F(2000.0f)}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetEQQNormalizer()
{
   // With no step or centre given, the base class derives them: a step of (10 - 0.5) / 100 = 0.095
   // and a centre of 0.5 * sqrt(20), about 2.24.
   static const ProcessWide<Exponential> _n(WithSettings(Exponential(F(0.5f), F(10.0f)), {.category = 6}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetTroughSlopeNormalizer(int band)
{
   // The two instances differ in category alone, so the band affects what is reported and not the
   // scaling.
   static const TroughSlopes _slopes{WithSettings(Linear(I(1), I(8)), {.category = 81, .step = I(1), .center = I(4)}),
                                     WithSettings(Linear(I(1), I(8)), {.category = 82, .step = I(1), .center = I(4)})};
   return SharedNormalizerRef((band < 2) ? _slopes.low : _slopes.high);
}

ConstControlPointValueNormalizerRef GetTroughGainNormalizer()
{
   static const ProcessWide<Linear> _n(
       WithSettings(Linear(F(-15.0f), F(15.0f)), {.category = 80, .step = F(1.0f), .center = F(0.0f)}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetTroughFrequencyNormalizer(int band)
{
   // Each band's limits are twice those of the band before, with a constant ratio of 125, so a
   // given position moves up one octave per band.
   static const TroughFrequencies _frequencies{
       {MakeTroughFrequency(20.0f, 2500.0f), MakeTroughFrequency(40.0f, 5000.0f), MakeTroughFrequency(80.0f, 10000.0f),
        MakeTroughFrequency(160.0f, 20000.0f)}};
   // Limiting the band keeps the index inside the four-element array: -1 uses band 0 and 7 uses
   // band 3.
   return SharedNormalizerRef(_frequencies.bands[(band < 0) ? 0 : ((band > 3) ? 3 : band)]);
}

ConstControlPointValueNormalizerRef GetLowPassFrequencyNormalizer()
{
   // The ratio of the limits is 625, so the halfway position is 32 * 25 = 800; the given centre is
   // half the maximum instead.
   static const ProcessWide<Exponential> _n(
       WithSettings(Exponential(F(32.0f), F(20000.0f)), {.category = 100, .step = F(1.0f), .center = F(10000.0f)}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetHighPassFrequencyNormalizer()
{
   // These limits and the centre are half those of the low-pass preset, so the same position gives
   // half the frequency.
   static const ProcessWide<Exponential> _n(
       WithSettings(Exponential(F(16.0f), F(10000.0f)), {.category = 102, .step = F(1.0f), .center = F(5000.0f)}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetKEVAArraySplayNormalizer()
{
   static const ProcessWide<Linear> _n(
       WithSettings(Linear(F(10.0f), F(99.0f)), {.category = 104, .step = F(1.0f), .center = F(45.0f)}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetKEVAOutputSizeNormalizer()
{
   static const ProcessWide<Linear> _n(WithSettings(Linear(I(1), I(2)), {.category = 106}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetKEVAElementCountNormalizer()
{
   static const ProcessWide<Linear> _n(WithSettings(Linear(I(8), I(32)), {.category = 107}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetKEVAElementLocationNormalizer()
{
   static const ProcessWide<Linear> _n(WithSettings(Linear(I(1), I(32)), {.category = 108}));
   return SharedNormalizerRef(_n.Get());
}

ConstControlPointValueNormalizerRef GetKEVAFirstOutputNormalizer()
{
   static const ProcessWide<Linear> _n(WithSettings(Linear(I(1), I(16)), {.category = 109}));
   return SharedNormalizerRef(_n.Get());
}

} // namespace qorvcommon
