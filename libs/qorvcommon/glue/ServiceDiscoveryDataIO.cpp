/*
 * Searches for a system by multicast on an internal thread, opens a TCP connection to the one that
 * answers, and from then on passes the owner's reads and writes to that connection. The thread
 * publishes its result under _mutex, clears _searching and signals the owner; GetOwnerTCPDataIO()
 * then copies the result into owner-side members once, so later calls need no lock.
 * FlushConnectedCallback() reports the connection to the session. A search by name recognises
 * replies by a tag, the other kind by the system name inside a peers reply.
 */
#include "qorvcommon/glue/ServiceDiscoveryDataIO.h"

#include <stdlib.h>

#include "corvid/dataio/TCPSocketDataIO.h"
#include "corvid/reflector/AbstractReflectSession.h"
#include "corvid/util/NetworkInterfaceInfo.h"
#include "corvid/util/NetworkUtilityFunctions.h"
#include "corvid/util/PeerLogLimiter.h"
#include "corvid/util/SysLog.h"
#include "corvid/util/TimeUtilityFunctions.h"
#include "corvid/zlib/ZLibMessageFunctions.h"
#include "qorvcommon/glue/CoreLinkPorts.h"
#include "qorvcommon/glue/RepDBMulticast.h"
#include "qorvcommon/settings/ConditionalFeature.h"
#include "qorvcommon/settings/CorePortDelta.h"
#include "qorvcommon/util/CoreNetworkUtilityFunctions.h"

