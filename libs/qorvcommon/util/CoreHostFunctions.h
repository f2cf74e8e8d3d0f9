// Host-side helpers: the application, templates and audio-resource folders beside the running program, virtual
// core programs, mount points, the process count, connection texts, readable scoped addresses and terminal windows.
#ifndef QORVCOMMON_UTIL_COREHOSTFUNCTIONS_H
#define QORVCOMMON_UTIL_COREHOSTFUNCTIONS_H

#include "corvid/util/IPAddress.h"
#include "corvid/util/String.h"

namespace qorvcommon
{

/** The folder holding the first application bundle on the executable's path, else the executable's folder; ""
 *  when the executable's folder is unknown. */
corvid::String GetApplicationDirectoryPath();
/** The same, given the executable's folder. */
corvid::String GetApplicationDirectoryPathFor(const corvid::String& exeFolder);

/** The templates folder (ending in '/', or as found beside the resources), or "" when there is none. */
corvid::String GetTemplatesDirectoryPath();
/** The same, given the executable's folder and the current folder (either "" when unknown). */
corvid::String GetTemplatesDirectoryPathFor(const corvid::String& exeFolder, const corvid::String& currentFolder);

/** The templates folder + "/_audio", or "". */
corvid::String GetAudioResourceFilesDirectoryPath();
/** The audio folder of a given templates folder. */
corvid::String GetAudioResourceFilesDirectoryPathFor(const corvid::String& templatesFolder);

/** The path of the virtual core program for the name, or "". */
corvid::String GetVirtualCorePath(const corvid::String& name);

/** True for the fake multitrack mount points (with "enable_fake_reelbank_mountpoints" set and the folder present)
 *  and for any folder that is the root of a mounted file system. */
bool IsMountPoint(const char* path);

/** The kind of file system holding the path ("ext4", "tmpfs", ...), or "" when unknown. */
corvid::String GetFileSystemType(const char* path);

/** The number of running processes, or -1 when they cannot be counted. */
corvid::int32 GetTotalNumProcesses();

/** "[host]:port_name". */
corvid::String GetCoreConnectInfoString(const corvid::String& host, corvid::uint32 port, const corvid::String& name);

/** Short form "host[:a[:b]]": the last of a, b picks a bank of ports 100 apart from basePort (plus the port
 *  delta). */
void GetCoreConnectInfoFromString(const corvid::String& text, corvid::uint16 basePort, corvid::String& host,
                                  corvid::uint16& port);

/** Long form "[host]:port_name"; host and name empty and port 0 for text of another form. */
void GetCoreConnectInfoFromString(const corvid::String& text, corvid::String& host, corvid::uint32& port,
                                  corvid::String& name);

/** The address as text; a scoped IPv6 address shows its interface name ("fe80::1%eth0") when one is known. */
corvid::String GetPrettyIPAddressString(const corvid::IPAddress& address);

/** Would open a titled terminal window running a command for a module; not available on this platform. */
corvid::status_t OpenShellWindowToModule(corvid::uint32 serialNumber, corvid::uint32 moduleType,
                                         const corvid::String& windowTitle, const corvid::IPAddress& address,
                                         const corvid::String& commandTemplate);

} // namespace qorvcommon

#endif
