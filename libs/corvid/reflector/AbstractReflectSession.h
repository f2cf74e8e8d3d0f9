// Sessions: the endpoints of communication that an event loop runs, each with a gateway on a data I/O stream.
#ifndef CORVID_REFLECTOR_ABSTRACTREFLECTSESSION_H
#define CORVID_REFLECTOR_ABSTRACTREFLECTSESSION_H

#include "corvid/iogateway/AbstractMessageIOGateway.h"
#include "corvid/reflector/AbstractSessionIOPolicy.h"
#include "corvid/reflector/ServerComponent.h"

namespace corvid
{

/** The default limit on a session's waiting output, in bytes: past it the loop stops reading the session. */
inline constexpr uint32 DEFAULT_OUTGOING_BYTE_LIMIT = 4 * 1024 * 1024;

/** The default of the most bytes the loop reads from one session in one cycle. */
inline constexpr uint32 DEFAULT_MAX_INPUT_BYTES_PER_CYCLE = 256 * 1024;

/** The base of all sessions. A session has a process-unique ID, a host name, the gateway that frames its
 *  messages, an optional asynchronous connect with a deadline, automatic reconnection after a delay, an output
 *  stall limit and optional I/O policies. Subclasses implement MessageReceivedFromGateway() and refine the
 *  defaults, calling this class's versions where its behaviour is wanted (the earlier of two pulse times wins). */
class AbstractReflectSession : public ServerComponent, public AbstractGatewayMessageReceiver
{
public:
   AbstractReflectSession();
   ~AbstractReflectSession() override;

   /** Asks the server to retire this session at the start of its next cycle; nothing while detached. */
   virtual void EndSession();

   /** Called by the server when the connection ended; true means the session is to end. With an auto-reconnect
    *  delay it plans the next connect attempt and returns false. */
   virtual bool ClientConnectionClosed();

   /** Called when the asynchronous connect has completed; marks the session connected. */
   virtual void AsyncConnectCompleted();

   virtual bool HasBytesToOutput() const;
   virtual bool IsReadyForInput() const;

   /** Reads through the gateway (0 without one); -1 makes the server disconnect the session. */
   virtual int32 DoInput(AbstractGatewayMessageReceiver& receiver, uint32 maxBytes);

   /** Writes through the gateway (0 without one); -1 makes the server disconnect the session. */
   virtual int32 DoOutput(uint32 maxBytes);

   /** About how many bytes wait to go out: the gateway's count, 0 without a gateway. */
   virtual uint64 GetNumOutgoingBytes() const;

   /** Whether the server's suggested time slice of the current cycle is used up: the gateway then stops reading
    *  after the message it has just delivered, and the rest waits for the next cycle. */
   bool IsInputTimeSliceExpired() const override { return IsSuggestedTimeSliceExpired(); }

   /** The socket to use when the session is added without one, or when it reconnects without a destination.
    *  A null socket by default. */
   virtual ConstSocketRef CreateDefaultSocket();

   /** A non-blocking TCPSocketDataIO on the socket; null when out of memory. */
   virtual DataIORef CreateDataIO(const ConstSocketRef& socket);

   /** A MessageIOGateway with encoding 'Enc0'; null when out of memory. */
   virtual AbstractMessageIOGatewayRef CreateGateway();

   /** The earlier of the async-connect deadline and the reconnect time. */
   uint64 GetPulseTime(const PulseArgs& args) override;

   /** Reconnects when the reconnect time has come; disconnects when the async-connect deadline has passed. */
   void Pulse(const PulseArgs& args) override;

   virtual const String& GetSessionRootPath() const { return _sessionRootPath; }

   /** Queues the message in the gateway; B_BAD_OBJECT without a gateway. Fatal while detached. */
   virtual status_t AddOutgoingMessage(const MessageRef& msg);

   /** The host name to record for a peer; the default name as it is. */
   virtual String GenerateHostName(const IPAddress& address, const String& defaultName) const;

