// Swaps the two directions of the normalizer it holds (type code 'norv').
#ifndef QORVCOMMON_NORM_INVERSECONTROLPOINTVALUENORMALIZER_H
#define QORVCOMMON_NORM_INVERSECONTROLPOINTVALUENORMALIZER_H

#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"
#include "qorvcommon/norm/NormalizerTypeCodes.h"

namespace qorvcommon
{

class InverseControlPointValueNormalizer : public IControlPointValueNormalizer
{
public:
   InverseControlPointValueNormalizer() = default;
   explicit InverseControlPointValueNormalizer(const ConstControlPointValueNormalizerRef& inner) : _inner(inner) {}

   corvid::uint32 TypeCode() const override { return INVERSE_NORMALIZER_TYPE_CODE; }
   /** The inner normalizer's DenormalizeValue; the empty value without one. */
   ControlPointValue NormalizeValue(const ControlPointValue& value, NormFlags flags) const override;
   /** The inner normalizer's NormalizeValue; the empty value without one. */
   ControlPointValue DenormalizeValue(const ControlPointValue& value, NormFlags flags) const override;
   corvid::uint32 CalculateChecksum() const override;
   /** "iv_m": the inner normalizer's archive, when there is one. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   /** The inner normalizer is rebuilt by the default factory; one that cannot be rebuilt leaves none. */
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;

   void SetInnerNormalizer(const ConstControlPointValueNormalizerRef& inner) { _inner = inner; }
   const ConstControlPointValueNormalizerRef& GetInnerNormalizer() const { return _inner; }

   DECLARE_STANDARD_CLONE_METHOD(InverseControlPointValueNormalizer);

private:
   ConstControlPointValueNormalizerRef _inner;
};

} // namespace qorvcommon

#endif
