// The ping-checker port: every datagram that is one framed message gets a pong, the empty message in one frame,
// sent back to its source.
#ifndef SIMSYSTEM_PINGRESPONDERSESSION_H
#define SIMSYSTEM_PINGRESPONDERSESSION_H

#include "corvid/reflector/AbstractReflectSession.h"
#include "corvid/util/ByteBuffer.h"

namespace simsystem
{

using namespace corvid;

class SimSystem;

class PingResponderSession : public AbstractReflectSession
{
public:
   explicit PingResponderSession(SimSystem& system) : _system(system) {}

   status_t AttachedToServer() override;
   DataIORef CreateDataIO(const ConstSocketRef& socket) override;
   int32 DoInput(AbstractGatewayMessageReceiver& receiver, uint32 maxBytes) override;
   int32 DoOutput(uint32) override { return 0; }
   bool HasBytesToOutput() const override { return false; }
   void MessageReceivedFromGateway(const MessageRef&, void*) override {}

   uint32 GetNumPongsSent() const { return _numPongs; }

private:
   SimSystem& _system;
   ByteBufferRef _pong;
   uint32 _numPongs = 0;
   uint8 _buffer[2048];
};

/** The message framed as the link gateway frames it, or null. */
ByteBufferRef MakeFrame(const MessageRef& msg);

/** Whether the bytes hold exactly one whole frame with its message. */
bool IsOneFramedMessage(const uint8* bytes, uint32 numBytes);

} // namespace simsystem

#endif
