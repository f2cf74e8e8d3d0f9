// ReflectServer: listening ports with their factories, sleep and wake, and memory trimming.
#include "corvid/dataio/TCPSocketDataIO.h"
#include "corvid/reflector/ReflectServer.h"
#include "corvid/util/NetworkUtilityFunctions.h"
#include "corvid/util/SysLog.h"
#include "corvid/util/TimeUtilityFunctions.h"

namespace corvid
{

// The lookup matches the exact pair of interface and port, so a factory put on one particular
// interface is not found with the default invalidIP.
ReflectSessionFactoryRef ReflectServer::GetFactory(uint16 port, const IPAddress& interfaceAddress) const
{
   const ReflectSessionFactoryRef* f = _factories.Get(IPAddressAndPort(interfaceAddress, port));
   return f ? *f : ReflectSessionFactoryRef();
}

// The factory goes live in stages: a non-blocking listening socket, an entry in both tables, the
// owner, AttachedToServer(), then the fully attached flag. A failing stage returns its error after
// undoing the table entries made so far.
status_t ReflectServer::PutAcceptFactory(uint16 port, const ReflectSessionFactoryRef& factory,
                                         const IPAddress& interfaceAddress, uint16* optRetPort)
{
   // Port 0 must not reach RemoveAcceptFactory(), where it means every factory. For a real port
   // the old entry and its socket leave the tables before the new socket asks for the same port.
   if (port != 0) (void)RemoveAcceptFactory(port, interfaceAddress); // a factory already there is replaced
   if (factory() == nullptr) return B_BAD_ARGUMENT;

   uint16 actualPort = port;
   const ConstSocketRef sock = CreateAcceptingSocket(port, 20, &actualPort, interfaceAddress);
   if (sock() == nullptr) return status_t("CreateAcceptingSocket() failed");
   // The loop has one thread, so an accept that blocked because the waiting connection had
   // vanished would hold up every session.
   const status_t blockRet = SetSocketBlockingEnabled(sock, false);
   if (blockRet.IsError()) return blockRet;

   // The key carries the port really bound. If port 0 led to 49153, the entry is filed under
   // 49153, and that is the number RemoveAcceptFactory() needs later.
   const IPAddressAndPort key(interfaceAddress, actualPort);
   if (_factories.Put(key, factory).IsError()) return B_OUT_OF_MEMORY;
   // Both tables use the same keys, so a failed second insertion takes back the first.
   if (_acceptSockets.Put(key, sock).IsError())
   {
      (void)_factories.Remove(key);
      return B_OUT_OF_MEMORY;
   }

   // The owner is set first because the factory's AttachedToServer() may call server methods,
   // which assert that there is one.
   factory()->SetOwner(this);
   if (optRetPort) *optRetPort = actualPort;
   const status_t ret = factory()->AttachedToServer();
   if (ret.IsError())
   {
      (void)RemoveAcceptFactory(actualPort, interfaceAddress);
      return ret;
   }
   factory()->SetFullyAttached(true);
   return B_NO_ERROR;
}

status_t ReflectServer::RemoveAcceptFactory(uint16 port, const IPAddress& interfaceAddress)
{
   if (port == 0)
   {
      // Each call removes an entry, so the loop fetches the first key anew instead of iterating,
      // and copies it because the entry goes away. Keys must hold nonzero ports, or the call would
      // land in this branch again.
      while (_factories.HasItems())
      {
         const IPAddressAndPort key = *_factories.GetFirstKey();
         (void)RemoveAcceptFactory(key.GetPort(), key.GetIPAddress());
      }
      return B_NO_ERROR;
   }

   const IPAddressAndPort key(interfaceAddress, port);
   const ReflectSessionFactoryRef* held = _factories.Get(key);
   if (held == nullptr) return B_DATA_NOT_FOUND;

   // This reference is a copy because held points into the table entry that is removed below.
   const ReflectSessionFactoryRef factory = *held;
   // AboutToDetachFromServer() runs while the owner and the table entries are still there, so the
   // factory can use the server one last time.
   factory()->SetFullyAttached(false);
   factory()->AboutToDetachFromServer();
   (void)_retiredFactories.AddTail(factory); // lives until the next cycle, even when the caller was the factory
   (void)_factories.Remove(key);

   // One factory may serve several ports. If it listens on 2960 and 2961, removing 2960 keeps its
   // owner, and removing 2961 then clears it. The owner must be null before the factory is
   // destroyed, as the destructor of ServerComponent asserts.
   bool heldElsewhere = false;
   for (auto it = _factories.GetIterator(); it.HasCurrent(); it++)
   {
      if (it.CurrentValue()() == factory())
      {
         heldElsewhere = true;
         break;
      }
   }
   if (!heldElsewhere) factory()->SetOwner(nullptr);
   (void)_acceptSockets.Remove(key);
   return B_NO_ERROR;
}

void ReflectServer::LogAcceptFailed(int logLevel, const char* text, const char* optClientAddressText,
                                    const IPAddressAndPort& factoryInfo)
{
   if (!_doLogging) return;
   // A null address text means that the failure came before the peer was known.
   const char* client = optClientAddressText ? optClientAddressText : "???";
   if (factoryInfo.GetIPAddress() == invalidIP)
      LogTime(logLevel, "%s for [%s] on port %u.\n", text, client, factoryInfo.GetPort());
   else
      LogTime(logLevel, "%s for [%s] on port %u on interface [%s].\n", text, client, factoryInfo.GetPort(),
              Inet_NtoA(factoryInfo.GetIPAddress(), false).Cstr());
}

status_t ReflectServer::DoAccept(const IPAddressAndPort& factoryInfo, const ConstSocketRef& acceptSocket,
                                 const ReflectSessionFactoryRef& factory)
{
   IPAddress localAddress;
   const ConstSocketRef sock = Accept(acceptSocket, &localAddress);
   if (sock() == nullptr)
   {
      LogAcceptFailed(LOG_LEVEL_DEBUG, "Accept() failed", nullptr, factoryInfo);
      return status_t("Accept() failed");
   }

   // Even when the factory listens on all interfaces, this names the local address at which the
   // connection arrived.
   const IPAddressAndPort localInfo(localAddress, factoryInfo.GetPort());
   const IPAddress peer = GetPeerIPAddress(sock, true);
   if (peer == invalidIP)
   {
      LogAcceptFailed(LOG_LEVEL_DEBUG, "GetPeerIPAddress() failed", nullptr, localInfo);
      return status_t("GetPeerIPAddress() failed");
   }
   const String clientText = Inet_NtoA(peer, false);
   if (factory() == nullptr) return B_ERROR; // accepted and dropped

   // What the connection makes the factory, the session and the loop log passes its peer's rate of lines.
   const PeerLogScope peerLines(_peerLogLimiter, peer, GetRunTime64());
   const AbstractReflectSessionRef sessionRef = factory()->CreateSessionForConnection(clientText, localInfo);
   AbstractReflectSession* session = sessionRef();
   if (session == nullptr)
   {
      LogAcceptFailed(LOG_LEVEL_DEBUG, "Session creation denied", clientText.Cstr(), localInfo);
      return B_ACCESS_DENIED;
   }

   // A choice already made for the session stands. Otherwise an accepted session becomes
   // expendable, which lets DumpBoggedSessions() abort it.
   if (!session->_isExpendableDecided) session->SetExpendable(true);
   // The address and the connected flag are filled in before attaching, so that the session's
   // AttachedToServer() can read them. They are reset if attaching fails.
   session->_ipAddressInterface = localAddress;
   session->_ipAddressPort = factoryInfo.GetPort();
   session->_isConnected = true;
   const status_t ret = AddNewSession(sessionRef, sock);
   if (ret.IsError())
   {
      session->_isConnected = false;
      session->_ipAddressInterface = invalidIP;
      session->_ipAddressPort = 0;
      return ret;
   }
   session->_wasConnected = true;
   return B_NO_ERROR;
}

void ReflectServer::SetComputerIsAboutToSleep(bool asleep)
{
   // A repeated notification does nothing, so sessions are disconnected or reconnected only on a
   // change of state.
   if (asleep == _computerIsAsleep) return;
   _computerIsAsleep = asleep;

   if (asleep)
   {
      uint32 numDisconnected = 0;
      uint32 numScheduled = 0;
      for (auto it = _sessions.GetIterator(); it.HasCurrent(); it++)
      {
         // The reference keeps the session alive through DisconnectSession(), which may end it.
         const AbstractReflectSessionRef sessionRef = it.CurrentValue();
         AbstractReflectSession* session = sessionRef();
         const TCPSocketDataIO* tcp = dynamic_cast<const TCPSocketDataIO*>(session->GetDataIO()());
         if (tcp == nullptr) continue;
         const IPAddress peer = GetPeerIPAddress(tcp->GetReadSelectSocket(), false);
         if ((!peer.IsValid()) || (peer.IsStandardLoopbackDeviceAddress())) continue; // loopback links survive sleep

         // Coming back takes a destination address, a port and a finite reconnect delay. A session
         // lacking one of them is still disconnected, but not scheduled.
         const bool canComeBack = (session->_connectDestination != invalidIP) && (session->_connectPort != 0) &&
                                  (session->_autoReconnectDelay != CORVID_TIME_NEVER);
         (void)session->DisconnectSession();
         numDisconnected++;
         // A session that the disconnect turned into a lame duck is about to be released and is
         // left out. The stored false means that waking restarts its timer instead of connecting
         // at once.
         if ((canComeBack) && (!IsLameDuck(session)) &&
             (_postSleepReconnectSessions.Put(session->GetSessionIDString(), false).IsOK()))
         {
            session->InvalidatePulseTime(true);
            numScheduled++;
         }
      }
      LogTime(LOG_LEVEL_INFO, "ReflectServer %p:  This computer is about to go to sleep.\n", this);
      if (numDisconnected > 0)
         LogTime(
             LOG_LEVEL_INFO,
             "ReflectServer %p:  Disconnected %u sessions to avoid moribund TCP streams while sleeping (%u sessions "
             "scheduled for auto-reconnect-on-wake).\n",
             this, numDisconnected, numScheduled);
   }
   else
   {
      uint32 numReconnected = 0;
      for (auto it = _postSleepReconnectSessions.GetIterator(); it.HasCurrent(); it++)
      {
         // The text is copied because removing the entry destroys the key, which is still needed
         // if the pulse or reconnect code asks about it.
         const String idText = it.CurrentKey();
         const bool connectNow = it.CurrentValue();
         // Entries hold ID text rather than references, so a session that ended during the sleep
         // is simply not found.
         const AbstractReflectSessionRef sessionRef = GetSession(idText);
         if (AbstractReflectSession* session = sessionRef())
         {
            (void)_postSleepReconnectSessions.Remove(idText); // first, so that the session's timer counts again
            if (connectNow)
               (void)session->Reconnect();
            else
               session->InvalidatePulseTime(true);
            numReconnected++;
         }
      }
      LogTime(LOG_LEVEL_INFO, "ReflectServer %p:  This computer just woke up.\n", this);
      if (numReconnected > 0)
         LogTime(LOG_LEVEL_INFO, "ReflectServer %p:  Auto-reconnected %u sessions.\n", this, numReconnected);
      // What remains are entries whose sessions are gone.
      _postSleepReconnectSessions.Clear();
   }
}

// The sessions are only marked as lame ducks here, which leaves the table intact during the
// iteration; they are released at the start of the next cycle.
uint32 ReflectServer::DumpBoggedSessions()
{
   static constexpr uint64 BOGGED_QUEUE_BYTES = 5 * 1024 * 1024;

   uint32 numAborted = 0;
   for (auto it = _sessions.GetIterator(); it.HasCurrent(); it++)
   {
      AbstractReflectSession* session = it.CurrentValue()();
      const AbstractMessageIOGateway* gw = session->GetGateway()();
      if ((!session->IsExpendable()) || (gw == nullptr)) continue;

      uint64 queuedBytes = 0;
      const Queue<MessageRef>& q = gw->GetOutgoingMessageQueue();
      // Counting stops once the limit is passed, which spares measuring the rest of a long queue.
      // With three messages of 3 MiB, the sum is 6 MiB after the second and the third is not
      // measured. A queue of exactly 5 MiB is kept.
      for (uint32 i = 0; (i < q.GetNumItems()) && (queuedBytes <= BOGGED_QUEUE_BYTES); i++)
         if (q[i]()) queuedBytes += q[i]()->FlattenedSize();
      if (queuedBytes > BOGGED_QUEUE_BYTES)
      {
         if (_doLogging)
            LogTime(LOG_LEVEL_CRITICAL, "Low Memory!  Aborting %s to get some back!\n",
                    session->GetSessionDescriptionString().Cstr());
         AddLameDuckSession(session);
         numAborted++;
      }
   }
   return numAborted;
}

} // namespace corvid
