/*
 * Creates, binds, connects and accepts sockets, moves bytes through them, and reads and sets their
 * options. The IP sockets created here are AF_INET6, with IPv4 peers reached through mapped
 * addresses when that mapping is enabled. Sockets from the create, connect and accept functions
 * pass through one process-wide callback that can refuse them. Stream transfers go through
 * Transfer(), and the UDP functions use the same retry and result helpers, so callers see one
 * convention: a byte count, 0 for nothing moved yet, -1 for failure. Those helpers communicate
 * through errno, so nothing may disturb it between the system call and ConvertReturnValue().
 */
#include "corvid/util/NetworkUtilityFunctions.h"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "corvid/support/ByteOrder.h"
#include "corvid/util/HostNameResolution.h"
#include "corvid/util/SocketMultiplexer.h"
#include "corvid/util/SysLog.h"

namespace corvid
{

namespace
{

// Null means no hook is installed. The pointer is only stored here and never deleted, so the
// object must stay alive until it is replaced or set back to null.
GlobalSocketCallback* _globalSocketCallback = nullptr;

// Linux has no per-socket SIGPIPE switch: every send says so instead.
constexpr int SEND_FLAGS = MSG_NOSIGNAL;

// Shared by the option setters for int-valued options. An invalid socket gives B_BAD_ARGUMENT
// without a system call; otherwise the error is taken from errno straight after setsockopt()
// fails.
status_t SetIntOption(const ConstSocketRef& sock, int level, int option, int value)
{
   const int fd = sock.GetFileDescriptor();
   if (fd < 0) return B_BAD_ARGUMENT;
   return (setsockopt(fd, level, option, &value, sizeof(value)) == 0) ? B_NO_ERROR : B_ERRNO;
}

// The option's value, or false when it cannot be read.
bool GetIntOption(const ConstSocketRef& sock, int level, int option, int& retValue)
{
   const int fd = sock.GetFileDescriptor();
   if (fd < 0) return false;
   int v = 0;
   socklen_t len = sizeof(v);
   // A result of another length would leave v partly filled, so it counts as unreadable. retValue
   // is written only on success.
   if ((getsockopt(fd, level, option, &v, &len) != 0) || (len != sizeof(v))) return false;
   retValue = v;
   return true;
}

// Common end of the creating functions: offer the socket to the global hook, which may veto it.
ConstSocketRef OfferToGlobalCallback(const ConstSocketRef& sock, uint32 eventCode)
{
   // The pointer is read once, so the null test and the call use the same object.
   GlobalSocketCallback* cb = _globalSocketCallback;
   // On a veto the caller gets an empty reference, just as if socket creation had failed. An empty
   // sock skips the callback, so the hook sees only real sockets.
   if (sock() && cb && cb->HandleSocketEvent(eventCode, sock).IsError()) return ConstSocketRef();
   return sock;
}

// Common start of the UDP, accepting and connecting paths; eventCode tells the callback which of
// them is asking. The callback runs last, after the v6-only option is set but before any bind() or
// connect().
ConstSocketRef CreateCorvidSocket(int type, uint32 eventCode)
{
   const int fd = socket(AF_INET6, type, 0);
   if (fd < 0) return ConstSocketRef();

   ConstSocketRef sock = GetConstSocketRefFromPool(fd, true, true);
   if (sock() == nullptr) return sock;

   if (GetAutomaticIPv4AddressMappingEnabled())
   {
      const int zero = 0;
      // With v6-only mode off, an IPv6 socket also carries IPv4 traffic as mapped addresses, such
      // as ::ffff:10.0.0.5. Failure is only logged, because the socket still works for IPv6.
      if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof(zero)) != 0)
         LogTime(LOG_LEVEL_DEBUG, "Could not disable v6-only mode for socket %i [%s]\n", fd, B_ERRNO());
   }
   return OfferToGlobalCallback(sock, eventCode);
}

// The port a socket is bound to, or false.
bool GetBoundPort(int fd, uint16& retPort)
{
   struct sockaddr_storage ss;
   socklen_t len = sizeof(ss);
   if (getsockname(fd, reinterpret_cast<struct sockaddr*>(&ss), &len) != 0) return false;
   (void)SocketAddressToIPAddress(reinterpret_cast<struct sockaddr*>(&ss), nullptr, &retPort);
   return true;
}