   // ---- identity and connection state ----
   uint32 GetSessionID() const { return _sessionID; }
   const String& GetSessionIDString() const { return _idString; }
   const String& GetHostName() const;
   uint16 GetPort() const;
   const IPAddress& GetLocalInterfaceAddress() const;
   const IPAddress& GetAsyncConnectDestination() const { return _connectDestination; }
   uint16 GetAsyncConnectPort() const { return _connectPort; }
   /** Where a reconnect with reconnect-via-TCP set connects to; for data I/Os that make their own connection. */
   void SetAsyncConnectDestination(const IPAddress& address, uint16 port)
   {
      _connectDestination = address;
      _connectPort = port;
   }
   bool IsConnectingAsync() const { return _connectingAsync; }
   bool IsConnected() const { return _isConnected; }
   bool WasConnected() const { return _wasConnected; }
   bool IsExpendable() const { return _isExpendable; }
   void SetExpendable(bool expendable)
   {
      _isExpendable = expendable;
      _isExpendableDecided = true;
   }

   /** Whether a reconnect connects to the destination (true) or asks CreateDefaultSocket(). */
   bool IsReconnectViaTCP() const { return _reconnectViaTCP; }
   void SetReconnectViaTCP(bool viaTCP) { _reconnectViaTCP = viaTCP; }

   uint64 GetAutoReconnectDelay() const { return _autoReconnectDelay; }
   void SetAutoReconnectDelay(uint64 delay);

   uint64 GetAsyncConnectTimeout() const { return _asyncConnectTimeout; }
   void SetAsyncConnectTimeout(uint64 timeout) { _asyncConnectTimeout = timeout; }

   uint64 GetOutputStallLimit() const { return _outputStallLimit; }
   void SetOutputStallLimit(uint64 limit) { _outputStallLimit = limit; }

   // ---- backpressure and input budget ----

   /** While more than this many bytes wait to go out, the loop does not read this session, so that a peer that
    *  sends without reading cannot make it queue without bound; reading resumes once the output has drained to
    *  half of it. CORVID_NO_BYTE_LIMIT: no limit. */
   uint32 GetOutgoingByteLimit() const { return _outgoingByteLimit; }
   void SetOutgoingByteLimit(uint32 limit) { _outgoingByteLimit = limit; }

   /** Whether the loop has stopped reading this session until its output drains. */
   bool IsInputHeldBack() const { return _inputHeldBack; }

   /** The most bytes the loop reads from this session in one cycle (an input policy may allow fewer);
    *  CORVID_NO_BYTE_LIMIT: no limit; 0: the session is not read at all. */
   uint32 GetMaxInputBytesPerCycle() const { return _maxInputBytesPerCycle; }
   void SetMaxInputBytesPerCycle(uint32 maxBytes) { _maxInputBytesPerCycle = maxBytes; }

   // ---- gateway, stream and sockets ----
   const AbstractMessageIOGatewayRef& GetGateway() const { return _gateway; }
   void SetGateway(const AbstractMessageIOGatewayRef& gateway);

   /** The gateway's stream, or a null reference. */
   const DataIORef& GetDataIO() const;

   /** The stream's sockets to watch, or a null socket. */
   const ConstSocketRef& GetSessionReadSelectSocket() const;
   const ConstSocketRef& GetSessionWriteSelectSocket() const;

   /** "ClassName ID to [host:port]" (" at [" for accepted sessions): how log lines name the session. */
   String GetSessionDescriptionString() const;

   // ---- server operations on this session (fatal while detached) ----

   /** Drops the old stream and connects again: to the destination when there is one and reconnect-via-TCP is
    *  set, else through CreateDefaultSocket(). B_IO_ERROR when no socket could be had. */
   status_t Reconnect();

   /** Has the server treat the connection as closed; true when the session ended, false when it stays to
    *  reconnect. */
   bool DisconnectSession();

   /** The new session takes over this one's gateway, host name, local interface and port; this one ends. */
   status_t ReplaceSession(const AbstractReflectSessionRef& newSession);

   /** Attached, and held by the server for reconnection after the computer wakes up. */
   bool IsThisSessionScheduledForPostSleepReconnect() const;

   /** Plans the next connect attempt one auto-reconnect delay from now (never when the delay is never). */
   void PlanForReconnect();

