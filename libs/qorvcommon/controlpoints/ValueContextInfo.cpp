/*
 * Renders a value's context as text and supplies the shared invalid context.
 */
#include "qorvcommon/controlpoints/ValueContextInfo.h"

#include "qorvcommon/util/FormattedText.h"

using namespace corvid;

namespace qorvcommon
{

String ValueContextInfo::ToString() const
{
   return FormattedText("ts=%lli clp=%i subcue=%i", static_cast<long long>(ts), static_cast<int>(GetCLP()),
                        static_cast<int>(subcue));
}

const ValueContextInfo& GetInvalidValueContextInfo()
{
   // A packed word of 0 reads back as clp 0 - 1 = -1.
   static const ValueContextInfo _invalid{-1, 0, -2};
   return _invalid;
}

} // namespace qorvcommon
