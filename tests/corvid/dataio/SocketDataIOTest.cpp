#include <gtest/gtest.h>

#include "corvid/dataio/TCPSocketDataIO.h"
#include "corvid/dataio/UDPSocketDataIO.h"
#include "corvid/util/NetworkUtilityFunctions.h"
#include "corvid/util/SocketMultiplexer.h"

using namespace corvid;

namespace
{

bool WaitReadable(const DataIO& io)
{
   SocketMultiplexer m;
   const int fd = io.GetReadSelectSocket().GetFileDescriptor();
   m.RegisterForRead(fd);
   m.WaitForEvents(GetRunTime64() + 10000000); // generous: a busy machine may take long
   return m.IsReadyForRead(fd);
}

// A non-blocking UDP stream bound to an ephemeral port on ::1.
UDPSocketDataIORef MakeBoundUDP(uint16& retPort)
{
   ConstSocketRef s = CreateUDPSocket();
   EXPECT_EQ(BindUDPSocket(s, 0, &retPort, localhostIP), B_NO_ERROR);
   return UDPSocketDataIORef(new UDPSocketDataIO(s, false));
}

} // namespace

TEST(SocketDataIOTest, TCPStream)
{
   uint16 port = 0;
   ConstSocketRef listener = CreateAcceptingSocket(0, 5, &port, localhostIP);
   TCPSocketDataIO client(Connect(localhostIP, port), false);
   TCPSocketDataIO server(Accept(listener), false);
   ASSERT_TRUE(client.GetReadSelectSocket()() && server.GetReadSelectSocket()());
   EXPECT_FALSE(client.IsBlockingIOEnabled());
   EXPECT_EQ(client.GetOutputStallLimit(), 180000000u);

   char buf[16];
   EXPECT_EQ(server.Read(buf, sizeof(buf)), 0); // nothing yet
   EXPECT_EQ(client.WriteFully("abcdef", 6), 6u);
   client.FlushOutput();
   ASSERT_TRUE(WaitReadable(server));
   EXPECT_EQ(server.Read(buf, sizeof(buf)), 6);
   EXPECT_EQ(memcmp(buf, "abcdef", 6), 0);

   EXPECT_EQ(client.SetNaglesAlgorithmEnabled(false), B_NO_ERROR);
   EXPECT_FALSE(client.IsNaglesAlgorithmEnabled());
   EXPECT_FALSE(GetSocketNaglesAlgorithmEnabled(client.GetWriteSelectSocket()));
   client.FlushOutput(); // with Nagle off: nothing to do, and it must not switch Nagle back on
   EXPECT_FALSE(GetSocketNaglesAlgorithmEnabled(client.GetWriteSelectSocket()));

   client.Shutdown();
   EXPECT_FALSE(client.GetReadSelectSocket()());
   EXPECT_EQ(client.Write("x", 1), -1);
   ASSERT_TRUE(WaitReadable(server));
   EXPECT_EQ(server.Read(buf, sizeof(buf)), -1); // end of stream

   // A socket that cannot be made non-blocking leaves the stream in blocking mode.
   TCPSocketDataIO broken(ConstSocketRef(), false);
   EXPECT_TRUE(broken.IsBlockingIOEnabled());
   EXPECT_EQ(broken.SetBlockingIOEnabled(false), B_BAD_ARGUMENT);
}

TEST(SocketDataIOTest, UDPDestinationsAndSources)
{
   uint16 portA = 0, portB = 0, portTx = 0;
   UDPSocketDataIORef a = MakeBoundUDP(portA), b = MakeBoundUDP(portB), tx = MakeBoundUDP(portTx);
   EXPECT_EQ(tx->GetMaximumPacketSize(), 1388u);
   EXPECT_EQ(tx->GetOutputStallLimit(), CORVID_TIME_NEVER);

   // A fresh stream sends to the connected peer; this socket has none.
   EXPECT_EQ(tx->GetPacketSendDestination(), IPAddressAndPort());
   EXPECT_EQ(tx->Write("x", 1), -1);

   // One packet, several destinations.
   Queue<IPAddressAndPort> dests;
   dests.AddTail(IPAddressAndPort(localhostIP, portA));
   dests.AddTail(IPAddressAndPort(localhostIP, portB));
   ASSERT_EQ(tx->SetPacketSendDestinations(dests), B_NO_ERROR);
   EXPECT_EQ(tx->GetPacketSendDestination(), dests[0]);
   EXPECT_EQ(tx->Write("ping", 4), 4);
   char buf[16];
   for (UDPSocketDataIO* rx : {a(), b()})
   {
      ASSERT_TRUE(WaitReadable(*rx));
      EXPECT_EQ(rx->Read(buf, sizeof(buf)), 4);
      EXPECT_EQ(rx->GetSourceOfLastReadPacket(), IPAddressAndPort(localhostIP, portTx));
   }
   EXPECT_EQ(a->Read(buf, sizeof(buf)), 0); // one copy each

   // A failing destination does not hide a successful one.
   dests.AddTail(IPAddressAndPort());
   ASSERT_EQ(tx->SetPacketSendDestinations(dests), B_NO_ERROR);
   EXPECT_EQ(tx->Write("pong", 4), 4);
   EXPECT_EQ(tx->SetPacketSendDestinations(Queue<IPAddressAndPort>()), B_BAD_ARGUMENT);

   // Back to one destination; ReadFrom names the sender.
   ASSERT_EQ(tx->SetPacketSendDestination(IPAddressAndPort(localhostIP, portB)), B_NO_ERROR);
   EXPECT_EQ(tx->GetPacketSendDestinations().GetNumItems(), 1u);
   ASSERT_TRUE(WaitReadable(*b));
   IPAddressAndPort from;
   EXPECT_EQ(b->ReadFrom(buf, sizeof(buf), from), 4); // the "pong" from before
   EXPECT_EQ(from, IPAddressAndPort(localhostIP, portTx));
   EXPECT_EQ(b->WriteTo("back", 4, from), 4);
   ASSERT_TRUE(WaitReadable(*tx));
   EXPECT_EQ(tx->ReadFrom(buf, sizeof(buf), from), 4);
   EXPECT_EQ(from, IPAddressAndPort(localhostIP, portB));

   // Connected to a target, the default destination reaches it.
   ASSERT_EQ(SetUDPSocketTarget(tx->GetWriteSelectSocket(), localhostIP, portA), B_NO_ERROR);
   ASSERT_EQ(tx->SetPacketSendDestination(IPAddressAndPort()), B_NO_ERROR);
   EXPECT_EQ(tx->Write("conn", 4), 4);
   ASSERT_TRUE(WaitReadable(*a));
   EXPECT_EQ(a->Read(buf, sizeof(buf)), 4);

   tx->Shutdown();
   EXPECT_FALSE(tx->GetReadSelectSocket()());
   EXPECT_EQ(tx->Write("x", 1), -1);
}
