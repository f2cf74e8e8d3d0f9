// One client connection to the automation or the control-point port: echoes keepalives and pings, and hands
// everything else to the automation tree or the control-point store.
#ifndef SIMSYSTEM_LINKSESSION_H
#define SIMSYSTEM_LINKSESSION_H

#include "corvid/reflector/AbstractReflectSession.h"
#include "corvid/reflector/ReflectSessionFactory.h"
#include "simsystem/SimSystemConfig.h"

namespace simsystem
{

using namespace corvid;

class SimSystem;

/** A link's gateway refuses incoming bodies larger than this. */
inline constexpr uint32 MAX_LINK_MESSAGE_BYTES = 16 * 1024 * 1024;

class LinkSession : public AbstractReflectSession
{
public:
   LinkSession(SimSystem& system, LinkKind kind) : _system(system), _kind(kind) {}

   LinkKind GetKind() const { return _kind; }

   AbstractMessageIOGatewayRef CreateGateway() override;
   void AboutToDetachFromServer() override;
   void MessageReceivedFromGateway(const MessageRef& msg, void* userData) override;
   status_t AddOutgoingMessage(const MessageRef& msg) override;

   /** The messages waiting to be written. */
   uint32 GetNumQueuedMessages() const;

   /** The messages dropped because too many were waiting. */
   uint64 GetNumDroppedMessages() const { return _numDropped; }

   /** Writes bytes past the gateway, straight to the connection: for the garbage and oversized-frame faults. */
   status_t WriteRaw(const uint8* bytes, uint32 numBytes);

private:
   SimSystem& _system;
   const LinkKind _kind;
   uint64 _numDropped = 0;
};

class LinkSessionFactory : public ReflectSessionFactory
{
public:
   LinkSessionFactory(SimSystem& system, LinkKind kind) : _system(system), _kind(kind) {}

   AbstractReflectSessionRef CreateSessionForConnection(const String& clientAddress,
                                                        const IPAddressAndPort& factoryInfo) override;

private:
   SimSystem& _system;
   const LinkKind _kind;
};

/** The reply to a ping of either dialect ('!Pc9' -> '!Pr5', 'CueN' -> 'Cre' 0x83): the same fields under the
 *  reply's what-code; null for any other message. */
MessageRef MakePong(const Message& ping);

} // namespace simsystem

#endif
