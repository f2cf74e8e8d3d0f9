// The common gateway base's received-batch bracket and the attach/detach rules of control-point subscribers.
#include <unistd.h>

#include <gtest/gtest.h>

#include "qorvcommon/gateways/ProxyControlPointValueUpdateGateway.h"
#include "support/PlainSubscriber.h"
#include "support/RecordingControlPointGateway.h"

using namespace qorvcommon_test;

namespace
{

/** A proxy gateway whose generation counter a test can place. */
class PlaceableGateway : public ProxyControlPointValueUpdateGateway
{
public:
   PlaceableGateway() : ProxyControlPointValueUpdateGateway(B_UNIMPLEMENTED) {}
   using IUpdateGateway::SetReceivedBatchGeneration;
};

} // namespace

// Traced: the first begin makes generation 1 at depth 1, the nested one only raises the depth to
// 2. The first end leaves depth 1, still inside; the second leaves 0. The number stays at 1 after
// the batch has closed and moves to 2 at the next outermost begin.
TEST(ReceivedBatchBracket, OutermostBeginsNumberBatchesAndNestedOnesDoNot)
{
   PlaceableGateway gw;
   EXPECT_EQ(gw.GetReceivedBatchGeneration(), 0u);
   EXPECT_FALSE(gw.IsInsideReceivedBatch());

   gw.BeginGatewayMessageReceivedBatch();
   EXPECT_EQ(gw.GetReceivedBatchGeneration(), 1u);
   gw.BeginGatewayMessageReceivedBatch();
   EXPECT_EQ(gw.GetReceivedBatchGeneration(), 1u);
   EXPECT_EQ(gw.GetReceivedBatchNestDepth(), 2u);
   gw.EndGatewayMessageReceivedBatch();
   EXPECT_TRUE(gw.IsInsideReceivedBatch());
   gw.EndGatewayMessageReceivedBatch();
   EXPECT_FALSE(gw.IsInsideReceivedBatch());
   EXPECT_EQ(gw.GetReceivedBatchGeneration(), 1u);

   gw.BeginGatewayMessageReceivedBatch();
   gw.EndGatewayMessageReceivedBatch();
   EXPECT_EQ(gw.GetReceivedBatchGeneration(), 2u);
}

TEST(ReceivedBatchBracket, GenerationSkipsZeroWhenItWraps)
{
   PlaceableGateway gw;
   // Placed two steps before the wrap: the batches get 0xFFFFFFFF, then 1 instead of 0, then 2.
   // Zero is what a gateway reports before its first batch, so a real batch must not carry it.
   gw.SetReceivedBatchGeneration(0xFFFFFFFE);
   const uint32 expected[] = {0xFFFFFFFF, 1, 2};
   for (uint32 want : expected)
   {
      gw.BeginGatewayMessageReceivedBatch();
      EXPECT_EQ(gw.GetReceivedBatchGeneration(), want);
      gw.EndGatewayMessageReceivedBatch();
   }
}

TEST(ReceivedBatchBracketDeathTest, UnbalancedEndAbortsWithTheNestCountAssertion)
{
   // The threadsafe style runs the test binary afresh for the child instead of only forking, which
   // matters if other threads are alive.
   GTEST_FLAG_SET(death_test_style, "threadsafe");
   // The statement runs in a child process whose stderr is matched against the pattern. That is
   // why stdout is redirected there, and why the redirection does not touch the parent.
   EXPECT_DEATH(
       {
          dup2(STDERR_FILENO, STDOUT_FILENO); // the log line goes to stdout
          PlaceableGateway gw;
          gw.EndGatewayMessageReceivedBatch();
       },
       "ASSERTION FAILED: .submodules/qorvcommon/submodules/corvid/util/NestCount:24. NestCount Decremented to "
       "below zero!");
   // A balanced pair beforehand does not help: the depth is back at 0, so the extra end aborts as
   // it does on a fresh gateway.
   EXPECT_DEATH(
       {
          dup2(STDERR_FILENO, STDOUT_FILENO);
          PlaceableGateway gw;
          gw.BeginGatewayMessageReceivedBatch();
          gw.EndGatewayMessageReceivedBatch();
          gw.EndGatewayMessageReceivedBatch();
       },
       "NestCount Decremented to below zero!");
}

