// The log front end's side of the callback registry.
#ifndef CORVID_SYSLOG_LOGCALLBACKREGISTRY_H
#define CORVID_SYSLOG_LOGCALLBACKREGISTRY_H

#include "corvid/syslog/SysLog.h"

namespace corvid
{

/** Hands the event to one consumer with an argument list of its own, restarted at the first argument. */
void DeliverLogEvent(LogCallback& consumer, const LogCallbackArgs& args);

/** Calls Log() on every registered callback, in registry order; the caller holds the log lock. */
void DispatchToLogCallbacks(const LogCallbackArgs& args);

} // namespace corvid

#endif
