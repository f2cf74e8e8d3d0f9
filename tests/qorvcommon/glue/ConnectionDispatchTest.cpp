// The owner side of a connection: link notices become connect and cut calls on the right gateway, replies are
// delivered per link in batches, a link whose replies pile up is held back, and no null message ever reaches the
// thread's queue.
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
       mechanism, [&] { return !g.automation.calls.empty(); }, 20000));

   EXPECT_EQ(g.mixer.calls, (std::vector<std::string>{"begin", "msg:00000002", "msg:00000003", "end"}));
   EXPECT_EQ(g.automation.calls, (std::vector<std::string>{"begin", "msg:00000001", "end"}));
}

// Past either bound a link counts as full (its session stops reading it) until the owner has handed its replies
// on; nothing is dropped, link notices included, and the other link is not held.
TEST_F(ConnectionDispatchTest, AFullLinkIsHeldUntilTheOwnerCatchesUpAndNothingIsDropped)
{
   RecordingGateways& g = GatewaysOf(module);
   CoreConnectionImplementation& impl = *module.GetImplementation();
   struct Case
   {
      const char* name;
      uint32 maxMessages;
      uint64 maxBytes;
      uint32 fieldBytes; // of each update
   };
   const Case cases[] = {
       {"by count", 4, 1u << 20, 0},
       {"by bytes", 1000, 3000, 1000},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      g.mixer.calls.clear();
      g.mixer.messages.clear();
      impl.SetReplyQueueLimits(c.maxMessages, c.maxBytes);
      impl.EnqueueReplyMessage(false, ConnectedNotice(IPAddressAndPort(localhostIP, 38002 + 211)));
      for (uint32 i = 0; i < 5; i++)
      {
         MessageRef m = GetMessageFromPool(100 + i);
         if (c.fieldBytes > 0)
         {
            ASSERT_TRUE(m()->AddString("pad", String().Pad(c.fieldBytes)).IsOK());
         }
         impl.EnqueueReplyMessage(false, m);
      }
      impl.EnqueueReplyMessage(false, GetCoreDisconnectNotice());
      EXPECT_TRUE(impl.IsReplyQueueFull(false));
      EXPECT_FALSE(impl.IsReplyQueueFull(true));
      EXPECT_GE(impl.GetNumQueuedReplyBytes(false), (c.fieldBytes > 0) ? 5u * c.fieldBytes : 1u);

      ASSERT_TRUE(PumpUntil(
          mechanism, [&] { return g.mixer.Count("end") > 0; }, 20000));
      EXPECT_EQ(g.mixer.calls.front(), "begin");
      EXPECT_EQ(g.mixer.calls[1], "connected");
      EXPECT_EQ(g.mixer.calls.back(), "end");
      EXPECT_EQ(g.mixer.Count("disconnected"), 1u);
      ASSERT_EQ(g.mixer.messages.size(), 5u);
      for (uint32 i = 0; i < 5; i++) EXPECT_EQ(g.mixer.messages[i]()->what, 100u + i);
      EXPECT_FALSE(impl.IsReplyQueueFull(false));
      EXPECT_EQ(impl.GetNumQueuedReplyBytes(false), 0u);
   }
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
       mechanism, [&] { return g.automation.Count("connected") == 1; }, 20000));
   ASSERT_TRUE(PumpUntil(
       mechanism, [&] { return g.localPulses >= 2; }, 20000)); // the 50 ms local pulse

   module.Stop();
   EXPECT_FALSE(module.IsStarted());
   EXPECT_EQ(g.automation.Count("disconnected"), 1u);
   EXPECT_EQ(module.GetConnectionAddress(), IPAddressAndPortKey());
}
