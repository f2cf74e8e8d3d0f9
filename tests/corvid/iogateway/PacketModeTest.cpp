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
   UDPGateway() : gateway(new MessageIOGateway)
   {
      ConstSocketRef s = CreateUDPSocket();
      EXPECT_EQ(BindUDPSocket(s, 0, &port, localhostIP), B_NO_ERROR);
      gateway()->SetDataIO(DataIORef(new UDPSocketDataIO(s, false)));
   }

   IPAddressAndPort Address() const { return IPAddressAndPort(localhostIP, port); }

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

class LineCollector : public LogLineCallback
{
public:
   void LogLine(const LogCallbackArgs& args) override { lines.push_back(args.text); }
   std::vector<std::string> lines;
};

} // namespace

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
   const ConstSocketRef raw = CreateUDPSocket();
   ASSERT_EQ(BindUDPSocket(raw, 0, &rawPort, localhostIP), B_NO_ERROR);

   MessageRef empty = GetMessageFromPool();
   ASSERT_EQ(empty()->ReplaceFlat(true, PR_NAME_PACKET_REMOTE_LOCATION, 0, IPAddressAndPort(localhostIP, rawPort)),
             B_NO_ERROR);
   ASSERT_EQ(a.gateway()->AddOutgoingMessage(empty), B_NO_ERROR);
   EXPECT_EQ(a.gateway()->DoOutput(), 20);

   uint8 buf[64];
   EXPECT_EQ(ReceiveDataUDP(raw, buf, sizeof(buf), true), 20); // the bare empty message's frame
   EXPECT_EQ(LoadLittleEndian<uint32>(buf), 12u);

   // A "_rl" that is no address stays in the message and the frame goes to the default destination.
   MessageRef odd = GetMessageFromPool();
   ASSERT_EQ(odd()->AddString(PR_NAME_PACKET_REMOTE_LOCATION, "nowhere"), B_NO_ERROR);
   UDPSocketDataIO* dio = dynamic_cast<UDPSocketDataIO*>(a.gateway()->GetDataIO()());
   ASSERT_EQ(dio->SetPacketSendDestination(IPAddressAndPort(localhostIP, rawPort)), B_NO_ERROR);
   ASSERT_EQ(a.gateway()->AddOutgoingMessage(odd), B_NO_ERROR);
   const int32 sent = a.gateway()->DoOutput();
   EXPECT_GT(sent, 20);
   EXPECT_EQ(ReceiveDataUDP(raw, buf, sizeof(buf), true), sent);
}

TEST(PacketModeTest, OversizedAndMalformedDatagramsAreDroppedAndTheNextIsDelivered)
{
   UDPGateway b;
   const ConstSocketRef raw = CreateUDPSocket();
   ASSERT_EQ(BindUDPSocket(raw, 0, nullptr, localhostIP), B_NO_ERROR);

   // A correct 2000-byte frame: arrives cut to 1388 bytes, so its header disagrees with its size.
   MessageRef big = GetMessageFromPool(9);
   const std::string filler(2000, 'q');
   ASSERT_EQ(big()->AddData("blob", B_RAW_TYPE, filler.data(), 1900), B_NO_ERROR);
   const uint32 blobSize = 1900 + (2000 - 8 - big()->FlattenedSize());
   ASSERT_EQ(big()->RemoveName("blob"), B_NO_ERROR);
   ASSERT_EQ(big()->AddData("blob", B_RAW_TYPE, filler.data(), blobSize), B_NO_ERROR);
   PipeGateway framer;
   ASSERT_EQ(framer.gateway()->AddOutgoingMessage(big), B_NO_ERROR);
   const std::string bigFrame = DrainOutput(framer);
   ASSERT_EQ(bigFrame.size(), 2000u);

   LogCallbackRef collector(new LineCollector);
   (void)PutLogCallback(collector);
   for (const std::string& bad : {bigFrame, std::string("abc"), std::string(bigFrame.data(), 100)})
   {
      ASSERT_EQ(SendDataUDP(raw, bad.data(), static_cast<uint32>(bad.size()), true, localhostIP, b.port),
                static_cast<int32>(bad.size()));
      ASSERT_TRUE(b.WaitReadable());
      RecordingReceiver r;
      EXPECT_EQ(b.gateway()->DoInput(r), static_cast<int32>((bad.size() < 1388) ? bad.size() : 1388u));
      EXPECT_TRUE(r.messages.empty());
      EXPECT_FALSE(b.gateway()->IsBroken());
   }
   (void)RemoveLogCallback(collector);
   const std::vector<std::string>& lines = static_cast<LineCollector*>(collector())->lines;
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
