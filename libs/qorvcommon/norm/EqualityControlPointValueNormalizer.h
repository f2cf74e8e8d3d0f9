// Turns a value into a bool that says whether it equals a reference value (type code 'nort').
#ifndef QORVCOMMON_NORM_EQUALITYCONTROLPOINTVALUENORMALIZER_H
#define QORVCOMMON_NORM_EQUALITYCONTROLPOINTVALUENORMALIZER_H

#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"
#include "qorvcommon/norm/NormalizerTypeCodes.h"

namespace qorvcommon
{

class EqualityControlPointValueNormalizer : public IControlPointValueNormalizer
{
public:
   EqualityControlPointValueNormalizer() = default;
   explicit EqualityControlPointValueNormalizer(const ControlPointValue& reference) : _reference(reference) {}

   corvid::uint32 TypeCode() const override { return EQUALITY_NORMALIZER_TYPE_CODE; }
   /** bool (reference == value), by exact value equality. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** The reference for the bool true, else the empty value. */
   ControlPointValue DenormalizeValue(const ControlPointValue& normalized, NormFlags flags) const override;
   corvid::uint32 CalculateChecksum() const override;
   /** "eq_v": the reference's flat form. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;

   const ControlPointValue& GetReference() const { return _reference; }

   DECLARE_STANDARD_CLONE_METHOD(EqualityControlPointValueNormalizer);

private:
   ControlPointValue _reference;
};

} // namespace qorvcommon

#endif
