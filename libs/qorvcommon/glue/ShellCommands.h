// Running shell commands for a processor system, and the check for the host's layer-2 network driver.
#ifndef QORVCOMMON_GLUE_SHELLCOMMANDS_H
#define QORVCOMMON_GLUE_SHELLCOMMANDS_H

#include "corvid/util/String.h"

namespace qorvcommon
{

using namespace corvid;

/** For a real system (type 1), or with runAnyway, runs the command line through the shell and waits for it;
 *  for any other system only pretends to. An error when the shell cannot be run ("Shell command failed"), when
 *  the command exits with a non-zero code ("Shell command returned exit code N") or is ended by a signal. */
status_t RunShellCommand(uint32 systemType, const String& commandLine, bool runAnyway);

/** Whether the layer-2 network driver package is installed and usable; never on this platform. */
bool IsLayer2NetworkDriverInstalled();

} // namespace qorvcommon

#endif
