// The owner hands a connection's replies on for at most a slice of its thread per callback: a backlog of costly
// replies goes out over many callbacks, none longer than the slice and one reply, in order and each once, each
// callback's part of a link in a batch of its own; the backlog's bounds and counts hold while a batch is partly
// handed on; a cut, a stop and a nested callback in the middle of a backlog behave. The slice's clock moves on only by
// what the receivers say each reply cost, so every figure here is exact.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "ConnectionTestSupport.h"
#include "corvid/util/TimeUtilityFunctions.h"
#include "qorvcommon/glue/CoreLinkPorts.h"
#include "qorvcommon/settings/CorePortDelta.h"

using namespace connection_test;

namespace
{

constexpr uint64 REPLY_SLICE = 4000;

uint64 sliceNow = 0; // the slice's clock: moved on by the receivers only

uint64 SliceClock()
{
   return sliceNow;
}

/** What a reply costs the owner: 1 µs to 3.9 ms, and now and then twice the slice by itself. */
uint64 ReplyCost(uint32 what)
{
   return ((what % 97) == 13) ? 2 * REPLY_SLICE : 1 + (what * 7919u) % 3900;
}

MessageRef SliceConnectedNotice(const IPAddressAndPort& dest)
{
   MessageRef m = GetMessageFromPool(CONNECTION_COMMAND_CONNECTED);
   EXPECT_TRUE(m()->AddFlat(CCS_NAME_DEST, dest).IsOK());
   return m;
}

/** One callback of the owner's loop: the slice clock's time it took, and where its calls begin in each log. */
struct OwnerTurn
{
   uint64 took = 0;
   uint32 lastWhat = 0; // of the last reply it handed on
   size_t mixerFrom = 0, mixerTo = 0;
   size_t automationFrom = 0, automationTo = 0;
};

class ConnectionDispatchSliceTest : public ::testing::Test
{
protected:
   void SetUp() override
   {
      SetCorePortDelta(211);
      sliceNow = SecondsToMicros(100);
      impl.SetDispatchSlice(DispatchSliceSetting{REPLY_SLICE, &SliceClock});
      for (RecordingReceiver* r : {&g.mixer, &g.automation}) r->onMessage = [this](const MessageRef& m) { Cost(m); };
   }

   /** What every receiver does with a reply here: the slice's clock moves on by its cost. */
   void Cost(const MessageRef& m)
   {
      lastWhat = m()->what;
      sliceNow += ReplyCost(lastWhat);
   }
   void TearDown() override { SetCorePortDelta(0); }

   /** Runs the owner's loop, one callback a turn, until cond holds (false after a generous deadline). */
   bool PumpTurns(const std::function<bool()>& cond, std::vector<OwnerTurn>& turns)
   {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!cond())
      {
         if (std::chrono::steady_clock::now() >= deadline) return false;
         pollfd p = {mechanism.GetDispatchSocket().GetFileDescriptor(), POLLIN, 0};
         if (poll(&p, 1, 20) <= 0) continue;
         OwnerTurn t;
         t.mixerFrom = g.mixer.calls.size();
         t.automationFrom = g.automation.calls.size();
         const uint64 before = sliceNow;
         mechanism.DispatchCallbacks();
         t.took = sliceNow - before;
         t.lastWhat = lastWhat;
         t.mixerTo = g.mixer.calls.size();
         t.automationTo = g.automation.calls.size();
         if ((t.mixerTo > t.mixerFrom) || (t.automationTo > t.automationFrom)) turns.push_back(t);
      }
      return true;
   }

   /** The whats of a receiver's messages. */
   static std::vector<uint32> Whats(const RecordingReceiver& r)
   {
      std::vector<uint32> w;
      for (const MessageRef& m : r.messages) w.push_back(m()->what);
      return w;
   }

   SocketCallbackMechanism mechanism;
   CoreConnectionModule module{&mechanism, IPAddressAndPortKey(localhostIP, 0x00030000), &RecordingGateways::Make};
   CoreConnectionImplementation& impl = *module.GetImplementation();
   RecordingGateways& g = GatewaysOf(module);
   uint32 lastWhat = 0;
};

