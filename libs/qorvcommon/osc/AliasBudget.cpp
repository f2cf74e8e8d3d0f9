/*
 * Ends a call that has run out of steps or processor time: the refusal is logged once, with the
 * name cut short, and the budget is emptied.
 */
#include "qorvcommon/osc/AliasBudget.h"

#include "corvid/util/SysLog.h"

using namespace corvid;

namespace qorvcommon
{

String LoggedAliasName(const String& name)
{
   constexpr uint32 shown = 64;
   // The margin of 16 spares names just over the limit: one of 80 bytes is shown whole, one of 81
   // is cut to 64 and followed by "... (81 bytes)".
   if (name.Length() <= shown + 16) return name;
   uint32 cut = shown;
   while ((cut > 0) && ((static_cast<uint8>(name[cut]) & 0xC0) == 0x80)) cut--; // a continuation byte
   return name.Substring(0, cut) + String("... (%1 bytes)").Arg(name.Length());
}

[[gnu::noinline, gnu::cold]] bool AliasWorkMeter::Refuse(AliasResolutionBudget& budget, const String& name) const
{
   if ((budget.GetLeft() > 0) && (budget.IsOverCeiling()))
      LogTime(LOG_LEVEL_ERRORS, "AliasResolver:  resolving [%s] takes more than %.3g s of processor time; refused\n",
              LoggedAliasName(name).Cstr(), static_cast<double>(budget.GetCeiling().GetCeiling()) * 1e-9);
   else if (budget.GetLeft() > 0)
      LogTime(LOG_LEVEL_ERRORS, "AliasResolver:  resolving [%s] takes more than %llu steps; refused\n",
              LoggedAliasName(name).Cstr(), static_cast<unsigned long long>(stepsPerCall));
   budget.Drain();
   return false;
}

} // namespace qorvcommon
