// The owner side of a connection: link notices become connect and cut calls on the right gateway, replies are
// delivered per link in batches, a link whose replies pile up is held back, and no null message ever reaches the
// thread's queue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "ConnectionTestSupport.h"
#include "corvid/util/PeerLogLimiter.h"
#include "corvid/util/TimeUtilityFunctions.h"
#include "qorvcommon/glue/CoreLinkPorts.h"
#include "qorvcommon/settings/CorePortDelta.h"
#include "support/LogCapture.h"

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
   void SetUp() override
   {
      SetCorePortDelta(211);
      // One turn hands on every waiting reply here, however slow the machine: the batches are what is tested (the
      // slices have their own tests).
      module.GetImplementation()->SetDispatchSlice(DispatchSliceSetting{CORVID_TIME_NEVER});
   }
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

uint64 dispatchLinesNow = 0; // the owner's line clock in the rate tests

uint64 DispatchLinesClock()
{
   return dispatchLinesNow;
}

/** The lines of the log that contain part, and the lines left out that those saying so count. */
struct DispatchLineCounts
{
   uint32 lines = 0;
   uint32 leftOutLines = 0;
   uint64 leftOut = 0;
};

DispatchLineCounts CountDispatchLines(const LogCapture& log, const char* part, const char* leftOutPart)
{
   DispatchLineCounts c;
   for (const LogCapture::Event& e : log.events)
   {
      if (e.text.find(part) != std::string::npos) c.lines++;
      if (e.text.find(leftOutPart) != std::string::npos)
      {
         c.leftOutLines++;
         c.leftOut += strtoull(e.text.c_str(), nullptr, 10);
      }
   }
   return c;
}

class ConnectionDispatchLinesTest : public ::testing::Test
{
protected:
   void SetUp() override { SetCorePortDelta(211); }
   void TearDown() override { SetCorePortDelta(0); }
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

// A system's flood of replies that each make the owner's thread log a line: the lines pass the connection's rate by
// the link's address, as on the connection thread. The first goes out at once, then the rest of a burst, then a few
// a second, each after the line saying how many were left out; another address has a rate of its own, and every
// line is accounted for, what was not yet said when the connection goes.
TEST_F(ConnectionDispatchLinesTest, RepliesLogABurstThenAFewLinesASecondByTheLinksAddress)
{
   LogCapture log;
   SocketCallbackMechanism mechanism;
   auto module = std::make_unique<CoreConnectionModule>(&mechanism, IPAddressAndPortKey(localhostIP, 0x00030000),
                                                        &RecordingGateways::Make);
   CoreConnectionImplementation& impl = *module->GetImplementation();
   RecordingGateways& g = GatewaysOf(*module);
   impl.SetLogClock(&DispatchLinesClock);
   dispatchLinesNow = SecondsToMicros(1000);
   const IPAddress system(0x0A000001u), other(0x0A000002u); // 10.0.0.1, 10.0.0.2
   const auto dispatchAll = [&](uint32 mixerMessages, uint32 automationMessages)
   {
      const size_t before = g.mixer.messages.size() + g.automation.messages.size();
      for (uint32 i = 0; i < mixerMessages; i++) impl.EnqueueReplyMessage(false, GetMessageFromPool(i));
      for (uint32 i = 0; i < automationMessages; i++) impl.EnqueueReplyMessage(true, GetMessageFromPool(i));
      ASSERT_TRUE(PumpUntil(
          mechanism,
          [&] {
             return g.mixer.messages.size() + g.automation.messages.size() ==
                    before + mixerMessages + automationMessages;
          },
          20000));
   };
   impl.EnqueueReplyMessage(false, ConnectedNotice(IPAddressAndPort(system, 38002 + 211)));
   impl.EnqueueReplyMessage(true, ConnectedNotice(IPAddressAndPort(other, 38001 + 211)));
   dispatchAll(0, 0);
   ASSERT_TRUE(PumpUntil(
       mechanism, [&] { return (g.mixer.Count("connected") == 1) && (g.automation.Count("connected") == 1); }, 20000));
   g.mixer.logsEachMessage = true;
   g.automation.logsEachMessage = true;
   log.events.clear();

   // 100 replies at once: the first line at once, a burst in all; the other link's address logs its own burst.
   dispatchAll(100, PEER_LOG_BURST);
   ASSERT_FALSE(log.events.empty());
   EXPECT_EQ(log.events[0].text, "reply 00000000\n");
   EXPECT_EQ(CountDispatchLines(log, "reply", "left out").lines, 2 * PEER_LOG_BURST);
   EXPECT_EQ(impl.GetNumLinesLeftOut(), 100u - PEER_LOG_BURST);

   // 900 more, 100 a second: a few lines a second, each after the line saying how many of the address's were left
   // out.
   const uint32 seconds = 9;
   for (uint32 s = 1; s <= seconds; s++)
   {
      dispatchLinesNow += SecondsToMicros(1);
      dispatchAll(100, 0);
   }
   const DispatchLineCounts during = CountDispatchLines(log, "reply", "log lines caused by 10.0.0.1 left out");
   const uint32 fromSystem = during.lines - PEER_LOG_BURST; // the other link's burst aside
   EXPECT_GE(fromSystem, PEER_LOG_BURST + seconds);
   EXPECT_LE(fromSystem + during.leftOutLines, PEER_LOG_BURST + PEER_LOG_LINES_PER_SECOND * seconds);
   EXPECT_EQ(during.leftOutLines, fromSystem - PEER_LOG_BURST);
   EXPECT_EQ(log.events.size(), during.lines + during.leftOutLines);
   for (const LogCapture::Event& e : log.events) EXPECT_EQ(e.level, LOG_LEVEL_ERRORS) << e.text;

   // The work beyond the replies (here the local pulse) passes the system's rate too.
   g.logsEachPulse = true;
   dispatchLinesNow += SecondsToMicros(60);
   for (int i = 0; i < 100; i++) impl.DispatchCallbacks(CORE_CONNECTION_BIT_LOCAL_PULSE);
   EXPECT_TRUE(log.Contains("pulse 1\n"));
   EXPECT_LE(CountDispatchLines(log, "pulse", "left out").lines, PEER_LOG_BURST);

   // What was left out and not said yet is said when the connection goes: every line is accounted for.
   module.reset();
   const DispatchLineCounts replies = CountDispatchLines(log, "reply", "left out");
   const DispatchLineCounts pulses = CountDispatchLines(log, "pulse", "left out");
   EXPECT_EQ(replies.lines + pulses.lines + replies.leftOut, 1000u + PEER_LOG_BURST + 100u);
}
