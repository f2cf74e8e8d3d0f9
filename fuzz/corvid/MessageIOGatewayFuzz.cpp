// Feeds arbitrary bytes to a message gateway as what a peer sent. The first byte chooses the mode.
// Stream mode (first byte below 0x40): [chunk byte][frames...], the chunk byte setting how many bytes each read
// and write moves (1 to 64, times one more for each whole 64 KiB of input), as a socket hands them out. Frames of every
// encoding (plain and zlib levels 1 to 9) are read. Every message that comes out must survive being framed again, in
// each encoding, and read back by a fresh gateway. Reply mode (first byte 0x40 to 0x7F): [mode byte][frames...] are
// what the peer answers a synchronous call with, read from a socket by the gateway that made the call (its messages and
// its ping written first). The call must end well exactly when a pong to its ping is among the frames; the caller must
// be handed the replies before it in order, never the pong itself, and nothing that is not in the stream. Packet mode
// (first byte 0x80 or above): [mode byte]([uint16 little-endian length][sender byte][datagram])... Each datagram must
// decode the same way alone as after all the others (none may disturb another, whoever sent it), carry its sender in
// "_rl", and survive being sent again as a datagram in the chosen encoding and read back in the reverse order.
#include <algorithm>
#include <deque>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "FuzzSupport.h"
#include "corvid/dataio/ByteBufferDataIO.h"
#include "corvid/dataio/TCPSocketDataIO.h"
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

/** The frames a gateway of the encoding writes for the messages, chunk bytes at a time. */
ByteBufferRef WriteAll(const Queue<MessageRef>& messages, uint32 encoding, uint32 chunk = 0)
{
   MessageIOGateway gw(encoding);
   ByteBufferRef out = GetByteBufferFromPool(0);
   Ref<ByteBufferDataIO> dio(new ByteBufferDataIO(out));
   if (chunk > 0) dio()->SetMaxTransferSize(chunk);
   gw.SetDataIO(DataIORef(dio));
   for (uint32 i = 0; i < messages.GetNumItems(); i++) FUZZ_CHECK(gw.AddOutgoingMessage(messages[i]).IsOK());
   while (gw.HasBytesToOutput()) FUZZ_CHECK(gw.DoOutput() > 0);
   return out;
}

int FuzzStream(const uint8_t* data, size_t size)
{
   // A large input is read in proportionally larger pieces, so that its reads stay as many as a 64 KiB input's.
   const uint32 chunk = (1 + (data[0] % 64)) * static_cast<uint32>(1 + (size - 1) / 65536);
   const Queue<MessageRef> messages = ReadAll(data + 1, static_cast<uint32>(size - 1), chunk);
   if (messages.IsEmpty()) return 0;

   std::vector<std::vector<uint8>> flats;
   for (uint32 i = 0; i < messages.GetNumItems(); i++) flats.push_back(corvid_fuzz::CheckRoundTrip(*messages[i]()));

   const uint32 encoding = MESSAGE_IO_GATEWAY_ENCODING_DEFAULT + (data[0] % 10); // 'Enc0' ... 'Enc9'
   const ByteBufferRef framed = WriteAll(messages, encoding, chunk);
   const Queue<MessageRef> again = ReadAll(framed()->GetBuffer(), framed()->GetNumBytes(), 4096);
   FUZZ_CHECK(again.GetNumItems() == messages.GetNumItems());
   for (uint32 i = 0; i < again.GetNumItems(); i++) FUZZ_CHECK(corvid_fuzz::FlattenChecked(*again[i]()) == flats[i]);
   return 0;
}

/** Collects what a synchronous call hands its caller. */
class CollectingReceiver : public AbstractGatewayMessageReceiver
{
public:
   void MessageReceivedFromGateway(const MessageRef& msg, void*) override { messages.push_back(msg); }

   std::vector<MessageRef> messages;
};

