/*
 * Opens the UDP sockets of the simulated system and finds out why a port cannot be had. The
 * multicast variant starts from the plain UDP socket and then joins groups on it; both return null
 * on failure, after filling the caller's failure record if there is one. The TCP probe stands
 * apart: it binds a throwaway socket only to learn the errno.
 */
#include "simsystem/SimSockets.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "corvid/util/SysLog.h"
#include "qorvcommon/util/CoreNetworkUtilityFunctions.h"

namespace simsystem
{

Queue<uint32> GetSimInterfaceIndices(uint32 interfaceIndex)
{
   if (interfaceIndex == 0) return qorvcommon::GetAppropriateMulticastInterfaceIndices(true);
   Queue<uint32> ret;
   (void)ret.AddTail(interfaceIndex);
   return ret;
}

// A null record is allowed, for callers content with the log line. tcp is false because the
// sockets opened here through this helper are UDP; a failed TCP listener is recorded by SimSystem
// itself.
static void SetFailure(SimStartFailure* optRetFailure, SimStartFailure::Kind kind, const char* what, uint16 port,
                       int error)
{
   if (optRetFailure == nullptr) return;
   optRetFailure->kind = kind;
   optRetFailure->what = what;
   optRetFailure->port = port;
   optRetFailure->tcp = false;
   optRetFailure->error = error;
}

ConstSocketRef CreateSimUDPSocket(uint16 port, const char* what, SimStartFailure* optRetFailure)
{
   ConstSocketRef s = CreateUDPSocket();
   if (s() == nullptr)
   {
      // errno is picked up before logging, which could overwrite it.
      SetFailure(optRetFailure, SimStartFailure::Kind::Other, what, port, errno);
      LogTime(LOG_LEVEL_ERRORS, "SimSystem:  Unable to create the %s socket!\n", what);
      return ConstSocketRef();
   }
   status_t ret;
   if ((ret = BindUDPSocket(s, port, nullptr, invalidIP, true)).IsError())
   {
      SetFailure(optRetFailure, SimStartFailure::Kind::PortUnavailable, what, port, errno);
      LogTime(LOG_LEVEL_ERRORS, "SimSystem:  Unable to bind the %s socket to port %u [%s]\n", what, port, ret());
      return ConstSocketRef();
   }
   // One event loop thread serves all the sessions, so a read that blocked here would hold up the
   // others.
   if ((ret = SetSocketBlockingEnabled(s, false)).IsError())
   {
      SetFailure(optRetFailure, SimStartFailure::Kind::Other, what, port, errno);
      LogTime(LOG_LEVEL_ERRORS, "SimSystem:  Unable to make the %s socket non-blocking [%s]\n", what, ret());
      return ConstSocketRef();
   }
   return s;
}

ConstSocketRef CreateSimMulticastSocket(const IPAddress& base, uint16 port, uint32 interfaceIndex, const char* what,
                                        SimStartFailure* optRetFailure)
{
   ConstSocketRef s = CreateSimUDPSocket(port, what, optRetFailure);
   if (s() == nullptr) return s;
   Queue<IPAddress> groups;
   if (qorvcommon::MakeIPv6MulticastAddresses(base, GetSimInterfaceIndices(interfaceIndex), groups).IsError())
   {
      // No errno is passed on for this failure, hence the 0.
      SetFailure(optRetFailure, SimStartFailure::Kind::Other, what, port, 0);
      return ConstSocketRef();
   }
   uint32 joined = 0;
   for (uint32 i = 0; i < groups.GetNumItems(); i++)
   {
      const status_t ret = AddSocketToMulticastGroup(s, groups[i]);
      if (ret.IsOK())
         joined++;
      else
         LogTime(LOG_LEVEL_WARNINGS, "SimSystem:  Unable to join the %s group [%s] [%s]\n", what,
                 groups[i].ToString().Cstr(), ret());
   }
   // One group is enough: with three interfaces and two failed joins the socket is still returned,
   // after two warnings. Only when none could be joined is it given up.
   if (joined == 0)
   {
      SetFailure(optRetFailure, SimStartFailure::Kind::NoMulticastGroup, what, port, 0);
      LogTime(LOG_LEVEL_ERRORS, "SimSystem:  The %s socket joined no group!\n", what);
      return ConstSocketRef();
   }
   return s;
}

int GetTCPBindError(uint16 port, const IPAddress& address)
{
   const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
   if (fd < 0) return errno;
   // As the listening socket is made: reusable, and taking IPv4 connections too.
   const int one = 1, zero = 0;
   (void)setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
   (void)setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof(zero));
   struct sockaddr_in6 sa;
   IPAddressToSocketAddress(address, port, sa);
   // The result is saved before close, which may change errno.
   const int error = (bind(fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof(sa)) == 0) ? 0 : errno;
   (void)close(fd);
   return error;
}

} // namespace simsystem
