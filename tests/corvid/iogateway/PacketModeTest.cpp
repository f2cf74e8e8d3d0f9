/*
 * Checks the gateway when each frame travels as one datagram: addressing, refusal of bad packets,
 * and compression when packets are lost or reordered. The first tests use real UDP sockets on the
 * loopback address, where UDPGateway supplies bound endpoints and WaitReadable() comes before a
 * gateway's DoInput(). The CompressedPacketModeTest fixture uses in-memory packet streams: SetUp()
 * records the datagrams of two senders, and the tests replay them to a receiver in an order of
 * their choice. LineCollector captures log lines, which show why a datagram was dropped.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "corvid/dataio/UDPSocketDataIO.h"
#include "corvid/support/ByteOrder.h"
#include "corvid/util/NetworkUtilityFunctions.h"
#include "corvid/util/SocketMultiplexer.h"
#include "corvid/util/SysLog.h"
#include "support/GatewayTestSupport.h"

using namespace corvid;
using namespace corvid_test;

namespace
{

// A gateway on a non-blocking UDP socket bound to an ephemeral port of ::1.
struct UDPGateway
{
   // Asks for port 0, so the system picks a free one, and keeps the picked number in port; several
   // gateways can then run side by side. The check is an EXPECT because gtest's ASSERT macros
   // return from the function, which does not work in a constructor.
   UDPGateway() : gateway(new MessageIOGateway)
   {
      ConstSocketRef s = CreateUDPSocket();
      EXPECT_EQ(BindUDPSocket(s, 0, &port, localhostIP), B_NO_ERROR);
      gateway()->SetDataIO(DataIORef(new UDPSocketDataIO(s, false)));
   }

   // Serves both as the destination put into a message and as the source address expected at the
   // other end.
   IPAddressAndPort Address() const { return IPAddressAndPort(localhostIP, port); }

   // Comes before a read on the non-blocking socket, as DoInput() could otherwise run before the
   // datagram has arrived. The deadline is the current run time plus an interval; if it passes,
   // the method returns false and the caller's ASSERT fails, so the test does not hang.
   bool WaitReadable() const
   {
      SocketMultiplexer m;
      const int fd = gateway()->GetDataIO()()->GetReadSelectSocket().GetFileDescriptor();
      (void)m.RegisterForRead(fd);
      (void)m.WaitForEvents(GetRunTime64() + 2000000);
      return m.IsReadyForRead(fd);
   }

   uint16 port = 0;
   MessageIOGatewayRef gateway;
};

// Installed with PutLogCallback() around the calls under test and removed again before its lines
// are read.
class LineCollector : public LogLineCallback
{
public:
   void LogLine(const LogCallbackArgs& args) override { lines.push_back(args.text); }
   std::vector<std::string> lines;
};

} // namespace

// The address field means the destination on a message going out and the source on one coming in.
// That makes a reply simple: b queues the very message it received, with no address set by hand.
TEST(PacketModeTest, RemoteLocationFieldBothWays)
{
   UDPGateway a, b;
   EXPECT_EQ(a.gateway()->GetMaximumPacketSize(), 1388u);

   // a -> b, addressed by "_rl"
   MessageRef msg = MakeTestMessage(5);
   ASSERT_EQ(msg()->ReplaceFlat(true, PR_NAME_PACKET_REMOTE_LOCATION, 0, b.Address()), B_NO_ERROR);
   ASSERT_EQ(a.gateway()->AddOutgoingMessage(msg), B_NO_ERROR);
   EXPECT_GT(a.gateway()->DoOutput(), 0);
   EXPECT_TRUE(msg()->GetNumValuesInName(PR_NAME_PACKET_REMOTE_LOCATION) == 1); // the sender's copy keeps it

   ASSERT_TRUE(b.WaitReadable());
   RecordingReceiver rb;
   EXPECT_GT(b.gateway()->DoInput(rb), 0);
   ASSERT_EQ(rb.messages.size(), 1u);
   IPAddressAndPort from;
   ASSERT_EQ(rb.messages[0]()->FindFlat(PR_NAME_PACKET_REMOTE_LOCATION, 0, from), B_NO_ERROR);
   EXPECT_EQ(from, a.Address()); // the receiver names the sender, not the address the sender used
   int32 n = 0;
   EXPECT_EQ(rb.messages[0]()->FindInt32("n", n), B_NO_ERROR);
   EXPECT_EQ(n, 5);

   // b -> a: the received message goes back to where it came from.
   ASSERT_EQ(b.gateway()->AddOutgoingMessage(rb.messages[0]), B_NO_ERROR);
   EXPECT_GT(b.gateway()->DoOutput(), 0);
   ASSERT_TRUE(a.WaitReadable());
   RecordingReceiver ra;
   EXPECT_GT(a.gateway()->DoInput(ra), 0);
   ASSERT_EQ(ra.messages.size(), 1u);
   ASSERT_EQ(ra.messages[0]()->FindFlat(PR_NAME_PACKET_REMOTE_LOCATION, 0, from), B_NO_ERROR);
   EXPECT_EQ(from, b.Address());
}

TEST(PacketModeTest, AddressFieldIsNotSentOnTheWire)
{
   UDPGateway a;
   uint16 rawPort = 0;
   // A bare socket takes the place of the peer, so the test sees the bytes as sent, before a
   // receiving gateway adds its own address field.
   const ConstSocketRef raw = CreateUDPSocket();
   ASSERT_EQ(BindUDPSocket(raw, 0, &rawPort, localhostIP), B_NO_ERROR);

   MessageRef empty = GetMessageFromPool();
   ASSERT_EQ(empty()->ReplaceFlat(true, PR_NAME_PACKET_REMOTE_LOCATION, 0, IPAddressAndPort(localhostIP, rawPort)),
             B_NO_ERROR);
   ASSERT_EQ(a.gateway()->AddOutgoingMessage(empty), B_NO_ERROR);
   // The 20 bytes are the 8-byte header and a 12-byte body without fields; an address field left
   // in the body would make it longer.
   EXPECT_EQ(a.gateway()->DoOutput(), 20);

   uint8 buf[64];
   EXPECT_EQ(ReceiveDataUDP(raw, buf, sizeof(buf), true), 20); // the bare empty message's frame
   EXPECT_EQ(LoadLittleEndian<uint32>(buf), 12u);

   // A "_rl" that is no address stays in the message and the frame goes to the default destination.
   MessageRef odd = GetMessageFromPool();
   ASSERT_EQ(odd()->AddString(PR_NAME_PACKET_REMOTE_LOCATION, "nowhere"), B_NO_ERROR);
   // With no usable address in the message, the stream's own destination decides where the frame
   // goes, so it has to be set before DoOutput(). The cast reaches the UDP class that has this
   // setting.
   UDPSocketDataIO* dio = dynamic_cast<UDPSocketDataIO*>(a.gateway()->GetDataIO()());
   ASSERT_EQ(dio->SetPacketSendDestination(IPAddressAndPort(localhostIP, rawPort)), B_NO_ERROR);
   ASSERT_EQ(a.gateway()->AddOutgoingMessage(odd), B_NO_ERROR);
   const int32 sent = a.gateway()->DoOutput();
   // More than 20 bytes shows that the string field was sent along.
   EXPECT_GT(sent, 20);
   EXPECT_EQ(ReceiveDataUDP(raw, buf, sizeof(buf), true), sent);
}

// A bad datagram costs only itself: DoInput() still reports the bytes it read, delivers nothing
// and leaves the gateway usable, where the same damage on a byte stream would break it.
TEST(PacketModeTest, OversizedAndMalformedDatagramsAreDroppedAndTheNextIsDelivered)
{
   UDPGateway b;
   const ConstSocketRef raw = CreateUDPSocket();
   ASSERT_EQ(BindUDPSocket(raw, 0, nullptr, localhostIP), B_NO_ERROR);

   // A correct 2000-byte frame: arrives cut to 1388 bytes, so its header disagrees with its size.
   MessageRef big = GetMessageFromPool(9);
   const std::string filler(2000, 'q');
   ASSERT_EQ(big()->AddData("blob", B_RAW_TYPE, filler.data(), 1900), B_NO_ERROR);
   // Finds the blob size that makes the frame exactly 2000 bytes long. The trial blob of 1900
   // shows how much the message adds around it: if FlattenedSize() gave 1940, the overhead would
   // be 40, blobSize 1900 + (1992 - 1940) = 1952 and the body 1992. The result stays within the
   // 2000 bytes of filler.
   const uint32 blobSize = 1900 + (2000 - 8 - big()->FlattenedSize());
   // The trial value goes first, because a second AddData() under the same name would append to
   // the field and not replace it.
   ASSERT_EQ(big()->RemoveName("blob"), B_NO_ERROR);
   ASSERT_EQ(big()->AddData("blob", B_RAW_TYPE, filler.data(), blobSize), B_NO_ERROR);
   PipeGateway framer;
   ASSERT_EQ(framer.gateway()->AddOutgoingMessage(big), B_NO_ERROR);
   const std::string bigFrame = DrainOutput(framer);
   ASSERT_EQ(bigFrame.size(), 2000u);

   LogCallbackRef collector(new LineCollector);
   (void)PutLogCallback(collector);
   // Three kinds of damage: a frame cut at the packet limit, three bytes that cannot hold a
   // header, and a header that announces 1992 body bytes with only 92 behind it.
   for (const std::string& bad : {bigFrame, std::string("abc"), std::string(bigFrame.data(), 100)})
   {
      ASSERT_EQ(SendDataUDP(raw, bad.data(), static_cast<uint32>(bad.size()), true, localhostIP, b.port),
                static_cast<int32>(bad.size()));
      ASSERT_TRUE(b.WaitReadable());
      RecordingReceiver r;
      // The read is capped at the maximum packet size, so 2000 sent bytes count as 1388, while 3
      // and 100 count in full.
      EXPECT_EQ(b.gateway()->DoInput(r), static_cast<int32>((bad.size() < 1388) ? bad.size() : 1388u));
      EXPECT_TRUE(r.messages.empty());
      EXPECT_FALSE(b.gateway()->IsBroken());
   }
   (void)RemoveLogCallback(collector);
   const std::vector<std::string>& lines = static_cast<LineCollector*>(collector())->lines;
   // Here 1992 is the body length in the big frame's header (2000 - 8) and 1380 the length that
   // arrived (1388 - 8).
   EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                          [](const std::string& l)
                          { return l.find("Unexpected lhb size 1992, expected 1380") != std::string::npos; }),
             lines.end());

   PipeGateway good;
   ASSERT_EQ(good.gateway()->AddOutgoingMessage(MakeTestMessage(3)), B_NO_ERROR);
   const std::string goodFrame = DrainOutput(good);
   ASSERT_EQ(SendDataUDP(raw, goodFrame.data(), static_cast<uint32>(goodFrame.size()), true, localhostIP, b.port),
             static_cast<int32>(goodFrame.size()));
   ASSERT_TRUE(b.WaitReadable());
   RecordingReceiver r;
   EXPECT_GT(b.gateway()->DoInput(r), 0);
   ASSERT_EQ(r.messages.size(), 1u);
   EXPECT_EQ(r.messages[0]()->what, 3u);
}

namespace
{

// Senders of compressed datagrams and one receiver, all on in-memory datagram streams, so that each test decides
// which datagrams arrive, how often and in which order.
class CompressedPacketModeTest : public ::testing::Test
{
protected:
   // Also the number of datagrams expected from each sender, as every message must fill one
   // datagram of its own.
   static constexpr uint32 NUM_MESSAGES = 4;

   // Entries with the same index belong together: sent[i] is the message and datagrams[i] the
   // packet it became. The address is a label handed to the receiver with each datagram; no socket
   // is bound to it.
   struct Sender
   {
      IPAddressAndPort address;
      std::vector<MessageRef> sent;
      std::vector<std::string> datagrams;
   };

   void SetUp() override
   {
      // Similar messages (every other one with the same text), so that a block continuing a stream would refer
      // back to its predecessors.
      const uint32 encodings[2] = {MESSAGE_IO_GATEWAY_ENCODING_DEFLATE_9, MakeTypeCode("Enc3")};
      // The two senders differ in address, encoding and text, so a receiver that mixed up their
      // data would deliver a message that fails the comparison.
      for (uint32 s = 0; s < 2; s++)
      {
         Sender& sender = _senders[s];
         sender.address = IPAddressAndPort(localhostIP, static_cast<uint16>(4000 + s));
         MemoryPacketDataIO* pipe = new MemoryPacketDataIO;
         MessageIOGatewayRef gw(new MessageIOGateway(encodings[s]));
         gw()->SetDataIO(DataIORef(pipe));
         for (uint32 i = 0; i < NUM_MESSAGES; i++)
         {
            // The text is 400 equal letters, chosen by 'A' + 8 * s + i % 2: A, B, A, B for sender
            // 0 and I, J, I, J for sender 1. The two number fields keep messages with the same
            // text distinct.
            MessageRef m = GetMessageFromPool(MakeTypeCode("dgrm"));
            (void)m()->AddInt32("sender", static_cast<int32>(s));
            (void)m()->AddInt32("index", static_cast<int32>(i));
            (void)m()->AddString("text", String(std::string(400, static_cast<char>('A' + 8 * s + i % 2)).c_str()));
            sender.sent.push_back(m);
            ASSERT_EQ(gw()->AddOutgoingMessage(m), B_NO_ERROR);
         }
         while (gw()->HasBytesToOutput()) ASSERT_GT(gw()->DoOutput(), 0);
         ASSERT_EQ(pipe->outbox.size(), NUM_MESSAGES);
         for (const MemoryPacketDataIO::Datagram& d : pipe->outbox)
         {
            // Makes sure the frame really is compressed; plain frames would pass the delivery
            // tests without touching the codec.
            ASSERT_EQ(LoadLittleEndian<uint32>(d.bytes.data() + 4), encodings[s]);
            sender.datagrams.push_back(d.bytes);
         }
      }
      NewReceiver();
   }

   // Starts over with a gateway that has seen no datagram, so no inflate history is carried from
   // one case to the next.
   void NewReceiver()
   {
      _receiver.SetRef(new MessageIOGateway);
      _receiverPipe = new MemoryPacketDataIO;
      _receiver()->SetDataIO(DataIORef(_receiverPipe));
   }

   // Hands the receiver one datagram, as sent by the given sender, and returns what it delivered.
   std::vector<MessageRef> Receive(const std::string& datagram, const IPAddressAndPort& from)
   {
      _receiverPipe->inbox.push_back({datagram, from});
      RecordingReceiver r;
      // A refused datagram must count as read too, and must not break the gateway, so both checks
      // hold for good and bad input. What tells the two apart is the returned list, which is empty
      // after a refusal. ASSERT is not possible in a function that returns a value.
      EXPECT_EQ(_receiver()->DoInput(r), static_cast<int32>(datagram.size()));
      EXPECT_FALSE(_receiver()->IsBroken());
      return r.messages;
   }

   using Step = std::pair<uint32, uint32>; // sender, message index

   // Hands the datagrams of the steps to a new receiver, in order: each must come out as it was sent.
   void ExpectDeliveredUnaltered(const std::vector<Step>& steps)
   {
      NewReceiver();
      for (const Step& step : steps)
      {
         const Sender& sender = _senders[step.first];
         const std::vector<MessageRef> got = Receive(sender.datagrams[step.second], sender.address);
         ASSERT_EQ(got.size(), 1u) << "sender " << step.first << ", message " << step.second;
         IPAddressAndPort from;
         ASSERT_EQ(got[0]()->FindFlat(PR_NAME_PACKET_REMOTE_LOCATION, 0, from), B_NO_ERROR);
         EXPECT_EQ(from, sender.address);
         // The receiver added the address field and the sent message has none, so it is taken off
         // before the two are compared.
         ASSERT_EQ(got[0]()->RemoveName(PR_NAME_PACKET_REMOTE_LOCATION), B_NO_ERROR);
         EXPECT_EQ(*got[0](), *sender.sent[step.second]()) << "sender " << step.first << ", message " << step.second
                                                           << " delivered as " << got[0]()->ToString().Cstr();
      }
   }

   Sender _senders[2];
   MessageIOGatewayRef _receiver;
   // Not an owner: the stream belongs to the gateway in _receiver, so NewReceiver() sets both
   // members together.
   MemoryPacketDataIO* _receiverPipe = nullptr;
};

} // namespace

// The codec's own header starts at offset 8, right after the frame header, and its first word
// tells whether the block needs earlier ones. Messages that repeat the text of a previous one must
// be marked independent as well.
TEST_F(CompressedPacketModeTest, EveryDatagramIsAnIndependentBlock)
{
   for (const Sender& sender : _senders)
      for (const std::string& d : sender.datagrams)
         EXPECT_EQ(LoadLittleEndian<uint32>(d.data() + 8), ZLIB_CODEC_HEADER_INDEPENDENT);
}

TEST_F(CompressedPacketModeTest, LostDuplicatedReorderedAndInterleavedDatagramsArriveUnaltered)
{
   // In "first lost", message 1 reaches a receiver that has seen nothing, and in "second sender in
   // between" a block of sender 1 falls between two of sender 0. A receiver that needed the
   // previous datagram's history would fail on both.
   const struct
   {
      const char* name;
      std::vector<Step> steps;
   } cases[] = {
       {"in order", {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
       {"one lost", {{0, 0}, {0, 2}, {0, 3}}},
       {"first lost", {{0, 1}, {0, 2}}},
       {"duplicated", {{0, 0}, {0, 1}, {0, 1}, {0, 2}, {0, 0}}},
       {"reordered", {{0, 2}, {0, 0}, {0, 3}, {0, 1}}},
       {"second sender in between", {{0, 0}, {1, 0}, {0, 1}, {0, 2}, {0, 3}}},
       {"two senders interleaved", {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {1, 2}, {0, 2}, {1, 3}, {0, 3}}},
       {"everything at once", {{1, 3}, {0, 1}, {1, 0}, {0, 1}, {1, 2}, {0, 3}, {1, 0}}},
   };
   for (const auto& c : cases)
   {
      // Puts the case name on failures reported inside the helper. An ASSERT there leaves only the
      // helper, so the remaining cases still run.
      SCOPED_TRACE(c.name);
      ExpectDeliveredUnaltered(c.steps);
   }
}

TEST_F(CompressedPacketModeTest, ContinuationBlocksAreDroppedAndLoggedNeverDeliveredAltered)
{
   // A gateway on a byte stream writes blocks that continue each other, as an older sender of datagrams did.
   PipeGateway streamSender(MESSAGE_IO_GATEWAY_ENCODING_DEFLATE_9);
   for (const MessageRef& m : _senders[0].sent) ASSERT_EQ(streamSender.gateway()->AddOutgoingMessage(m), B_NO_ERROR);
   const std::string wire = DrainOutput(streamSender);
   std::vector<std::string> frames;
   // Cuts the wire into frames by their own length words: 8 plus the body length is the distance
   // from one header to the next, so a body of 92 bytes would move the position by 100.
   for (size_t at = 0; at + 8 <= wire.size();)
   {
      const size_t frameSize = 8 + LoadLittleEndian<uint32>(wire.data() + at);
      frames.push_back(wire.substr(at, frameSize));
      at += frameSize;
   }
   ASSERT_EQ(frames.size(), NUM_MESSAGES);
   // Makes sure that frame 1 does continue frame 0; otherwise the refusals below would show
   // nothing.
   ASSERT_EQ(LoadLittleEndian<uint32>(frames[1].data() + 8), ZLIB_CODEC_HEADER_DEPENDENT);

   LogCallbackRef collector(new LineCollector);
   (void)PutLogCallback(collector);
   // The three frames go in under one address and in the order 0, 2, 1.
   const IPAddressAndPort from = _senders[0].address;
   const std::vector<MessageRef> first = Receive(frames[0], from); // starts its stream: readable alone
   const std::vector<MessageRef> third = Receive(frames[2], from); // its predecessor was lost
   const std::vector<MessageRef> second = Receive(frames[1], from);
   (void)RemoveLogCallback(collector);

   ASSERT_EQ(first.size(), 1u);
   ASSERT_EQ(first[0]()->RemoveName(PR_NAME_PACKET_REMOTE_LOCATION), B_NO_ERROR);
   EXPECT_EQ(*first[0](), *_senders[0].sent[0]());
   EXPECT_TRUE(third.empty());
   EXPECT_TRUE(second.empty()); // late, and read against no history: refused as well
   const std::vector<std::string>& lines = static_cast<LineCollector*>(collector())->lines;
   // One line is expected for each of the two refused frames and none for frame 0.
   EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                           [](const std::string& l)
                           { return l.find("Error inflating compressed byte buffer!") != std::string::npos; }),
             2);

   // The receiver goes on as before.
   const std::vector<MessageRef> next = Receive(_senders[1].datagrams[3], _senders[1].address);
   // An independent block, read by the same receiver after two failed inflations, shows that the
   // failures left it able to inflate.
   ASSERT_EQ(next.size(), 1u);
   ASSERT_EQ(next[0]()->RemoveName(PR_NAME_PACKET_REMOTE_LOCATION), B_NO_ERROR);
   EXPECT_EQ(*next[0](), *_senders[1].sent[3]());
}