/** The messages' whats from..to-1. */
std::vector<uint32> WhatRange(uint32 from, uint32 to)
{
   std::vector<uint32> v(to - from);
   std::iota(v.begin(), v.end(), from);
   return v;
}

/** Whether calls[from, to) is one batch: "begin", then neither, then "end". */
bool IsOneReplyBatch(const std::vector<std::string>& calls, size_t from, size_t to)
{
   if ((to - from < 2) || (calls[from] != "begin") || (calls[to - 1] != "end")) return false;
   for (size_t i = from + 1; i + 1 < to; i++)
      if ((calls[i] == "begin") || (calls[i] == "end")) return false;
   return true;
}

} // namespace

TEST_F(ConnectionDispatchSliceTest, ABacklogOfCostlyRepliesGoesOutInSlicesInOrderEachOnce)
{
   constexpr uint32 MIXER = 1000, AUTOMATION = 200;
   impl.EnqueueReplyMessage(false, SliceConnectedNotice(IPAddressAndPort(localhostIP, 38002 + 211)));
   for (uint32 i = 0; i < MIXER; i++) impl.EnqueueReplyMessage(false, GetMessageFromPool(i));
   for (uint32 i = 0; i < AUTOMATION; i++) impl.EnqueueReplyMessage(true, GetMessageFromPool(MIXER + i));

   std::vector<OwnerTurn> turns;
   ASSERT_TRUE(PumpTurns([&] { return g.automation.messages.size() == AUTOMATION; }, turns));
   PumpFor(mechanism, 50); // nothing more comes
   EXPECT_EQ(Whats(g.mixer), WhatRange(0, MIXER));
   EXPECT_EQ(Whats(g.automation), WhatRange(MIXER, MIXER + AUTOMATION));
   EXPECT_EQ(g.mixer.Count("connected"), 1u);

   // Every callback but the last spent its slice, and only with its last reply: at most the slice and one reply.
   uint64 total = 0;
   for (uint32 i = 0; i < MIXER + AUTOMATION; i++) total += ReplyCost(i);
   EXPECT_GE(turns.size(), total / (3 * REPLY_SLICE));
   for (size_t i = 0; i < turns.size(); i++)
   {
      SCOPED_TRACE("callback " + std::to_string(i));
      const OwnerTurn& t = turns[i];
      EXPECT_LT(t.took - ReplyCost(t.lastWhat), REPLY_SLICE);
      if (i + 1 < turns.size()) EXPECT_GE(t.took, REPLY_SLICE);
      // Each link's part of a callback is a batch of its own.
      if (t.mixerTo > t.mixerFrom) EXPECT_TRUE(IsOneReplyBatch(g.mixer.calls, t.mixerFrom, t.mixerTo));
      if (t.automationTo > t.automationFrom)
         EXPECT_TRUE(IsOneReplyBatch(g.automation.calls, t.automationFrom, t.automationTo));
   }
}

// A callback whose slice is spent with the last reply it had taken asks for the next one all the same: replies that
// came meanwhile, whose request that callback took, are handed on.
TEST_F(ConnectionDispatchSliceTest, RepliesThatCameWhileASliceWasSpentAreNotLeftWaiting)
{
   g.mixer.onMessage = [this](const MessageRef& m)
   {
      lastWhat = m()->what;
      sliceNow += REPLY_SLICE / 4;
   };
   for (uint32 i = 0; i < 8; i++) impl.EnqueueReplyMessage(false, GetMessageFromPool(i));
   ASSERT_TRUE(PumpUntil(
       mechanism, [&] { return g.mixer.messages.size() == 4; }, 20000));
   impl.EnqueueReplyMessage(false, GetMessageFromPool(8)); // its request joins the one for the rest
   ASSERT_TRUE(PumpUntil(
       mechanism, [&] { return g.mixer.messages.size() == 9; }, 20000));
   EXPECT_EQ(Whats(g.mixer), WhatRange(0, 9));
}

