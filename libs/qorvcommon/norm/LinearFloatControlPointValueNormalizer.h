// The straight-line numeric normalizer (type code 'norm').
#ifndef QORVCOMMON_NORM_LINEARFLOATCONTROLPOINTVALUENORMALIZER_H
#define QORVCOMMON_NORM_LINEARFLOATCONTROLPOINTVALUENORMALIZER_H

#include "qorvcommon/norm/FloatControlPointValueNormalizer.h"
#include "qorvcommon/norm/NormalizerTypeCodes.h"

namespace qorvcommon
{

class LinearFloatControlPointValueNormalizer : public FloatControlPointValueNormalizer
{
public:
   using FloatControlPointValueNormalizer::FloatControlPointValueNormalizer;

   corvid::uint32 TypeCode() const override { return LINEAR_NORMALIZER_TYPE_CODE; }
   corvid::float32 MapFloatValue(corvid::float32 position) const override { return position; }
   corvid::float32 UnmapFloatValue(corvid::float32 position) const override { return position; }

   DECLARE_STANDARD_CLONE_METHOD(LinearFloatControlPointValueNormalizer);
};

} // namespace qorvcommon

#endif
