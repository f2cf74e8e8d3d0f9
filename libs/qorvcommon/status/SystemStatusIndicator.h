// The few lines of a system status indicator made from the status of several modules: one line per status key that
// has something to show, with the module's name and the level of its status.
#ifndef QORVCOMMON_STATUS_SYSTEMSTATUSINDICATOR_H
#define QORVCOMMON_STATUS_SYSTEMSTATUSINDICATOR_H

#include "corvid/message/Message.h"

namespace qorvcommon
{

/** Each field of statusMessage names a module and holds its status as nested messages (string fields by key, an
 *  optional int32 "sev"); the result has one line per shown key, "(level) module: Name is value" or "(level)
 *  module: value", joined by line feeds. *optRetMinLevel (when given) is lowered to the most severe level shown. */
corvid::String GenerateSystemStatusIndicatorText(const corvid::Message& statusMessage, corvid::int32* optRetMinLevel);

} // namespace qorvcommon

#endif
