/*
 * Checksums and archives a pair of constants, stored as one list in which position alone tells the
 * raw constant from the normalized one.
 */
#include "qorvcommon/norm/ConstantControlPointValueNormalizer.h"

#include "qorvcommon/norm/NormalizerHelpers.h"

using namespace corvid;

namespace qorvcommon
{

uint32 ConstantControlPointValueNormalizer::CalculateChecksum() const
{
   return IControlPointValueNormalizer::CalculateChecksum() + _rawConstant.CalculateChecksum() +
          _normalizedConstant.CalculateChecksum();
}

status_t ConstantControlPointValueNormalizer::SaveToArchive(Message& archive) const
{
   const status_t ret = IControlPointValueNormalizer::SaveToArchive(archive);
   // The base class's part goes first, and its error is returned without adding the constants.
   return ret.IsError() ? ret : AddValueListToArchive(archive, "cc", {&_rawConstant, &_normalizedConstant});
}

status_t ConstantControlPointValueNormalizer::SetFromArchive(const Message& archive)
{
   const status_t ret = IControlPointValueNormalizer::SetFromArchive(archive);
   if (ret.IsError()) return ret;
   Queue<ControlPointValue> values;
   (void)FindValueListInArchive(archive, "cc", 0, values);
   // A short or absent list resets the missing constant to the empty value, so no earlier constant
   // is kept.
   _rawConstant = (values.GetNumItems() > 0) ? values[0] : ControlPointValue();
   _normalizedConstant = (values.GetNumItems() > 1) ? values[1] : ControlPointValue();
   return B_NO_ERROR;
}

} // namespace qorvcommon