TEST(SubscriberDefaults, CallbacksDoNothingAndMiscMessagesAreUnimplemented)
{
   PlainSubscriber sub;
   EXPECT_EQ(sub.GetMixerGatewayPointer(), nullptr);
   // The two getters differ when detached: the pointer getter gives null, while this one gives the
   // shared dummy, so its callers have an object to call.
   EXPECT_EQ(sub.GetMixerGateway(), GetDummyMixerGateway());
   EXPECT_EQ(sub.MiscMessageReceivedFromGateway(GetMessageFromPool(1234)), B_UNIMPLEMENTED);
   sub.ControlPointValueUpdated(ControlPointAddress(), ControlPointValue());
   sub.ControlPointValueUpdateBatchCompleted();
   sub.MixerGatewayConnectionStateChanged();
   sub.EventOccurred("x");
   EXPECT_EQ(sub.GetMixerGatewayPointer(), nullptr);
}

TEST(SubscriberDefaults, AccessIsAllowedWithoutAPolicyProvider)
{
   PlaceableGateway gw;
   const ControlPointAddress address;
   // No provider is set, so neither the kind, even negative or the largest value, nor a missing
   // address changes the answer.
   for (int32 kind : {0, 1, -1, 0x7FFFFFFF})
   {
      EXPECT_TRUE(gw.IsAccessAllowed(kind, nullptr));
      EXPECT_TRUE(gw.IsAccessAllowed(kind, &address));
   }
}

class SubscriberAttachTest : public ::testing::Test
{
protected:
   // Being fixture members, both gateways outlive the subscribers local to each test, whose
   // destructors may still call them.
   RecordingControlPointGateway a, b;
};

TEST_F(SubscriberAttachTest, SetMixerGatewayRegistersWithTheFlagAndMovesBetweenGateways)
{
   PlainSubscriber sub;
   sub.SetMixerGateway(&a, true);
   ASSERT_EQ(a.calls.size(), 1u);
   EXPECT_EQ(a.calls[0].name, "RegisterSubscriber");
   EXPECT_EQ(a.calls[0].first, &sub);
   EXPECT_EQ(a.calls[0].text, "true");
   EXPECT_EQ(sub.GetMixerGateway(), &a);

   sub.SetMixerGateway(&a, false); // the same gateway again: nothing
   EXPECT_EQ(a.calls.size(), 1u);

   // Moving takes one call on each side: a sees the unregistration and b a registration with the
   // new flag. The flag passed with the ignored repeat call above left no mark.
   sub.SetMixerGateway(&b, false);
   EXPECT_EQ(a.Names(), (std::vector<std::string>{"RegisterSubscriber", "UnregisterSubscriber"}));
   EXPECT_FALSE(a.Holds(&sub));
   ASSERT_EQ(b.calls.size(), 1u);
   EXPECT_EQ(b.calls[0].text, "false");
   EXPECT_TRUE(b.Holds(&sub));

   sub.SetMixerGateway(nullptr, false); // null only unregisters
   EXPECT_FALSE(b.Holds(&sub));
   EXPECT_EQ(b.calls.size(), 2u);
   EXPECT_EQ(sub.GetMixerGateway(), GetDummyMixerGateway());
}

TEST_F(SubscriberAttachTest, ConstructorWithAGatewayAttachesAndDestructionDetaches)
{
   {
      PlainSubscriber sub(&a, true);
      EXPECT_TRUE(a.Holds(&sub));
      EXPECT_EQ(a.calls[0].text, "true");
   }
   // The second call comes from the destructor, since nothing in the scope detaches the
   // subscriber.
   EXPECT_EQ(a.Names(), (std::vector<std::string>{"RegisterSubscriber", "UnregisterSubscriber"}));
   EXPECT_FALSE(a.Holds(a.calls[0].first));
}

TEST_F(SubscriberAttachTest, DestructionAfterTheGatewayForgotTheSubscriberCallsNothing)
{
   {
      PlainSubscriber sub(&a, false);
      // Drops the pointer without telling the gateway. The destructor then finds itself detached
      // and makes no unregister call to a gateway that may be going away.
      sub.ClearMixerGatewayPointer(); // what a shutting-down gateway does
   }
   EXPECT_EQ(a.Names(), (std::vector<std::string>{"RegisterSubscriber"}));
}
