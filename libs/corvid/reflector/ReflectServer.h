// The event loop: sessions and session factories over sockets, waited on together with their pulse times.
#ifndef CORVID_REFLECTOR_REFLECTSERVER_H
#define CORVID_REFLECTOR_REFLECTSERVER_H

#include "corvid/reflector/AbstractReflectSession.h"
#include "corvid/reflector/ReflectSessionFactory.h"
#include "corvid/support/Void.h"
#include "corvid/util/PeerLogLimiter.h"
#include "corvid/util/SocketMultiplexer.h"

namespace corvid
{

/** The default of the suggested time slice of one loop cycle, in microseconds. */
inline constexpr uint64 DEFAULT_SUGGESTED_TIME_SLICE_MICROS = 50000;

/** A single-threaded event loop. It owns sessions and factories, watches their sockets through a poll()-based
 *  SocketMultiplexer and their timers through the pulse tree, moves bytes between the sockets and the sessions'
 *  gateways, disconnects broken and stalled connections, reconnects or retires the affected sessions, and runs
 *  until a component calls EndServer(). The owner then calls Cleanup() before destroying it. The lines that an
 *  accepted connection, or a connected session's input, makes anything on the loop log pass the peer address's rate
 *  of lines (PeerLogLimiter, on GetRunTime64()).
 *  Everything attached runs on the thread that calls ServerProcessLoop(); other threads reach it through
 *  sockets only. */
class ReflectServer : public RefCountable, public PulseNode
{
public:
   ReflectServer();

   /** Cleanup() must have run. */
   ~ReflectServer() override;

   ReflectServer(const ReflectServer&) = delete;
   ReflectServer& operator=(const ReflectServer&) = delete;

   /** Runs cycles until EndServer() (B_NO_ERROR), or until start-up or a wait fails (that error). */
   virtual status_t ServerProcessLoop();

   /** Listens on port (0: the system chooses; optRetPort receives it) on interfaceAddress (invalidIP: all) and
    *  lets factory create a session for each accepted connection. A factory already there is replaced. */
   virtual status_t PutAcceptFactory(uint16 port, const ReflectSessionFactoryRef& factory,
                                     const IPAddress& interfaceAddress = invalidIP, uint16* optRetPort = nullptr);

   /** Stops listening there; port 0 removes every factory. B_DATA_NOT_FOUND when none listens there. */
   virtual status_t RemoveAcceptFactory(uint16 port, const IPAddress& interfaceAddress = invalidIP);

   /** Called when the loop starts; an error ends it. */
   virtual status_t ReadyToRun() { return B_NO_ERROR; }

   /** Attaches a session; with a socket (or CreateDefaultSocket()'s) its gateway and stream are made first. */
   virtual status_t AddNewSession(const AbstractReflectSessionRef& session, const ConstSocketRef& socket);
   status_t AddNewSession(const AbstractReflectSessionRef& session) { return AddNewSession(session, ConstSocketRef()); }

   /** Detaches and releases every session and factory. */
   virtual void Cleanup();

   virtual const char* GetServerName() const { return "CORVID"; }

   /** Hooks at the start and the end of every cycle. */
   virtual void EventLoopCycleBegins() {}
   virtual void EventLoopCycleEnds() {}

   /** Sleep and wake notifications (from the network watcher). */
   virtual void ComputerIsAboutToSleep() { SetComputerIsAboutToSleep(true); }
   virtual void ComputerJustWokeUp() { SetComputerIsAboutToSleep(false); }

   /** The last step of every attach: table entry, AttachedToServer(), fully attached. */
   virtual status_t AttachNewSession(const AbstractReflectSessionRef& session);

   /** Attaches a session that connects asynchronously to address:port. A delay of never keeps the session's own
    *  auto-reconnect delay; a timeout of never sets no limit on the connect. */
   status_t AddNewConnectSession(const AbstractReflectSessionRef& session, const IPAddress& address, uint16 port,
                                 uint64 autoReconnectDelay = CORVID_TIME_NEVER,
                                 uint64 asyncConnectTimeout = CORVID_TIME_NEVER);

   /** The same without connecting: the session connects when its Reconnect() is called. */
   status_t AddNewDormantConnectSession(const AbstractReflectSessionRef& session, const IPAddress& address, uint16 port,
                                        uint64 autoReconnectDelay = CORVID_TIME_NEVER,
                                        uint64 asyncConnectTimeout = CORVID_TIME_NEVER);

   AbstractReflectSessionRef GetSession(const String& idText) const;
   AbstractReflectSessionRef GetSession(uint32 id) const;
   ReflectSessionFactoryRef GetFactory(uint16 port, const IPAddress& interfaceAddress = invalidIP) const;

