// What the catalogues' getters share: the non-counting reference to a normalizer that lives until the process ends,
// and the one-expression set-up of a numeric normalizer, so that each getter builds its instance, settings included,
// inside the initialisation of its function-local static (once, also when several threads make the first call).
#ifndef QORVCOMMON_NORM_SHAREDNORMALIZERSUPPORT_H
#define QORVCOMMON_NORM_SHAREDNORMALIZERSUPPORT_H

#include "qorvcommon/norm/FloatControlPointValueNormalizer.h"
#include "qorvcommon/norm/NormalizerHelpers.h"

namespace qorvcommon
{

/** A reference that does not count, for a normalizer that lives until the process ends. */
inline ConstControlPointValueNormalizerRef SharedNormalizerRef(const IControlPointValueNormalizer& n)
{
   return ConstControlPointValueNormalizerRef(&n, false);
}

/** The settings a catalogue gives a numeric normalizer; empty values leave a setting unset. */
struct NumericNormalizerSettings
{
   corvid::int32 category = -1;
   ControlPointValue step;
   ControlPointValue center;
   ControlPointValue quantum;
   corvid::uint32 digits = FLOAT_NORMALIZER_NO_ROUNDING;
};

/** n with the settings applied. */
template <typename T>
T WithSettings(T n, const NumericNormalizerSettings& s)
{
   n.SetDataTypeKey(s.category);
   n.SetStepValueRaw(s.step);
   n.SetCenterValueRaw(s.center);
   n.SetQuantumValueRaw(s.quantum);
   n.SetMaxSignificantDigits(s.digits);
   return n;
}

} // namespace qorvcommon

#endif