namespace qorvcommon
{

// Shared by every search that is not by name, and wrapped in a reference without being copied, so
// it has to outlive them all.
const Message _peersInfoQueryMsg(SERVICE_DISCOVERY_PEERS_QUERY);

// A datagram longer than this is cut off at 2048 bytes.
static constexpr uint32 SERVICE_DISCOVERY_RECEIVE_BUFFER_SIZE = 2048;
static constexpr uint64 SERVICE_DISCOVERY_INTERVAL_STEP = 100000;

// Each pause is 100 to 199 ms longer than the last, up to the whole search time. An interval of
// 100000 with a random value of 37 gives 100000 + 100000 + 37000 = 237000. The modulo brings
// larger random values back to 0 to 99.
uint64 ComputeNextServiceDiscoveryInterval(uint64 interval, uint32 randomMod100)
{
   const uint64 next = interval + SERVICE_DISCOVERY_INTERVAL_STEP + static_cast<uint64>(randomMod100 % 100) * 1000;
   return (next < SERVICE_DISCOVERY_SEARCH_TIME) ? next : SERVICE_DISCOVERY_SEARCH_TIME;
}

ServiceDiscoveryDataIO::ServiceDiscoveryDataIO(const String& systemName, uint16 basePort,
                                               const MessageRef& queryTemplate, AbstractReflectSession* session)
    : Thread(nullptr, true)
{
   Init(true, false, systemName, 0, 0, basePort, queryTemplate, session);
}

ServiceDiscoveryDataIO::ServiceDiscoveryDataIO(bool localHostOnly, const String& systemName, uint32 portKey,
                                               uint16 perSystemPort, uint16 basePort, AbstractReflectSession* session)
    : Thread(nullptr, true)
{
   Init(false, localHostOnly, systemName, portKey, perSystemPort, basePort, MessageRef(), session);
}

ServiceDiscoveryDataIO::~ServiceDiscoveryDataIO()
{
   // The internal thread uses the members, so it has to be stopped before they are destroyed.
   Shutdown();
}

// Shared by both constructors. The thread reads these fields without a lock, which works because
// they are all set before it starts and stay unchanged while it runs.
void ServiceDiscoveryDataIO::Init(bool byName, bool localHostOnly, const String& systemName, uint32 portKey,
                                  uint16 perSystemPort, uint16 basePort, const MessageRef& queryTemplate,
                                  AbstractReflectSession* session)
{
   _byName = byName;
   _localHostOnly = localHostOnly;
   _systemName = systemName;
   _portKey = portKey;
   _perSystemPort = perSystemPort;
   _basePort = basePort;
   _session = session;
   _queryTemplate = queryTemplate;
   {
      MutexGuard mg(_mutex);
      _searching = true;
   }
   _shutDown = false;

   if (byName)
   {
      // Two clocks and a random number make the tag differ from search to search, so an answer to
      // someone else's query is not taken for ours.
      _tag = static_cast<int64>(GetRunTime64() + GetCurrentTime64(TIME_TYPE_UTC) + static_cast<uint64>(rand()));
      if (_tag == 0) _tag = 1; // a reply without "tag" reads as 0 and must never match
      // The template is copied, so the tag and the name do not end up in the caller's message.
      MessageRef q =
          queryTemplate() ? GetMessageFromPool(*queryTemplate()) : GetMessageFromPool(SERVICE_DISCOVERY_QUERY_WHAT);
      if ((q()) && (q()->ReplaceInt64(true, "tag", 0, _tag).IsOK()) &&
          (q()->ReplaceString(true, "systemname", 0, systemName).IsOK()))
      {
         // Set last, as the template may carry another code. _queryMsg is assigned only when both
         // fields went in; otherwise it stays null and the check below ends the search.
         q()->what = SERVICE_DISCOVERY_QUERY_WHAT;
         _queryMsg = q;
      }
   }
   else
   {
      _tag = 0;
      _queryMsg = ConstMessageRef(&_peersInfoQueryMsg, false);
   }

   if (_queryMsg() == nullptr)
   {
      LogTime(LOG_LEVEL_ERRORS, "ServiceDiscoveryDataIO:  Couldn't create query Message!\n");
      // A constructor has no result to return, so failure shows as an I/O already shut down, whose
      // Read() and Write() return -1.
      Shutdown();
      return;
   }

   const status_t ret = StartInternalThread();
   if (ret.IsError())
   {
      LogTime(LOG_LEVEL_ERRORS, "ServiceDiscoveryDataIO:  Could not setup internal thread! [%s]\n", ret());
      Shutdown();
   }
}

bool ServiceDiscoveryDataIO::IsSearching() const
{
   MutexGuard mg(_mutex);
   return _searching;
}

// Null while the search runs and also after one that failed. The first call that finds the search
// over keeps the result for good. _ownerHasResults is read without the lock, so only the owner's
// thread may call this.
DataIO* ServiceDiscoveryDataIO::GetOwnerTCPDataIO() const
{
   if (!_ownerHasResults)
   {
      MutexGuard mg(_mutex);
      if (!_searching)
      {
         _ownerHasResults = true;
         _ownerTCPDataIO = _tcpDataIO;
         _ownerConnectDest = _connectDest;
         _ownerReplyMsg = _connectedReplyMsg;
      }
   }
   return _ownerTCPDataIO();
}

IPAddressAndPort ServiceDiscoveryDataIO::GetConnectDestination() const
{
   (void)GetOwnerTCPDataIO();
   return _ownerConnectDest;
}

MessageRef ServiceDiscoveryDataIO::GetConnectedReplyMessage() const
{
   (void)GetOwnerTCPDataIO();
   return _ownerReplyMsg;
}

// Does nothing until there is a connection and the session is fully attached. It is therefore
// tried again from Read(), Write(), FlushOutput() and GetReadSelectSocket(), whichever comes
// first.
void ServiceDiscoveryDataIO::FlushConnectedCallback() const
{
   if (_session == nullptr) return;
   if ((GetOwnerTCPDataIO() == nullptr) || (!_session->IsFullyAttachedToServer())) return;

   AbstractReflectSession* session = _session;
   // Cleared ahead of the calls below, so that if the session comes back into this object from one
   // of them, it does not report a second time.
   _session = nullptr; // once only
   session->SetAsyncConnectDestination(_ownerConnectDest.GetIPAddress(), _ownerConnectDest.GetPort());
   session->SetReconnectViaTCP(false); // a reconnect searches again
   session->AsyncConnectCompleted();
}

int32 ServiceDiscoveryDataIO::Read(void* buffer, uint32 size)
{
   if (_shutDown) return -1;
   FlushConnectedCallback();
   if (DataIO* tcp = GetOwnerTCPDataIO()) return tcp->Read(buffer, size);

   uint8 junk[128];
   // Takes the thread's signal bytes off the wakeup socket; left there, they would keep it
   // readable and the owner's event loop would spin.
   const int32 r = ReceiveData(GetOwnerWakeupSocket(), junk, sizeof(junk), false);
   if (r < 0) return -1;
   return IsSearching() ? 0 : -1;
}

int32 ServiceDiscoveryDataIO::Write(const void* buffer, uint32 size)
{
   if (_shutDown) return -1;
   FlushConnectedCallback();
   if (DataIO* tcp = GetOwnerTCPDataIO()) return tcp->Write(buffer, size);
   return IsSearching() ? 0 : -1;
}

void ServiceDiscoveryDataIO::FlushOutput()
{
   FlushConnectedCallback();
   if (DataIO* tcp = GetOwnerTCPDataIO()) tcp->FlushOutput();
}

// Until there is a connection the owner waits on the wakeup socket, so SignalOwner() at the end of
// the search brings it back here, where the TCP socket takes over.
const ConstSocketRef& ServiceDiscoveryDataIO::GetReadSelectSocket() const
{
   FlushConnectedCallback();
   if (DataIO* tcp = GetOwnerTCPDataIO()) return tcp->GetReadSelectSocket();
   return const_cast<ServiceDiscoveryDataIO*>(this)->GetOwnerWakeupSocket();
}

const ConstSocketRef& ServiceDiscoveryDataIO::GetWriteSelectSocket() const
{
   if (DataIO* tcp = GetOwnerTCPDataIO()) return tcp->GetWriteSelectSocket();
   // Static because a reference is returned. The null socket gives the owner nothing to wait on
   // for writing before the connection exists.
   static const ConstSocketRef nullSocket;
   return nullSocket;
}

void ServiceDiscoveryDataIO::Shutdown()
{
   // The thread goes first: if it were still running, it could publish a connection after the
   // reset below.
   ShutdownInternalThread(true);
   {
      MutexGuard mg(_mutex);
      _searching = false;
      _tcpDataIO.Reset();
   }
   if (_ownerTCPDataIO()) _ownerTCPDataIO()->Shutdown();
   _ownerTCPDataIO.Reset();
   // Marks the result as fetched, so GetOwnerTCPDataIO() keeps returning null from now on. A
   // second call, such as the destructor's, finds nothing left to close.
   _ownerHasResults = true;
   _shutDown = true;
}

status_t ServiceDiscoveryDataIO::GetQueryDestinations(Queue<IPAddressAndPort>& destinations) const
{
   return _byName ? GetDiscoveryMulticastAddresses(destinations)
                  : GetRepDBMulticastAddressesForSystem(_perSystemPort, _systemName, _portKey, destinations);
}

ConstSocketRef ServiceDiscoveryDataIO::CreateDiscoveryUDPSocket(const IPAddressAndPort& destination) const
{
   ConstSocketRef s = CreateUDPSocket();
   if ((s() == nullptr) || (SetSocketBlockingEnabled(s, false).IsError())) return ConstSocketRef();
   if (BindUDPSocket(s, 0, nullptr, invalidIP, false).IsError()) return ConstSocketRef();

   const status_t ret = AddSocketToMulticastGroup(s, destination.GetIPAddress());
   if (ret.IsError())
   {
      LogTime(LOG_LEVEL_ERRORS, "CreateDiscoveryUDPSocket:  Could not add socket to multicast group [%s] [%s]\n",
              destination.GetIPAddress().ToString().Cstr(), ret());
      return ConstSocketRef();
   }
   // A search meant for this host fails here if the limit cannot be set, so its queries do not go
   // out to the network.
   if ((_localHostOnly) && (SetSocketMulticastTimeToLive(s, 0).IsError())) return ConstSocketRef();
   return s;
}

// Returns the TCP address to connect to, or an invalid one if the reply is not for this search.
// The IP address is the datagram's source, but the port is computed from basePort and the port
// key, never taken from the source port. retReplyMsg means something only with a valid result,
// since the by-name branch sets it before checking the tag.
IPAddressAndPort ParseServiceDiscoveryReply(bool byName, int64 tag, const String& systemName, uint16 basePort,
                                            const IPAddressAndPort& source, const MessageRef& reply,
                                            MessageRef& retReplyMsg)
{
   const IPAddressAndPort invalid;
   if (byName)
   {
      retReplyMsg = reply;
      if (reply() == nullptr) return invalid;
      int64 replyTag = 0;
      if (reply()->FindInt64("tag", replyTag).IsError()) replyTag = 0;
      if (replyTag != tag) return invalid;
      int32 key = 0;
      if (reply()->FindInt32("portkey", key).IsError()) key = 0;
      return IPAddressAndPort(source.GetIPAddress(), ComputeCoreLinkPort(basePort, static_cast<uint32>(key)));
   }

   if ((reply() == nullptr) || (reply()->what != SERVICE_DISCOVERY_PEERS_REPLY)) return invalid;
   MessageRef inflated;
   // The size limit bounds the memory that a small compressed datagram can claim.
   const status_t ret = InflateMessage(reply, MAX_INFLATED_DISCOVERY_REPLY_SIZE, inflated);
   if (ret.IsError())
   {
      // Debug level: every datagram of a peer could bring one.
      LogTime(LOG_LEVEL_DEBUG, "ParseServiceDiscoveryReply:  Reply from %s does not inflate within %u bytes [%s]\n",
              source.ToString().Cstr(), MAX_INFLATED_DISCOVERY_REPLY_SIZE, ret());
      return invalid;
   }
   MessageRef pin;
   // One reply can list several systems, and the first "pin" whose "sna" equals the wanted name
   // exactly decides. The search by index fails past the last entry, which ends the loop.
   for (uint32 i = 0; inflated()->FindMessage("pin", i, pin).IsOK(); i++)
   {
      if (pin() == nullptr) continue;
      // Without "por" the key stays -1 and goes on as 0xFFFFFFFF, unlike the by-name branch, where
      // a missing key counts as 0.
      int32 key = -1;
      if (pin()->FindInt32("por", key).IsError()) key = -1;
      String name;
      if (pin()->FindString("sna", name).IsError()) name.Clear();
      if (name == systemName)
      {
         retReplyMsg = inflated;
         return IPAddressAndPort(source.GetIPAddress(), ComputeCoreLinkPort(basePort, static_cast<uint32>(key)));
      }
   }
   return invalid;
}

IPAddressAndPort ServiceDiscoveryDataIO::ParseConnectDestinationFromReplyMessage(const IPAddressAndPort& source,
                                                                                 const MessageRef& reply,
                                                                                 MessageRef& retReplyMsg) const
{
   return ParseServiceDiscoveryReply(_byName, _tag, _systemName, _basePort, source, reply, retReplyMsg);
}

namespace
{

// Pairs a socket with the group it joined, so that each query goes out on the socket made for that
// destination.
struct QuerySocket
{
   ConstSocketRef socket;
   IPAddressAndPort destination;
};

} // namespace

// Runs on the internal thread: sets up one socket per destination, repeats the query until a
// usable reply comes, connects to its sender and publishes the outcome. Setup failures do not
// return early but skip the loop, so the end of the method still clears _searching and wakes the
// owner.
void ServiceDiscoveryDataIO::InternalThreadEntry()
{
   const uint64 startTime = GetRunTime64();
   // Flattened once, as each ping sends the same bytes.
   ByteBufferRef queryBytes = _queryMsg()->FlattenToByteBuffer();

   Queue<IPAddressAndPort> destinations;
   const status_t dret = GetQueryDestinations(destinations);
   if (dret.IsError())
   {
      LogTime(LOG_LEVEL_CRITICAL, "ServiceDiscoveryDataIO:  GetQueryDestinations() failed! [%s]\n", dret());
      // Null query bytes switch off the socket setup and the search loop below.
      queryBytes.Reset();
   }

   Queue<QuerySocket> sockets;
   if (queryBytes())
   {
      for (uint32 i = 0; i < destinations.GetNumItems(); i++)
      {
         const IPAddressAndPort& dest = destinations[i];
         QuerySocket qs{CreateDiscoveryUDPSocket(dest), dest};
         status_t ret;
         if (qs.socket() == nullptr)
            ret = status_t("CreateDiscoverUDPSocket failed");
         else if ((ret = sockets.AddTail(qs)).IsOK())
         {
            ret = RegisterInternalThreadSocket(qs.socket, SOCKET_SET_READ);
            // Keeps the list to registered sockets only, as the loop asks each of them whether it
            // is ready.
            if (ret.IsError()) (void)sockets.RemoveTail();
         }
         if (ret.IsError())
            LogTime(LOG_LEVEL_CRITICAL,
                    "ServiceDiscoveryDataIO:  Error setting up UDP socket for multicast address [%s] [%s]\n",
                    dest.ToString().Cstr(), ret());
      }
   }

   // Taken once before the search, to recognise replies that come from this host's own addresses.
   Queue<NetworkInterfaceInfo> interfaces;
   (void)GetNetworkInterfaceInfos(interfaces, GNIIFlags::FromBits(0x7f));

   ConstSocketRef tcpSocket;
   IPAddressAndPort connectDest;
   MessageRef connectedReply;

   if ((queryBytes()) && (sockets.HasItems()) && (IsSearching()))
   {
      const bool trace = (GetMaxLogLevel() >= LOG_LEVEL_TRACE);
      const uint64 deadline = startTime + SERVICE_DISCOVERY_SEARCH_TIME;
      uint64 interval = SERVICE_DISCOVERY_FIRST_INTERVAL;
      uint64 nextSendTime = 0;
      bool keepGoing = true;
      bool connectPending = false;
      MessageRef keptReply;
      PeerLogLimiter replyLines;
      uint8 buffer[SERVICE_DISCOVERY_RECEIVE_BUFFER_SIZE];

      while (true)
      {
         const uint64 now = GetRunTime64();
         // The loop has two phases: while a connect is pending only the TCP socket is looked at,
         // before that queries are sent and replies read.
         if (connectPending)
         {
            // Writable means that the connect has ended, well or badly; FinalizeAsyncConnect()
            // tells which. After a failure the search is over, because the query sockets were
            // closed when the connect began.
            if (IsInternalThreadSocketReady(tcpSocket, SOCKET_SET_WRITE))
            {
               if (trace)
                  LogTime(LOG_LEVEL_TRACE, "ServiceDiscoveryDataIO %p:  Finalizing Async Connect....\n",
                          static_cast<void*>(this));
               (void)UnregisterInternalThreadSocket(tcpSocket, SOCKET_SET_WRITE);
               if (FinalizeAsyncConnect(tcpSocket).IsOK())
                  connectedReply = keptReply;
               else
               {
                  tcpSocket.Reset();
                  LogTime(LOG_LEVEL_DEBUG, "ServiceDiscoveryDataIO:  FinalizeAsyncConnect() failed!\n");
               }
               break;
            }
         }
         else
         {
            if (now >= nextSendTime)
            {
               for (uint32 i = 0; i < sockets.GetNumItems(); i++)
               {
                  const QuerySocket& qs = sockets[i];
                  if (trace)
                     LogTime(LOG_LEVEL_TRACE,
                             "ServiceDiscoveryDataIO %p:  Sending %u bytes of ping to %s on socket %i\n",
                             static_cast<void*>(this), queryBytes()->GetNumBytes(), qs.destination.ToString().Cstr(),
                             qs.socket.GetFileDescriptor());
                  const int32 sent = SendDataUDP(qs.socket, queryBytes()->GetBuffer(), queryBytes()->GetNumBytes(),
                                                 false, qs.destination.GetIPAddress(), qs.destination.GetPort());
                  if ((sent < 0) || (static_cast<uint32>(sent) < queryBytes()->GetNumBytes()))
                     LogTime(LOG_LEVEL_DEBUG, "Error sending %u bytes of ping to %s on socket %i!\n",
                             queryBytes()->GetNumBytes(), qs.destination.ToString().Cstr(),
                             qs.socket.GetFileDescriptor());
               }
               // The current interval is used before it grows, so the second query follows the
               // first by SERVICE_DISCOVERY_FIRST_INTERVAL.
               nextSendTime = now + interval;
               interval = ComputeNextServiceDiscoveryInterval(interval, static_cast<uint32>(rand() % 100));
            }

            // Stops at the first reply that leads to a connect. That matters for memory too:
            // sockets.Clear() below ends the life of what qs refers to.
            for (uint32 i = 0; (i < sockets.GetNumItems()) && (tcpSocket() == nullptr); i++)
            {
               const QuerySocket& qs = sockets[i];
               if (!IsInternalThreadSocketReady(qs.socket, SOCKET_SET_READ)) continue;

               IPAddress fromIP;
               uint16 fromPort = 0;
               const int32 r = ReceiveDataUDP(qs.socket, buffer, sizeof(buffer), false, &fromIP, &fromPort);
               if (r <= 0) continue;
               const IPAddressAndPort source(fromIP, fromPort);
               const PeerLogScope scope(replyLines, fromIP, now); // what the reply makes the library log
               if (trace)
                  LogTime(LOG_LEVEL_TRACE,
                          "ServiceDiscoveryDataIO %p:  Received %u bytes of pong from %s on socket %i\n",
                          static_cast<void*>(this), static_cast<unsigned>(r), source.ToString().Cstr(),
                          qs.socket.GetFileDescriptor());

               // Only a reply that unflattens and names our query may pick the destination: a stray datagram
               // must not point the link at its own sender.
               const MessageRef msg = GetMessageFromPool(buffer, static_cast<uint32>(r));
               if (msg() == nullptr) continue;
               IPAddressAndPort dest = ParseConnectDestinationFromReplyMessage(source, msg, keptReply);
               if (!dest.IsValid()) continue;

               static const ConditionalFeature _fb10853(0, 10853, true, ~static_cast<uint64>(0));
               // A reply from one of this host's own addresses is redirected to the loopback
               // address with the port kept; an address that is already loopback needs no lookup.
               if ((_fb10853.IsEnabled()) && (!dest.GetIPAddress().IsStandardLoopbackDeviceAddress()))
               {
                  for (uint32 j = 0; j < interfaces.GetNumItems(); j++)
                     if (interfaces[j].GetLocalAddress() == dest.GetIPAddress())
                     {
                        dest = IPAddressAndPort(localhostIP_IPv6, dest.GetPort());
                        break;
                     }
               }

               bool isReady = false;
               ConstSocketRef s = ConnectAsync(dest.GetIPAddress(), dest.GetPort(), isReady);
               if (trace)
                  LogTime(LOG_LEVEL_TRACE,
                          "ServiceDiscoveryDataIO %p:  ConnectAsync(%s) returned tcpSocket=%p isReady=%i\n",
                          static_cast<void*>(this), dest.ToString().Cstr(), static_cast<const void*>(s()),
                          isReady ? 1 : 0);
               // A connect that cannot even start rules out only this reply; the other sockets and
               // later answers still get their turn.
               if (s() == nullptr) continue;

               tcpSocket = s;
               connectDest = dest;
               // The destination is settled, so the query sockets are unregistered and then
               // released; replies from other systems are no longer read.
               for (uint32 j = 0; j < sockets.GetNumItems(); j++)
                  (void)UnregisterInternalThreadSocket(sockets[j].socket, SOCKET_SET_READ);
               sockets.Clear();
               if (isReady)
               {
                  connectedReply = keptReply;
                  keepGoing = false;
               }
               else
               {
                  connectPending = true;
                  // No more queries are due, so the wait below lasts until the deadline unless the
                  // TCP socket or the owner wakes it.
                  nextSendTime = CORVID_TIME_NEVER;
                  // If the thread cannot watch the socket, it would not be woken when the connect
                  // ends, so it gives up at once.
                  if (RegisterInternalThreadSocket(tcpSocket, SOCKET_SET_WRITE).IsError())
                  {
                     tcpSocket.Reset();
                     keepGoing = false;
                  }
               }
            }
         }

         if ((!keepGoing) || (GetRunTime64() >= deadline)) break;
         MessageRef ownerMsg;
         const uint64 wake = (nextSendTime < deadline) ? nextSendTime : deadline;
         // Only a null message from the owner ends the search here; any other return, including a
         // timeout, goes round the loop again.
         if ((WaitForNextMessageFromOwner(ownerMsg, wake) >= 0) && (ownerMsg() == nullptr)) break;
      }
      if (trace)
         LogTime(LOG_LEVEL_TRACE, "AsyncClientDataIO %p:  Ending discovery loop, tcpSocket=%p\n",
                 static_cast<void*>(this), static_cast<const void*>(tcpSocket()));
   }

   for (uint32 j = 0; j < sockets.GetNumItems(); j++)
      (void)UnregisterInternalThreadSocket(sockets[j].socket, SOCKET_SET_READ);
   if (tcpSocket()) (void)UnregisterInternalThreadSocket(tcpSocket, SOCKET_SET_WRITE);

   // Built before the lock is taken, so the owner is not held up by the allocation. If it fails,
   // the reference stays null and the search counts as unsuccessful.
   DataIORef tcpDataIO;
   if (tcpSocket())
   {
      TCPSocketDataIO* tcp = newnothrow TCPSocketDataIO(tcpSocket, false);
      if (tcp)
         tcpDataIO.SetRef(tcp);
      else
         CORVID_WARN_OUT_OF_MEMORY;
   }

   {
      // The result and _searching change under one lock, so an owner that sees the search ended
      // also sees its connection, address and reply.
      MutexGuard mg(_mutex);
      _tcpDataIO = tcpDataIO;
      if (tcpDataIO())
      {
         _connectDest = connectDest;
         _connectedReplyMsg = connectedReply;
      }
      _searching = false;
   }
   // Sent after a failed search as well, since the owner may be waiting on the wakeup socket with
   // nothing else to rouse it.
   SignalOwner();
}

} // namespace qorvcommon
