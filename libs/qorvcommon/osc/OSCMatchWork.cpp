/*
 * Words the limit that stopped the matching: the ceiling of processor time if that was passed,
 * otherwise the budget of units.
 */
#include "qorvcommon/osc/OSCMatchWork.h"

#include "qorvcommon/util/FormattedText.h"

using namespace corvid;

namespace qorvcommon
{

String DescribeMatchWorkLimit(const OSCMatchWork& work)
{
   if (work.IsOverCpuCeiling())
      return FormattedText("%.3g s of processor time", static_cast<double>(work.GetCpuCeiling().GetCeiling()) * 1e-9);
   return FormattedText("%llu units of work", static_cast<unsigned long long>(work.GetBudget()));
}

} // namespace qorvcommon
