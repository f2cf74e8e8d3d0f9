// Socket functions over the library's socket handle: creating, binding, connecting, accepting, transferring,
// tuning and multicast membership. Every socket is an IPv6 socket (dual-stack while automatic IPv4 mapping
// is on). Transfers return the bytes moved, 0 when a non-blocking socket could move nothing now, and -1 on
// an error, an invalid socket or the end of a stream; EINTR is retried inside.
#ifndef CORVID_UTIL_NETWORKUTILITYFUNCTIONS_H
#define CORVID_UTIL_NETWORKUTILITYFUNCTIONS_H

#include "corvid/support/CorvidSupport.h"
#include "corvid/util/IPAddress.h"
#include "corvid/util/Socket.h"
#include "corvid/util/String.h"
#include "corvid/util/TimeUtilityFunctions.h"

namespace corvid
{

/** A process-wide hook that can inspect or veto every socket the library creates or accepts. */
class GlobalSocketCallback
{
public:
   enum
   {
      SOCKET_CALLBACK_CREATE_UDP = 0,   ///< CreateUDPSocket() made a datagram socket
      SOCKET_CALLBACK_CREATE_ACCEPTING, ///< CreateAcceptingSocket() made a stream socket, before binding
      SOCKET_CALLBACK_ACCEPT,           ///< Accept() accepted a connection
      SOCKET_CALLBACK_CONNECT,          ///< Connect() or ConnectAsync() made a stream socket, before connecting
      NUM_SOCKET_CALLBACKS
   };

   virtual ~GlobalSocketCallback() = default;

