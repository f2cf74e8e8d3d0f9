/*
 * Defines socket(), connect() and pthread_setname_np() in the host program itself, so that a call
 * reaching them is written down first and then passed on to the next definition that dlsym()
 * finds. The three go through add(), which appends to one process-wide list under its lock;
 * count() and at() read that list under the same lock. An address is turned into text and tested
 * for being an X server's before the real connect() runs, so an attempt that fails is in the
 * record too.
 */
#include "HostCallRecord.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <mutex>
#include <vector>

namespace
{

struct Record
{
   std::mutex lock;
   std::vector<host_calls::Call> calls; // guarded by lock
};

Record& record()
{
   // Made on first use, so a call that comes before this file's dynamic initialisation still finds
   // it; if two threads come first together, one builds it while the other waits.
   static Record* const kept = new Record; // never destroyed: threads of the modules may call until the very end
   return *kept;
}

void add(host_calls::Kind kind, int family, std::string text, bool xServer = false)
{
   Record& r = record();
   const std::lock_guard<std::mutex> guard(r.lock);
   // gettid() has to run on the calling thread for the entry to carry its id. Entries stand in the
   // order in which threads got the lock, which need not be the order of the real calls.
   r.calls.push_back({kind, gettid(), family, std::move(text), xServer});
}

/** The X servers' folder of local sockets, whose sockets are named X<display number>. */
constexpr const char xSocketPrefix[] = "/tmp/.X11-unix/X";
/** The TCP port of display 0; display n listens on the port n above it (up to 99 displays are looked for). */
constexpr unsigned short xFirstPort = 6000;
constexpr unsigned short xPortsEnd = xFirstPort + 100;

bool isXPort(in_port_t port)
{
   // The port arrives in network byte order, hence ntohs(); 6000 and 6099 pass, 6100 does not.
   return ntohs(port) >= xFirstPort && ntohs(port) < xPortsEnd;
}

/** The next definition of the function after this program's own (the C library's). */
template <typename Function>
Function real(const char* name)
{
   // RTLD_NEXT skips this program's own definition; calling the function by name would come back
   // to the wrapper and recurse without end.
   return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

std::string describeAddress(const sockaddr* address, socklen_t length)
{
   if (address == nullptr || length < static_cast<socklen_t>(sizeof(sa_family_t))) return "(none)";
   char text[INET6_ADDRSTRLEN] = {};
   switch (address->sa_family)
   {
   case AF_INET:
   {
      // An address too short for its family is not read further: it leaves the switch and is
      // described by the family name alone, here "IPv4".
      if (length < static_cast<socklen_t>(sizeof(sockaddr_in))) break;
      const auto* in = reinterpret_cast<const sockaddr_in*>(address);
      inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
      return std::string(text) + ":" + std::to_string(ntohs(in->sin_port));
   }
   case AF_INET6:
   {
      if (length < static_cast<socklen_t>(sizeof(sockaddr_in6))) break;
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
      inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
      // Written front to back: gcc 12 takes "[" + std::string(...) at -O2 and above for an overlapping copy
      // (-Wrestrict, a false positive of its own).
      std::string described = "[";
      described += text;
      return described + "]:" + std::to_string(ntohs(in6->sin6_port));
   }
   case AF_UNIX:
   {
      const auto* un = reinterpret_cast<const sockaddr_un*>(address);
      // The bytes of the name are what the length leaves after the family field. For
      // /tmp/.X11-unix/X0 with its terminator that is 18, of which strnlen() keeps 17.
      const std::size_t size = static_cast<std::size_t>(length) - offsetof(sockaddr_un, sun_path);
      if (size == 0) return "local (unnamed)";
      if (un->sun_path[0] == 0) return "local @" + std::string(un->sun_path + 1, size - 1); // abstract
      return "local " + std::string(un->sun_path, strnlen(un->sun_path, size));
   }
   default:
      break;
   }
   return host_calls::familyName(address->sa_family);
}

} // namespace

bool host_calls::isXServerAddress(const sockaddr* address, socklen_t length)
{
   if (address == nullptr || length < static_cast<socklen_t>(sizeof(sa_family_t))) return false;
   switch (address->sa_family)
   {
   case AF_UNIX:
   {
      const auto* un = reinterpret_cast<const sockaddr_un*>(address);
      const std::size_t size = static_cast<std::size_t>(length) - offsetof(sockaddr_un, sun_path);
      const bool abstract = size > 0 && un->sun_path[0] == 0;
      // An abstract name starts after its zero byte and is ended by the length alone; a path may
      // or may not have a terminator within the length, so strnlen() covers both. An unnamed
      // socket gives an empty name, which does not match.
      const std::string name(un->sun_path + (abstract ? 1 : 0), abstract ? size - 1 : strnlen(un->sun_path, size));
      return name.compare(0, sizeof xSocketPrefix - 1, xSocketPrefix) == 0;
   }
   case AF_INET:
      return length >= static_cast<socklen_t>(sizeof(sockaddr_in)) &&
             isXPort(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
   case AF_INET6:
      return length >= static_cast<socklen_t>(sizeof(sockaddr_in6)) &&
             isXPort(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
   default:
      return false;
   }
}

std::size_t host_calls::count()
{
   Record& r = record();
   const std::lock_guard<std::mutex> guard(r.lock);
   return r.calls.size();
}

host_calls::Call host_calls::at(std::size_t index)
{
   Record& r = record();
   const std::lock_guard<std::mutex> guard(r.lock);
   // Handed out as a copy, since another thread's add() may move the entries once the lock is
   // released. An index at or beyond count() throws std::out_of_range.
   return r.calls.at(index);
}

std::string host_calls::familyName(int family)
{
   switch (family)
   {
   case AF_UNIX:
      return "local";
   case AF_INET:
      return "IPv4";
   case AF_INET6:
      return "IPv6";
   case AF_NETLINK:
      return "netlink";
   default:
      return "family " + std::to_string(family);
   }
}

// ---- the calls put in the modules' way (exported by the program: HostCalls.exports) ----

extern "C" int socket(int domain, int type, int protocol) noexcept
{
   add(host_calls::Kind::socket, domain, "");
   static const auto realSocket = real<int (*)(int, int, int)>("socket");
   return realSocket(domain, type, protocol);
}

extern "C" int connect(int fd, const sockaddr* address, socklen_t length)
{
   add(host_calls::Kind::connect, address != nullptr ? address->sa_family : AF_UNSPEC, describeAddress(address, length),
       host_calls::isXServerAddress(address, length));
   static const auto realConnect = real<int (*)(int, const sockaddr*, socklen_t)>("connect");
   return realConnect(fd, address, length);
}

extern "C" int pthread_setname_np(pthread_t thread, const char* name) noexcept
{
   // Only a thread naming itself is recorded: add() stores the caller's id, which would be the
   // wrong one for a name given to another thread.
   if (pthread_equal(thread, pthread_self())) add(host_calls::Kind::threadName, AF_UNSPEC, name);
   static const auto realSetName = real<int (*)(pthread_t, const char*)>("pthread_setname_np");
   return realSetName(thread, name);
}