   /** Stores the flag and sets the async-connect deadline accordingly. */
   void SetConnectingAsync(bool connecting);

   // ---- I/O policies ----
   void SetInputPolicy(const AbstractSessionIOPolicyRef& policy)
   {
      SetPolicyAux(_inputPolicy, _maxInputChunk, policy, true);
   }
   void SetOutputPolicy(const AbstractSessionIOPolicyRef& policy)
   {
      SetPolicyAux(_outputPolicy, _maxOutputChunk, policy, false);
   }
   const AbstractSessionIOPolicyRef& GetInputPolicy() const { return _inputPolicy; }
   const AbstractSessionIOPolicyRef& GetOutputPolicy() const { return _outputPolicy; }

   // ---- broadcasting ----

   /** Calls MessageReceivedFromSession(*this, ...) on every session of the server, skipping this one unless
    *  toSelf. */
   void BroadcastToAllSessions(const MessageRef& msg, void* userData = nullptr, bool toSelf = true);

   /** Calls MessageReceivedFromSession(*this, ...) on every factory of the server. */
   void BroadcastToAllFactories(const MessageRef& msg, void* userData = nullptr);

   /** As BroadcastToAllSessions(), limited to sessions that are a T (or derive from it). */
   template <class T>
   void BroadcastToAllSessionsOfType(const MessageRef& msg, void* userData = nullptr, bool toSelf = true)
   {
      for (auto it = GetSessions().GetIterator(); it.HasCurrent(); it++)
      {
         AbstractReflectSession* s = it.CurrentValue()();
         if ((s) && ((toSelf) || (s != this)) && (dynamic_cast<T*>(s)))
            s->MessageReceivedFromSession(*this, msg, userData);
      }
   }

private:
   friend class ReflectServer;

   void SetPolicyAux(AbstractSessionIOPolicyRef& slot, uint32& chunk, const AbstractSessionIOPolicyRef& policy,
                     bool isInput);

   /** Holds input back when the waiting output has passed the limit, releases it once the output has drained to
    *  half of it; returns whether input is held back. */
   bool UpdateInputHeldBack();

   uint32 _sessionID;
   String _idString;
   IPAddress _ipAddressInterface; // accepted sessions: the local address the connection arrived at
   uint16 _ipAddressPort = 0;     // accepted sessions: the accepting factory's port
   bool _connectingAsync = false;
   bool _isConnected = false;
   uint64 _asyncConnectTimeout = CORVID_TIME_NEVER;
   uint64 _asyncConnectDeadline = CORVID_TIME_NEVER;
   String _hostName;
   IPAddress _peerAddress; // the connected peer's address, whose rate of log lines its input passes (invalid: none)
   IPAddress _connectDestination;
   uint16 _connectPort = 0;
   bool _reconnectViaTCP = true;
   AbstractMessageIOGatewayRef _gateway;
   uint64 _lastByteOutputAt = 0; // start of the current output-stall interval; 0 while no output is pending
   uint32 _reportedQueueLength = 0;
   AbstractSessionIOPolicyRef _inputPolicy;
   AbstractSessionIOPolicyRef _outputPolicy;
   uint32 _maxInputChunk = CORVID_NO_BYTE_LIMIT;
   uint32 _maxOutputChunk = CORVID_NO_BYTE_LIMIT;
   uint64 _outputStallLimit = CORVID_TIME_NEVER;
   uint32 _outgoingByteLimit = DEFAULT_OUTGOING_BYTE_LIMIT;
   uint32 _maxInputBytesPerCycle = DEFAULT_MAX_INPUT_BYTES_PER_CYCLE;
   bool _inputHeldBack = false;
   bool _scratchReconnected = false; // Reconnect() ran since the last disconnect
   String _sessionRootPath;
   uint64 _autoReconnectDelay = CORVID_TIME_NEVER;
   uint64 _reconnectTime = CORVID_TIME_NEVER;
   bool _wasConnected = false;
   bool _isExpendable = false;
   bool _isExpendableDecided = false;
};

/** Sessions are told apart by their process-unique ID. */
extern uint32 _sessionIDCounter;

} // namespace corvid

#endif
