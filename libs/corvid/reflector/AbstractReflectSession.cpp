/*
 * Connects a server session to its gateway, which does the actual input and output, and runs the
 * timers for reconnecting and for giving up on a slow connect. Reconnect() drops the old
 * connection, obtains a socket, wraps it in a data IO and hands that to the gateway, making one if
 * there is none. When a connection closes, PlanForReconnect() sets a time, GetPulseTime() reports
 * the earliest deadline and Pulse() acts on it. Methods that need the server assert that the
 * session is attached to it.
 */
#include "corvid/reflector/AbstractReflectSession.h"

#include <cstdio>

#include "corvid/dataio/TCPSocketDataIO.h"
#include "corvid/iogateway/MessageIOGateway.h"
#include "corvid/reflector/ReflectServer.h"
#include "corvid/util/DefaultObject.h"
#include "corvid/util/NetworkUtilityFunctions.h"
#include "corvid/util/SysLog.h"

namespace corvid
{

uint32 _sessionIDCounter = 0;

namespace
{

uint64 TimeFromNow(uint64 delay)
{
   // Saturating, because a plain sum with a huge delay could wrap to a time in the past and fire
   // at once.
   return AddTimeSaturated(GetRunTime64(), delay);
}

} // namespace

AbstractReflectSession::AbstractReflectSession() : _sessionID(GetNextGlobalID(_sessionIDCounter))
{
   // A 32-bit number has at most ten digits, so 16 bytes hold it and its NUL. The text is kept
   // because the server is asked about the session by this string.
   char buf[16];
   snprintf(buf, sizeof(buf), "%u", _sessionID);
   _idString = buf;
}

AbstractReflectSession::~AbstractReflectSession()
{
   // Setting null policies makes each one drop its holder, which refers to this session, before
   // the session is gone.
   SetInputPolicy(AbstractSessionIOPolicyRef());
   SetOutputPolicy(AbstractSessionIOPolicyRef());
}

void AbstractReflectSession::EndSession()
{
   if (ReflectServer* server = GetOwner()) server->EndSession(this);
}

// True means that no reconnect is planned and the session is finished; false means that it stays
// and will try again after the delay.
bool AbstractReflectSession::ClientConnectionClosed()
{
   if (_autoReconnectDelay == CORVID_TIME_NEVER) return true;

   // Reconnect() clears this flag, so a run of failed attempts doesn't log a severed connection
   // each time. The delay is divided by 1000 for display: 5000000 prints as 5000mS.
   if (_wasConnected)
      LogTime(LOG_LEVEL_DEBUG, "%s:  Connection severed, will auto-reconnect in %llumS\n",
              GetSessionDescriptionString().Cstr(), static_cast<unsigned long long>(_autoReconnectDelay / 1000));
   PlanForReconnect();
   return false;
}

void AbstractReflectSession::AsyncConnectCompleted()
{
   _wasConnected = true;
   _isConnected = true;
}

bool AbstractReflectSession::HasBytesToOutput() const
{
   return (_gateway()) && (_gateway()->HasBytesToOutput());
}

bool AbstractReflectSession::IsReadyForInput() const
{
   return (_gateway()) && (_gateway()->IsReadyForInput());
}

// The gateway is held for the call: a callback made from inside it may replace the session's gateway.
int32 AbstractReflectSession::DoInput(AbstractGatewayMessageReceiver& receiver, uint32 maxBytes)
{
   const AbstractMessageIOGatewayRef gw = _gateway;
   return gw() ? gw()->DoInput(receiver, maxBytes) : 0;
}

uint64 AbstractReflectSession::GetNumOutgoingBytes() const
{
   return _gateway() ? _gateway()->GetNumOutgoingBytes() : 0;
}

// Uses two thresholds so that reading doesn't flip on and off around one value. With a limit of
// 1000, input stops at 1001 waiting bytes and resumes at 500 or fewer; in between, the earlier
// state holds. Removing the limit lets input resume at the next call.
bool AbstractReflectSession::UpdateInputHeldBack()
{
   const uint64 waiting = GetNumOutgoingBytes();
   const bool limited = (_outgoingByteLimit != CORVID_NO_BYTE_LIMIT);
   if (_inputHeldBack)
   {
      if ((!limited) || (waiting <= _outgoingByteLimit / 2))
      {
         _inputHeldBack = false;
         LogTime(LOG_LEVEL_DEBUG, "%s has %llu bytes left to send, reading again.\n",
                 GetSessionDescriptionString().Cstr(), static_cast<unsigned long long>(waiting));
      }
   }
   else if ((limited) && (waiting > _outgoingByteLimit))
   {
      _inputHeldBack = true;
      LogTime(LOG_LEVEL_DEBUG, "%s has %llu bytes waiting to go out (limit %u), not reading until they drain.\n",
              GetSessionDescriptionString().Cstr(), static_cast<unsigned long long>(waiting), _outgoingByteLimit);
   }
   return _inputHeldBack;
}

int32 AbstractReflectSession::DoOutput(uint32 maxBytes)
{
   // Held for the length of the call for the same reason as in DoInput().
   const AbstractMessageIOGatewayRef gw = _gateway;
   return gw() ? gw()->DoOutput(maxBytes) : 0;
}

ConstSocketRef AbstractReflectSession::CreateDefaultSocket()
{
   return ConstSocketRef();
}

DataIORef AbstractReflectSession::CreateDataIO(const ConstSocketRef& socket)
{
   TCPSocketDataIO* dio = newnothrow TCPSocketDataIO(socket, false);
   if (dio == nullptr) CORVID_WARN_OUT_OF_MEMORY;
   // After a failed allocation the reference is null, which Reconnect() reports as an error.
   return DataIORef(dio);
}

AbstractMessageIOGatewayRef AbstractReflectSession::CreateGateway()
{
   MessageIOGateway* gw = newnothrow MessageIOGateway(MESSAGE_IO_GATEWAY_ENCODING_DEFAULT);
   if (gw == nullptr) CORVID_WARN_OUT_OF_MEMORY;
   return AbstractMessageIOGatewayRef(gw);
}

uint64 AbstractReflectSession::GetPulseTime(const PulseArgs& args)
{
   const uint64 base = ServerComponent::GetPulseTime(args);
   // Pulse() ignores the reconnect time while the server has this session scheduled for a
   // reconnect after sleep. It has to be hidden here as well, or a time already past would keep
   // asking for pulses that do nothing.
   const uint64 reconnectTime = IsThisSessionScheduledForPostSleepReconnect() ? CORVID_TIME_NEVER : _reconnectTime;
   uint64 ret = (_asyncConnectDeadline < reconnectTime) ? _asyncConnectDeadline : reconnectTime;
   return (base < ret) ? base : ret;
}

void AbstractReflectSession::Pulse(const PulseArgs& args)
{
   ServerComponent::Pulse(args);

   const uint64 now = args.GetCallTime();
   if ((now >= _reconnectTime) && (!IsThisSessionScheduledForPostSleepReconnect()))
   {
      // Auto-reconnect was turned off after this attempt was planned, so the plan is dropped.
      if (_autoReconnectDelay == CORVID_TIME_NEVER)
      {
         _reconnectTime = CORVID_TIME_NEVER;
         return;
      }
      if (_wasConnected)
         LogTime(LOG_LEVEL_DEBUG, "%s is attempting to auto-reconnect...\n", GetSessionDescriptionString().Cstr());
      // Cleared before the attempt, so that success leaves no old time to trigger another one. A
      // failure sets a new time, counted from the end of the attempt.
      _reconnectTime = CORVID_TIME_NEVER;
      const status_t ret = Reconnect();
      if (ret.IsError())
      {
         LogTime(LOG_LEVEL_DEBUG, "%s: Could not auto-reconnect [%s], will try again later...\n",
                 GetSessionDescriptionString().Cstr(), ret());
         _reconnectTime = TimeFromNow(_autoReconnectDelay);
         InvalidatePulseTime(true);
      }
      // Reconnect() may just have started a new connect with its own deadline, so the timeout
      // check below is left to a later pulse.
      return;
   }

   if ((_connectingAsync) && (now >= _asyncConnectDeadline))
   {
      if (ReflectServer* server = GetOwner()) (void)server->DisconnectSession(this); // the connect timed out
   }
}

status_t AbstractReflectSession::AddOutgoingMessage(const MessageRef& msg)
{
   CORVID_ASSERT(IsAttachedToServer(), "Can not call AddOutgoingMessage() while not attached to the server");
   return _gateway() ? _gateway()->AddOutgoingMessage(msg) : B_BAD_OBJECT;
}

String AbstractReflectSession::GenerateHostName(const IPAddress& /*address*/, const String& defaultName) const
{
   return defaultName;
}

const String& AbstractReflectSession::GetHostName() const
{
   CORVID_ASSERT(IsAttachedToServer(), "Can not call GetHostName() while not attached to the server");
   return _hostName;
}

uint16 AbstractReflectSession::GetPort() const
{
   CORVID_ASSERT(IsAttachedToServer(), "Can not call GetPort() while not attached to the server");
   return _ipAddressPort;
}

const IPAddress& AbstractReflectSession::GetLocalInterfaceAddress() const
{
   CORVID_ASSERT(IsAttachedToServer(), "Can not call LocalInterfaceAddress() while not attached to the server");
   return _ipAddressInterface;
}

void AbstractReflectSession::SetAutoReconnectDelay(uint64 delay)
{
   _autoReconnectDelay = delay;
   // Only makes the pulse time be worked out again: an attempt already planned keeps its time, and
   // the new delay counts from the next plan on.
   InvalidatePulseTime(true);
}

void AbstractReflectSession::SetGateway(const AbstractMessageIOGatewayRef& gateway)
{
   _gateway = gateway;
   _outputStallLimit = _gateway() ? _gateway()->GetOutputStallLimit() : CORVID_TIME_NEVER;
}

const DataIORef& AbstractReflectSession::GetDataIO() const
{
   // The result is a reference, so the fallback must be a lasting default object and not a
   // temporary. The two socket getters below follow the same rule.
   return _gateway() ? _gateway()->GetDataIO() : GetDefaultObjectForType<DataIORef>();
}

const ConstSocketRef& AbstractReflectSession::GetSessionReadSelectSocket() const
{
   const DataIO* dio = GetDataIO()();
   return dio ? dio->GetReadSelectSocket() : GetDefaultObjectForType<ConstSocketRef>();
}

const ConstSocketRef& AbstractReflectSession::GetSessionWriteSelectSocket() const
{
   const DataIO* dio = GetDataIO()();
   return dio ? dio->GetWriteSelectSocket() : GetDefaultObjectForType<ConstSocketRef>();
}

String AbstractReflectSession::GetSessionDescriptionString() const
{
   char portText[16];
   // A non-zero _ipAddressPort is shown with "at"; otherwise the port to connect to is shown with
   // "to". Session 12 on port 4000 of host h ends in " 12 at [h:4000]".
   snprintf(portText, sizeof(portText), "%u",
            static_cast<unsigned>((_ipAddressPort != 0) ? _ipAddressPort : _connectPort));

   String ret(GetTypeName());
   ret += ' ';
   ret += _idString;
   ret += (_ipAddressPort != 0) ? " at [" : " to [";
   ret += _hostName;
   ret += ':';
   ret += portText;
   ret += ']';
   return ret;
}

status_t AbstractReflectSession::Reconnect()
{
   CORVID_ASSERT(IsAttachedToServer(), "Can not call Reconnect() while not attached to the server");

   if (_gateway())
   {
      // The old data IO goes first and the gateway is then reset, so nothing half read or half
      // sent carries over to the new connection.
      _gateway()->SetDataIO(DataIORef());
      _gateway()->Reset();
   }
   // All connection state is cleared before the steps that can fail, so an error return leaves the
   // session plainly unconnected with no connect deadline running.
   _wasConnected = false;
   _connectingAsync = false;
   _isConnected = false;
   _asyncConnectDeadline = CORVID_TIME_NEVER;
   InvalidatePulseTime(true);

   ConstSocketRef sock;
   bool isAsync = false;
   bool connectedAtOnce = false;
   if ((_reconnectViaTCP) && (_connectDestination != invalidIP))
   {
      sock = ConnectAsync(_connectDestination, _connectPort, connectedAtOnce);
      isAsync = true;
      if (sock() == nullptr)
      {
         // A stream whose peer has gone already: its first read fails and the ordinary disconnect path follows.
         ConstSocketRef otherEnd;
         // The other end closes when otherEnd leaves this block. A connect that fails at once is
         // thus still reported as success here, and the loss shows up on the first read; an error
         // is returned only if the pair can't be made either.
         if (CreateConnectedSocketPair(sock, otherEnd, false).IsError()) sock.Reset();
         isAsync = false;
         connectedAtOnce = false;
      }
   }
   else
      sock = CreateDefaultSocket();

   // CreateDefaultSocket() as defined here returns null, so a session without a TCP destination
   // gets this error unless it supplies a socket of its own.
   if (sock() == nullptr) return B_IO_ERROR;

   const DataIORef dio = CreateDataIO(sock);
   if (dio() == nullptr) return status_t("CreateDataIO() failed");

   if (_gateway() == nullptr)
   {
      _gateway = CreateGateway();
      if (_gateway() == nullptr) return status_t("CreateGateway() failed");
   }
   _gateway()->SetDataIO(dio);

   if (connectedAtOnce)
   {
      // Both flags are already set when AsyncConnectCompleted() runs.
      _wasConnected = true;
      _isConnected = true;
      AsyncConnectCompleted();
   }
   else
   {
      _isConnected = false;
      // Starts the connect deadline for a pending TCP connect. For other sockets isAsync is false,
      // and no deadline is set.
      SetConnectingAsync(isAsync);
   }
   _scratchReconnected = true;
   return B_NO_ERROR;
}

bool AbstractReflectSession::DisconnectSession()
{
   CORVID_ASSERT(IsAttachedToServer(), "Can not call DisconnectSession() while not attached to the server");
   return GetOwner()->DisconnectSession(this);
}

status_t AbstractReflectSession::ReplaceSession(const AbstractReflectSessionRef& newSession)
{
   CORVID_ASSERT(IsAttachedToServer(), "Can not call ReplaceSession() while not attached to the server");
   return GetOwner()->ReplaceSession(newSession, this);
}

bool AbstractReflectSession::IsThisSessionScheduledForPostSleepReconnect() const
{
   const ReflectServer* server = GetOwner();
   return (server) && (server->IsSessionScheduledForPostSleepReconnect(_idString));
}

void AbstractReflectSession::PlanForReconnect()
{
   _reconnectTime = TimeFromNow(_autoReconnectDelay);
   InvalidatePulseTime(true);
}

void AbstractReflectSession::SetConnectingAsync(bool connecting)
{
   _connectingAsync = connecting;
   // The deadline exists only while a connect is pending; otherwise it is CORVID_TIME_NEVER, which
   // keeps it from deciding the pulse time.
   _asyncConnectDeadline = connecting ? TimeFromNow(_asyncConnectTimeout) : CORVID_TIME_NEVER;
   InvalidatePulseTime(true);
}

void AbstractReflectSession::SetPolicyAux(AbstractSessionIOPolicyRef& slot, uint32& chunk,
                                          const AbstractSessionIOPolicyRef& policy, bool isInput)
{
   // Setting the same policy again must do nothing, or it would be told of a removal and an
   // addition that never took place.
   if (policy() == slot()) return;

   const PolicyHolder holder(this, isInput);
   // Told before the slot changes, as the slot's reference may be the last one that keeps the old
   // policy alive.
   if (slot()) slot()->HolderRemoved(holder);
   slot = policy;
   // With a policy the allowance starts at zero; with none there is no limit.
   chunk = slot() ? 0 : CORVID_NO_BYTE_LIMIT;
   if (slot()) slot()->HolderAdded(holder);
}

// Calls each receiver directly, one after another, before returning. The sender is skipped unless
// toSelf is set, and userData is handed on untouched.
void AbstractReflectSession::BroadcastToAllSessions(const MessageRef& msg, void* userData, bool toSelf)
{
   for (auto it = GetSessions().GetIterator(); it.HasCurrent(); it++)
   {
      AbstractReflectSession* s = it.CurrentValue()();
      if ((s) && ((toSelf) || (s != this))) s->MessageReceivedFromSession(*this, msg, userData);
   }
}

void AbstractReflectSession::BroadcastToAllFactories(const MessageRef& msg, void* userData)
{
   for (auto it = GetFactories().GetIterator(); it.HasCurrent(); it++)
   {
      if (ReflectSessionFactory* f = it.CurrentValue()()) f->MessageReceivedFromSession(*this, msg, userData);
   }
}

} // namespace corvid
