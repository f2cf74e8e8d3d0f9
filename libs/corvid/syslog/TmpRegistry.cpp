/*
 * Drops every dispatched event and reports success for clearing callbacks.
 */
#include "corvid/syslog/LogCallbackRegistry.h"
namespace corvid
{
void DispatchToLogCallbacks(const LogCallbackArgs&) {}
status_t ClearLogCallbacks()
{
   return B_NO_ERROR;
}
} // namespace corvid
