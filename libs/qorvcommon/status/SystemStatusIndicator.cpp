/*
 * Walks the module fields, the status messages inside each and the string fields inside those, and
 * appends one line per shown key to a single text. Names and wording come from the free functions
 * of StatusTextParser; this code decides what is skipped, how lines are joined and which levels
 * count.
 */
#include "qorvcommon/status/SystemStatusIndicator.h"

#include "corvid/util/SysLog.h"
#include "qorvcommon/status/StatusTextParser.h"

using namespace corvid;

namespace qorvcommon
{

String GenerateSystemStatusIndicatorText(const Message& statusMessage, int32* optRetMinLevel)
{
   String text;
   for (auto modules = statusMessage.GetFieldNameIterator(); modules.HasData(); modules++)
   {
      const String& moduleName = modules.GetFieldName();
      MessageRef status;
      for (uint32 i = 0; statusMessage.FindMessage(moduleName, i, status).IsOK(); i++)
      {
         int32 level = LOG_LEVEL_INFO;
         if (status()->FindInt32("sev", level).IsError()) level = LOG_LEVEL_INFO;
         for (auto keys = status()->GetFieldNameIterator(B_STRING_TYPE); keys.HasData(); keys++)
         {
            const String& key = keys.GetFieldName();
            const String name = GetUserVisibleParameterName(key).ToMixedCase();
            String value;
            (void)status()->FindString(key, 0, value);
            const String shown = GetUserVisibleParameterValue(key, value);
            // Drops a key only when both parts are empty, as for "gptp" with bit 0 clear. The
            // level below is thus taken from shown lines alone.
            if ((name.IsEmpty()) && (shown.IsEmpty())) continue;

            if (text.HasChars()) text += '\n';
            // The level is only lowered, so the caller must set a starting value before the call.
            if ((optRetMinLevel) && (level < *optRetMinLevel)) *optRetMinLevel = level;
            // One pass: a module name or value that holds "%3" stays as it was sent.
            const String keyword(GetStatusLevelKeyword(level));
            text += name.HasChars() ? SubstituteArgs("(%1) %2: %3 is %4", {keyword, moduleName, name, shown})
                                    : SubstituteArgs("(%1) %2: %3", {keyword, moduleName, shown});
         }
      }
   }
   return text;
}

} // namespace qorvcommon
