// Returns one fixed value in each direction, whatever the input (type code 'norr').
#ifndef QORVCOMMON_NORM_CONSTANTCONTROLPOINTVALUENORMALIZER_H
#define QORVCOMMON_NORM_CONSTANTCONTROLPOINTVALUENORMALIZER_H

#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"
#include "qorvcommon/norm/NormalizerTypeCodes.h"

namespace qorvcommon
{

// Neither direction looks at its input or flags, so the original value cannot be recovered:
// denormalizing any normalized value yields the raw constant.
class ConstantControlPointValueNormalizer : public IControlPointValueNormalizer
{
public:
   // Leaves both constants empty, which is the state in which the factory creates the object
   // before SetFromArchive fills it.
   ConstantControlPointValueNormalizer() = default;
   ConstantControlPointValueNormalizer(const ControlPointValue& rawConstant,
                                       const ControlPointValue& normalizedConstant)
       : _rawConstant(rawConstant), _normalizedConstant(normalizedConstant)
   {
   }

   corvid::uint32 TypeCode() const override { return CONSTANT_NORMALIZER_TYPE_CODE; }
   ControlPointValue NormalizeValue(const ControlPointValue&, NormFlags) const override { return _normalizedConstant; }
   ControlPointValue DenormalizeValue(const ControlPointValue&, NormFlags) const override { return _rawConstant; }
   corvid::uint32 CalculateChecksum() const override;
   /** "cc": the raw constant, then the normalized constant. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   // Replaces both constants once the base class has accepted the archive; if the base class
   // fails, they keep their values.
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;

   // The reference is to the member itself, so a later SetFromArchive changes what it shows.
   const ControlPointValue& GetRawConstant() const { return _rawConstant; }
   const ControlPointValue& GetNormalizedConstant() const { return _normalizedConstant; }

   DECLARE_STANDARD_CLONE_METHOD(ConstantControlPointValueNormalizer);

private:
   // Result of DenormalizeValue, and first in the archived list.
   ControlPointValue _rawConstant;
   // Result of NormalizeValue, and second in the archived list.
   ControlPointValue _normalizedConstant;
};

} // namespace qorvcommon

#endif
