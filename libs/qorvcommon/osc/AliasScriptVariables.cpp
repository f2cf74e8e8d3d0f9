// AliasResolver::GetEnvironmentVariablesForPythonScript(): the "alias_" variables of the scripts a system runs, all of
// them or none.
#include "corvid/util/SysLog.h"
#include "qorvcommon/osc/AliasPatternCache.h"
#include "qorvcommon/osc/AliasResolver.h"

using namespace corvid;

namespace qorvcommon
{

status_t AliasResolver::GetEnvironmentVariablesForPythonScript(Hashtable<String, String>& variables) const
{
   return GetEnvironmentVariablesForPythonScript(variables, NewCallBudget());
}

status_t AliasResolver::GetEnvironmentVariablesForPythonScript(Hashtable<String, String>& variables,
                                                               const AliasResolutionBudget& total) const
{
   // All the variables are resolved within the call's one budget, so that a table made to be costly still costs a
   // bounded time; the wildcards of the call are compiled and compared with the aliases once, whichever variables
   // name them. A variable that cannot be made fails the call: a script must not run with some of its variables
   // silently missing. The variables are gathered apart and handed over only once all of them are made.
   if (_indexFailed) return B_OUT_OF_MEMORY;
   static const Hashtable<String, Void> noExtraNames;
   Hashtable<String, String> made;
   status_t ret = made.EnsureSize(_aliases.GetNumItems());
   if (ret.IsError()) return ret;
   Hashtable<String, Void> results;
   AliasPatternCache patternCache;
   AliasResolutionBudget budget = total; // each variable takes from what the ones before it left
   uint64 written = 0;                   // the variables' bytes
   uint32 numHoldingEquals = 0;
   const String* firstHoldingEquals = nullptr;
   for (auto it = _aliases.GetIterator(); it.HasCurrent(); it++)
   {
      const String& name = it.CurrentValue()()->GetName();
      results.Clear();
      const uint64 before = budget.GetLeft();
      // The name comes from the system's database; an '=' in it would make the script's environment entry name some
      // other variable. It is read for one (paid for); such names give no variable and are logged once, together.
      ret = _meter.Pay(AliasReadCost(name), budget, name) ? B_NO_ERROR : B_ALIAS_RESOLUTION_LIMIT;
      if ((ret.IsOK()) && (name.IndexOf('=') >= 0))
      {
         if (numHoldingEquals++ == 0) firstHoldingEquals = &name;
      }
      else if (ret.IsOK())
         ret = ResolveListWithBudget(noExtraNames, name, results, budget, &patternCache);
      // The variable is made: its name and its values joined.
      String value;
      if ((ret.IsOK()) && (results.HasItems()) &&
          ((!_meter.Pay(AliasEntryCost(name, made.GetNumItems()) + AliasBytesCost(6), budget, name)) ||
           (!JoinValues(results, budget, name, value))))
         ret = B_ALIAS_RESOLUTION_LIMIT;
      if (ret.IsError())
      {
         // Which ran out: a variable's budget (it had a whole one), or what was left of all the variables' (a spent
         // budget has none left), or the call's ceiling of processor time.
         const bool pastTotal =
             (budget.GetLeft() == 0) && (before < MAX_ALIAS_RESOLUTION_STEPS) && (!budget.IsOverCeiling());
         if ((ret == B_ALIAS_RESOLUTION_LIMIT) && (pastTotal))
            LogTime(LOG_LEVEL_ERRORS,
                    "AliasResolver:  The script variable alias_%s is past the %llu steps that all the variables may "
                    "take; no variables given\n",
                    LoggedAliasName(name).Cstr(), static_cast<unsigned long long>(total.GetLeft()));
         else
            LogTime(LOG_LEVEL_ERRORS,
                    "AliasResolver:  The script variable alias_%s cannot be made [%s]; no variables "
                    "given\n",
                    LoggedAliasName(name).Cstr(), ret());
         return ret;
      }
      if (results.IsEmpty()) continue;
      written += 6 + name.Length() + value.Length();
      if (written > MAX_ALIAS_WRITTEN_BYTES)
      {
         LogTime(LOG_LEVEL_ERRORS,
                 "AliasResolver:  The script variables would take more than %llu bytes at alias_%s; no variables "
                 "given\n",
                 static_cast<unsigned long long>(MAX_ALIAS_WRITTEN_BYTES), LoggedAliasName(name).Cstr());
         return B_ALIAS_RESOLUTION_LIMIT;
      }
      if (made.Put(String("alias_") + name, value).IsError()) return B_OUT_OF_MEMORY;
   }
   if (numHoldingEquals > 0)
      LogTime(LOG_LEVEL_WARNINGS,
              "AliasResolver:  %u aliases give no script variable, as their names hold '=' (the first: [%s])\n",
              numHoldingEquals, LoggedAliasName(*firstHoldingEquals).Cstr());

   if (variables.IsEmpty())
   {
      variables.SwapContents(made);
      return B_NO_ERROR;
   }
   return variables.Put(made); // room for all of them is made first: all are put, or none
}

} // namespace qorvcommon
