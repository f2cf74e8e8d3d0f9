// The reducer automation gateway: subscription changes gathered and merged inside operation batches, flushed
// before other operations, and request and ping tags marked on the way up and checked on the way back.
#include <gtest/gtest.h>

#include "AutomationChainTestSupport.h"
#include "qorvcommon/automation/ReducerAutomationUpdateGateway.h"

using namespace automation_test;

namespace
{

using Lines = std::vector<std::string>;

// Places the reducer between a recording gateway above and a logging subscriber below, so each
// test can compare what was asked for with what was passed on.
class ReducerTest : public ::testing::Test
{
protected:
   // The call log is emptied so that tests see only their own calls and none from the wiring.
   ReducerTest() : reducer(&up), target(&reducer) { up.calls.clear(); }

   // The source tag is state of the reducer, so it has to be set before the subscription that is
   // to carry it.
   status_t Add(const char* path, const ConstRef<QueryFilter>& f, const char* tag, bool quietly)
   {
      reducer.SetSubscriptionSourceTag(tag);
      return reducer.AddAutomationSubscription(path, f, &target, quietly);
   }

   // The reducer in its other role, as a subscriber of up. Upstream calls carry this pointer
   // instead of the target's, and replies are fed in through it.
   IAutomationSubscriber* Part() { return &reducer; }

