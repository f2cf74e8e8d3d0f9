/*
 * Runs one TCP link and watches whether its far end is alive. Received messages go up to the
 * manager session, apart from keepalive echoes, and the manager's messages go out on the link.
 * Input, connects and pulses drive two clocks, _nextKeepalive and _silenceDeadline, which
 * SetPingCheckerActive() restarts through ResetTimers() whenever it is called. A link by name
 * answers long silence with a ping checker, while a link by address leaves that to socket options.
 * The two links of a connection also look at each other's clocks through the manager, so that
 * their keepalives can leave together.
 */
#include "qorvcommon/glue/CoreConnectionSession.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>

#include "corvid/util/SysLog.h"
#include "corvid/util/TimeUtilityFunctions.h"
#include "qorvcommon/glue/CoreConnectionManagerSession.h"
#include "qorvcommon/glue/CoreConnectionNotices.h"
#include "qorvcommon/glue/CoreLinkPorts.h"
#include "qorvcommon/glue/ServiceDiscoveryDataIO.h"

namespace qorvcommon
{

status_t SetCoreLinkSocketLivenessOptions(const ConstSocketRef& socket)
{
   const int fd = socket.GetFileDescriptor();
   if (fd < 0) return B_BAD_ARGUMENT;
   const int on = 1;
   const int idle = CORE_TCP_KEEPALIVE_IDLE_SECONDS;
   const int interval = CORE_TCP_KEEPALIVE_INTERVAL_SECONDS;
   const int count = CORE_TCP_KEEPALIVE_COUNT;
   const unsigned userTimeout = CORE_TCP_USER_TIMEOUT_MS;
   // With 2 s idle and 3 probes 1 s apart, a dead peer is noticed after about 5 s, in line with
   // the 5000 ms limit for unacknowledged data. The chain stops at the first failure, so errno
   // belongs to that call; options set before it stay set.
   if ((setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on)) != 0) ||
       (setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof(idle)) != 0) ||
       (setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof(interval)) != 0) ||
       (setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof(count)) != 0) ||
       (setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof(userTimeout)) != 0))
      return B_ERRNO;
   return B_NO_ERROR;
}

bool IsKeepaliveEcho(const Message& msg)
{
   bool isEcho = false;
   return (msg.what == CORE_KEEPALIVE_ECHO_WHAT) && (msg.FindBool(_keepaliveTag, 0, isEcho).IsOK()) && (isEcho);
}

CoreConnectionSession::CoreConnectionSession(const String& systemName, const IPAddressAndPortKey& key, uint16 basePort,
                                             CoreConnectionManagerSession* manager)
    : _systemName(systemName), _key(key), _basePort(basePort), _manager(manager)
{
   SetAutoReconnectDelay(CORE_RECONNECT_DELAY);
   _keepaliveMsg = GetMessageFromPool(CORE_KEEPALIVE_WHAT);
   // A keepalive that cannot carry its tag is dropped whole; Pulse() then sends nothing but keeps
   // its clock going.
   if ((_keepaliveMsg()) && (_keepaliveMsg()->AddBool(_keepaliveTag, true).IsError())) _keepaliveMsg.Reset();
}

CoreConnectionSession::~CoreConnectionSession() = default;

bool CoreConnectionSession::IsByName() const
{
   const IPAddress& a = _key.GetIPAddress();
   // All three must hold: an invalid address that still names an interface, or a base port of 0,
   // makes this a link by address.
   return (a == invalidIP) && (a.GetInterfaceIndex() == invalidIP.GetInterfaceIndex()) && (_basePort != 0);
}

void CoreConnectionSession::MessageReceivedFromSession(AbstractReflectSession& /*from*/, const MessageRef& msg,
                                                       void* /*userData*/)
{
   (void)AddOutgoingMessage(msg);
}

void CoreConnectionSession::EndSession()
{
   AbstractReflectSession::EndSession();
   // This call reaches the other link through _manager and may arm the clocks again, so the
   // pointer is cleared and the clocks are stopped after it.
   SetPingCheckerActive(false);
   _manager = nullptr;
   _nextKeepalive = _silenceDeadline = CORVID_TIME_NEVER;
   InvalidatePulseTime();
}

bool CoreConnectionSession::ClientConnectionClosed()
{
   const bool ret = AbstractReflectSession::ClientConnectionClosed();
   // The notice is one shared message without a link's name; the manager tells the links apart by
   // the session passed with it.
   if (_manager) _manager->MessageReceivedFromSession(*this, GetCoreDisconnectNotice(), nullptr);
   SetPingCheckerActive(false);
   return ret;
}