// The result convention of every stream transfer; ret is the system call's result with errno still set.
int32 ConvertReturnValue(ssize_t ret, uint32 size, bool blocking, bool zeroBytesIsOkay)
{
   // For size 100, a result of 40 comes back as 40. A result of 0 is end of stream for TCP and
   // falls through to -1, but is a valid empty datagram when zeroBytesIsOkay is set. With size 0
   // the result passes through unchanged, so an empty transfer is not mistaken for a closed
   // connection.
   if ((size == 0) || (ret > 0) || (zeroBytesIsOkay && (ret == 0))) return static_cast<int32>(ret);
   // In non-blocking mode a full or empty kernel buffer is not an error: the caller gets 0 and
   // tries again later. In blocking mode the same errno values give -1.
   if ((ret < 0) && (!blocking) &&
       ((errno == EAGAIN) || (errno == EWOULDBLOCK) || (errno == EINTR) || (errno == ENOBUFS)))
      return 0;
   return -1;
}

// Repeats the call only when a signal interrupted it before anything was transferred. Other
// errors, EAGAIN included, return at once with errno intact for ConvertReturnValue(). The callable
// runs again in full, so it must reset any in/out argument itself.
template <typename Call>
ssize_t RetryOnInterrupt(Call call)
{
   ssize_t ret;
   do {
      ret = call();
   } while ((ret < 0) && (errno == EINTR));
   return ret;
}

// One transfer call on the socket's descriptor, with the retry and result conventions; -1 for an invalid socket.
template <typename Call>
int32 Transfer(const ConstSocketRef& sock, uint32 size, bool blocking, bool zeroBytesIsOkay, Call call)
{
   const int fd = sock.GetFileDescriptor();
   if (fd < 0) return -1;
   return ConvertReturnValue(RetryOnInterrupt([&] { return call(fd); }), size, blocking, zeroBytesIsOkay);
}

// write() on any descriptor without SIGPIPE, whatever the process's disposition of it. A socket takes send() with
// the flag. A pipe (or FIFO) whose reader is gone raises the signal at the writing thread, which no flag prevents:
// it is blocked in this thread for the call, and the one the call raised is taken off again before the thread's
// mask is put back (one that was pending already stays pending).
ssize_t WriteWithoutSigPipe(int fd, const void* buffer, size_t size)
{
   // send() doubles as the test for a socket: on a pipe or file it fails with ENOTSOCK without
   // writing anything, so the write() below cannot duplicate data.
   const ssize_t sent = send(fd, buffer, size, SEND_FLAGS);
   if ((sent >= 0) || (errno != ENOTSOCK)) return sent;

   sigset_t pipeOnly, previousMask, pending;
   sigemptyset(&pipeOnly);
   sigaddset(&pipeOnly, SIGPIPE);
   if (pthread_sigmask(SIG_BLOCK, &pipeOnly, &previousMask) != 0) return -1;
   // Must be sampled before write(). Standard signals do not queue, so afterwards a SIGPIPE that
   // was already pending could not be told from the one write() raised.
   const bool wasPending = (sigpending(&pending) == 0) && (sigismember(&pending, SIGPIPE) == 1);
   const ssize_t written = write(fd, buffer, size);
   const int writeErrno = errno;
   // EPIPE is the sign that write() raised SIGPIPE. If one was pending before, it belongs to
   // someone else and is left alone.
   if ((written < 0) && (writeErrno == EPIPE) && (!wasPending))
   {
      const struct timespec noWait = {0, 0};
      // The zero timeout makes this a poll: it removes the pending signal or returns at once, and
      // loops only if another signal interrupts it. Unblocking without this step would deliver
      // SIGPIPE, whose default action ends the process.
      while ((sigtimedwait(&pipeOnly, nullptr, &noWait) < 0) && (errno == EINTR))
      {
      }
   }
   (void)pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
   // The calls above may have changed errno, and both RetryOnInterrupt() and ConvertReturnValue()
   // still need the value from write().
   errno = writeErrno;
   return written;
}

