// One TCP link of a connection to a system: the automation link (base port 38001) or the control-point link
// (38002), reached by address or found by system name. It sends a keepalive after each second of silence, turns
// on a ping checker after two seconds of silence when found by name, and reconnects 500 ms after a cut.
#ifndef QORVCOMMON_GLUE_CORECONNECTIONSESSION_H
#define QORVCOMMON_GLUE_CORECONNECTIONSESSION_H

#include "corvid/reflector/AbstractReflectSession.h"
#include "qorvcommon/glue/PingCheckerSession.h"
#include "qorvcommon/util/IPAddressAndPortKey.h"

namespace qorvcommon
{

class CoreConnectionManagerSession;

inline constexpr uint64 CORE_KEEPALIVE_PERIOD = 1000000;
inline constexpr uint64 CORE_SILENCE_LIMIT = 2000000;
inline constexpr uint64 CORE_APP_NAP_THRESHOLD = 1000000;
inline constexpr uint64 CORE_RECONNECT_DELAY = 500000;
/** A link whose keepalive falls due less than half a period before the other link's waits for it, by at most this
 *  much each time: the two links' keepalives draw together within a few seconds and then leave in one wake-up of
 *  the connection thread (each still after at least a second of silence). */
inline constexpr uint64 CORE_KEEPALIVE_PAIRING_STEP = 20000;

/** Links by address: TCP keepalive probes after this many seconds idle, this many seconds apart, this many, and
 *  unacknowledged data fails the link after CORE_TCP_USER_TIMEOUT_MS, so a half-open link is noticed. */
inline constexpr int CORE_TCP_KEEPALIVE_IDLE_SECONDS = 2;
inline constexpr int CORE_TCP_KEEPALIVE_INTERVAL_SECONDS = 1;
inline constexpr int CORE_TCP_KEEPALIVE_COUNT = 3;
inline constexpr unsigned CORE_TCP_USER_TIMEOUT_MS = 5000;

/** Sets the short keepalive and user-timeout options above on a TCP socket. */
status_t SetCoreLinkSocketLivenessOptions(const ConstSocketRef& socket);

/** A '!Pr5' whose bool "ccs_kip" at index 0 is true: the echo of our keepalive, which no gateway sees. */
bool IsKeepaliveEcho(const Message& msg);

class CoreConnectionSession : public AbstractReflectSession, public IPingCheckerOwner
{
public:
   CoreConnectionSession(const String& systemName, const IPAddressAndPortKey& key, uint16 basePort,
                         CoreConnectionManagerSession* manager);
   ~CoreConnectionSession() override;

   void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override;
   void EndSession() override;
   bool ClientConnectionClosed() override;
   void AsyncConnectCompleted() override;
   /** Not while the link's replies wait for the owner's thread (backpressure). */
   bool IsReadyForInput() const override;
   int32 DoInput(AbstractGatewayMessageReceiver& receiver, uint32 maxBytes) override;
   ConstSocketRef CreateDefaultSocket() override;
   DataIORef CreateDataIO(const ConstSocketRef& socket) override;
   uint64 GetPulseTime(const PulseArgs& args) override;
   void Pulse(const PulseArgs& args) override;
   void MessageReceivedFromGateway(const MessageRef& msg, void* userData) override;

   void SetPingCheckerActive(bool active);

   void PingCheckerPongReceived() override { SetPingCheckerActive(false); }
   void PingCheckerForceDisconnect() override;

   bool IsByName() const;
   uint16 GetBasePort() const { return _basePort; }
   bool HasPingChecker() const { return _pingChecker() != nullptr; }
   uint32 GetPingCheckerPortKey() const { return _pingCheckerPortKey; }
   const ConstRef<PingCheckerSession>& GetPingChecker() const { return _pingChecker; }

private:
   void ResetTimers();
   /** The connection's other link, or null. */
   CoreConnectionSession* GetOtherLink() const;

   const String _systemName;
   const IPAddressAndPortKey _key;
   const uint16 _basePort;
   CoreConnectionManagerSession* _manager;
   uint64 _nextKeepalive = CORVID_TIME_NEVER;
   uint64 _silenceDeadline = CORVID_TIME_NEVER;
   ConstRef<PingCheckerSession> _pingChecker;
   uint32 _pingCheckerPortKey = 0;
   MessageRef _keepaliveMsg;
};

} // namespace qorvcommon

#endif