// The backlog counts every reply from its arrival until it is handed on, one by one as the slices go: the link stays
// held back while the rest of a batch and what came meanwhile are over the bound, and is read again once under it.
TEST_F(ConnectionDispatchSliceTest, TheBacklogsBoundsAndCountsHoldWhileABatchIsPartlyHandedOn)
{
   impl.SetReplyQueueLimits(100, 1u << 30);
   std::vector<uint64> sizes;
   const auto enqueue = [&](uint32 count)
   {
      for (uint32 i = 0; i < count; i++)
      {
         const uint32 what = static_cast<uint32>(sizes.size());
         MessageRef m = GetMessageFromPool(what);
         ASSERT_TRUE(m()->AddString("pad", String().Pad(what % 300)).IsOK());
         sizes.push_back(m()->GetHeldBytes());
         impl.EnqueueReplyMessage(false, m);
      }
   };
   const auto waitingBytes = [&]
   { return std::accumulate(sizes.begin() + static_cast<std::ptrdiff_t>(g.mixer.messages.size()), sizes.end(), 0ull); };

   enqueue(150);
   EXPECT_TRUE(impl.IsReplyQueueFull(false));
   EXPECT_EQ(impl.GetNumQueuedReplyBytes(false), waitingBytes());

   int callbacks = 0;
   bool sawHeldPartway = false, sawFreedPartway = false;
   while (g.mixer.messages.size() < sizes.size())
   {
      ASSERT_LT(++callbacks, 1000);
      impl.DispatchCallbacks(CORE_CONNECTION_BIT_REPLIES);
      if (callbacks == 1) enqueue(60); // while the first batch is partly handed on
      const size_t waiting = sizes.size() - g.mixer.messages.size();
      EXPECT_EQ(impl.GetNumQueuedReplyBytes(false), waitingBytes()) << "after callback " << callbacks;
      EXPECT_EQ(impl.IsReplyQueueFull(false), waiting >= 100) << "after callback " << callbacks;
      sawHeldPartway |= (waiting >= 100) && (g.mixer.messages.size() > 0);
      sawFreedPartway |= (waiting < 100) && (waiting > 0);
   }
   EXPECT_TRUE(sawHeldPartway);
   EXPECT_TRUE(sawFreedPartway);
   EXPECT_EQ(Whats(g.mixer), WhatRange(0, 210));
   EXPECT_EQ(impl.GetNumQueuedReplyBytes(false), 0u);
   EXPECT_FALSE(impl.IsReplyQueueFull(false));
}

