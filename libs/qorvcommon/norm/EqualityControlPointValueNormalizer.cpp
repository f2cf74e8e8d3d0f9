/*
 * Compares a value with a stored reference and reports the result as a bool, and turns a true back
 * into that reference. The reference is the only state; it enters the checksum and travels in the
 * archive.
 */
#include "qorvcommon/norm/EqualityControlPointValueNormalizer.h"

#include "qorvcommon/norm/NormalizerHelpers.h"

using namespace corvid;

namespace qorvcommon
{

ControlPointValue EqualityControlPointValueNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   return MakeBoolValue(_reference == raw);
}

ControlPointValue EqualityControlPointValueNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                        NormFlags) const
{
   // The kind is checked first, so a numeric 1 does not count as true.
   const bool isTrue = (normalized.GetValueType() == VALUE_TYPE_BOOL) && (normalized.GetValueBool());
   // False stands for every value other than the reference, so there is no single value to return
   // for it.
   return isTrue ? _reference : ControlPointValue();
}

uint32 EqualityControlPointValueNormalizer::CalculateChecksum() const
{
   return IControlPointValueNormalizer::CalculateChecksum() + _reference.CalculateChecksum();
}

status_t EqualityControlPointValueNormalizer::SaveToArchive(Message& archive) const
{
   const status_t ret = IControlPointValueNormalizer::SaveToArchive(archive);
   return ret.IsError() ? ret : archive.AddFlat("eq_v", _reference);
}

status_t EqualityControlPointValueNormalizer::SetFromArchive(const Message& archive)
{
   const status_t ret = IControlPointValueNormalizer::SetFromArchive(archive);
   if (ret.IsError()) return ret;
   ControlPointValue reference;
   // When the field is missing or unreadable the reference is emptied, so an earlier one does not
   // survive the load.
   _reference = archive.FindFlat("eq_v", 0, reference).IsOK() ? reference : ControlPointValue();
   return B_NO_ERROR;
}

} // namespace qorvcommon
