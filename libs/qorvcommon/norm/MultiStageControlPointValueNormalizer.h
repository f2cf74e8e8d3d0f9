// Chains normalizers (type code 'nors'): a value is normalized through every stage from the first to the last and
// denormalized from the last to the first.
#ifndef QORVCOMMON_NORM_MULTISTAGECONTROLPOINTVALUENORMALIZER_H
#define QORVCOMMON_NORM_MULTISTAGECONTROLPOINTVALUENORMALIZER_H

#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"
#include "qorvcommon/norm/NormalizerTypeCodes.h"

namespace qorvcommon
{

class MultiStageControlPointValueNormalizer : public IControlPointValueNormalizer
{
public:
   MultiStageControlPointValueNormalizer() = default;

   corvid::uint32 TypeCode() const override { return MULTI_STAGE_NORMALIZER_TYPE_CODE; }
   /** Appends a stage; set-up only, before the normalizer is shared. */
   corvid::status_t AddStage(const ConstControlPointValueNormalizerRef& stage) { return _stages.AddTail(stage); }
   const corvid::Queue<ConstControlPointValueNormalizerRef>& GetStages() const { return _stages; }

   /** Every stage's NormalizeValue, first to last; no stages: the value unchanged. */
   ControlPointValue NormalizeValue(const ControlPointValue& value, NormFlags flags) const override;
   /** Every stage's DenormalizeValue, last to first. */
   ControlPointValue DenormalizeValue(const ControlPointValue& value, NormFlags flags) const override;
   corvid::uint32 CalculateChecksum() const override;
   /** "ms_m": one archive per stage, in stage order. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   /** B_OUT_OF_MEMORY when a stage cannot be rebuilt; the stages before it stay. */
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;

   DECLARE_STANDARD_CLONE_METHOD(MultiStageControlPointValueNormalizer);

private:
   corvid::Queue<ConstControlPointValueNormalizerRef> _stages;
};

} // namespace qorvcommon

#endif