// Joins or leaves a group, depending on option. The membership belongs to a pair of group and
// interface, so a leave should name the same interface index as the join.
status_t ChangeMulticastMembership(const ConstSocketRef& sock, const IPAddress& group, int option)
{
   const int fd = sock.GetFileDescriptor();
   if (fd < 0) return B_BAD_ARGUMENT;

   struct ipv6_mreq req;
   memset(&req, 0, sizeof(req));
   // The 128-bit address is stored in network order as two halves. For ff02::1 the high half puts
   // ff 02 in the first two bytes and the low half puts 01 in the last.
   StoreBigEndian<uint64>(req.ipv6mr_multiaddr.s6_addr, group.GetHighBits());
   StoreBigEndian<uint64>(req.ipv6mr_multiaddr.s6_addr + 8, group.GetLowBits());
   // Index 0 lets the kernel choose the interface.
   req.ipv6mr_interface = group.HasInterfaceIndex() ? group.GetInterfaceIndex() : 0;
   return (setsockopt(fd, IPPROTO_IPV6, option, &req, sizeof(req)) == 0) ? B_NO_ERROR : B_ERRNO;
}

} // namespace

void SetGlobalSocketCallback(GlobalSocketCallback* callback)
{
   _globalSocketCallback = callback;
}
GlobalSocketCallback* GetGlobalSocketCallback()
{
   return _globalSocketCallback;
}

ConstSocketRef CreateUDPSocket()
{
   return CreateCorvidSocket(SOCK_DGRAM, GlobalSocketCallback::SOCKET_CALLBACK_CREATE_UDP);
}

// Port 0 asks the kernel for a free port, which optRetPort then reports. If the port cannot be
// read back, the call returns an error although the socket is already bound.
status_t BindUDPSocket(const ConstSocketRef& sock, uint16 port, uint16* optRetPort, const IPAddress& optFrom,
                       bool allowShared)
{
   const int fd = sock.GetFileDescriptor();
   if (fd < 0) return B_BAD_ARGUMENT;

   // These options take effect only if set before bind(). Their results are ignored: if sharing
   // really is needed and not available, bind() itself fails.
   if (allowShared)
   {
      (void)SetIntOption(sock, SOL_SOCKET, SO_REUSEADDR, 1);
      (void)SetIntOption(sock, SOL_SOCKET, SO_REUSEPORT, 1);
   }

   struct sockaddr_in6 sa;
   IPAddressToSocketAddress(optFrom, port, sa);
   if (bind(fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof(sa)) != 0) return B_ERRNO;
   if ((optRetPort) && (!GetBoundPort(fd, *optRetPort))) return B_ERRNO;
   return B_NO_ERROR;
}

status_t SetUDPSocketTarget(const ConstSocketRef& sock, const IPAddress& remoteIP, uint16 remotePort)
{
   const int fd = sock.GetFileDescriptor();
   if (fd < 0) return B_BAD_ARGUMENT;

   struct sockaddr_in6 sa;
   IPAddressToSocketAddress(remoteIP, remotePort, sa);
   // On a datagram socket connect() sends nothing. It fixes the default destination and makes the
   // kernel drop datagrams from other senders.
   return (connect(fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof(sa)) == 0) ? B_NO_ERROR : B_ERRNO;
}

status_t SetUDPSocketTarget(const ConstSocketRef& sock, const char* remoteHostName, uint16 remotePort,
                            bool expandLocalhost)
{
   // The name is resolved before the socket is touched, so a failed lookup leaves any earlier
   // target in place.
   const IPAddress ip = GetHostByName(remoteHostName, expandLocalhost, true);
   if (ip == invalidIP) return status_t("GetHostByName() failed");
   return SetUDPSocketTarget(sock, ip, remotePort);
}

ConstSocketRef CreateAcceptingSocket(uint16 port, int maxBacklog, uint16* optRetPort, const IPAddress& optInterfaceIP)
{
   ConstSocketRef sock = CreateCorvidSocket(SOCK_STREAM, GlobalSocketCallback::SOCKET_CALLBACK_CREATE_ACCEPTING);
   const int fd = sock.GetFileDescriptor();
   if (fd < 0) return ConstSocketRef();

   (void)SetIntOption(sock, SOL_SOCKET, SO_REUSEADDR, 1);
   struct sockaddr_in6 sa;
   IPAddressToSocketAddress(optInterfaceIP, port, sa);
   if ((bind(fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof(sa)) != 0) || (listen(fd, maxBacklog) != 0))
      return ConstSocketRef();

   // Unlike in BindUDPSocket(), an unreadable port is not fatal: the listening socket is still
   // returned, with 0 as the reported port.
   if ((optRetPort) && (!GetBoundPort(fd, *optRetPort))) *optRetPort = 0;
   return sock;
}

