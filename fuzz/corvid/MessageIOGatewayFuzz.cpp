// Feeds arbitrary bytes to a message gateway as the byte stream from a peer: [chunk byte][frames...], the chunk
// byte setting how many bytes each read returns (1 to 64), as a socket hands them out. Frames of every encoding
// (plain and zlib levels 1 to 9) are read. Every message that comes out must survive being framed again, in
// each encoding, and read back by a fresh gateway.
#include "FuzzSupport.h"
#include "corvid/dataio/ByteBufferDataIO.h"
#include "corvid/iogateway/MessageIOGateway.h"

using namespace corvid;

namespace
{

/** Every message the gateway reads from the bytes, read chunk bytes at a time. */
Queue<MessageRef> ReadAll(const uint8* bytes, uint32 numBytes, uint32 chunk)
{
   MessageIOGateway gw;
   Ref<ByteBufferDataIO> dio(new ByteBufferDataIO(GetByteBufferFromPool(numBytes, bytes)));
   dio()->SetMaxTransferSize(chunk);
   gw.SetDataIO(DataIORef(dio));
   QueueGatewayMessageReceiver receiver;
   while ((!gw.IsBroken()) && (gw.DoInput(receiver, 1024) > 0))
   {
   }
   return std::move(receiver.GetMessages());
}

/** The frames a gateway of the encoding writes for the messages. */
ByteBufferRef WriteAll(const Queue<MessageRef>& messages, uint32 encoding)
{
   MessageIOGateway gw(encoding);
   ByteBufferRef out = GetByteBufferFromPool(0);
   gw.SetDataIO(DataIORef(new ByteBufferDataIO(out)));
   for (uint32 i = 0; i < messages.GetNumItems(); i++) FUZZ_CHECK(gw.AddOutgoingMessage(messages[i]).IsOK());
   while (gw.HasBytesToOutput()) FUZZ_CHECK(gw.DoOutput() > 0);
   return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   if (size < 1) return 0;
   const uint32 chunk = 1 + (data[0] % 64);
   const Queue<MessageRef> messages = ReadAll(data + 1, static_cast<uint32>(size - 1), chunk);
   if (messages.IsEmpty()) return 0;

   std::vector<std::vector<uint8>> flats;
   for (uint32 i = 0; i < messages.GetNumItems(); i++) flats.push_back(corvid_fuzz::CheckRoundTrip(*messages[i]()));

   const uint32 encoding = MESSAGE_IO_GATEWAY_ENCODING_DEFAULT + (data[0] % 10); // 'Enc0' ... 'Enc9'
   const ByteBufferRef framed = WriteAll(messages, encoding);
   const Queue<MessageRef> again = ReadAll(framed()->GetBuffer(), framed()->GetNumBytes(), 4096);
   FUZZ_CHECK(again.GetNumItems() == messages.GetNumItems());
   for (uint32 i = 0; i < again.GetNumItems(); i++) FUZZ_CHECK(corvid_fuzz::FlattenChecked(*again[i]()) == flats[i]);
   return 0;
}