   SourceTagRecordingGateway up;
   ReducerAutomationUpdateGateway reducer;
   LoggingSubscriber target;
   // One shared filter object, because subscriptions merge only when they refer to the same
   // object.
   ConstRef<QueryFilter> f = NameIs("x");
};

TEST_F(ReducerTest, AddsOfOnePathAndFilterMergeInsideABatch)
{
   // Only the outermost bracket reaches the gateway above, so neither inner title shows up there.
   reducer.BeginGatewayOperationBatch("outer");
   reducer.BeginGatewayOperationBatch("inner");
   ASSERT_TRUE(Add("p", f, "A", true).IsOK());
   ASSERT_TRUE(Add("p", f, "B", false).IsOK());
   ASSERT_TRUE(Add("p", NameIs("x"), "C", true).IsOK()); // an equal filter in another object is another entry
   reducer.EndGatewayOperationBatch("inner end");
   EXPECT_EQ(up.Commands(), (Lines{"BeginGatewayOperationBatch outer"}));
   reducer.EndGatewayOperationBatch("outer end");

   // A asked quietly and B loudly, and the merged entry is loud: one loud request is enough. Its
   // source tags are joined in order as "A,B".
   EXPECT_EQ(up.Commands(), (Lines{"BeginGatewayOperationBatch outer", "AddAutomationSubscription p|loudly",
                                   "AddAutomationSubscription p|quietly", "EndGatewayOperationBatch outer end"}));
   EXPECT_EQ(up.sourceTags, (Lines{"A,B", "C"}));
   EXPECT_EQ(up.calls[1].second, Part());
   EXPECT_EQ(reducer.GetNumPendingSubscriptions(), 0u);

   // All quiet stays quiet; an empty source tag still adds its comma.
   up.calls.clear();
   up.sourceTags.clear();
   reducer.BeginGatewayOperationBatch(nullptr);
   ASSERT_TRUE(Add("q", f, "A", true).IsOK());
   ASSERT_TRUE(Add("q", f, "", true).IsOK());
   reducer.EndGatewayOperationBatch(nullptr);
   EXPECT_EQ(up.Commands()[1], "AddAutomationSubscription q|quietly");
   EXPECT_EQ(up.sourceTags, (Lines{"A,"}));
}

// Order matters because a removal between two adds of the same path changes what the later add
// means.
TEST_F(ReducerTest, RemovesKeepTheOrderAndRemoveAllDiscardsWhatCameBefore)
{
   reducer.BeginGatewayOperationBatch(nullptr);
   // The removal keeps A and B apart. Merging B into the first add would leave the path
   // unsubscribed at the end.
   ASSERT_TRUE(Add("p", f, "A", false).IsOK());
   ASSERT_TRUE(reducer.RemoveAutomationSubscription("p", f, &target).IsOK());
   ASSERT_TRUE(Add("p", f, "B", false).IsOK());
   reducer.EndGatewayOperationBatch(nullptr);
   EXPECT_EQ(up.Commands(), (Lines{"BeginGatewayOperationBatch (null)", "AddAutomationSubscription p|loudly",
                                   "RemoveAutomationSubscription p", "AddAutomationSubscription p|loudly",
                                   "EndGatewayOperationBatch (null)"}));
   EXPECT_EQ(up.sourceTags, (Lines{"A", "B"}));

   up.calls.clear();
   reducer.BeginGatewayOperationBatch(nullptr);
   ASSERT_TRUE(Add("p", f, "A", false).IsOK());
   ASSERT_TRUE(Add("q", f, "A", false).IsOK());
   // Makes both pending adds pointless, so they are dropped and only this removal is sent.
   ASSERT_TRUE(reducer.RemoveAllAutomationSubscriptions(&target).IsOK());
   reducer.EndGatewayOperationBatch(nullptr);
   EXPECT_EQ(up.Commands(), (Lines{"BeginGatewayOperationBatch (null)", "RemoveAllAutomationSubscriptions",
                                   "EndGatewayOperationBatch (null)"}));
}

TEST_F(ReducerTest, OtherOperationsFlushFirstAndOutsideBatchesEverythingGoesStraightOn)
{
   reducer.BeginGatewayOperationBatch(nullptr);
   ASSERT_TRUE(Add("p", f, "A", false).IsOK());
   // A request must not overtake the pending subscription, so that one is sent up first, while the
   // batch is still open.
   ASSERT_TRUE(reducer.RequestAutomationNodeValues("v", ConstRef<QueryFilter>()).IsOK());
   reducer.EndGatewayOperationBatch(nullptr);
   EXPECT_EQ(up.Commands(), (Lines{"BeginGatewayOperationBatch (null)", "AddAutomationSubscription p|loudly",
                                   "RequestAutomationNodeValues v", "EndGatewayOperationBatch (null)"}));

   // A failing flush stops the operation that triggered it.
   up.calls.clear();
   reducer.BeginGatewayOperationBatch(nullptr);
   ASSERT_TRUE(Add("p", f, "A", false).IsOK());
   // Set after the add, which was merely gathered and succeeded. The error therefore strikes
   // during the flush that the next operation triggers.
   up.result = B_IO_ERROR;
   EXPECT_EQ(reducer.MoveIndexEntry("m", nullptr), B_IO_ERROR);
   reducer.EndGatewayOperationBatch(nullptr);
   // The move never reached the gateway above, and the failed subscription is not sent again when
   // the batch ends.
   EXPECT_EQ(up.Commands(), (Lines{"BeginGatewayOperationBatch (null)", "AddAutomationSubscription p|loudly",
                                   "EndGatewayOperationBatch (null)"}));
   up.result = B_NO_ERROR;

   up.calls.clear();
   ASSERT_TRUE(Add("p", f, "A", true).IsOK());
   EXPECT_EQ(up.Commands(), (Lines{"AddAutomationSubscription p|quietly"}));
}

TEST_F(ReducerTest, OnlyTheTargetMayActAndItsTagsAreMarked)
{
   LoggingSubscriber stranger;
   EXPECT_EQ(reducer.AddAutomationSubscription("p", f, &stranger, false), B_BAD_ARGUMENT);
   EXPECT_EQ(reducer.RemoveAllAutomationSubscriptions(&stranger), B_BAD_ARGUMENT);
   // Unlike the subscription calls, a stranger's ping reports success, yet it is dropped all the
   // same.
   EXPECT_TRUE(reducer.PingServer("t", false, &stranger).IsOK());
   EXPECT_TRUE(up.Commands().empty());

   ASSERT_TRUE(reducer.PingServer("t", true, &target).IsOK());
   Queue<String> paths;
   ASSERT_TRUE(reducer.RequestAutomationNodeSubtrees(paths, Queue<ConstRef<QueryFilter>>(), "r", 3, &target).IsOK());
   const std::string mark = Text(static_cast<IAutomationSubscriber*>(&target));
   // Tags go up as the target's mark, a colon and the original tag, which is what the way back is
   // checked against.
   EXPECT_EQ(up.Commands(),
             (Lines{"PingServer " + mark + ":t|core", "RequestAutomationNodeSubtrees " + mark + ":r|3"}));
   EXPECT_EQ(up.calls[0].first, Part());
}

TEST_F(ReducerTest, RepliesComeBackOnlyUnderTheTargetsMarkAndOpenItsBatch)
{
   const std::string mark = Text(static_cast<IAutomationSubscriber*>(&target));
   // The text of an unrelated object serves as a foreign mark.
   const std::string other = Text(&up);
   Part()->ServerPonged((other + ":t").c_str());
   Part()->ServerPonged("t");
   Part()->AutomationNodesRequestReturned((other + ":r").c_str(), Node("n"));
   // Nothing was passed on, so the target was never told of a batch and must not hear of its end.
   Part()->AutomationUpdateBatchEnding();
   EXPECT_TRUE(target.Take().empty());

   // The first accepted reply opens the target's batch and the second shares it, so "begin"
   // appears once.
   Part()->ServerPonged((mark + ":t").c_str());
   Part()->AutomationNodesRequestReturned((mark + ":r").c_str(), Node("n"));
   Part()->AutomationUpdateBatchEnding();
   EXPECT_EQ(target.Take(), (Lines{"begin", "pong t", "returned r 1", "end"}));
}

TEST_F(ReducerTest, RegisteringAgainRemovesEverythingFirstAndShutdownUnlinksBothSides)
{
   // Even the same target starts afresh: its earlier subscriptions are removed upstream.
   reducer.RegisterSubscriber(&target);
   EXPECT_EQ(up.Commands(), (Lines{"RemoveAllAutomationSubscriptions"}));
   EXPECT_TRUE(reducer.IsRegisteredSubscriber(&target));

   up.calls.clear();
   reducer.GatewayShutdown();
   EXPECT_EQ(up.calls.size(), 1u);
   EXPECT_EQ(up.calls[0].name, "UnregisterSubscriber");
   EXPECT_EQ(target.Take(), (Lines{"shutdown"}));
   EXPECT_FALSE(reducer.IsRegisteredSubscriber(&target));
   // With the target unlinked, a null subscriber passes the target check, so the call gets through
   // to the gateway behind it instead of ending in B_BAD_ARGUMENT.
   EXPECT_EQ(reducer.AddAutomationSubscription("p", f, nullptr, false), B_UNIMPLEMENTED); // the dummy answers
}

} // namespace