void CoreConnectionSession::AsyncConnectCompleted()
{
   AbstractReflectSession::AsyncConnectCompleted();
   // Even when no checker exists, this ends in ResetTimers(), which starts the clocks for the new
   // connection.
   SetPingCheckerActive(false);

   // A reply without "portkey" names bank 0 for the links, so the pings go to bank 0 as well.
   _pingCheckerPortKey = 0;
   if (const ServiceDiscoveryDataIO* sd = dynamic_cast<const ServiceDiscoveryDataIO*>(GetDataIO()()))
   {
      const MessageRef reply = sd->GetConnectedReplyMessage();
      int32 key = 0;
      if ((reply()) && (reply()->FindInt32("portkey", key).IsOK())) _pingCheckerPortKey = static_cast<uint32>(key);
   }

   if (_manager == nullptr) return;
   MessageRef notice = GetMessageFromPool(CONNECTION_COMMAND_CONNECTED);
   if ((notice() == nullptr) ||
       (notice()
            ->AddFlat(CCS_NAME_DEST, IPAddressAndPort(GetAsyncConnectDestination(), GetAsyncConnectPort()))
            .IsError()))
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return;
   }
   _manager->MessageReceivedFromSession(*this, notice, nullptr);
}

bool CoreConnectionSession::IsReadyForInput() const
{
   return (AbstractReflectSession::IsReadyForInput()) && ((_manager == nullptr) || (!_manager->IsLinkHeldBack(*this)));
}

int32 CoreConnectionSession::DoInput(AbstractGatewayMessageReceiver& receiver, uint32 maxBytes)
{
   const int32 ret = AbstractReflectSession::DoInput(receiver, maxBytes);
   // Any bytes count as a sign of life, not just whole messages: the checker ends and both clocks
   // start again from now.
   if (ret > 0) SetPingCheckerActive(false);
   return ret;
}

ConstSocketRef CoreConnectionSession::CreateDefaultSocket()
{
   // By name there is no address to connect a socket to yet; the data IO made in CreateDataIO()
   // looks the system up.
   return IsByName() ? GetInvalidSocket() : AbstractReflectSession::CreateDefaultSocket();
}

DataIORef CoreConnectionSession::CreateDataIO(const ConstSocketRef& socket)
{
   if (IsByName())
   {
      ServiceDiscoveryDataIO* sd = newnothrow ServiceDiscoveryDataIO(_systemName, _basePort, MessageRef(), this);
      if (sd == nullptr) CORVID_WARN_OUT_OF_MEMORY;
      return DataIORef(sd);
   }

   // A link by address has no ping checker: the socket's own liveness options notice a half-open link.
   const status_t ret = SetCoreLinkSocketLivenessOptions(socket);
   // A failure is only logged, because the link can carry messages without these options.
   if (ret.IsError())
      LogTime(LOG_LEVEL_DEBUG, "CoreConnectionSession %p:  Could not set TCP keepalive options [%s]\n",
              static_cast<void*>(this), ret());
   return AbstractReflectSession::CreateDataIO(socket);
}

CoreConnectionSession* CoreConnectionSession::GetOtherLink() const
{
   if (_manager == nullptr) return nullptr;
   CoreConnectionSession* a = _manager->GetAutomationSession()();
   CoreConnectionSession* c = _manager->GetControlPointSession()();
   // Null as well when the manager holds this session as neither of its two links.
   return (a == this) ? c : ((c == this) ? a : nullptr);
}

uint64 CoreConnectionSession::GetPulseTime(const PulseArgs& args)
{
   uint64 ret = AbstractReflectSession::GetPulseTime(args);
   uint64 keepalive = _nextKeepalive;
   if (const CoreConnectionSession* other = GetOtherLink())
   {
      const uint64 theirs = other->_nextKeepalive;
      // If ours is due at 10.00 s and theirs at 10.30 s, the gap of 0.30 s is under half a period,
      // so we wake at 10.02 s. Our next one is then due at 11.02 s against their 11.30 s, and the
      // gap shrinks by 20 ms a round. _nextKeepalive itself is not moved here, so Pulse() still
      // finds it due. A stopped clock on either side fails one of the two tests.
      if ((theirs > keepalive) && (theirs - keepalive < CORE_KEEPALIVE_PERIOD / 2))
         keepalive += std::min(theirs - keepalive, CORE_KEEPALIVE_PAIRING_STEP);
   }
   if (keepalive < ret) ret = keepalive;
   if (_silenceDeadline < ret) ret = _silenceDeadline;
   return ret;
}

