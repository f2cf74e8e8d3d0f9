/*
 * Passes a value through a list of normalizers, each taking the result of the one before. With
 * stages A, B, C normalizing computes C(B(A(v))) and denormalizing A(B(C(v))), so each stage is
 * undone in reverse order. Null stages are skipped throughout.
 */
#include "qorvcommon/norm/MultiStageControlPointValueNormalizer.h"

#include "qorvcommon/norm/ControlPointValueNormalizerFactory.h"

using namespace corvid;

namespace qorvcommon
{

ControlPointValue MultiStageControlPointValueNormalizer::NormalizeValue(const ControlPointValue& value,
                                                                        NormFlags flags) const
{
   ControlPointValue v = value;
   for (uint32 i = 0; i < _stages.GetNumItems(); i++)
      if (_stages[i]()) v = _stages[i]()->NormalizeValue(v, flags);
   return v;
}

ControlPointValue MultiStageControlPointValueNormalizer::DenormalizeValue(const ControlPointValue& value,
                                                                          NormFlags flags) const
{
   ControlPointValue v = value;
   // Counts from the size down to 1 and indexes with i - 1, because an unsigned counter could
   // never drop below zero to end the loop.
   for (uint32 i = _stages.GetNumItems(); i > 0; i--)
      if (_stages[i - 1]()) v = _stages[i - 1]()->DenormalizeValue(v, flags);
   return v;
}

uint32 MultiStageControlPointValueNormalizer::CalculateChecksum() const
{
   uint32 sum = IControlPointValueNormalizer::CalculateChecksum();
   for (uint32 i = 0; i < _stages.GetNumItems(); i++)
      if (_stages[i]()) sum += _stages[i]()->CalculateChecksum();
   return sum;
}

status_t MultiStageControlPointValueNormalizer::SaveToArchive(Message& archive) const
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SaveToArchive(archive)).IsError()) return ret;
   // Null stages leave no gap in the archive, so a reloaded chain can be shorter but converts in
   // the same order.
   for (uint32 i = 0; i < _stages.GetNumItems(); i++)
      if ((_stages[i]()) && ((ret = archive.AddArchiveMessage("ms_m", *_stages[i]())).IsError())) return ret;
   return B_NO_ERROR;
}

status_t MultiStageControlPointValueNormalizer::SetFromArchive(const Message& archive)
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SetFromArchive(archive)).IsError()) return ret;
   // Cleared only after the base has loaded, so a failure there keeps the old stages.
   _stages.Clear();
   for (uint32 i = 0;; i++)
   {
      MessageRef nested;
      // The first missing index is the normal end of the list; an archive without stages gives an
      // empty chain.
      if ((archive.FindMessage("ms_m", i, nested).IsError()) || (nested() == nullptr)) return B_NO_ERROR;
      const ConstControlPointValueNormalizerRef stage =
          GetDefaultValueNormalizerFactory()->GetControlPointValueNormalizer(*nested());
      if (stage() == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return B_OUT_OF_MEMORY;
      }
      if (_stages.AddTail(stage).IsError()) return B_OUT_OF_MEMORY;
   }
}

} // namespace qorvcommon
