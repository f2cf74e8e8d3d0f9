// A UDP session that asks a system on its ping port whether it is still there: one empty framed message every
// 100 ms, and a force-disconnect of its link when ten intervals pass without an answer from the pinged address.
#ifndef QORVCOMMON_GLUE_PINGCHECKERSESSION_H
#define QORVCOMMON_GLUE_PINGCHECKERSESSION_H

#include "corvid/message/Message.h"
#include "corvid/reflector/AbstractReflectSession.h"
#include "corvid/util/IPAddress.h"

namespace qorvcommon
{

using namespace corvid;

/** The link that a ping checker watches. */
class IPingCheckerOwner
{
public:
   virtual ~IPingCheckerOwner() = default;

   /** A pong came: the owner turns the checker off. */
   virtual void PingCheckerPongReceived() = 0;

   /** No pong in time, or the checker is detached while it still watches: the owner cuts its link. */
   virtual void PingCheckerForceDisconnect() = 0;
};

inline constexpr uint64 PING_CHECKER_INTERVAL = 100000;
inline constexpr uint32 PING_CHECKER_MAX_PINGS = 10;

class PingCheckerSession : public AbstractReflectSession
{
public:
   PingCheckerSession(IPingCheckerOwner* owner, const IPAddressAndPort& destination);

   void AboutToDetachFromServer() override;

   /** Forgets the owner first, so that ending never touches it. */
   void EndSession() override;

   ConstSocketRef CreateDefaultSocket() override;
   DataIORef CreateDataIO(const ConstSocketRef& socket) override;
   uint64 GetPulseTime(const PulseArgs& args) override;
   void Pulse(const PulseArgs& args) override;

   /** A pong counts only when it came from the pinged address and port. */
   void MessageReceivedFromGateway(const MessageRef& msg, void* userData) override;

   const IPAddressAndPort& GetDestination() const { return _destination; }

private:
   IPingCheckerOwner* _owner;
   const IPAddressAndPort _destination;
   const uint64 _startTime;
   const uint64 _pingInterval = PING_CHECKER_INTERVAL;
   const uint32 _maxPings = PING_CHECKER_MAX_PINGS;
   uint64 _nextPing;
   MessageRef _pingMessage; // the empty message, made once
};

} // namespace qorvcommon

#endif
