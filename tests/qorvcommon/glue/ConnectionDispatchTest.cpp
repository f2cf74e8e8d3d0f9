// The owner side of a connection: link notices become connect and cut calls on the right gateway, replies are
// delivered per link in batches, the queues stay bounded, and no null message ever reaches the thread's queue.
#include <gtest/gtest.h>

#include "ConnectionTestSupport.h"
#include "qorvcommon/glue/CoreLinkPorts.h"
#include "qorvcommon/settings/CorePortDelta.h"

using namespace connection_test;

namespace
{

MessageRef ConnectedNotice(const IPAddressAndPort& dest)
{
   MessageRef m = GetMessageFromPool(CONNECTION_COMMAND_CONNECTED);
   EXPECT_TRUE(m()->AddFlat(CCS_NAME_DEST, dest).IsOK());
   return m;
}

class ConnectionDispatchTest : public ::testing::Test
{
protected:
   void SetUp() override { SetCorePortDelta(211); }
   void TearDown() override { SetCorePortDelta(0); }

   /** Enqueues on the connection-thread side and dispatches on the owner's side. */
   void Deliver(bool automation, const MessageRef& msg)
   {
      module.GetImplementation()->EnqueueReplyMessage(automation, msg);
      PumpFor(mechanism, 0);
      mechanism.DispatchCallbacks();
   }

   SocketCallbackMechanism mechanism;
   CoreConnectionModule module{&mechanism, IPAddressAndPortKey(localhostIP, 0x00030000), &RecordingGateways::Make};
};

} // namespace

TEST_F(ConnectionDispatchTest, NoticesSetTheLinkAddressAndItsBank)
{
   RecordingGateways& g = GatewaysOf(module);
   const IPAddress a = localhostIP;

   Deliver(false, ConnectedNotice(IPAddressAndPort(a, 38302 + 211)));
   EXPECT_EQ(g.mixer.calls, (std::vector<std::string>{"begin", "connected", "end"}));
   EXPECT_EQ(module.GetConnectionAddress(), IPAddressAndPortKey(a, 0x00030000));
   EXPECT_TRUE(g.automation.calls.empty());

   // The same destination again changes nothing.
   Deliver(false, ConnectedNotice(IPAddressAndPort(a, 38302 + 211)));
   EXPECT_EQ(g.mixer.Count("connected"), 1u);

   // Another bank: cut, then connected.
   Deliver(false, ConnectedNotice(IPAddressAndPort(a, 38002 + 25500 + 211)));
   EXPECT_EQ(g.mixer.Count("disconnected"), 1u);
   EXPECT_EQ(module.GetConnectionAddress().GetPortKey(), 0x00FF0000u);

   Deliver(false, GetCoreDisconnectNotice());
   EXPECT_EQ(g.mixer.Count("disconnected"), 2u);
   EXPECT_EQ(module.GetConnectionAddress(), IPAddressAndPortKey());

   // A cut while already cut reports nothing.
   Deliver(false, GetCoreDisconnectNotice());
   EXPECT_EQ(g.mixer.Count("disconnected"), 2u);

   // A connect notice without a usable destination is skipped.
   Deliver(false, GetMessageFromPool(CONNECTION_COMMAND_CONNECTED));
   EXPECT_EQ(g.mixer.Count("connected"), 2u);
}

TEST_F(ConnectionDispatchTest, RepliesOfBothLinksGoOutControlPointsFirstInOrder)
{
   RecordingGateways& g = GatewaysOf(module);
   CoreConnectionImplementation& impl = *module.GetImplementation();
   impl.EnqueueReplyMessage(true, GetMessageFromPool(1));
   impl.EnqueueReplyMessage(false, GetMessageFromPool(2));
   impl.EnqueueReplyMessage(false, GetMessageFromPool(3));
   ASSERT_TRUE(PumpUntil(
       mechanism, [&] { return !g.automation.calls.empty(); }, 2000));

   EXPECT_EQ(g.mixer.calls, (std::vector<std::string>{"begin", "msg:00000002", "msg:00000003", "end"}));
   EXPECT_EQ(g.automation.calls, (std::vector<std::string>{"begin", "msg:00000001", "end"}));
}

TEST_F(ConnectionDispatchTest, FullQueueDropsOldestUpdatesButKeepsNotices)
{
   RecordingGateways& g = GatewaysOf(module);
   CoreConnectionImplementation& impl = *module.GetImplementation();
   impl.EnqueueReplyMessage(false, ConnectedNotice(IPAddressAndPort(localhostIP, 38002 + 211)));
   for (uint32 i = 0; i < CORE_MAX_QUEUED_REPLIES + 9; i++)
      impl.EnqueueReplyMessage(false, GetMessageFromPool(100 + i));
   impl.EnqueueReplyMessage(false, GetCoreDisconnectNotice());

   EXPECT_EQ(impl.GetNumDroppedReplies(), 11u);
   ASSERT_TRUE(PumpUntil(
       mechanism, [&] { return g.mixer.Count("end") > 0; }, 5000));
   EXPECT_EQ(g.mixer.Count("connected"), 1u);
   EXPECT_EQ(g.mixer.Count("disconnected"), 1u);
   ASSERT_EQ(g.mixer.messages.size(), CORE_MAX_QUEUED_REPLIES - 2);
   EXPECT_EQ(g.mixer.messages.front()()->what, 111u); // the eleven oldest updates went
   EXPECT_EQ(g.mixer.messages.back()()->what, 100u + CORE_MAX_QUEUED_REPLIES + 8);
}

TEST_F(ConnectionDispatchTest, NullMessagesNeverReachTheThread)
{
   CoreConnectionImplementation& impl = *module.GetImplementation();
   EXPECT_EQ(impl.SendMessageToNetwork(MessageRef(), nullptr), B_BAD_ARGUMENT);
   EXPECT_EQ(impl.SendMessageToNetwork(MessageRef(), CORE_AUTOMATION_LINK_COOKIE), B_BAD_ARGUMENT);
}

TEST_F(ConnectionDispatchTest, StartTwiceAndStopReportTheCut)
{
   RecordingGateways& g = GatewaysOf(module);
   module.Stop(); // never started: nothing
   EXPECT_TRUE(g.mixer.calls.empty());

   ASSERT_TRUE(module.Start().IsOK());
   EXPECT_TRUE(module.Start().IsOK());
   module.GetImplementation()->EnqueueReplyMessage(true, ConnectedNotice(IPAddressAndPort(localhostIP, 38001 + 211)));
   ASSERT_TRUE(PumpUntil(
       mechanism, [&] { return g.automation.Count("connected") == 1; }, 2000));
   ASSERT_TRUE(PumpUntil(
       mechanism, [&] { return g.localPulses >= 2; }, 3000)); // the 50 ms local pulse

   module.Stop();
   EXPECT_FALSE(module.IsStarted());
   EXPECT_EQ(g.automation.Count("disconnected"), 1u);
   EXPECT_EQ(module.GetConnectionAddress(), IPAddressAndPortKey());
}
