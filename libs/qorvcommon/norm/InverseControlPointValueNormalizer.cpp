/*
 * Turns a normalizer around by handing each conversion to the opposite method of the inner one
 * with the flags unchanged, so an inner that takes 0 dB to 0.76 makes NormalizeValue here take
 * 0.76 to 0 dB.
 */
#include "qorvcommon/norm/InverseControlPointValueNormalizer.h"

#include "qorvcommon/norm/ControlPointValueNormalizerFactory.h"

using namespace corvid;

namespace qorvcommon
{

ControlPointValue InverseControlPointValueNormalizer::NormalizeValue(const ControlPointValue& value,
                                                                     NormFlags flags) const
{
   return _inner() ? _inner()->DenormalizeValue(value, flags) : ControlPointValue();
}

ControlPointValue InverseControlPointValueNormalizer::DenormalizeValue(const ControlPointValue& value,
                                                                       NormFlags flags) const
{
   return _inner() ? _inner()->NormalizeValue(value, flags) : ControlPointValue();
}

uint32 InverseControlPointValueNormalizer::CalculateChecksum() const
{
   return IControlPointValueNormalizer::CalculateChecksum() + (_inner() ? _inner()->CalculateChecksum() : 0);
}

status_t InverseControlPointValueNormalizer::SaveToArchive(Message& archive) const
{
   const status_t ret = IControlPointValueNormalizer::SaveToArchive(archive);
   // Without an inner normalizer the field is left out, and the archive still counts as written.
   if ((ret.IsError()) || (_inner() == nullptr)) return ret;
   return archive.AddArchiveMessage("iv_m", *_inner());
}

status_t InverseControlPointValueNormalizer::SetFromArchive(const Message& archive)
{
   const status_t ret = IControlPointValueNormalizer::SetFromArchive(archive);
   if (ret.IsError()) return ret;
   // Assigned even when nothing could be rebuilt, so an earlier inner normalizer does not survive
   // a load. A failure of the base returns before this and keeps it.
   _inner = RebuildNestedNormalizer(archive, "iv_m", 0);
   return B_NO_ERROR;
}

} // namespace qorvcommon