// The pair is AF_UNIX, not IP, and is not offered to the global callback. Both references are set
// on success and both are reset if wrapping or the blocking mode fails; if socketpair() itself
// fails they keep their old values.
status_t CreateConnectedSocketPair(ConstSocketRef& retSocket1, ConstSocketRef& retSocket2, bool blocking)
{
   int fds[2];
   if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return B_ERRNO;

   retSocket1 = GetConstSocketRefFromPool(fds[0], true, true);
   retSocket2 = GetConstSocketRefFromPool(fds[1], true, true);
   if ((retSocket1() == nullptr) || (retSocket2() == nullptr) ||
       SetSocketBlockingEnabled(retSocket1, blocking).IsError() ||
       SetSocketBlockingEnabled(retSocket2, blocking).IsError())
   {
      retSocket1.Reset();
      retSocket2.Reset();
      return B_IO_ERROR;
   }
   return B_NO_ERROR;
}

status_t ShutdownSocket(const ConstSocketRef& sock, bool disableReception, bool disableTransmission)
{
   const int fd = sock.GetFileDescriptor();
   if (fd < 0) return B_BAD_ARGUMENT;
   // Asking for neither direction is a successful no-op, but only for a valid socket, since the
   // descriptor is checked first.
   if (!(disableReception || disableTransmission)) return B_NO_ERROR;

   const int how = (disableReception && disableTransmission) ? SHUT_RDWR : (disableReception ? SHUT_RD : SHUT_WR);
   return (shutdown(fd, how) == 0) ? B_NO_ERROR : B_ERRNO;
}

ConstSocketRef Connect(const char* hostName, uint16 port, const char* debugTitle, bool debugOutputOnErrorsOnly,
                       uint64 maxConnectTime, bool expandLocalhost)
{
   const IPAddress ip = GetHostByName(hostName, expandLocalhost, true);
   if (ip == invalidIP)
   {
      if (debugTitle) LogTime(LOG_LEVEL_INFO, "%s: hostname lookup for [%s] failed!\n", debugTitle, hostName);
      return ConstSocketRef();
   }
   return Connect(ip, port, hostName, debugTitle, debugOutputOnErrorsOnly, maxConnectTime);
}

// Without a timeout this is a plain blocking connect(). With one it starts ConnectAsync(), waits
// until the socket turns writable or the deadline passes, confirms the result and switches back to
// blocking mode.
ConstSocketRef Connect(const IPAddress& hostIP, uint16 port, const char* optDebugHostName, const char* debugTitle,
                       bool debugOutputOnErrorsOnly, uint64 maxConnectTime)
{
   char ipText[IP_ADDRESS_STRING_LENGTH];
   Inet_NtoA(hostIP, ipText, false);
   const String connectString = GetConnectString(String(optDebugHostName ? optDebugHostName : ipText), port);
   // When not quiet, "Connecting to" is logged without a newline, and a later Log() call finishes
   // that line. In errors-only mode no line was begun, so failures use LogTime() with the title.
   const bool quiet = (debugTitle == nullptr) || debugOutputOnErrorsOnly;
   if (!quiet)
   {
      LogTime(LOG_LEVEL_INFO, "%s: Connecting to %s: ", debugTitle, connectString.Cstr());
      (void)LogFlush();
   }

   bool isReady = false;
   const bool withTimeout = (maxConnectTime != CORVID_TIME_NEVER);
   ConstSocketRef sock = withTimeout ? ConnectAsync(hostIP, port, isReady)
                                     : CreateCorvidSocket(SOCK_STREAM, GlobalSocketCallback::SOCKET_CALLBACK_CONNECT);
   const int fd = sock.GetFileDescriptor();
   if (fd < 0)
   {
      if (debugTitle)
      {
         if (debugOutputOnErrorsOnly)
            LogTime(LOG_LEVEL_INFO, "%s: socket() failed!\n", debugTitle);
         else
            Log(LOG_LEVEL_INFO, "socket() failed!\n");
      }
      return ConstSocketRef();
   }

   bool ok;
   if (withTimeout)
   {
      ok = isReady;
      if (!ok)
      {
         const uint64 deadline = AddTimeSaturated(GetRunTime64(), maxConnectTime);
         SocketMultiplexer multiplexer;
         // With a maxConnectTime of 0 the body never runs, so only a connection that was ready at
         // once succeeds. Leaving the loop by timeout keeps ok false.
         while (GetRunTime64() < deadline)
         {
            (void)multiplexer.RegisterForWrite(fd);
            if (multiplexer.WaitForEvents(deadline) < 0) break;
            // Writable means only that the attempt has ended, perhaps in failure, so
            // FinalizeAsyncConnect() decides. A wakeup without readiness goes round again until
            // the deadline.
            if (multiplexer.IsReadyForWrite(fd))
            {
               ok = FinalizeAsyncConnect(sock).IsOK();
               break;
            }
         }
      }
      ok = ok && SetSocketBlockingEnabled(sock, true).IsOK(); // Connect() always hands out blocking sockets
   }
   else
   {
      struct sockaddr_in6 sa;
      IPAddressToSocketAddress(hostIP, port, sa);
      ok = (connect(fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof(sa)) == 0);
   }

   if (!ok)
   {
      if (debugTitle)
      {
         if (debugOutputOnErrorsOnly)
            LogTime(LOG_LEVEL_INFO, "%s: connect() to %s failed!\n", debugTitle, connectString.Cstr());
         else
            Log(LOG_LEVEL_INFO, "Connection failed!\n");
      }
      return ConstSocketRef();
   }

   if (!quiet) Log(LOG_LEVEL_INFO, "Connected!\n");
   return sock;
}

