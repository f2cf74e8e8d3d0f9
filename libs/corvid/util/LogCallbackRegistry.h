// The log front end's side of the callback registry.
#ifndef CORVID_UTIL_LOGCALLBACKREGISTRY_H
#define CORVID_UTIL_LOGCALLBACKREGISTRY_H

#include "corvid/util/SysLog.h"

namespace corvid
{

/** Hands the event to one consumer with an argument list of its own, restarted at the first argument. */
void DeliverLogEvent(LogCallback& consumer, const LogCallbackArgs& args);

/** Makes the consumer the file logger that every event reaches first (null for none); the file logger's own code
 *  installs itself on first use, so that the front end needs none of its file handling. */
void SetFileLogConsumer(LogCallback* consumer);

/** Calls Log() on every registered callback, in registry order; the caller holds the log lock. */
void DispatchToLogCallbacks(const LogCallbackArgs& args);

} // namespace corvid

#endif