int FuzzReplies(const uint8_t* data, size_t size)
{
   // What the plain reader makes of the peer's bytes; the gateway's stream reading is checked in stream mode.
   const uint8* bytes = data + 1;
   const uint32 numBytes = static_cast<uint32>(size - 1);
   const Queue<MessageRef> sent = ReadAll(bytes, numBytes, 4096);

   int fds[2];
   FUZZ_CHECK(socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0);
   const ConstSocketRef ours = GetConstSocketRefFromPool(fds[0]);
   const ConstSocketRef peer = GetConstSocketRefFromPool(fds[1]);
   FUZZ_CHECK((ours()) && (peer()));
   // The peer answers from a thread of its own and hangs up (an answer may be larger than the socket's buffer). It
   // stops early only when the call is over and our end is shut down.
   std::thread peerThread(
       [&]
       {
          for (uint32 done = 0; done < numBytes;)
          {
             const ssize_t w = send(fds[1], bytes + done, numBytes - done, MSG_NOSIGNAL);
             if (w <= 0) break;
             done += static_cast<uint32>(w);
          }
          (void)shutdown(fds[1], SHUT_WR);
       });

   MessageIOGateway gw(MESSAGE_IO_GATEWAY_ENCODING_DEFAULT + (data[0] % 10));
   gw.SetDataIO(DataIORef(new TCPSocketDataIO(ours, false)));
   MessageRef request = GetMessageFromPool(MakeTypeCode("rqst"));
   FUZZ_CHECK((request()) && (request()->AddString("q", "values").IsOK()));
   FUZZ_CHECK(gw.AddOutgoingMessage(request).IsOK());
   CollectingReceiver receiver;
   // The call ends at the pong or when the peer hangs up; the deadline is never what ends it.
   const status_t ret = gw.ExecuteSynchronousMessaging(&receiver, 60000000);
   (void)shutdown(fds[0], SHUT_RDWR); // releases a peer still writing what the call no longer reads
   peerThread.join();

   // The first ping of a gateway is number 0.
   uint32 pong = sent.GetNumItems();
   for (uint32 i = 0; i < sent.GetNumItems(); i++)
      if (gw.IsSynchronousPongMessage(sent[i], 0))
      {
         pong = i;
         break;
      }
   FUZZ_CHECK(ret.IsOK() == (pong < sent.GetNumItems()));

   // The replies before the pong, in order; then (read in the same go) perhaps some of those after it.
   const std::vector<MessageRef>& got = receiver.messages;
   FUZZ_CHECK(got.size() >= pong);
   FUZZ_CHECK(got.size() <= sent.GetNumItems() - ((pong < sent.GetNumItems()) ? 1 : 0));
   for (uint32 i = 0; i < got.size(); i++)
   {
      const uint32 from = (i < pong) ? i : i + 1;
      FUZZ_CHECK(corvid_fuzz::FlattenChecked(*got[i]()) == corvid_fuzz::FlattenChecked(*sent[from]()));
   }
   return 0;
}

constexpr uint32 MAX_PACKET_SIZE = 65536;

struct Datagram
{
   std::vector<uint8> bytes;
   IPAddressAndPort peer; // the source of an incoming datagram, the destination of an outgoing one
};

/** Datagrams in memory: reads take the oldest of the inbox, writes go to the outbox. */
class MemoryPacketDataIO : public PacketDataIO
{
public:
   uint32 GetMaximumPacketSize() const override { return MAX_PACKET_SIZE; }
   const IPAddressAndPort& GetPacketSendDestination() const override { return _sendDestination; }
   status_t SetPacketSendDestination(const IPAddressAndPort& dest) override
   {
      _sendDestination = dest;
      return B_NO_ERROR;
   }

   int32 ReadFrom(void* buffer, uint32 size, IPAddressAndPort& retPacketSource) override
   {
      if (inbox.empty()) return 0;
      const Datagram d = inbox.front();
      inbox.pop_front();
      const uint32 n = std::min(size, static_cast<uint32>(d.bytes.size()));
      if (n > 0) memcpy(buffer, d.bytes.data(), n);
      retPacketSource = d.peer;
      return static_cast<int32>(n);
   }

   int32 WriteTo(const void* buffer, uint32 size, const IPAddressAndPort& packetDest) override
   {
      const uint8* b = static_cast<const uint8*>(buffer);
      outbox.push_back({std::vector<uint8>(b, b + size), packetDest});
      return static_cast<int32>(size);
   }

   void FlushOutput() override {}
   void Shutdown() override {}
   const ConstSocketRef& GetReadSelectSocket() const override { return GetInvalidSocket(); }
   const ConstSocketRef& GetWriteSelectSocket() const override { return GetInvalidSocket(); }

   std::deque<Datagram> inbox;
   std::vector<Datagram> outbox;

private:
   IPAddressAndPort _sendDestination;
};

/** A packet gateway on an in-memory stream. */
struct PacketGateway
{
   explicit PacketGateway(uint32 encoding = MESSAGE_IO_GATEWAY_ENCODING_DEFAULT)
       : io(new MemoryPacketDataIO), gateway(new MessageIOGateway(encoding))
   {
      gateway()->SetDataIO(DataIORef(io));
   }

