// The basic automation gateway: merged upstream subscriptions, delivery by each subscriber's own paths and
// filters, connection changes, request and ping routing, sent messages, status patterns, index notifications
// and uploads.
#include <gtest/gtest.h>

#include <algorithm>

#include "AutomationChainTestSupport.h"
#include "corvid/regex/MultiQueryFilter.h"
#include "qorvcommon/automation/BasicAutomationUpdateGateway.h"

using namespace automation_test;

namespace
{

using Lines = std::vector<std::string>;

// Places the basic gateway between a recording upstream and three logging subscribers. Tests call
// basic directly as a subscriber's side would, and play the upstream through Part(). What went up
// is read from up.calls, up.addFilters and up.sourceTags; what came down is read from each
// subscriber's log with Take(), which also empties it, so every check covers only the time since
// the previous Take() or Forget().
class BasicGatewayTest : public ::testing::Test
{
protected:
   BasicGatewayTest() : basic(nullptr, &up, false), a(&basic), b(&basic), c(&basic) {}

   // Setting the flag alone has no effect on the gateway; the notification makes it look at the
   // upstream again. Forget() then drops the commands and "connection" lines this causes, so tests
   // start with empty records.
   void Connect()
   {
      up.connected = true;
      basic.AutomationGatewayConnectionStateChanged();
      Forget();
   }

   // Leaves up.addFilters, up.result and up.connected as they are: LastAddFilter() still sees adds
   // made before the call, and a failure result set by a test stays until the test resets it.
   void Forget()
   {
      up.calls.clear();
      up.sourceTags.clear();
      for (LoggingSubscriber* s : {&a, &b, &c}) s->Take();
   }

   /** The upstream delivers one node inside an update batch. */
   void Deliver(const char* path, const MessageRef& node)
   {
      // The batch end belongs to each delivery: it produces the "end" line and makes the gateway
      // forget the sources named for the batch. Tests that need several updates in one batch call
      // Part() themselves.
      Part()->AutomationEntryUpdated(path, node);
      Part()->AutomationUpdateBatchEnding();
   }

   IAutomationSubscriber* Part() { return basic.GetSubscriberPart(); }
   // Null has two meanings here: no add was recorded, or the last add carried no filter. A test
   // expecting null must therefore know that an add went up.
   const QueryFilter* LastAddFilter() const { return up.addFilters.empty() ? nullptr : up.addFilters.back()(); }