// A cut and a new connection inside the backlog come between the replies they came between; the owner's stop drops
// what is left (between callbacks or inside a reply) and reports the cut once, and the counts start again from zero.
TEST_F(ConnectionDispatchSliceTest, ACutOrAStopInTheMiddleOfABacklogBehaves)
{
   const IPAddress second(0x7F000002u);
   impl.EnqueueReplyMessage(false, SliceConnectedNotice(IPAddressAndPort(localhostIP, 38002 + 211)));
   for (uint32 i = 0; i < 300; i++) impl.EnqueueReplyMessage(false, GetMessageFromPool(i));
   impl.EnqueueReplyMessage(false, GetCoreDisconnectNotice());
   impl.EnqueueReplyMessage(false, SliceConnectedNotice(IPAddressAndPort(second, 38002 + 211)));
   for (uint32 i = 300; i < 600; i++) impl.EnqueueReplyMessage(false, GetMessageFromPool(i));

   std::vector<OwnerTurn> turns;
   ASSERT_TRUE(PumpTurns([&] { return g.mixer.messages.size() == 600; }, turns));
   EXPECT_GT(turns.size(), 100u);
   std::vector<std::string> events; // the calls without the batch brackets
   for (const std::string& c : g.mixer.calls)
      if ((c != "begin") && (c != "end")) events.push_back(c);
   ASSERT_EQ(events.size(), 603u);
   EXPECT_EQ(events[0], "connected");
   EXPECT_EQ(events[301], "disconnected");
   EXPECT_EQ(events[302], "connected");
   EXPECT_EQ(Whats(g.mixer), WhatRange(0, 600));
   EXPECT_EQ(impl.GetControlPointLinkAddress().GetIPAddress(), second);

   struct Case
   {
      const char* name;
      bool insideAReply;
   };
   for (const Case& c : {Case{"between callbacks", false}, Case{"inside a reply", true}})
   {
      SCOPED_TRACE(c.name);
      impl.Stop(); // the link cut before each case
      g.mixer.calls.clear();
      g.mixer.messages.clear();
      impl.EnqueueReplyMessage(false, SliceConnectedNotice(IPAddressAndPort(localhostIP, 38002 + 211)));
      for (uint32 i = 0; i < 600; i++) impl.EnqueueReplyMessage(false, GetMessageFromPool(i));
      if (c.insideAReply)
         g.mixer.onMessage = [this](const MessageRef& m)
         {
            Cost(m);
            if (m()->what == 3) impl.Stop();
         };
      impl.DispatchCallbacks(CORE_CONNECTION_BIT_REPLIES);
      if (!c.insideAReply)
      {
         ASSERT_GT(g.mixer.messages.size(), 0u);
         ASSERT_LT(g.mixer.messages.size(), 600u);
         impl.Stop();
      }
      const size_t handedOn = g.mixer.messages.size();
      if (c.insideAReply) EXPECT_EQ(handedOn, 4u);
      PumpFor(mechanism, 100);
      EXPECT_EQ(g.mixer.messages.size(), handedOn);
      EXPECT_EQ(g.mixer.Count("disconnected"), 1u);
      EXPECT_EQ(g.mixer.Count("begin"), g.mixer.Count("end"));
      EXPECT_EQ(impl.GetNumQueuedReplyBytes(false), 0u);
      EXPECT_EQ(impl.GetControlPointLinkAddress(), IPAddressAndPortKey());

      // The connection goes on from zero.
      g.mixer.onMessage = [this](const MessageRef& m) { Cost(m); };
      g.mixer.messages.clear();
      for (uint32 i = 0; i < 5; i++) impl.EnqueueReplyMessage(false, GetMessageFromPool(1000 + i));
      ASSERT_TRUE(PumpUntil(
          mechanism, [&] { return g.mixer.messages.size() == 5; }, 20000));
      EXPECT_EQ(Whats(g.mixer), WhatRange(1000, 1005));
      EXPECT_EQ(impl.GetNumQueuedReplyBytes(false), 0u);
      EXPECT_FALSE(impl.IsReplyQueueFull(false));
   }
}

// A loop of the owner's thread nested in a reply (a modal one, say) hands no reply on inside it: the receiver is in
// the middle of one. The replies, those that came meanwhile too, go on afterwards in order.
TEST_F(ConnectionDispatchSliceTest, ACallbackNestedInAReplyHandsNothingOn)
{
   for (uint32 i = 0; i < 100; i++) impl.EnqueueReplyMessage(false, GetMessageFromPool(i));
   size_t handedOnInside = 0;
   g.mixer.onMessage = [&](const MessageRef& m)
   {
      Cost(m);
      if (m()->what != 40) return;
      for (uint32 i = 100; i < 110; i++) impl.EnqueueReplyMessage(false, GetMessageFromPool(i));
      const size_t before = g.mixer.messages.size();
      PumpFor(mechanism, 50);
      impl.DispatchCallbacks(CORE_CONNECTION_BIT_REPLIES);
      handedOnInside = g.mixer.messages.size() - before;
   };
   ASSERT_TRUE(PumpUntil(
       mechanism, [&] { return g.mixer.messages.size() == 110; }, 20000));
   EXPECT_EQ(handedOnInside, 0u);
   PumpFor(mechanism, 50);
   EXPECT_EQ(Whats(g.mixer), WhatRange(0, 110));
   EXPECT_EQ(g.mixer.Count("begin"), g.mixer.Count("end"));
   EXPECT_EQ(impl.GetNumQueuedReplyBytes(false), 0u);
}