// The socket is made non-blocking before connect(), which would otherwise wait for the handshake.
// EINPROGRESS is the normal answer: the socket is returned with retIsReady false, and the caller
// waits for writability, then calls FinalizeAsyncConnect(). On failure retIsReady is not written.
ConstSocketRef ConnectAsync(const IPAddress& hostIP, uint16 port, bool& retIsReady)
{
   ConstSocketRef sock = CreateCorvidSocket(SOCK_STREAM, GlobalSocketCallback::SOCKET_CALLBACK_CONNECT);
   const int fd = sock.GetFileDescriptor();
   if ((fd < 0) || SetSocketBlockingEnabled(sock, false).IsError()) return ConstSocketRef();

   struct sockaddr_in6 sa;
   IPAddressToSocketAddress(hostIP, port, sa);
   if (connect(fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof(sa)) == 0)
      retIsReady = true;
   else if (errno == EINPROGRESS)
      retIsReady = false;
   else
      return ConstSocketRef();
   return sock;
}

status_t FinalizeAsyncConnect(const ConstSocketRef& sock)
{
   const int fd = sock.GetFileDescriptor();
   if (fd < 0) return B_BAD_ARGUMENT;

   struct sockaddr_storage ss;
   socklen_t len = sizeof(ss);
   // getpeername() succeeds only on a socket that has a peer, so it tells a completed connection
   // from a refused one.
   return (getpeername(fd, reinterpret_cast<struct sockaddr*>(&ss), &len) == 0) ? B_NO_ERROR : B_ERRNO;
}

ConstSocketRef Accept(const ConstSocketRef& listener, IPAddress* optRetInterfaceIP)
{
   const int lfd = listener.GetFileDescriptor();
   if (lfd < 0) return ConstSocketRef();

   struct sockaddr_storage ss;
   socklen_t len = sizeof(ss);
   const int fd = accept(lfd, reinterpret_cast<struct sockaddr*>(&ss), &len);
   ConstSocketRef sock =
       OfferToGlobalCallback(GetConstSocketRefFromPool(fd, true, true), GlobalSocketCallback::SOCKET_CALLBACK_ACCEPT);
   if ((sock()) && (optRetInterfaceIP))
   {
      *optRetInterfaceIP = invalidIP;
      // accept() overwrote len with the size of the peer's address, so the full capacity is
      // restored before the buffer is reused. getsockname() then gives the local address the
      // client reached.
      len = sizeof(ss);
      if (getsockname(fd, reinterpret_cast<struct sockaddr*>(&ss), &len) == 0)
         (void)SocketAddressToIPAddress(reinterpret_cast<struct sockaddr*>(&ss), optRetInterfaceIP, nullptr);
   }
   return sock;
}

