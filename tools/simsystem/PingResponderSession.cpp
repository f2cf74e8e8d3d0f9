/*
 * Answers framed pings over UDP by running the message gateway on memory buffers in place of a
 * connection, once to write a frame and once to check one. The pong is the same for every ping, so
 * AttachedToServer() frames it once and DoInput() sends those bytes again and again. DoInput()
 * relies on the pong being there, which is why attaching fails without it.
 */
#include "simsystem/PingResponderSession.h"

#include "corvid/dataio/ByteBufferDataIO.h"
#include "corvid/dataio/UDPSocketDataIO.h"
#include "corvid/iogateway/MessageIOGateway.h"
#include "corvid/util/SysLog.h"
#include "simsystem/DatagramInput.h"
#include "simsystem/SimSystem.h"

namespace simsystem
{

ByteBufferRef MakeFrame(const MessageRef& msg)
{
   ByteBufferRef out = GetByteBufferFromPool(0);
   DataIORef io(newnothrow ByteBufferDataIO(out));
   if ((out() == nullptr) || (io() == nullptr)) return ByteBufferRef();
   MessageIOGateway gw;
   gw.SetDataIO(io);
   if (gw.AddOutgoingMessage(msg).IsError()) return ByteBufferRef();
   while (gw.HasBytesToOutput())
   {
      // A frame may take several calls to write. No progress while bytes remain counts as a
      // failure, which also keeps the loop from running forever.
      if (gw.DoOutput() <= 0) return ByteBufferRef();
   }
   return out;
}

namespace
{

// Counts the messages a gateway reads out of the bytes.
class CountingReceiver : public AbstractGatewayMessageReceiver
{
public:
   uint32 count = 0;

protected:
   void MessageReceivedFromGateway(const MessageRef&, void*) override { count++; }
};

} // namespace

bool IsOneFramedMessage(const uint8* bytes, uint32 numBytes)
{
   ByteBufferRef in = GetByteBufferFromPool(numBytes, bytes);
   if (in() == nullptr) return false;
   DataIORef io(newnothrow ByteBufferDataIO(in));
   if (io() == nullptr) return false;
   MessageIOGateway gw;
   gw.SetDataIO(io);
   CountingReceiver receiver;
   // Runs until the bytes are used up or the gateway reports an error; the work is done in the
   // condition.
   while (gw.DoInput(receiver) > 0)
   {
   }
   // Two frames in one datagram give 2 and a frame cut short gives 0, so neither gets a pong.
   return receiver.count == 1;
}

status_t PingResponderSession::AttachedToServer()
{
   _pong = MakeFrame(GetMessageFromPool()); // the empty message: what-code 0, no fields
   if (_pong() == nullptr) return B_OUT_OF_MEMORY;
   return AbstractReflectSession::AttachedToServer();
}

DataIORef PingResponderSession::CreateDataIO(const ConstSocketRef& socket)
{
   DataIORef ret(newnothrow UDPSocketDataIO(socket, false));
   if (ret() == nullptr) CORVID_WARN_OUT_OF_MEMORY;
   return ret;
}

int32 PingResponderSession::DoInput(AbstractGatewayMessageReceiver&, uint32 maxBytes)
{
   return ReadDatagrams(GetDataIO()(), _buffer, sizeof(_buffer), maxBytes,
                        [this](PacketDataIO& io, uint32 numRead, const IPAddressAndPort& source)
                        {
                           // The datagram has been read by now, so a ping that comes while
                           // answering is off is dropped and not answered later.
                           if ((!_system.IsAnsweringPings()) || (!IsOneFramedMessage(_buffer, numRead))) return;
                           // Only a pong that was sent whole is counted.
                           if (io.WriteTo(_pong()->GetBuffer(), _pong()->GetNumBytes(), source) ==
                               static_cast<int32>(_pong()->GetNumBytes()))
                              _numPongs++;
                        });
}

} // namespace simsystem