   /** What the gateway delivers for one datagram: nothing, or one message. */
   MessageRef Receive(const Datagram& d)
   {
      io->inbox.push_back(d);
      QueueGatewayMessageReceiver r;
      const int32 ret = gateway()->DoInput(r);
      FUZZ_CHECK(ret == static_cast<int32>(std::min<size_t>(d.bytes.size(), MAX_PACKET_SIZE)) || (d.bytes.empty()));
      FUZZ_CHECK(!gateway()->IsBroken()); // a bad datagram is dropped, never fatal
      FUZZ_CHECK(r.GetMessages().GetNumItems() <= 1);
      return r.GetMessages().HasItems() ? r.GetMessages().Head() : MessageRef();
   }

   MemoryPacketDataIO* io;
   MessageIOGatewayRef gateway;
};

/** The flat form of the message without its "_rl" field (whose place in the field order a round trip may move). */
std::vector<uint8> FlatWithoutAddress(const MessageRef& msg)
{
   Message copy(*msg());
   (void)copy.RemoveName(PR_NAME_PACKET_REMOTE_LOCATION);
   return corvid_fuzz::FlattenChecked(copy);
}

int FuzzPackets(const uint8_t* data, size_t size)
{
   std::vector<Datagram> datagrams;
   for (size_t at = 1; at + 3 <= size;)
   {
      const size_t len = std::min<size_t>(LoadLittleEndian<uint16>(data + at), size - at - 3);
      const IPAddressAndPort sender(localhostIP, static_cast<uint16>(1000 + data[at + 2] % 4));
      datagrams.push_back({std::vector<uint8>(data + at + 3, data + at + 3 + len), sender});
      at += 3 + len;
   }

   // One gateway reads them all in turn; each must come out as it does from a gateway that sees it alone.
   PacketGateway shared;
   std::vector<MessageRef> delivered;
   for (const Datagram& d : datagrams)
   {
      const MessageRef msg = shared.Receive(d);
      const MessageRef alone = PacketGateway().Receive(d);
      FUZZ_CHECK((msg() == nullptr) == (alone() == nullptr));
      if (msg() == nullptr) continue;
      FUZZ_CHECK(corvid_fuzz::FlattenChecked(*msg()) == corvid_fuzz::FlattenChecked(*alone()));

      IPAddressAndPort from;
      FUZZ_CHECK((msg()->GetFieldTypeForName(PR_NAME_PACKET_REMOTE_LOCATION) != IPAddressAndPort::TypeCode()) ||
                 ((msg()->FindFlat(PR_NAME_PACKET_REMOTE_LOCATION, 0, from).IsOK()) && (from == d.peer)));
      (void)corvid_fuzz::CheckRoundTrip(*msg());
      delivered.push_back(msg);
   }
   if (delivered.empty()) return 0;

   // Sent again in the chosen encoding, each goes back to its sender and reads back the same, in any order.
   const uint32 encoding = MESSAGE_IO_GATEWAY_ENCODING_DEFAULT + (data[0] % 10);
   PacketGateway writer(encoding);
   std::vector<std::vector<uint8>> flats;
   for (const MessageRef& msg : delivered)
   {
      flats.push_back(FlatWithoutAddress(msg));
      FUZZ_CHECK(writer.gateway()->AddOutgoingMessage(msg).IsOK());
   }
   while (writer.gateway()->HasBytesToOutput()) FUZZ_CHECK(writer.gateway()->DoOutput() > 0);
   FUZZ_CHECK(writer.io->outbox.size() == delivered.size());

   PacketGateway reader;
   for (size_t i = delivered.size(); i-- > 0;)
   {
      const Datagram& d = writer.io->outbox[i];
      if (d.bytes.size() > MAX_PACKET_SIZE) continue; // arrives cut short, as an oversized datagram does
      const MessageRef again = reader.Receive(d);
      FUZZ_CHECK(again());
      FUZZ_CHECK(FlatWithoutAddress(again) == flats[i]);
   }
   return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
   corvid_fuzz::UsePlainSchedule(argc, argv);
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   // The mode byte and the largest frame a link takes.
   if ((size < 1) || (size > 1 + 8 + corvid_fuzz::MAX_FRAME_BODY)) return 0;
   if (data[0] & 0x80) return FuzzPackets(data, size);
   return (data[0] & 0x40) ? FuzzReplies(data, size) : FuzzStream(data, size);
}
