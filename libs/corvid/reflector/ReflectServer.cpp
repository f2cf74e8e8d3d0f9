/*
 * Drives sessions and listening factories from one event loop, run by the thread that calls
 * ServerProcessLoop(). A pass releases what was marked for removal, registers sockets and finds
 * the next wake time in PrepareWait(), waits, and then serves the sessions, their I/O policies,
 * the server's own timer and the factories. Sessions come in through AddNewSession() or the
 * connect variants and end up in _sessions, keyed by their ID text. Removal is deferred: a session
 * to be ended is put into _lameDuckSessions and detached by ClearLameDucks() at the top of a later
 * pass. Cleanup() has to run before destruction, because the destructor calls no detach hooks.
 */
#include "corvid/reflector/ReflectServer.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <typeinfo>

#include "corvid/reflector/SignalHandlerSession.h"
#include "corvid/system/SetupSystem.h"
#include "corvid/util/NetworkInterfaceInfo.h"
#include "corvid/util/NetworkUtilityFunctions.h"
#include "corvid/util/SysLog.h"

namespace corvid
{

namespace
{

const char* const CORVID_VERSION_STRING = "1.0";

} // namespace

ReflectServer::ReflectServer()
{
   (void)_retiredFactories.EnsureSize(16);
   (void)_lameDuckSessions.EnsureSize(256);
   _serverSessionID = GetCurrentTime64(TIME_TYPE_UTC) + GetRunTime64() + static_cast<uint64>(rand());
   // Keeps 0 from being used as a server ID: a sum that happens to wrap around to 0 becomes 1.
   if (_serverSessionID == 0) _serverSessionID = 1;
}

ReflectServer::~ReflectServer()
{
   // Cleanup() has detached everything; what is left here is only released.
   _lameDuckSessions.Clear();
   _sessions.Clear();
   _retiredFactories.Clear();
   _acceptSockets.Clear();
   _factories.Clear();
}

AbstractReflectSessionRef ReflectServer::GetSession(const String& idText) const
{
   // The returned reference shares ownership, so the session outlives its removal from the table
   // for as long as the caller holds it. An unknown ID gives an empty reference.
   const AbstractReflectSessionRef* s = _sessions.Get(idText);
   return s ? *s : AbstractReflectSessionRef();
}

AbstractReflectSessionRef ReflectServer::GetSession(uint32 id) const
{
   // The table is keyed by text, so the number is looked up as its decimal digits: 42 is searched
   // as "42". The largest value, 4294967295, takes 10 digits and a terminator, which fits.
   char buf[16];
   snprintf(buf, sizeof(buf), "%u", id);
   return GetSession(String(buf));
}

bool ReflectServer::IsSuggestedTimeSliceExpired() const
{
   if (_suggestedTimeSlice == CORVID_TIME_NEVER) return false;
   const uint64 start = GetCycleStartTime();
   const uint64 now = GetRunTime64();
   // The first comparison keeps the unsigned subtraction from wrapping when the clock has not
   // passed the start. With a start of 1000 and a slice of 500, a time of 1499 is still within the
   // slice and 1500 is not.
   return (now > start) && ((now - start) >= _suggestedTimeSlice);
}

// ---- attaching and detaching sessions ----

status_t ReflectServer::AddNewSession(const AbstractReflectSessionRef& sessionRef, const ConstSocketRef& socketArg)
{
   AbstractReflectSession* session = sessionRef();
   if (session == nullptr) return B_BAD_ARGUMENT;

   session->SetOwner(this); // so that the create operations may use the server already
   // A socket given by the caller wins over the session's default one. With neither, the gateway
   // setup is skipped and the session is attached without a connection, which is how a dormant
   // session waits.
   const ConstSocketRef socket = socketArg() ? socketArg : session->CreateDefaultSocket();
   if (socket())
   {
      AbstractMessageIOGatewayRef gw = session->GetGateway();
      if (gw() == nullptr) gw = session->CreateGateway();
      if (gw() == nullptr)
      {
         session->SetOwner(nullptr);
         return status_t("CreateGateway() returned NULL");
      }
      // A data IO is built over the socket just for a gateway that lacks one; a gateway that
      // already carries its own keeps it.
      if (gw()->GetDataIO()() == nullptr)
      {
         const DataIORef dio = session->CreateDataIO(socket);
         if (dio() == nullptr)
         {
            session->SetOwner(nullptr);
            return status_t("CreateDataIO() returned NULL");
         }
         gw()->SetDataIO(dio);
         session->SetGateway(gw);
      }
   }

   // The peer: where an outgoing session connects, else whoever the socket is connected to (none for a datagram
   // session's socket, whose sources the session tells apart itself).
   const ConstSocketRef& readSocket = session->GetSessionReadSelectSocket();
   // The connect functions fill in _connectDestination and _hostName before they call here, so an
   // outgoing session is recognised by its destination and normally needs no peer lookup on its
   // socket.
   const bool outgoing = (session->_connectDestination != invalidIP);
   const IPAddress peer = (((!outgoing) || (session->_hostName.IsEmpty())) && (readSocket.GetFileDescriptor() >= 0))
                              ? GetPeerIPAddress(readSocket, true)
                              : invalidIP;
   session->_peerAddress = (outgoing) ? session->_connectDestination : peer;
   if (session->_hostName.IsEmpty())
      session->_hostName =
          session->GenerateHostName(peer, (peer != invalidIP) ? Inet_NtoA(peer, false) : String("_unknown_"));

   const status_t ret = AttachNewSession(sessionRef);
   // AttachNewSession() can run out of memory before it touches the owner, so the owner set at the
   // top of this method is taken back here for that case too.
   if (ret.IsError()) session->SetOwner(nullptr);
   return ret;
}

status_t ReflectServer::AttachNewSession(const AbstractReflectSessionRef& sessionRef)
{
   AbstractReflectSession* session = sessionRef();
   if (session == nullptr) return B_BAD_ARGUMENT;
   // The session goes into the table before its AttachedToServer() hook runs, so the hook can
   // already find it through GetSession(). The failure path below has to take it out again.
   if (_sessions.Put(session->GetSessionIDString(), sessionRef).IsError()) return B_OUT_OF_MEMORY;

   session->SetOwner(this);
   const status_t ret = session->AttachedToServer();
   if (ret.IsError())
   {
      // A failed start still gets the detach hook and a final output attempt, so a session can
      // queue a parting message from AttachedToServer() before returning its error. The hook must
      // therefore cope with a session that was set up only in part.
      session->AboutToDetachFromServer();
      (void)session->DoOutput(CORVID_NO_BYTE_LIMIT);
      if (_doLogging)
         LogTime(LOG_LEVEL_DEBUG, "%s aborted startup [%s] (%u left)\n", session->GetSessionDescriptionString().Cstr(),
                 ret(), _sessions.GetNumItems() - 1);
      session->SetOwner(nullptr);
      (void)_sessions.Remove(session->GetSessionIDString());
      return ret;
   }

   // Set after the hook has succeeded, so during AttachedToServer() the session does not yet count
   // as fully attached.
   session->SetFullyAttached(true);
   if (_doLogging)
      LogTime(LOG_LEVEL_DEBUG, "New %s (%u total)\n", session->GetSessionDescriptionString().Cstr(),
              _sessions.GetNumItems());
   return B_NO_ERROR;
}

status_t ReflectServer::AddNewConnectSession(const AbstractReflectSessionRef& sessionRef, const IPAddress& address,
                                             uint16 port, uint64 autoReconnectDelay, uint64 asyncConnectTimeout)
{
   AbstractReflectSession* session = sessionRef();
   if (session == nullptr) return B_BAD_ARGUMENT;

   if (_computerIsAsleep)
   {
      // No connecting while asleep: the session connects at wake-up.
      const status_t ret =
          AddNewDormantConnectSession(sessionRef, address, port, autoReconnectDelay, asyncConnectTimeout);
      if (ret.IsError()) return ret;
      (void)_postSleepReconnectSessions.Put(session->GetSessionIDString(), true);
      return B_NO_ERROR;
   }

   bool connectedAtOnce = false;
   bool connectFailed = false;
   ConstSocketRef sock = ConnectAsync(address, port, connectedAtOnce);
   if (sock() == nullptr)
   {
      // A stream whose peer has gone already, so the session takes the ordinary disconnect path.
      ConstSocketRef otherEnd;
      // The other end is dropped when this block ends, so the first read on sock meets the end of
      // the stream and ServiceSession() hands the session to DisconnectSession(). The caller thus
      // sees one kind of failure, whether the connect fails now or later. If even the pair cannot
      // be made, the session is returned unchanged.
      const status_t ret = CreateConnectedSocketPair(sock, otherEnd, false);
      if (ret.IsError()) return ret;
      connectedAtOnce = false;
      connectFailed = true;
   }
   // These fields are set before AddNewSession() because it reads the destination and host name,
   // and because the session's attach hook may look at them.
   session->_isConnected = connectedAtOnce;
   session->_connectDestination = address;
   session->_connectPort = port;
   session->_reconnectViaTCP = true;
   session->_asyncConnectTimeout = asyncConnectTimeout;
   session->InvalidatePulseTime(true);
   // Set just for a connect still in progress. While it is set, PrepareWait() does not watch the
   // socket for reading, so setting it for a failed connect would hide the end of the stream.
   session->SetConnectingAsync((!connectFailed) && (!connectedAtOnce));
   session->_hostName =
       session->GenerateHostName(address, (address != invalidIP) ? Inet_NtoA(address, false) : String("_unknown_"));

   const status_t ret = AddNewSession(sessionRef, sock);
   if (ret.IsError())
   {
      // Clearing the destination matters most: AddNewSession() takes any session with a valid
      // destination for an outgoing one, and would do so if this session were added again.
      session->_connectDestination = invalidIP;
      session->_connectPort = 0;
      session->_hostName.Clear();
      session->_isConnected = false;
      session->SetConnectingAsync(false);
      return ret;
   }

   // CORVID_TIME_NEVER here means that the session's present reconnect delay is left as it is.
   if (autoReconnectDelay != CORVID_TIME_NEVER) session->SetAutoReconnectDelay(autoReconnectDelay);
   if (connectedAtOnce)
   {
      // An immediate connect bypasses FinalizeAsyncConnect(), so its notification is given here,
      // after the session has been attached.
      session->_wasConnected = true;
      session->AsyncConnectCompleted();
   }
   // A choice made earlier about being expendable, for instance in an attach hook, is respected;
   // otherwise an outgoing session becomes expendable.
   if (!session->_isExpendableDecided) session->SetExpendable(true);
   return B_NO_ERROR;
}

status_t ReflectServer::AddNewDormantConnectSession(const AbstractReflectSessionRef& sessionRef,
                                                    const IPAddress& address, uint16 port, uint64 autoReconnectDelay,
                                                    uint64 asyncConnectTimeout)
{
   AbstractReflectSession* session = sessionRef();
   if (session == nullptr) return B_BAD_ARGUMENT;

   session->_connectDestination = address;
   session->_connectPort = port;
   session->_reconnectViaTCP = true;
   session->_hostName =
       session->GenerateHostName(address, (address != invalidIP) ? Inet_NtoA(address, false) : String("_unknown_"));
   // No socket is passed and the connecting flag is left alone. The destination and port stored
   // above are what a later connect needs.
   const status_t ret = AddNewSession(sessionRef, ConstSocketRef());
   if (ret.IsError())
   {
      session->_connectDestination = invalidIP;
      session->_connectPort = 0;
      session->_hostName.Clear();
      return ret;
   }

   if (autoReconnectDelay != CORVID_TIME_NEVER) session->SetAutoReconnectDelay(autoReconnectDelay);
   session->_asyncConnectTimeout = asyncConnectTimeout;
   session->InvalidatePulseTime(true);
   return B_NO_ERROR;
}

void ReflectServer::EndSession(AbstractReflectSession* session)
{
   if (session == nullptr) return;
   // Compares the pointer as well as the ID, so a session that is no longer attached, or whose ID
   // now belongs to another object, is ignored. The session is just marked here, which lets it end
   // itself from within its own methods without being destroyed under them.
   const AbstractReflectSessionRef* held = _sessions.Get(session->GetSessionIDString());
   if ((held) && ((*held)() == session)) AddLameDuckSession(session);
}

void ReflectServer::AddLameDuckSession(AbstractReflectSession* session)
{
   const AbstractReflectSessionRef* held = _sessions.Get(session->GetSessionIDString());
   // A session in the table is shared with its owning reference. One that is not there gets a
   // reference that does not own it, so dropping the entry later does not delete it.
   const AbstractReflectSessionRef ref = held ? *held : AbstractReflectSessionRef(session, false);
   const status_t ret = _lameDuckSessions.Put(session->GetSessionIDString(), ref);
   if ((ret.IsError()) && (_doLogging))
      LogTime(LOG_LEVEL_CRITICAL, "Server:  AddLameDuckSession() failed [%s], I'm REALLY in trouble!  Aggh!\n", ret());
}

bool ReflectServer::IsLameDuck(const AbstractReflectSession* session) const
{
   const AbstractReflectSessionRef* held = _lameDuckSessions.Get(session->GetSessionIDString());
   return (held) && ((*held)() == session);
}

bool ReflectServer::DisconnectSession(AbstractReflectSession* session)
{
   session->SetConnectingAsync(false);
   session->_isConnected = false;
   // Cleared before the hook, so that a true value afterwards can only mean that the session
   // reconnected while the hook ran.
   session->_scratchReconnected = false;

   // Taken before ClientConnectionClosed(), which may install a new gateway or data IO. Comparing
   // with these afterwards keeps a fresh connection from being shut down in place of the dead one.
   const AbstractMessageIOGatewayRef gw = session->GetGateway();
   const DataIORef dio = gw() ? gw()->GetDataIO() : DataIORef();

   // True means that the session is to end, and it is marked for removal. False means that it
   // stays attached, for example to reconnect later.
   const bool ret = session->ClientConnectionClosed();
   if (ret)
   {
      if (dio()) dio()->Shutdown();
      AddLameDuckSession(session);
   }
   else if ((dio()) && (session->GetGateway()() == gw()) && (gw()->GetDataIO()() == dio()) &&
            (!session->_scratchReconnected))
      dio()->Shutdown(); // the dead stream is watched no more; the session waits for its reconnect time
   return ret;
}

status_t ReflectServer::ReplaceSession(const AbstractReflectSessionRef& newSessionRef,
                                       AbstractReflectSession* oldSession)
{
   AbstractReflectSession* newSession = newSessionRef();
   if (newSession == nullptr) return B_BAD_ARGUMENT;

   // The new session gets the gateway before it is attached, so its hook can already send to the
   // client. The old session keeps its own reference until the attach has succeeded, so a failure
   // leaves it with its connection.
   newSession->SetGateway(oldSession->GetGateway());
   newSession->_hostName = oldSession->_hostName;
   newSession->_ipAddressInterface = oldSession->_ipAddressInterface;
   newSession->_ipAddressPort = oldSession->_ipAddressPort;

   const status_t ret = AttachNewSession(newSessionRef);
   if (ret.IsError())
   {
      newSession->SetGateway(AbstractMessageIOGatewayRef());
      newSession->_hostName.Clear();
      newSession->_ipAddressInterface = invalidIP;
      newSession->_ipAddressPort = 0;
      return ret;
   }

   // The old session must give up the gateway before it is detached: DetachSession() flushes
   // output, which would otherwise go through the connection that now belongs to the new session.
   oldSession->SetGateway(AbstractMessageIOGatewayRef());
   AddLameDuckSession(oldSession);
   return B_NO_ERROR;
}

status_t ReflectServer::FinalizeAsyncConnect(AbstractReflectSession* session)
{
   if (session == nullptr) return B_BAD_ARGUMENT;
   // The namespace qualifier picks the free function that checks the socket; without it this
   // method would be found instead. On failure the flags stay as they are, and ServiceSession()
   // turns the error into a disconnect.
   const status_t ret = corvid::FinalizeAsyncConnect(session->GetSessionReadSelectSocket());
   if (ret.IsOK())
   {
      session->SetConnectingAsync(false);
      session->_wasConnected = true;
      session->_isConnected = true;
      session->AsyncConnectCompleted();
   }
   return ret;
}

void ReflectServer::ShutdownIOFor(AbstractReflectSession* session)
{
   if (DataIO* dio = session->GetDataIO()()) dio->Shutdown();
}

void ReflectServer::DetachSession(AbstractReflectSession* session)
{
   // The order matters: the hook runs while the owner is still set, and the output attempt follows
   // so that messages queued by the hook get their chance too. The callers clear the owner
   // afterwards.
   session->SetFullyAttached(false);
   session->AboutToDetachFromServer();
   (void)session->DoOutput(CORVID_NO_BYTE_LIMIT); // a last chance to send what is queued
}

status_t ReflectServer::ClearLameDucks()
{
   _retiredFactories.Clear();

   // Takes the first entry anew on each turn instead of iterating, because a detach hook may mark
   // further sessions. Those are handled in the same call.
   while (_lameDuckSessions.HasItems())
   {
      // The ID and the reference are copied, since they are used after the table entries they came
      // from may be gone. The copy also keeps the session alive until this turn ends.
      const String idText = *_lameDuckSessions.GetFirstKey();
      const AbstractReflectSessionRef duck = *_lameDuckSessions.GetFirstValue();
      AbstractReflectSession* session = duck();
      const AbstractReflectSessionRef* held = _sessions.Get(idText);
      // A marked session that has already left _sessions, or whose ID now belongs to another
      // object, gets no second detach; just its mark is dropped.
      if ((session) && (held) && ((*held)() == session))
      {
         DetachSession(session);
         if (_doLogging)
            LogTime(LOG_LEVEL_DEBUG, "Closed %s (%u left)\n", session->GetSessionDescriptionString().Cstr(),
                    _sessions.GetNumItems() - 1);
         session->SetOwner(nullptr);
         (void)_sessions.Remove(idText);
      }
      (void)_lameDuckSessions.Remove(idText);
   }
   // The error is no failure here: it tells ServerProcessLoop() that the server has been asked to
   // stop.
   return _keepGoing ? B_NO_ERROR : B_ERROR;
}

void ReflectServer::Cleanup()
{
   // Detached sessions are parked in _lameDuckSessions, so their objects stay alive while the
   // remaining sessions and the factories are taken down. The references are released together at
   // the end.
   while (_sessions.HasItems())
   {
      const String idText = *_sessions.GetFirstKey();
      const AbstractReflectSessionRef sessionRef = *_sessions.GetFirstValue();
      if (AbstractReflectSession* session = sessionRef())
      {
         DetachSession(session);
         session->SetOwner(nullptr);
      }
      (void)_sessions.Remove(idText);
      (void)_lameDuckSessions.Put(idText, sessionRef);
   }
   (void)RemoveAcceptFactory(0, invalidIP);
   _lameDuckSessions.Clear();
   _retiredFactories.Clear();
}

// ---- the loop ----

uint32 ReflectServer::CheckPolicy(PolicySet& policies, const AbstractSessionIOPolicyRef& policy,
                                  const PolicyHolder& holder, uint64 now)
{
   AbstractSessionIOPolicy* p = policy();
   // Without a policy a session that wants to transfer is unlimited. An empty holder stands for a
   // session that does not want to, and yields 0.
   if (p == nullptr) return holder.GetSession() ? CORVID_NO_BYTE_LIMIT : 0;

   (void)policies.Put(policy, Void());
   // The cycle of a policy begins with the first session that wants to transfer, and the flag
   // keeps further sessions sharing the policy from beginning it again. ServerProcessLoop() ends
   // the cycle and resets the flag.
   if ((holder.GetSession()) && (!p->IsBegun()))
   {
      p->SetCycleStartTime(now);
      p->BeginIOCycle(now);
      p->SetBegun(true);
   }
   // This is a yes or no, not yet the amount. PrepareWait() asks for the amount once the policy
   // has heard from its other sessions.
   return ((holder.GetSession()) && (p->MayTransfer(holder))) ? CORVID_NO_BYTE_LIMIT : 0;
}

void ReflectServer::LogStartup()
{
   if (!_doLogging) return;

   LogTime(LOG_LEVEL_DEBUG, "This %s server was compiled on %s %s\n", GetServerName(), __DATE__, __TIME__);
   LogTime(LOG_LEVEL_DEBUG, "The server was compiled with CORVID version %s.  IPv6 support is %s.\n",
           CORVID_VERSION_STRING, "enabled");
   LogBuildFlags(LOG_LEVEL_DEBUG);
   LogTime(LOG_LEVEL_DEBUG, "This server's session ID is %llu.\n", static_cast<unsigned long long>(_serverSessionID));
}

void ReflectServer::PrepareWait(PolicySet& policies, uint64& nextWakeTime)
{
   const uint64 now = GetRunTime64();

   for (auto it = _factories.GetIterator(); it.HasCurrent(); it++)
   {
      ReflectSessionFactory* factory = it.CurrentValue()();
      // A factory that is not ready is left out of the wait, since its pending connections would
      // otherwise wake the loop again and again. Its timer still counts.
      if (factory->IsReadyToAcceptSessions())
      {
         const ConstSocketRef* sock = _acceptSockets.Get(it.CurrentKey());
         if ((sock) && (sock->GetFileDescriptor() >= 0)) (void)_multiplexer.RegisterForRead(sock->GetFileDescriptor());
      }
      factory->GetPulseTimeAux(now, nextWakeTime);
   }

   for (auto it = _sessions.GetIterator(); it.HasCurrent(); it++)
   {
      AbstractReflectSession* session = it.CurrentValue()();
      // Reset on each pass, so that a session without a gateway or a usable socket does not keep
      // the allowance of an earlier one.
      session->_maxInputChunk = 0;
      session->_maxOutputChunk = 0;
      if (AbstractMessageIOGateway* gw = session->GetGateway()())
      {
         const int readFD = session->GetSessionReadSelectSocket().GetFileDescriptor();
         // A connecting session is watched for writing alone, as a socket becomes writable when
         // its connect has finished.
         if ((readFD >= 0) && (!session->_connectingAsync))
         {
            // Backpressure: a session with too much waiting to go out is not read until its output drains.
            const bool wantsInput = (!session->UpdateInputHeldBack()) && (session->IsReadyForInput());
            session->_maxInputChunk =
                CheckPolicy(policies, session->_inputPolicy, PolicyHolder(wantsInput ? session : nullptr, true), now);
            if (session->_maxInputChunk > 0) (void)_multiplexer.RegisterForRead(readFD);
         }

         const int writeFD = session->GetSessionWriteSelectSocket().GetFileDescriptor();
         if (writeFD >= 0)
         {
            bool watchWrite = true;
            if (!session->_connectingAsync)
            {
               session->_maxOutputChunk =
                   CheckPolicy(policies, session->_outputPolicy,
                               PolicyHolder(session->HasBytesToOutput() ? session : nullptr, false), now);
               const DataIO* dio = gw->GetDataIO()();
               // Bytes still buffered in the data IO keep the socket watched even when the gateway
               // has nothing more to send; ServiceSession() then writes them out.
               if ((session->_maxOutputChunk == 0) && ((dio == nullptr) || (!dio->HasBufferedOutput())))
               {
                  session->_lastByteOutputAt = 0; // nothing to write: no stall interval runs
                  watchWrite = false;
               }
            }
            if (watchWrite)
            {
               (void)_multiplexer.RegisterForWrite(writeFD);
               // The stall clock starts when output first has to wait, not when the session was
               // created.
               if (session->_lastByteOutputAt == 0) session->_lastByteOutputAt = now;
               if (session->_outputStallLimit != CORVID_TIME_NEVER)
               {
                  // Wakes the loop for the stall check even if no socket stirs. Times are in
                  // microseconds: a last movement at 5000000 and a limit of 20000000 ask for a
                  // wake-up at 25000000.
                  const uint64 stallTime = AddTimeSaturated(session->_lastByteOutputAt, session->_outputStallLimit);
                  if (stallTime < nextWakeTime) nextWakeTime = stallTime;
               }
            }
         }
         gw->GetPulseTimeAux(now, nextWakeTime);
      }
      session->GetPulseTimeAux(now, nextWakeTime);
   }

   GetPulseTimeAux(now, nextWakeTime);

   if (policies.HasItems())
   {
      // A second round, because a policy can divide its allowance only after it knows which
      // sessions want to transfer. Sessions it turned down stay at 0.
      for (auto it = _sessions.GetIterator(); it.HasCurrent(); it++)
      {
         AbstractReflectSession* session = it.CurrentValue()();
         if ((session->_inputPolicy()) && (session->_maxInputChunk > 0))
            session->_maxInputChunk = session->_inputPolicy()->GetMaxTransferSize(PolicyHolder(session, true));
         if ((session->_outputPolicy()) && (session->_maxOutputChunk > 0))
            session->_maxOutputChunk = session->_outputPolicy()->GetMaxTransferSize(PolicyHolder(session, false));
      }
      for (auto it = policies.GetIterator(); it.HasCurrent(); it++)
         it.CurrentKey()()->GetPulseTimeAux(now, nextWakeTime);
   }
}

void ReflectServer::ServiceSession(AbstractReflectSession* session)
{
   // Timers
   session->SetCycleStartTime(GetRunTime64());
   if (session->GetAggregatePulseTime() <= session->GetCycleStartTime())
      session->PulseAux(session->GetCycleStartTime());
   if (AbstractMessageIOGateway* gw = session->GetGateway()())
   {
      gw->SetCycleStartTime(GetRunTime64());
      if (gw->GetAggregatePulseTime() <= gw->GetCycleStartTime()) gw->PulseAux(gw->GetCycleStartTime());
   }

   // Input
   const int readFD = session->GetSessionReadSelectSocket().GetFileDescriptor();
   if ((readFD >= 0) && (_multiplexer.IsReadyForRead(readFD)))
   {
      std::optional<PeerLogScope> peerLines; // a datagram session's sources are told apart by the session itself
      if (session->_peerAddress != invalidIP) peerLines.emplace(_peerLogLimiter, session->_peerAddress, GetRunTime64());
      // One cycle's read is bounded (and the gateway stops early once the time slice is used up), so that one
      // busy peer cannot hold the loop away from the other sessions, the timers and the stall checks.
      const uint32 budget = (session->_maxInputChunk < session->_maxInputBytesPerCycle)
                                ? session->_maxInputChunk
                                : session->_maxInputBytesPerCycle;
      // Without an input policy the chunk is CORVID_NO_BYTE_LIMIT, so the session's own bound per
      // cycle decides. A result of 0 is no error; a negative one means that the connection is
      // lost.
      const int32 n = session->DoInput(*session, budget);
      if ((session->_inputPolicy()) && (n >= 0))
         session->_inputPolicy()->TransferCompleted(PolicyHolder(session, true), static_cast<uint32>(n));
      if (n < 0)
      {
         // Remembered first, because DisconnectSession() clears the flag. The line is logged for a
         // session that stays; one that ends is logged by ClearLameDucks().
         const bool wasConnecting = session->_connectingAsync;
         if ((!DisconnectSession(session)) && (_doLogging))
            LogTime(LOG_LEVEL_DEBUG, "Connection for %s %s (read error).\n",
                    session->GetSessionDescriptionString().Cstr(), wasConnecting ? "failed" : "was severed");
      }
   }

   // Output
   const ConstSocketRef& writeSocket = session->GetSessionWriteSelectSocket();
   // Fetched after the input step, which may have closed or replaced the connection.
   const int writeFD = writeSocket.GetFileDescriptor();
   if (writeFD < 0)
   {
      if (IsLameDuck(session)) return;
      const AbstractMessageIOGateway* gw = session->GetGateway()();
      const uint32 queueLength = gw ? gw->GetOutgoingMessageQueue().GetNumItems() : 0;
      // Warns again only after the queue has grown by more than 100 since the last warning: after
      // one at 101 messages, the next comes at 202 or more.
      if ((gw) && (queueLength > session->_reportedQueueLength + 100))
      {
         const DataIO* dio = gw->GetDataIO()();
         LogTime(LOG_LEVEL_WARNINGS,
                 "Session [%s] has %u Messages in its outgoing-Message-Queue, but no writeable socket (gw=[%s] "
                 "dio=[%s] sock=%p).  Possible resource leak?\n",
                 session->GetSessionDescriptionString().Cstr(), queueLength, typeid(*gw).name(),
                 dio ? typeid(*dio).name() : "(null)",
                 dio ? static_cast<const void*>(dio->GetWriteSelectSocket()()) : nullptr);
         session->_reportedQueueLength = queueLength;
      }
      return;
   }

   int32 n = 0;
   if (_multiplexer.IsReadyForWrite(writeFD))
   {
      const bool wasConnecting = session->_connectingAsync;
      // Writability of a connecting socket means that the attempt is over, for good or ill, so its
      // outcome is collected and no data is written in this pass.
      if (wasConnecting)
         n = FinalizeAsyncConnect(session).IsOK() ? 0 : -1;
      else
      {
         // Bytes buffered earlier go out before the gateway produces new ones, which keeps the
         // stream in order.
         if (DataIO* dio = session->GetDataIO()()) dio->WriteBufferedOutput();
         n = session->DoOutput(session->_maxOutputChunk);
         if ((session->_outputPolicy()) && (n >= 0))
            session->_outputPolicy()->TransferCompleted(PolicyHolder(session, false), static_cast<uint32>(n));
      }
      if (n < 0)
      {
         if ((!DisconnectSession(session)) && (_doLogging))
            LogTime(LOG_LEVEL_DEBUG, "Connection for %s %s (write error).\n",
                    session->GetSessionDescriptionString().Cstr(), wasConnecting ? "failed" : "was severed");
         return;
      }
   }

   // Output stall check
   if (session->_lastByteOutputAt != 0)
   {
      const uint64 t = GetRunTime64();
      // Progress restarts the clock, and so does an allowance of 0: a session that is still
      // connecting or held back by its policy is not counted as stalled.
      if ((n > 0) || (session->_maxOutputChunk == 0))
         session->_lastByteOutputAt = t;
      else if ((t > session->_lastByteOutputAt) && ((t - session->_lastByteOutputAt) > session->_outputStallLimit))
      {
         if (_doLogging)
            LogTime(LOG_LEVEL_WARNINGS,
                    "Connection for %s timed out (output stall, no data movement for %llu seconds).\n",
                    session->GetSessionDescriptionString().Cstr(),
                    static_cast<unsigned long long>(session->_outputStallLimit / 1000000));
         (void)DisconnectSession(session);
      }
   }
}

// Returns B_NO_ERROR after a requested stop, and an error when the startup or the wait fails.
// Sessions still attached at that point are left for Cleanup().
status_t ReflectServer::ServerProcessLoop()
{
   _serverStartedAt = GetRunTime64();
   LogStartup();

   if ((GetMainReflectServerCatchSignals()) && (IsCurrentThreadMainThread()))
   {
      SignalHandlerSession* shs = newnothrow SignalHandlerSession;
      if (shs == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return B_OUT_OF_MEMORY;
      }
      const status_t ret = AddNewSession(AbstractReflectSessionRef(shs));
      if (ret.IsError())
      {
         LogTime(LOG_LEVEL_CRITICAL, "ReflectServer::ReadyToRun:  Could not install SignalHandlerSession!\n");
         return ret;
      }
   }

   const status_t readyRet = ReadyToRun();
   if (readyRet.IsError())
   {
      if (_doLogging) LogTime(LOG_LEVEL_CRITICAL, "Server:  ReadyToRun() failed [%s], aborting.\n", readyRet());
      return readyRet;
   }

   // The log level is tested up front, so the network interfaces are not queried for lines that
   // would not be logged.
   if ((_doLogging) && (GetMaxLogLevel() >= LOG_LEVEL_DEBUG))
   {
      if (_factories.HasItems())
      {
         bool listensOnAll = false;
         for (auto it = _factories.GetIterator(); it.HasCurrent(); it++)
         {
            const IPAddressAndPort& key = it.CurrentKey();
            LogTime(LOG_LEVEL_DEBUG, "%s is listening on port %u ", GetServerName(), key.GetPort());
            if (key.GetIPAddress() != invalidIP)
               Log(LOG_LEVEL_DEBUG, "on network interface %s\n", Inet_NtoA(key.GetIPAddress(), false).Cstr());
            else
            {
               Log(LOG_LEVEL_DEBUG, "on all network interfaces.\n");
               listensOnAll = true;
            }
         }
         if (listensOnAll)
         {
            Queue<NetworkInterfaceInfo> infos;
            const status_t ret = GetNetworkInterfaceInfos(infos, GNII_FLAGS_INCLUDE_ALL_ADDRESSED_INTERFACES);
            if ((ret.IsOK()) && (infos.HasItems()))
            {
               LogTime(LOG_LEVEL_DEBUG, "This host's network interface addresses are as follows:\n");
               for (uint32 i = 0; i < infos.GetNumItems(); i++)
                  LogTime(LOG_LEVEL_DEBUG, "- %s (%s)\n", Inet_NtoA(infos[i].GetLocalAddress(), false).Cstr(),
                          infos[i].GetName().Cstr());
            }
            else
               LogTime(LOG_LEVEL_ERRORS, "Could not retrieve this server's network interface addresses list. [%s]\n",
                       ret());
         }
      }
      else
         LogTime(LOG_LEVEL_DEBUG, "Server is not listening on any ports.\n");
   }

   PolicySet policies;
   while (true)
   {
      // On a stop request the second call releases factories that were retired while the first one
      // detached sessions, since that call empties _retiredFactories before it turns to the
      // sessions.
      if (ClearLameDucks().IsError())
      {
         (void)ClearLameDucks();
         policies.Clear();
         return B_NO_ERROR;
      }
      EventLoopCycleBegins();

      uint64 nextWakeTime = CORVID_TIME_NEVER;
      PrepareWait(policies, nextWakeTime);

      if (_multiplexer.WaitForEvents(nextWakeTime) < 0)
      {
         // The error code is saved first, because logging and the cleanup below may change errno.
         const status_t err = B_ERRNO;
         if (_doLogging) LogTime(LOG_LEVEL_CRITICAL, "WaitForEvents() failed, aborting! [%s]\n", err());
         (void)ClearLameDucks();
         policies.Clear();
         return err;
      }

      // Taken after the wait, so that idle time does not count against the time slice measured by
      // IsSuggestedTimeSliceExpired().
      SetCycleStartTime(GetRunTime64());
      for (auto it = _sessions.GetIterator(); it.HasCurrent(); it++)
      {
         const AbstractReflectSessionRef session = it.CurrentValue(); // held for the whole step
         ServiceSession(session());
      }

      if (policies.HasItems())
      {
         // The begun cycles are ended in a round of their own, so a policy's timer runs when no
         // policy is still in the middle of a cycle.
         for (auto it = policies.GetIterator(); it.HasCurrent(); it++)
         {
            AbstractSessionIOPolicy* p = it.CurrentKey()();
            if (p->IsBegun())
            {
               p->EndIOCycle(GetRunTime64());
               p->SetBegun(false);
            }
         }
         for (auto it = policies.GetIterator(); it.HasCurrent(); it++)
         {
            AbstractSessionIOPolicy* p = it.CurrentKey()();
            const uint64 now = GetRunTime64();
            if (p->GetAggregatePulseTime() <= now) p->PulseAux(now);
         }
      }

      {
         const uint64 now = GetRunTime64();
         if (GetAggregatePulseTime() <= now) PulseAux(now);
      }
      // Drops the references, so a policy that no session uses any more is not kept alive through
      // the next wait.
      policies.Clear();

      ServiceFactories();
      EventLoopCycleEnds();
   }
}

void ReflectServer::ServiceFactories()
{
   for (auto it = _factories.GetIterator(); it.HasCurrent(); it++)
   {
      // The key and the factory are copied, as the factory's own timer may remove it from the
      // table while it runs.
      const IPAddressAndPort key = it.CurrentKey();
      const ReflectSessionFactoryRef factory = it.CurrentValue();
      factory()->SetCycleStartTime(GetRunTime64());
      if (factory()->GetAggregatePulseTime() <= factory()->GetCycleStartTime())
         factory()->PulseAux(factory()->GetCycleStartTime());

      // Looked up after the timer has run: if the factory was removed there, the socket is gone
      // from the table and nothing is accepted.
      const ConstSocketRef* sock = _acceptSockets.Get(key);
      if ((sock) && (factory()->IsReadyToAcceptSessions()) && (_multiplexer.IsReadyForRead(sock->GetFileDescriptor())))
      {
         // This reference keeps the listening socket open during DoAccept(), even if the factory
         // is removed meanwhile.
         const ConstSocketRef acceptSocket = *sock;
         (void)DoAccept(key, acceptSocket, factory);
      }
   }
}

} // namespace corvid
