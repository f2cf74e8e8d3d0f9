// What the modules loaded into a check host ask of the system through the calls that this host puts in their way:
// every socket() (its address family), every connect() (the address, and whether it is an X server's: a local socket
// in /tmp/.X11-unix or that name in the abstract namespace, or a TCP port from 6000 on), and every name a thread asks
// for itself (pthread_setname_np(), which the system refuses beyond 15 characters, so the thread's own name may never
// show it).
// The host program defines these functions and exports them (tests/hosts/HostCalls.exports), so that the plug-in's
// libraries and the system libraries they load reach them first; each records the call, from any thread, and then
// makes the real one. The C library's calls within itself (a name lookup's socket) and raw system calls pass by
// unrecorded. The record is kept in order, for the life of the process.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace host_calls
{

enum class Kind
{
   socket,
   connect,
   threadName,
};

struct Call
{
   Kind kind;
   pid_t thread;     // the system's id of the calling thread
   int family;       // socket, connect: the address family
   std::string text; // connect: the address; threadName: the name asked for
   bool xServer;     // connect: to an X server's address
};

/** Whether the address is one an X server listens on: its local socket /tmp/.X11-unix/X<n>, the same name in the
 *  abstract namespace, or TCP port 6000 + n (n below 100). */
bool isXServerAddress(const sockaddr* address, socklen_t length);

/** The number of calls recorded so far: a mark to read the later ones from. */
std::size_t count();

/** The call recorded at that place (below count()). */
Call at(std::size_t index);

/** "IPv4", "IPv6", "local", "netlink" or "family N". */
std::string familyName(int family);

} // namespace host_calls