   /** Any result but B_NO_ERROR makes the creating function close the socket and return a null one. */
   virtual status_t HandleSocketEvent(uint32 eventCode, const ConstSocketRef& socket) = 0;
};

/** Installs the hook (not owned; null removes it). Meant for start-up, before other threads use sockets. */
void SetGlobalSocketCallback(GlobalSocketCallback* callback);
GlobalSocketCallback* GetGlobalSocketCallback();

// ---- creation and set-up ----

/** A new datagram socket, or a null socket. */
ConstSocketRef CreateUDPSocket();

/** Binds a datagram socket to port (0: the system chooses) on optFrom (invalidIP: every local address).
 *  allowShared lets several sockets bind the same port. optRetPort receives the bound port. */
status_t BindUDPSocket(const ConstSocketRef& sock, uint16 port, uint16* optRetPort = nullptr,
                       const IPAddress& optFrom = invalidIP, bool allowShared = false);

/** Connects a datagram socket to a fixed destination. */
status_t SetUDPSocketTarget(const ConstSocketRef& sock, const IPAddress& remoteIP, uint16 remotePort);

/** The same with a host name; "GetHostByName() failed" when it does not resolve. */
status_t SetUDPSocketTarget(const ConstSocketRef& sock, const char* remoteHostName, uint16 remotePort,
                            bool expandLocalhost = true);

/** A listening stream socket on port (0: the system chooses) and optInterfaceIP (invalidIP: all), or null. */
ConstSocketRef CreateAcceptingSocket(uint16 port, int maxBacklog = 20, uint16* optRetPort = nullptr,
                                     const IPAddress& optInterfaceIP = invalidIP);

/** Two connected local stream sockets in the given blocking mode (for wake-ups). */
status_t CreateConnectedSocketPair(ConstSocketRef& retSocket1, ConstSocketRef& retSocket2, bool blocking = false);

/** Shuts down reception, transmission or both. */
status_t ShutdownSocket(const ConstSocketRef& sock, bool disableReception = true, bool disableTransmission = true);

// ---- connecting and accepting ----

/** A connected, blocking stream socket to hostName:port, or null. With a debugTitle the attempt is logged
 *  (only failures when debugOutputOnErrorsOnly). maxConnectTime (microseconds) bounds the wait. */
ConstSocketRef Connect(const char* hostName, uint16 port, const char* debugTitle = nullptr,
                       bool debugOutputOnErrorsOnly = true, uint64 maxConnectTime = CORVID_TIME_NEVER,
                       bool expandLocalhost = false);

/** The same for an address; optDebugHostName names it in log lines. */
ConstSocketRef Connect(const IPAddress& hostIP, uint16 port, const char* optDebugHostName = nullptr,
                       const char* debugTitle = nullptr, bool debugOutputOnErrorsOnly = true,
                       uint64 maxConnectTime = CORVID_TIME_NEVER);

/** A non-blocking stream socket whose connection has started, or null. retIsReady tells whether it is
 *  connected already; otherwise wait for it to become writable, then call FinalizeAsyncConnect(). */
ConstSocketRef ConnectAsync(const IPAddress& hostIP, uint16 port, bool& retIsReady);

/** B_NO_ERROR when the connection started by ConnectAsync() has completed. */
status_t FinalizeAsyncConnect(const ConstSocketRef& sock);

/** The next connection of a listening socket, or null. optRetInterfaceIP receives the local address the
 *  connection arrived on. */
ConstSocketRef Accept(const ConstSocketRef& listener, IPAddress* optRetInterfaceIP = nullptr);

/** "[host]:port", for log lines. */
String GetConnectString(const String& host, uint16 port);

// ---- transfers ----

int32 ReceiveData(const ConstSocketRef& sock, void* buffer, uint32 size, bool blocking);
int32 ReadData(const ConstSocketRef& fd, void* buffer, uint32 size, bool blocking);
/** send() with MSG_NOSIGNAL: a peer that is gone gives -1, never SIGPIPE. */
int32 SendData(const ConstSocketRef& sock, const void* buffer, uint32 size, bool blocking);
/** write() on any descriptor. A reader that is gone (socket or pipe) gives -1, never SIGPIPE, whatever the
 *  process's disposition of it. */
int32 WriteData(const ConstSocketRef& fd, const void* buffer, uint32 size, bool blocking);

/** Receives one datagram (an empty one returns 0); the sender goes to optFromIP and optFromPort. */
int32 ReceiveDataUDP(const ConstSocketRef& sock, void* buffer, uint32 size, bool blocking,
                     IPAddress* optFromIP = nullptr, uint16* optFromPort = nullptr);

/** Sends one datagram to optToIP:optToPort; invalidIP or port 0 take the connected peer's address or port.
 *  A multicast destination with an interface index is sent through that interface. */
int32 SendDataUDP(const ConstSocketRef& sock, const void* buffer, uint32 size, bool blocking,
                  const IPAddress& optToIP = invalidIP, uint16 optToPort = 0);

// ---- options ----

status_t SetSocketBlockingEnabled(const ConstSocketRef& sock, bool enabled);
bool GetSocketBlockingEnabled(const ConstSocketRef& sock);

status_t SetUDPSocketBroadcastEnabled(const ConstSocketRef& sock, bool enabled);
bool GetUDPSocketBroadcastEnabled(const ConstSocketRef& sock);

status_t SetSocketNaglesAlgorithmEnabled(const ConstSocketRef& sock, bool enabled);
bool GetSocketNaglesAlgorithmEnabled(const ConstSocketRef& sock);

/** Holds partial frames back until the cork is removed (TCP_CORK). */
status_t SetSocketCorkAlgorithmEnabled(const ConstSocketRef& sock, bool enabled);
bool GetSocketCorkAlgorithmEnabled(const ConstSocketRef& sock);

status_t SetSocketSendBufferSize(const ConstSocketRef& sock, uint32 sendBufferSizeBytes);
int32 GetSocketSendBufferSize(const ConstSocketRef& sock);
status_t SetSocketReceiveBufferSize(const ConstSocketRef& sock, uint32 receiveBufferSizeBytes);
int32 GetSocketReceiveBufferSize(const ConstSocketRef& sock);

/** Not supported: both always return B_UNIMPLEMENTED. */
status_t SetSocketKeepAliveBehavior(const ConstSocketRef& sock, uint32 maxProbeCount, uint64 idleTime,
                                    uint64 retransmitTime);
status_t GetSocketKeepAliveBehavior(const ConstSocketRef& sock, uint32* retMaxProbeCount, uint64* retIdleTime,
                                    uint64* retRetransmitTime);

/** The interface multicast datagrams leave through (INVALID_INTERFACE_INDEX: the system's choice). */
status_t SetSocketMulticastSendInterfaceIndex(const ConstSocketRef& sock, uint32 interfaceIndex);
uint32 GetSocketMulticastSendInterfaceIndex(const ConstSocketRef& sock);

/** Whether this host's own sockets receive the multicast datagrams this socket sends. */
status_t SetSocketMulticastToSelf(const ConstSocketRef& sock, bool multicastToSelf);
bool GetSocketMulticastToSelf(const ConstSocketRef& sock);

status_t SetSocketMulticastTimeToLive(const ConstSocketRef& sock, uint8 ttl);
uint8 GetSocketMulticastTimeToLive(const ConstSocketRef& sock);

/** Joins or leaves an IPv6 multicast group on the group address's interface (any when it has none). */
status_t AddSocketToMulticastGroup(const ConstSocketRef& sock, const IPAddress& groupAddress);
status_t RemoveSocketFromMulticastGroup(const ConstSocketRef& sock, const IPAddress& groupAddress);

// ---- peer and host ----

/** The connected peer's address (expanded from loopback on request) and port, or invalidIP. */
IPAddress GetPeerIPAddress(const ConstSocketRef& sock, bool expandLocalhost, uint16* optRetPort = nullptr);

/** This host's name, or the empty string. */
String GetLocalHostName();

} // namespace corvid

#endif