String GetConnectString(const String& host, uint16 port)
{
   char buf[16];
   snprintf(buf, sizeof(buf), "%u", port);
   String ret("[");
   ret += host;
   ret += "]:";
   ret += buf;
   return ret;
}

int32 ReceiveData(const ConstSocketRef& sock, void* buffer, uint32 size, bool blocking)
{
   return Transfer(sock, size, blocking, false, [&](int fd) { return recv(fd, buffer, size, 0); });
}

// read() also accepts descriptors that are not sockets, such as pipes, where the recv() of
// ReceiveData() would fail. WriteData() is the matching writer.
int32 ReadData(const ConstSocketRef& sock, void* buffer, uint32 size, bool blocking)
{
   return Transfer(sock, size, blocking, false, [&](int fd) { return read(fd, buffer, size); });
}

int32 SendData(const ConstSocketRef& sock, const void* buffer, uint32 size, bool blocking)
{
   return Transfer(sock, size, blocking, false, [&](int fd) { return send(fd, buffer, size, SEND_FLAGS); });
}

int32 WriteData(const ConstSocketRef& sock, const void* buffer, uint32 size, bool blocking)
{
   return Transfer(sock, size, blocking, false, [&](int fd) { return WriteWithoutSigPipe(fd, buffer, size); });
}

int32 ReceiveDataUDP(const ConstSocketRef& sock, void* buffer, uint32 size, bool blocking, IPAddress* optFromIP,
                     uint16* optFromPort)
{
   const int fd = sock.GetFileDescriptor();
   if (fd < 0) return -1;

   if ((optFromIP == nullptr) && (optFromPort == nullptr))
      return ConvertReturnValue(RetryOnInterrupt([&] { return recv(fd, buffer, size, 0); }), size, blocking, true);

   struct sockaddr_storage ss;
   socklen_t len = sizeof(ss);
   const ssize_t r = RetryOnInterrupt(
       [&]
       {
          // recvfrom() uses len as both input and output, so each retry starts from the full size.
          len = sizeof(ss);
          return recvfrom(fd, buffer, size, 0, reinterpret_cast<struct sockaddr*>(&ss), &len);
       });
   if (r >= 0)
   {
      IPAddress ip;
      uint16 port = 0;
      // If the sender's address cannot be converted, *optFromIP keeps its old value, while
      // *optFromPort is still written.
      if (SocketAddressToIPAddress(reinterpret_cast<struct sockaddr*>(&ss), &ip, &port) && optFromIP) *optFromIP = ip;
      if (optFromPort) *optFromPort = port;
   }
   return ConvertReturnValue(r, size, blocking, true);
}

// Port 0 and invalidIP each mean "not given". With neither given, the datagram goes to the
// connected peer; with one, the peer supplies the other. For a peer on port 9000 and only an
// address given, it goes to that address on port 9000.
int32 SendDataUDP(const ConstSocketRef& sock, const void* buffer, uint32 size, bool blocking, const IPAddress& optToIP,
                  uint16 optToPort)
{
   const int fd = sock.GetFileDescriptor();
   if (fd < 0) return -1;

   if ((optToPort == 0) && (optToIP == invalidIP))
      return ConvertReturnValue(RetryOnInterrupt([&] { return send(fd, buffer, size, SEND_FLAGS); }), size, blocking,
                                true);

   struct sockaddr_in6 sa;
   if ((optToPort == 0) || (optToIP == invalidIP))
   {
      // Start from the connected peer and replace what the caller gave.
      socklen_t len = sizeof(sa);
      memset(&sa, 0, sizeof(sa));
      if ((getpeername(fd, reinterpret_cast<struct sockaddr*>(&sa), &len) != 0) || (sa.sin6_family != AF_INET6))
         return -1;
      if (optToIP != invalidIP)
      {
         struct sockaddr_in6 given;
         IPAddressToSocketAddress(optToIP, 0, given);
         sa.sin6_addr = given.sin6_addr;
         sa.sin6_scope_id = given.sin6_scope_id;
      }
      if (optToPort != 0) sa.sin6_port = htons(optToPort);
   }
   else
      IPAddressToSocketAddress(optToIP, optToPort, sa);

   // A multicast group with an interface index goes out through that interface.
   uint32 oldInterface = INVALID_INTERFACE_INDEX;
   bool switched = false;
   if (optToIP.HasInterfaceIndex() && optToIP.IsMulticast())
   {
      const uint32 current = GetSocketMulticastSendInterfaceIndex(sock);
      // The outgoing interface is a setting of the socket, not of one datagram, so it is changed
      // around sendto() and only when it differs.
      if (current != optToIP.GetInterfaceIndex())
      {
         if (SetSocketMulticastSendInterfaceIndex(sock, optToIP.GetInterfaceIndex()).IsError()) return -1;
         oldInterface = current;
         switched = true;
      }
   }

   const ssize_t r = RetryOnInterrupt(
       [&] { return sendto(fd, buffer, size, SEND_FLAGS, reinterpret_cast<struct sockaddr*>(&sa), sizeof(sa)); });

   if (switched && (oldInterface != INVALID_INTERFACE_INDEX))
   {
      // Restoring the interface may overwrite errno, which ConvertReturnValue() needs to tell a
      // full buffer from a real failure.
      const int savedErrno = errno;
      (void)SetSocketMulticastSendInterfaceIndex(sock, oldInterface);
      errno = savedErrno;
   }
   return ConvertReturnValue(r, size, blocking, true);
}

