// What the library can tell about the machine: its operating system, well-known folders and processor count.
#ifndef CORVID_SYSTEM_SYSTEMINFO_H
#define CORVID_SYSTEM_SYSTEMINFO_H

#include "corvid/util/String.h"

namespace corvid
{

/** The kinds of folder GetSystemPath() finds. */
enum
{
   SYSTEM_PATH_CURRENT = 0, ///< the current working directory
   SYSTEM_PATH_EXECUTABLE,  ///< the folder of the running executable (in a plug-in, the host's)
   SYSTEM_PATH_TEMPFILES,   ///< "/tmp"
   SYSTEM_PATH_USERHOME,    ///< $HOME, else $USERPROFILE
   SYSTEM_PATH_DESKTOP,     ///< the home folder's "Desktop"
   SYSTEM_PATH_DOCUMENTS,   ///< the home folder's "Documents"
   SYSTEM_PATH_ROOT,        ///< "/"
   NUM_SYSTEM_PATHS
};

/** The platform's name ("Linux" here); the argument is what another platform would return when it knows none. */
const char* GetOSName(const char* defaultString = "Unknown");

/** The folder of the given kind, ending with exactly one added "/". B_BAD_ARGUMENT for an unknown kind or when
 *  the folder cannot be found (outPath is then left as it was). */
status_t GetSystemPath(uint32 whichPath, String& outPath);

/** The number of processors the machine is configured with; the system's error when it cannot be read (outCount
 *  is then unchanged). */
status_t GetNumberOfProcessors(uint32& outCount);

} // namespace corvid

#endif
