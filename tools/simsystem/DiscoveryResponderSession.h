// Answers what arrives on the discovery group and port: discovery pings, by-name queries, module queries and
// replicated-database peer queries, each reply one bare flat message sent to the datagram's source.
#ifndef SIMSYSTEM_DISCOVERYRESPONDERSESSION_H
#define SIMSYSTEM_DISCOVERYRESPONDERSESSION_H

#include "corvid/reflector/AbstractReflectSession.h"
#include "corvid/util/ByteBuffer.h"
#include "simsystem/SimSystemConfig.h"

namespace simsystem
{

using namespace corvid;

class SimSystem;

/** What-codes of discovery. */
inline constexpr uint32 DISCOVERY_PING = 0x21506339;  // '!Pc9'
inline constexpr uint32 DISCOVERY_REPLY = 0x21507235; // '!Pr5'
inline constexpr uint32 REPDB_QUERY = 0x63726462;     // 'crdb'
inline constexpr uint32 REPDB_REPLY = 0x72726462;     // 'rrdb'

class DiscoveryResponderSession : public AbstractReflectSession
{
public:
   explicit DiscoveryResponderSession(SimSystem& system) : _system(system) {}

   DataIORef CreateDataIO(const ConstSocketRef& socket) override;
   int32 DoInput(AbstractGatewayMessageReceiver& receiver, uint32 maxBytes) override;
   int32 DoOutput(uint32) override { return 0; }
   bool HasBytesToOutput() const override { return false; }
   void MessageReceivedFromGateway(const MessageRef&, void*) override {}

private:
   SimSystem& _system;
   uint8 _buffer[4096];
};

/** The replies of a system with these units to one received message, appended (none for a message that asks
 *  nothing of this system). */
status_t MakeDiscoveryReplies(const SimSystemConfig& config, const Queue<uint32>& serialNumbers, const Message& query,
                              Queue<MessageRef>& retReplies);

} // namespace simsystem

#endif