status_t SetSocketBlockingEnabled(const ConstSocketRef& sock, bool enabled)
{
   const int fd = sock.GetFileDescriptor();
   if (fd < 0) return B_BAD_ARGUMENT;

   const int flags = fcntl(fd, F_GETFL, 0);
   if (flags < 0) return B_ERRNO;
   // Only O_NONBLOCK changes; the other status flags are written back as read.
   const int newFlags = enabled ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
   return (fcntl(fd, F_SETFL, newFlags) == 0) ? B_NO_ERROR : B_ERRNO;
}

// False also covers an invalid socket or unreadable flags, so it does not prove non-blocking mode.
bool GetSocketBlockingEnabled(const ConstSocketRef& sock)
{
   const int fd = sock.GetFileDescriptor();
   if (fd < 0) return false;
   const int flags = fcntl(fd, F_GETFL, 0);
   return (flags >= 0) && ((flags & O_NONBLOCK) == 0);
}

status_t SetUDPSocketBroadcastEnabled(const ConstSocketRef& sock, bool enabled)
{
   return SetIntOption(sock, SOL_SOCKET, SO_BROADCAST, enabled ? 1 : 0);
}

bool GetUDPSocketBroadcastEnabled(const ConstSocketRef& sock)
{
   int v = 0;
   return GetIntOption(sock, SOL_SOCKET, SO_BROADCAST, v) && (v != 0);
}

status_t SetSocketNaglesAlgorithmEnabled(const ConstSocketRef& sock, bool enabled)
{
   // The option is the inverse of the argument: TCP_NODELAY set to 1 turns Nagle's algorithm off.
   return SetIntOption(sock, IPPROTO_TCP, TCP_NODELAY, enabled ? 0 : 1);
}

bool GetSocketNaglesAlgorithmEnabled(const ConstSocketRef& sock)
{
   int v = 1;
   return GetIntOption(sock, IPPROTO_TCP, TCP_NODELAY, v) && (v == 0);
}

// While corked, the kernel holds back partial frames; clearing the option sends what is queued.
status_t SetSocketCorkAlgorithmEnabled(const ConstSocketRef& sock, bool enabled)
{
   return SetIntOption(sock, IPPROTO_TCP, TCP_CORK, enabled ? 1 : 0);
}

bool GetSocketCorkAlgorithmEnabled(const ConstSocketRef& sock)
{
   int v = 0;
   return GetIntOption(sock, IPPROTO_TCP, TCP_CORK, v) && (v != 0);
}

status_t SetSocketSendBufferSize(const ConstSocketRef& sock, uint32 sendBufferSizeBytes)
{
   return SetIntOption(sock, SOL_SOCKET, SO_SNDBUF, static_cast<int>(sendBufferSizeBytes));
}