   /** Makes the session a lame duck: it is detached and released at the start of the next cycle. */
   void EndSession(AbstractReflectSession* session);

   /** The session's connection is over; true when the session was ended, false when it stays to reconnect. */
   bool DisconnectSession(AbstractReflectSession* session);

   status_t ReplaceSession(const AbstractReflectSessionRef& newSession, AbstractReflectSession* oldSession);

   /** Completes a session's asynchronous connect. */
   status_t FinalizeAsyncConnect(AbstractReflectSession* session);

   /** Shuts the session's stream down. */
   void ShutdownIOFor(AbstractReflectSession* session);

   /** The loop ends at the start of its next cycle. */
   void EndServer() { _keepGoing = false; }

   uint64 GetServerStartTime() const { return _serverStartedAt; }
   uint64 GetServerSessionID() const { return _serverSessionID; }
   const SessionTable& GetSessions() const { return _sessions; }
   const FactoryTable& GetFactories() const { return _factories; }
   Message& GetCentralState() { return _centralState; }

   /** Whether the server writes its log lines (on by default). */
   void SetDoLogging(bool doLogging) { _doLogging = doLogging; }
   bool GetDoLogging() const { return _doLogging; }

   // ---- per-cycle time slice ----

   /** How long one cycle's servicing should take before sessions that can do more leave it for the next cycle;
    *  CORVID_TIME_NEVER for no limit. */
   void SetSuggestedTimeSliceMicros(uint64 micros) { _suggestedTimeSlice = micros; }
   uint64 GetSuggestedTimeSliceMicros() const { return _suggestedTimeSlice; }

   /** Whether the time since this cycle's servicing began (GetCycleStartTime()) has reached the slice. */
   bool IsSuggestedTimeSliceExpired() const;

   // ---- sleep and wake ----

   /** Before sleeping, disconnects the TCP sessions to remote peers (planning the return of those that can come
    *  back); after waking, reconnects them. */
   void SetComputerIsAboutToSleep(bool asleep);
   bool IsComputerAsleep() const { return _computerIsAsleep; }
   bool IsSessionScheduledForPostSleepReconnect(const String& idText) const
   {
      return _postSleepReconnectSessions.ContainsKey(idText);
   }

   // ---- memory ----

   /** Aborts every expendable session whose queued output exceeds 5 MiB; returns how many. */
   uint32 DumpBoggedSessions();
   /** The server keeps no memory account: no limit, nothing used. */
   uint64 GetNumAvailableBytes() const { return ~static_cast<uint64>(0); }
   uint64 GetMaxNumBytes() const { return ~static_cast<uint64>(0); }
   uint64 GetNumUsedBytes() const { return 0; }
   void CheckForOutOfMemory(const AbstractReflectSessionRef& /*session*/) {}

protected:
   /** Accepts one connection on a readable listening socket and lets the factory make its session. */
   status_t DoAccept(const IPAddressAndPort& factoryInfo, const ConstSocketRef& acceptSocket,
                     const ReflectSessionFactoryRef& factory);

   void LogAcceptFailed(int logLevel, const char* text, const char* optClientAddressText,
                        const IPAddressAndPort& factoryInfo);

private:
   using PolicySet = Hashtable<AbstractSessionIOPolicyRef, Void>;

   status_t ClearLameDucks();
   void AddLameDuckSession(AbstractReflectSession* session);
   bool IsLameDuck(const AbstractReflectSession* session) const;
   void DetachSession(AbstractReflectSession* session);
   uint32 CheckPolicy(PolicySet& policies, const AbstractSessionIOPolicyRef& policy, const PolicyHolder& holder,
                      uint64 now);
   void LogStartup();
   void PrepareWait(PolicySet& policies, uint64& nextWakeTime);
   void ServiceSession(AbstractReflectSession* session);
   void ServiceFactories();

   FactoryTable _factories;
   Hashtable<IPAddressAndPort, ConstSocketRef> _acceptSockets;
   Queue<ReflectSessionFactoryRef> _retiredFactories;
   Message _centralState;
   SessionTable _sessions;
   SessionTable _lameDuckSessions;
   bool _keepGoing = true;
   uint64 _serverStartedAt = 0;
   bool _doLogging = true;
   uint64 _serverSessionID;
   SocketMultiplexer _multiplexer;
   bool _computerIsAsleep = false;
   Hashtable<String, bool> _postSleepReconnectSessions;
   uint64 _suggestedTimeSlice = DEFAULT_SUGGESTED_TIME_SLICE_MICROS;
   PeerLogLimiter _peerLogLimiter; // what each peer's connections and input make the loop log
};

using ReflectServerRef = Ref<ReflectServer>;

} // namespace corvid

#endif