void CoreConnectionSession::Pulse(const PulseArgs& args)
{
   AbstractReflectSession::Pulse(args);

   const uint64 now = args.GetCallTime();
   const int64 lateness = static_cast<int64>(now - args.GetScheduledTime());
   // A pulse a second or more late means this process stood still, so the silence says nothing
   // about the link: the clocks restart and no check is made. The signed difference keeps an early
   // pulse from looking hugely late.
   if (lateness >= static_cast<int64>(CORE_APP_NAP_THRESHOLD))
   {
      LogTime(LOG_LEVEL_DEBUG, "CoreConnectSession %p:  app-napping detected; holding off on pings for now.\n",
              static_cast<void*>(this));
      SetPingCheckerActive(false);
      return;
   }

   if (now >= _nextKeepalive)
   {
      if (_pingChecker())
         _nextKeepalive = CORVID_TIME_NEVER;
      else
      {
         if (_keepaliveMsg()) (void)AddOutgoingMessage(_keepaliveMsg);
         _nextKeepalive = now + CORE_KEEPALIVE_PERIOD;
      }
   }
   // By name this starts the checker, which stops both clocks until it is ended. By address no
   // checker is made and the clocks just restart, so the next deadline is 2 s away.
   if (now >= _silenceDeadline) SetPingCheckerActive(IsConnected());
}

void CoreConnectionSession::MessageReceivedFromGateway(const MessageRef& msg, void* userData)
{
   if ((_manager == nullptr) || (msg() == nullptr)) return;
   // The echo has done its work by now: its bytes already restarted the clocks in DoInput().
   if (IsKeepaliveEcho(*msg())) return;
   _manager->MessageReceivedFromSession(*this, msg, userData);
}

void CoreConnectionSession::PingCheckerForceDisconnect()
{
   if (IsAttachedToServer()) (void)DisconnectSession();
}

void CoreConnectionSession::SetPingCheckerActive(bool active)
{
   const bool has = (_pingChecker() != nullptr);
   // A link by address never gains a checker; a change there can only be the removal of one.
   const bool change = IsByName() ? (active != has) : has;
   if (change)
   {
      const bool turnOn = IsByName() && active;
      LogTime(LOG_LEVEL_DEBUG, "CoreConnectionSession %p:  %s ping-checker to server at %s\n", static_cast<void*>(this),
              turnOn ? "Activating" : "Deactivating",
              IPAddressAndPort(GetAsyncConnectDestination(), GetAsyncConnectPort()).ToString(true, true).Cstr());
      if (turnOn)
      {
         if (IsAttachedToServer())
         {
            PingCheckerSession* pcs = newnothrow PingCheckerSession(
                this, IPAddressAndPort(GetAsyncConnectDestination(), ComputePingCheckerPort(_pingCheckerPortKey)));
            if (pcs == nullptr)
               CORVID_WARN_OUT_OF_MEMORY;
            else
            {
               _pingChecker.SetRef(pcs);
               const status_t ret = AddNewSession(AbstractReflectSessionRef(pcs, true));
               if (ret.IsError())
               {
                  LogTime(LOG_LEVEL_ERRORS, "CoreConnectionSession:  Error adding PingCheckerSession! [%s]\n", ret());
                  // With the reference dropped, ResetTimers() below arms the clocks again and the
                  // next silence deadline makes another attempt.
                  _pingChecker.Reset();
               }
            }
         }
      }
      else
      {
         // The member is cleared before EndSession(), so this session already counts as having no
         // checker, while the local reference keeps the object alive for the call.
         const ConstRef<PingCheckerSession> pcs = _pingChecker;
         _pingChecker.Reset();
         if (pcs()) const_cast<PingCheckerSession*>(pcs())->EndSession();
      }
   }
   ResetTimers();
}

void CoreConnectionSession::ResetTimers()
{
   if ((_pingChecker()) || (!IsConnected()))
      _nextKeepalive = _silenceDeadline = CORVID_TIME_NEVER;
   else
   {
      const uint64 now = GetRunTime64();
      _nextKeepalive = now + CORE_KEEPALIVE_PERIOD;
      _silenceDeadline = now + CORE_SILENCE_LIMIT;
   }
   InvalidatePulseTime();
   if (CoreConnectionSession* other = GetOtherLink()) other->InvalidatePulseTime(); // it may wait for our keepalive
}

} // namespace qorvcommon