// Linux doubles the requested size for its own bookkeeping and reports the doubled value, so a
// request for 65536 normally reads back as 131072, subject to system limits. -1 means unreadable.
int32 GetSocketSendBufferSize(const ConstSocketRef& sock)
{
   int v = -1;
   return GetIntOption(sock, SOL_SOCKET, SO_SNDBUF, v) ? v : -1;
}

status_t SetSocketReceiveBufferSize(const ConstSocketRef& sock, uint32 receiveBufferSizeBytes)
{
   return SetIntOption(sock, SOL_SOCKET, SO_RCVBUF, static_cast<int>(receiveBufferSizeBytes));
}

int32 GetSocketReceiveBufferSize(const ConstSocketRef& sock)
{
   int v = -1;
   return GetIntOption(sock, SOL_SOCKET, SO_RCVBUF, v) ? v : -1;
}

status_t SetSocketKeepAliveBehavior(const ConstSocketRef&, uint32, uint64, uint64)
{
   return B_UNIMPLEMENTED;
}

status_t GetSocketKeepAliveBehavior(const ConstSocketRef&, uint32*, uint64*, uint64*)
{
   return B_UNIMPLEMENTED;
}

status_t SetSocketMulticastSendInterfaceIndex(const ConstSocketRef& sock, uint32 interfaceIndex)
{
   // Index 0 clears the choice and leaves the interface to the kernel's routing.
   return SetIntOption(sock, IPPROTO_IPV6, IPV6_MULTICAST_IF,
                       static_cast<int>((interfaceIndex == INVALID_INTERFACE_INDEX) ? 0 : interfaceIndex));
}

uint32 GetSocketMulticastSendInterfaceIndex(const ConstSocketRef& sock)
{
   int v = 0;
   return GetIntOption(sock, IPPROTO_IPV6, IPV6_MULTICAST_IF, v) ? static_cast<uint32>(v) : INVALID_INTERFACE_INDEX;
}

status_t SetSocketMulticastToSelf(const ConstSocketRef& sock, bool multicastToSelf)
{
   return SetIntOption(sock, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, multicastToSelf ? 1 : 0);
}

bool GetSocketMulticastToSelf(const ConstSocketRef& sock)
{
   int v = 0;
   return GetIntOption(sock, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, v) && (v != 0);
}

status_t SetSocketMulticastTimeToLive(const ConstSocketRef& sock, uint8 ttl)
{
   return SetIntOption(sock, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, ttl);
}

// A result of 0 can mean either a limit of 0 or an option that could not be read.
uint8 GetSocketMulticastTimeToLive(const ConstSocketRef& sock)
{
   int v = 0;
   return GetIntOption(sock, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, v) ? static_cast<uint8>(v) : 0;
}

status_t AddSocketToMulticastGroup(const ConstSocketRef& sock, const IPAddress& groupAddress)
{
   return ChangeMulticastMembership(sock, groupAddress, IPV6_JOIN_GROUP);
}

status_t RemoveSocketFromMulticastGroup(const ConstSocketRef& sock, const IPAddress& groupAddress)
{
   return ChangeMulticastMembership(sock, groupAddress, IPV6_LEAVE_GROUP);
}

// Gives invalidIP, with optRetPort untouched, when the socket is invalid, unconnected or not
// AF_INET6, as with sockets from CreateConnectedSocketPair().
IPAddress GetPeerIPAddress(const ConstSocketRef& sock, bool expandLocalhost, uint16* optRetPort)
{
   IPAddress ret = invalidIP;
   const int fd = sock.GetFileDescriptor();
   if (fd < 0) return ret;

   struct sockaddr_storage ss;
   socklen_t len = sizeof(ss);
   if ((getpeername(fd, reinterpret_cast<struct sockaddr*>(&ss), &len) == 0) && (ss.ss_family == AF_INET6))
   {
      (void)SocketAddressToIPAddress(reinterpret_cast<struct sockaddr*>(&ss), &ret, optRetPort);
      if (expandLocalhost) ExpandLocalhostAddress(ret);
   }
   return ret;
}

String GetLocalHostName()
{
   char buf[512];
   if (gethostname(buf, sizeof(buf)) != 0) return String();
   // POSIX does not promise a terminator when the name is cut to fit, so one is forced.
   buf[sizeof(buf) - 1] = '\0';
   return String(buf);
}

} // namespace corvid