   // The order of these members matters: the gateway is given the address of up, and the
   // subscribers that of basic. Destruction runs the other way, so the subscribers go first and
   // the upstream last.
   SourceTagRecordingGateway up;
   BasicAutomationUpdateGateway basic;
   LoggingSubscriber a, b, c;
};

TEST_F(BasicGatewayTest, SubscriptionsOfOnePathMergeIntoOneUpstreamSubscription)
{
   Connect();
   const ConstRef<QueryFilter> fa = NameIs("a"), fb = NameIs("b"), fc = NameIs("c");
   ASSERT_TRUE(basic.AddAutomationSubscription("m/1", fa, &a, false).IsOK());
   // With a single subscription the subscriber's own filter object goes up, not wrapped in a
   // combining filter.
   EXPECT_EQ(LastAddFilter(), fa());
   ASSERT_TRUE(basic.AddAutomationSubscription("m/1", fb, &b, false).IsOK());
   ASSERT_TRUE(basic.AddAutomationSubscription("m/1", fc, &c, true).IsOK());

   // Three filters on one path become one threshold filter with a minimum of 0, which stands for
   // OR: a node wanted by just one of the three has to come down. The children are the
   // subscribers' own objects, newest first: fc, fb, fa.
   const auto* merged = dynamic_cast<const MinimumThresholdQueryFilter*>(LastAddFilter());
   ASSERT_NE(merged, nullptr);
   EXPECT_EQ(merged->GetMinimumMatchCount(), 0u);
   ASSERT_EQ(merged->GetChildren().GetNumItems(), 3u);
   EXPECT_EQ(merged->GetChildren()[0](), fc());
   EXPECT_EQ(merged->GetChildren()[1](), fb());
   EXPECT_EQ(merged->GetChildren()[2](), fa());
   // The source tag names only c, whose add caused this command, although the filter covers all
   // three. The quiet flag is c's too. The subscriber the upstream sees is the gateway's own part,
   // not c.
   EXPECT_EQ(up.sourceTags.back(), Text(static_cast<IAutomationSubscriber*>(&c)));
   EXPECT_EQ(up.Commands().back(), "AddAutomationSubscription m/1|quietly");
   EXPECT_EQ(up.calls.back().second, Part());

   // Somebody who wants every node means no filter upstream.
   ASSERT_TRUE(basic.AddAutomationSubscription("m/1", ConstRef<QueryFilter>(), &a, false).IsOK());
   // Four adds have been recorded by now, so null does mean an unfiltered subscription. It wins
   // although a's earlier filtered subscription on the same path still exists.
   EXPECT_EQ(LastAddFilter(), nullptr);

   // Each subscriber heard of the connection once, at its first subscription.
   EXPECT_EQ(a.Take(), (Lines{"connection"}));
   EXPECT_EQ(c.Take(), (Lines{"connection"}));
}

TEST_F(BasicGatewayTest, SubscriptionsWaitForTheConnectionAndAreSentAgainOnReconnect)
{
   ASSERT_TRUE(basic.AddAutomationSubscription("m/1", ConstRef<QueryFilter>(), &a, true).IsOK());
   ASSERT_TRUE(basic.AddAutomationSubscription("m/1", NameIs("b"), &b, false).IsOK());
   // Without a connection an add still succeeds, but it is only kept locally; nothing goes up
   // before the connection is there.
   EXPECT_TRUE(up.Commands().empty());

   up.connected = true;
   basic.AutomationGatewayConnectionStateChanged();
   // Both waiting subscribers are named in the one add that goes out on connecting, the newer b
   // before a.
   const std::string sources =
       Text(static_cast<IAutomationSubscriber*>(&b)) + "," + Text(static_cast<IAutomationSubscriber*>(&a));
   // One add serves both subscriptions. It is loud because b asked loudly; a's wish for quiet
   // cannot hold for the merged command. The status pattern follows within the same batch, here
   // still empty.
   EXPECT_EQ(up.Commands(), (Lines{"BeginGatewayOperationBatch (null)", "AddAutomationSubscription m/1|loudly",
                                   "SetSubscriberStatusSubscriptionString", "EndGatewayOperationBatch (null)"}));
   EXPECT_EQ(up.sourceTags, (Lines{sources}));
   EXPECT_EQ(a.Take(), (Lines{"connection"}));

   Forget();
   up.connected = false;
   basic.AutomationGatewayConnectionStateChanged();
   EXPECT_EQ(up.Commands(), (Lines{"BeginGatewayOperationBatch (null)", "RemoveAllAutomationSubscriptions",
                                   "EndGatewayOperationBatch (null)"}));

   // A disabled gateway stays disconnected whatever the upstream says.
   basic.SetEnabled(false);
   up.connected = true;
   basic.AutomationGatewayConnectionStateChanged();
   EXPECT_FALSE(basic.IsConnected());
   // Nothing is notified after this call: enabling picks up the upstream's present state, which
   // turned to connected while the gateway was disabled.
   basic.SetEnabled(true);
   EXPECT_TRUE(basic.IsConnected());
}

TEST_F(BasicGatewayTest, NodesReachOnlySubscribersWhosePathsAndFiltersAcceptThem)
{
   Connect();
   ASSERT_TRUE(basic.AddAutomationSubscription("/m/*", NameIs("x"), &a, false).IsOK());
   ASSERT_TRUE(basic.AddAutomationSubscription("m/*", NameIs("y"), &b, false).IsOK());
   a.Take();
   b.Take();

   Deliver("m/1", Node("x"));
   // The "begin" and "end" lines go only to subscribers that were given something in the batch,
   // which is why b's log stays entirely empty.
   EXPECT_EQ(a.Take(), (Lines{"begin", "entry m/1 set", "end"}));
   EXPECT_TRUE(b.Take().empty());

   // The node changes so that a's filter no longer accepts it: a hears once that it is gone.
   Deliver("m/1", Node("y"));
   Deliver("m/1", Node("z"));
   // "y" takes the node from a, giving one null entry; "z" tells a nothing more, as a no longer
   // has it. For b the same two deliveries are a set and then a null.
   EXPECT_EQ(a.Take(), (Lines{"begin", "entry m/1 null", "end"}));
   EXPECT_EQ(b.Take(), (Lines{"begin", "entry m/1 set", "end", "begin", "entry m/1 null", "end"}));
}

TEST_F(BasicGatewayTest, RemovalsReachOnlyThoseWhoHadTheNode)
{
   Connect();
   ASSERT_TRUE(basic.AddAutomationSubscription("m/*", NameIs("x"), &a, false).IsOK());
   ASSERT_TRUE(basic.AddAutomationSubscription("m/*", NameIs("y"), &b, false).IsOK());
   Forget();
   Deliver("m/1", Node("x"));
   // The first removal takes m/1 from a, the second finds nobody who has it and causes not even a
   // "begin". b's pattern matches the path, but its filter refused "x", so it never had the node
   // to lose.
   Deliver("m/1", MessageRef());
   Deliver("m/1", MessageRef());
   EXPECT_EQ(a.Take(), (Lines{"begin", "entry m/1 set", "end", "begin", "entry m/1 null", "end"}));
   EXPECT_TRUE(b.Take().empty());
}

TEST_F(BasicGatewayTest, SourceMessagesRouteTheNextNodesToTheSubscribersNamed)
{
   Connect();
   ASSERT_TRUE(basic.AddAutomationSubscription("m/*", ConstRef<QueryFilter>(), &a, false).IsOK());
   ASSERT_TRUE(basic.AddAutomationSubscription("m/*", ConstRef<QueryFilter>(), &b, false).IsOK());
   Forget();

   // The "sub_src" field lists source tags separated by commas. A tag that names no subscriber,
   // such as "bogus", is skipped without making the message fail, and the valid one beside it
   // still counts.
   MessageRef src = GetMessageFromPool(0x21507235);
   (void)src()->AddString("sub_src", (Text(static_cast<IAutomationSubscriber*>(&a)) + ",bogus").c_str());
   ASSERT_TRUE(Part()->MiscMessageReceivedFromGateway(src).IsOK());
   Part()->AutomationEntryUpdated("m/1", Node("n"));
   Part()->AutomationUpdateBatchEnding();
   EXPECT_EQ(a.Take(), (Lines{"begin", "entry m/1 set", "end"}));
   // b's subscription accepts this node as well; it is left out only because the source message
   // named a alone.
   EXPECT_TRUE(b.Take().empty());

   // The batch end forgets the sources.
   Deliver("m/2", Node("n"));
   EXPECT_EQ(b.Take(), (Lines{"begin", "entry m/2 set", "end"}));
}

TEST_F(BasicGatewayTest, EachOfTwoSubscriptionsOnOnePathDeliversUntilItIsRemoved)
{
   Connect();
   // The filters are held in variables because a removal has to pass the same filter object that
   // was given when subscribing.
   const ConstRef<QueryFilter> f1 = NameIs("one"), f2 = NameIs("two");
   ASSERT_TRUE(basic.AddAutomationSubscription("m/1", f1, &a, false).IsOK());
   ASSERT_TRUE(basic.AddAutomationSubscription("m/1", f2, &a, false).IsOK());
   a.Take();

   Deliver("m/1", Node("one"));
   EXPECT_EQ(a.Take(), (Lines{"begin", "entry m/1 set", "end"}));
   Deliver("m/1", Node("two"));
   EXPECT_EQ(a.Take(), (Lines{"begin", "entry m/1 set", "end"}));

   // Removing the second subscription leaves the first one working, and the other way round.
   ASSERT_TRUE(basic.RemoveAutomationSubscription("m/1", f2, &a).IsOK());
   Deliver("m/1", Node("one"));
   EXPECT_EQ(a.Take(), (Lines{"begin", "entry m/1 set", "end"}));
   Deliver("m/1", Node("two"));
   // a had m/1 from the delivery of "one". With f2 gone, neither path nor filter of what remains
   // accepts "two", so a is told that the node is gone.
   EXPECT_EQ(a.Take(), (Lines{"begin", "entry m/1 null", "end"}));

   ASSERT_TRUE(basic.AddAutomationSubscription("m/1", f2, &a, false).IsOK());
   ASSERT_TRUE(basic.RemoveAutomationSubscription("m/1", f1, &a).IsOK());
   Deliver("m/1", Node("two"));
   EXPECT_EQ(a.Take(), (Lines{"begin", "entry m/1 set", "end"}));

   // An equal filter in another object is not the subscription; the last removal ends the subscription upstream.
   EXPECT_EQ(basic.RemoveAutomationSubscription("m/1", NameIs("two"), &a), B_DATA_NOT_FOUND);
   up.calls.clear();
   ASSERT_TRUE(basic.RemoveAutomationSubscription("m/1", f2, &a).IsOK());
   EXPECT_EQ(up.Commands(), (Lines{"RemoveAutomationSubscription m/1"}));
   Deliver("m/1", Node("two"));
   EXPECT_TRUE(a.Take().empty());
}

TEST_F(BasicGatewayTest, RemovingEverythingAndShuttingDown)
{
   Connect();
   ASSERT_TRUE(basic.AddAutomationSubscription("m/1", ConstRef<QueryFilter>(), &a, false).IsOK());
   // Although both spellings match the same node, they are kept as two subscriptions, and each is
   // removed upstream under the spelling it was added with.
   ASSERT_TRUE(basic.AddAutomationSubscription("/m/1", NameIs("q"), &a, false).IsOK());
   ASSERT_TRUE(basic.AddAutomationSubscription("m/2", ConstRef<QueryFilter>(), &b, false).IsOK());
   Forget();

   ASSERT_TRUE(basic.RemoveAllAutomationSubscriptions(&a).IsOK());
   // Only a's two paths are withdrawn, the newer first, inside one batch; b's m/2 is untouched.
   EXPECT_EQ(up.Commands(), (Lines{"BeginGatewayOperationBatch (null)", "RemoveAutomationSubscription /m/1",
                                   "RemoveAutomationSubscription m/1", "EndGatewayOperationBatch (null)"}));

   Forget();
   // A null subscriber means everybody. This takes one command upstream instead of one for each
   // path, and it ends subscriptions only: b stays registered and could subscribe again.
   ASSERT_TRUE(basic.RemoveAllAutomationSubscriptions(nullptr).IsOK());
   EXPECT_EQ(up.Commands(), (Lines{"RemoveAllAutomationSubscriptions"}));
   EXPECT_TRUE(basic.IsRegisteredSubscriber(&b));
   Deliver("m/2", Node("n"));
   EXPECT_TRUE(b.Take().empty());

   // Shutdown tells the subscribers, drops their registration and detaches the gateway's part from
   // the upstream. A later add fails because a is no longer registered.
   basic.GatewayShutdown();
   EXPECT_EQ(a.Take(), (Lines{"shutdown"}));
   EXPECT_FALSE(basic.IsRegisteredSubscriber(&a));
   EXPECT_EQ(basic.AddAutomationSubscription("m/1", ConstRef<QueryFilter>(), &a, false), B_BAD_ARGUMENT);
   EXPECT_FALSE(up.Holds(Part()));
}

TEST_F(BasicGatewayTest, SubtreeAnswersAndPongsGoBackToTheSubscriberThatAsked)
{
   Queue<String> paths;
   // Unlike subscriptions, requests and pings are not kept for later: without a connection they
   // fail at once.
   EXPECT_EQ(basic.RequestAutomationNodeSubtrees(paths, Queue<ConstRef<QueryFilter>>(), "t", 1, &a), B_BAD_OBJECT);
   EXPECT_EQ(basic.PingServer("t", false, &a), B_BAD_OBJECT);
   Connect();

   // a and b use the same tag "t" on purpose. The gateway puts the asking subscriber's mark and a
   // colon in front, which keeps the two requests apart upstream and leads each answer back.
   ASSERT_TRUE(basic.RequestAutomationNodeSubtrees(paths, Queue<ConstRef<QueryFilter>>(), "t", 1, &a).IsOK());
   ASSERT_TRUE(basic.RequestAutomationNodeSubtrees(paths, Queue<ConstRef<QueryFilter>>(), "t", 1, &b).IsOK());
   const std::string ma = Text(static_cast<IAutomationSubscriber*>(&a));
   const std::string mb = Text(static_cast<IAutomationSubscriber*>(&b));
   EXPECT_EQ(up.Commands(),
             (Lines{"RequestAutomationNodeSubtrees " + ma + ":t|1", "RequestAutomationNodeSubtrees " + mb + ":t|1"}));

   Part()->AutomationNodesRequestReturned((mb + ":t").c_str(), Node("n"));
   Part()->AutomationNodesRequestReturned((mb + ":t").c_str(), Node("n")); // asked once: answered once
   Part()->AutomationNodesRequestReturned("no mark", Node("n"));
   // The mark is cut off again, so b sees its own tag. The repeated answer found no pending
   // request, and the one without a mark could not be assigned to anybody. a's request with the
   // same tag is still open.
   EXPECT_EQ(b.Take(), (Lines{"returned t 1"}));
   EXPECT_TRUE(a.Take().empty());

   // A cancelled request's answer is dropped.
   ASSERT_TRUE(basic.CancelAutomationNodeSubtreesRequest("t", &a).IsOK());
   EXPECT_EQ(basic.CancelAutomationNodeSubtreesRequest("t", &a), B_DATA_NOT_FOUND);
   Part()->AutomationNodesRequestReturned((ma + ":t").c_str(), Node("n"));
   EXPECT_TRUE(a.Take().empty());

   // A refused request leaves nothing pending.
   up.result = B_IO_ERROR;
   // Had the request stayed pending after this failure, the cancel below would find it and
   // succeed.
   EXPECT_EQ(basic.RequestAutomationNodeSubtrees(paths, Queue<ConstRef<QueryFilter>>(), "u", 1, &a), B_IO_ERROR);
   up.result = B_NO_ERROR;
   EXPECT_EQ(basic.CancelAutomationNodeSubtreesRequest("u", &a), B_DATA_NOT_FOUND);

   // An answer for a subscriber that is not registered (any more) is never delivered.
   {
      LoggingSubscriber stranger;
      // The request itself is accepted from an unregistered subscriber; the registration is
      // checked when the answer comes. The stranger is still alive at that point, so an empty log
      // does show that nothing was delivered.
      ASSERT_TRUE(basic.RequestAutomationNodeSubtrees(paths, Queue<ConstRef<QueryFilter>>(), "s", 1, &stranger).IsOK());
      Part()->AutomationNodesRequestReturned((Text(static_cast<IAutomationSubscriber*>(&stranger)) + ":s").c_str(),
                                             Node("n"));
      EXPECT_TRUE(stranger.Take().empty());
   }

   ASSERT_TRUE(basic.PingServer("p", true, &a).IsOK());
   Part()->ServerPonged((ma + ":p").c_str());
   Part()->ServerPonged("AAAAAAAAAAAAAAAB:p"); // nobody registered there
   Part()->ServerPonged("p");
   EXPECT_EQ(a.Take(), (Lines{"pong p"}));
}

TEST_F(BasicGatewayTest, SentMessagesCarryTheSendersTagOnTheirWayAndLoseItOnTheWayBack)
{
   MessageRef msg = GetMessageFromPool(1234);
   EXPECT_EQ(basic.SendMessageToGateway(msg, &a), B_BAD_OBJECT);
   Connect();
   (void)msg()->AddString("tag", "outer");
   ASSERT_TRUE(basic.SendMessageToGateway(msg, &a).IsOK());
   // The sender's mark is appended behind existing tags: index 0 keeps "outer" and index 1 holds
   // a's mark. It is added to the caller's own message, not to a copy.
   EXPECT_EQ(StringField(*msg(), "tag", 1), Text(static_cast<IAutomationSubscriber*>(&a)));
   EXPECT_EQ(up.calls.back().second, Part());

   // The way back reads the last tag, finds a and takes the tag off before delivering. One value,
   // "outer", is left, so handing in the same message again fails.
   ASSERT_TRUE(Part()->MiscMessageReceivedFromGateway(msg).IsOK());
   ASSERT_EQ(a.misc.size(), 1u);
   EXPECT_EQ(msg()->GetNumValuesInName("tag"), 1u);
   EXPECT_EQ(Part()->MiscMessageReceivedFromGateway(msg), B_BAD_DATA); // "outer" names nobody
   EXPECT_EQ(Part()->MiscMessageReceivedFromGateway(GetMessageFromPool(1)), B_BAD_DATA);
}

TEST_F(BasicGatewayTest, StatusPatternsCombineAndFanOut)
{
   Connect();
   ASSERT_TRUE(basic.SetSubscriberStatusSubscriptionString("P\\\\", &a).IsOK());
   ASSERT_TRUE(basic.SetSubscriberStatusSubscriptionString("Q", &b).IsOK());
   ASSERT_TRUE(basic.SetSubscriberStatusSubscriptionString("P\\\\", &c).IsOK());
   ASSERT_TRUE(basic.SetSubscriberStatusSubscriptionString("Q", &b).IsOK()); // unchanged: nothing sent
   EXPECT_EQ(up.Commands().back(), "SetSubscriberStatusSubscriptionString P,Q");
   // Four calls made three commands. The skip depends on the subscriber's own pattern being
   // unchanged: b's repeat is dropped, while c setting what a already has still sends one.
   EXPECT_EQ(up.Commands().size(), 3u);

   ASSERT_TRUE(basic.SetSubscriberStatusSubscriptionString("*", &b).IsOK());
   // A "*" makes the other patterns superfluous, so it goes up alone.
   EXPECT_EQ(up.Commands().back(), "SetSubscriberStatusSubscriptionString *");
   LoggingSubscriber stranger;
   EXPECT_EQ(basic.SetSubscriberStatusSubscriptionString("P", &stranger), B_BAD_ARGUMENT);

   MessageRef status = GetMessageFromPool(1);
   (void)status()->AddString("mlname", "P\\");
   // Since the upstream now sends every status, the gateway has to match each one again against
   // each subscriber's own pattern before passing it on.
   Part()->StatusUpdateReceived(status);
   Part()->StatusUpdateReceived(GetMessageFromPool(1)); // no name: only "*" matches
   Part()->AutomationUpdateBatchEnding();
   EXPECT_EQ(a.Take(), (Lines{"begin", "status", "end"}));
   EXPECT_EQ(b.Take(), (Lines{"begin", "status", "status", "end"}));

   up.calls.clear();
   // Unregistering also withdraws b's "*", so the upstream is asked only for what the others still
   // need.
   basic.UnregisterSubscriber(&b);
   EXPECT_EQ(up.Commands().back(), "SetSubscriberStatusSubscriptionString P");
}

TEST_F(BasicGatewayTest, IndexNotificationsFollowPathPatternsOnly)
{
   Connect();
   ASSERT_TRUE(basic.AddAutomationSubscription("idx/*", NameIs("never"), &a, false).IsOK());
   ASSERT_TRUE(basic.AddAutomationSubscription("other", ConstRef<QueryFilter>(), &b, false).IsOK());
   Forget();
   // Index notifications carry no node a filter could be applied to, so a's filter "never" does
   // not hold them back; b is left out by its path. The empty key is the reason for the blank at
   // the end of the "removed" line.
   Part()->NodeIndexEntryRemoved("idx/k", 3, "");
   Part()->NodeIndexEntryInserted("idx/k", 4, "n");
   Part()->NodeIndexCleared("idx/k");
   Part()->AutomationUpdateBatchEnding();
   EXPECT_EQ(a.Take(), (Lines{"begin", "removed idx/k 3 ", "inserted idx/k 4 n", "cleared idx/k", "end"}));
   EXPECT_TRUE(b.Take().empty());
}

TEST_F(BasicGatewayTest, QuietUploadsReachTheOtherSubscribersOnlyOnceHandedOn)
{
   Connect();
   ASSERT_TRUE(basic.AddAutomationSubscription("m/*", ConstRef<QueryFilter>(), &a, false).IsOK());
   ASSERT_TRUE(basic.AddAutomationSubscription("m/*", ConstRef<QueryFilter>(), &b, false).IsOK());
   Forget();
   AutomationUploadFlags quiet;
   quiet.SetBit(AUTOMATION_UPLOAD_FLAG_SUPPRESS_REPLY);

   up.result = B_IO_ERROR;
   // The upstream is asked first. If it refuses the upload, b must not hear of a value that was
   // not accepted.
   EXPECT_EQ(basic.UploadAutomationNodeValue("m/1", Node("n"), &a, quiet, nullptr, nullptr), B_IO_ERROR);
   EXPECT_TRUE(b.Take().empty());

   up.result = B_NO_ERROR;
   ASSERT_TRUE(basic.UploadAutomationNodeValue("m/1", Node("n"), &a, quiet, nullptr, nullptr).IsOK());
   // An upload goes up under the uploader itself, whereas subscriptions go up under the gateway's
   // own part.
   EXPECT_EQ(up.calls.back().second, &a);
   // The local delivery opens a batch for b and leaves it open: "end" comes only with the
   // upstream's next batch end. a gets no echo of its own value.
   EXPECT_EQ(b.Take(), (Lines{"begin", "entry m/1 set"}));
   EXPECT_TRUE(a.Take().empty());

   // The uploader counts as having the node: its removal reaches it.
   Part()->AutomationUpdateBatchEnding();
   Deliver("m/1", MessageRef());
   EXPECT_EQ(a.Take(), (Lines{"begin", "entry m/1 null", "end"}));
}

// A system that invents paths under a wildcard subscription: each subscriber follows a bounded number of the paths
// it was given, those given first evicted first. Every node still reaches it (what it follows now always does);
// only the removal of an evicted node is not told, and an evicted path given again is followed again.
TEST_F(BasicGatewayTest, NodesAtInventedPathsEvictThoseGivenFirst)
{
   Connect();
   ASSERT_TRUE(basic.AddAutomationSubscription("m/*", ConstRef<QueryFilter>(), &a, false).IsOK());
   Forget();
   const auto path = [](uint32 i) { return "m/" + std::to_string(i); };
   const uint32 max = AUTOMATION_MAX_DELIVERED_PATHS;
   const MessageRef node = Node("x");
   // All updates share one batch, so the log holds a single "begin" and "end" around max + 10
   // entries.
   for (uint32 i = 0; i < max + 10; i++) Part()->AutomationEntryUpdated(path(i).c_str(), node);
   Part()->AutomationUpdateBatchEnding();
   Lines got = a.Take();
   EXPECT_EQ(got.size(), max + 12); // begin, every node, end
   // "begin" takes index 0, so path i stands at index i + 1 and the last one, max + 9, at max +
   // 10.
   EXPECT_EQ(got[max + 10], "entry " + path(max + 9) + " set");

   // Paths 0 to 9 are followed no more, 10 on are; path 3 given again is followed again, in the place of path 10.
   Deliver(path(3).c_str(), node);
   EXPECT_EQ(a.Take(), (Lines{"begin", "entry " + path(3) + " set", "end"}));
   // Of the four removals two are told: 3 is followed again and 11 was never evicted. 4 went in
   // the first round, and 10 had to make room when 3 came back.
   for (const uint32 gone : {3u, 4u, 10u, 11u}) Deliver(path(gone).c_str(), MessageRef());
   EXPECT_EQ(a.Take(),
             (Lines{"begin", "entry " + path(3) + " null", "end", "begin", "entry " + path(11) + " null", "end"}));
}

// Long paths are bounded by their bytes as well: 4 KB paths are followed up to the byte bound, and a path longer
// than the whole bound is not passed on at all.
TEST_F(BasicGatewayTest, LongPathsAreBoundedByTheirBytes)
{
   Connect();
   ASSERT_TRUE(basic.AddAutomationSubscription("m/*", ConstRef<QueryFilter>(), &a, false).IsOK());
   Forget();
   const auto path = [](uint32 i) { return "m/" + std::string(4094, 'p') + std::to_string(i); }; // i: 3 digits
   // Each path has 2 + 4094 + 3 = 4099 characters and counts one byte more, 4100, against the
   // bound. The test works only while fewer than 300 such paths fit and the bound on their number
   // is not reached first.
   const uint32 perPath = static_cast<uint32>(path(100).size()) + 1;
   const uint32 followed = AUTOMATION_MAX_DELIVERED_PATH_BYTES / perPath;
   const MessageRef node = Node("x");
   for (uint32 i = 100; i < 400; i++) Part()->AutomationEntryUpdated(path(i).c_str(), node);
   Part()->AutomationUpdateBatchEnding();
   EXPECT_EQ(a.Take().size(), 302u) << "every node is given";

   // The last path given is 399, so those followed run from 400 - followed to 399. If 250 fitted,
   // 150 would be the oldest still followed and 149 the newest evicted.
   Deliver(path(400 - followed - 1).c_str(), MessageRef()); // evicted
   EXPECT_TRUE(a.Take().empty());
   Deliver(path(400 - followed).c_str(), MessageRef()); // the oldest still followed
   EXPECT_EQ(a.Take(), (Lines{"begin", "entry " + path(400 - followed) + " null", "end"}));

   const std::string tooLong = "m/" + std::string(AUTOMATION_MAX_DELIVERED_PATH_BYTES, 'q');
   Deliver(tooLong.c_str(), node);
   // Evicted paths were at least delivered once; this node is not given to the subscriber even the
   // first time.
   EXPECT_TRUE(a.Take().empty());
}

} // namespace
