#include "qorvcommon/derived/FadingDecibelValueCallbackRecord.h"

#include "qorvcommon/norm/DecibelNormalizers.h"

namespace qorvcommon
{

const IControlPointValueNormalizer* FadingDecibelValueCallbackRecord::GetFadeNormalizer() const
{
   return GetDecibelsNormalizer(false)(); // shared for the whole process: no reference of our own
}

} // namespace qorvcommon
