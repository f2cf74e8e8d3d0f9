#include "qorvcommon/core/CoreAddressPatterns.h"

namespace qorvcommon
{

static SubcuePatternTable _addressPatterns;

SubcuePatternTable& GetAllValidSubcuePatterns()
{
   return _addressPatterns;
}

} // namespace qorvcommon
