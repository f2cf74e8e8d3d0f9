// The complete automation chain, from local subscribers through the basic gateway, the reducer and the network
// gateway to the wire and back.
#include <memory>

#include <gtest/gtest.h>

#include "AutomationChainTestSupport.h"
#include "corvid/regex/QueryFilter.h"
#include "qorvcommon/automation/CompleteAutomationUpdateGateway.h"

using namespace automation_test;

namespace
{

using Lines = std::vector<std::string>;

// Runs the whole chain between its two ends. Subscribers a, b and c act at the top, and tx records
// every message for the network at the bottom; Feed() plays the network's answers. Tests compare
// Wire(), the recorded messages unpacked to short lines, and the subscribers' logs. With the flags
// used here, project paths travel below "csproj/".
class CompleteGatewayTest : public ::testing::Test
{
protected:
   CompleteGatewayTest() : gw(nullptr, false, true, &tx, &cookie), a(&gw), b(&gw), c(&gw) {}

   void Connect()
   {
      gw.ConnectedToNetwork(&cookie);
      Forget();
   }

   void Forget()
   {
      tx.sent.clear();
      for (LoggingSubscriber* s : {&a, &b, &c}) s->Take();
   }

   // Each message gets a receive batch of its own, whose end closes the subscribers' batches. The
   // result is dropped so that messages the chain refuses can be fed too; tests that need several
   // messages in one batch open it themselves.
   void Feed(const MessageRef& msg)
   {
      gw.BeginNetworkReceiveBatch(&cookie);
      (void)gw.MessageReceivedFromNetwork(msg, &cookie);
      gw.EndNetworkReceiveBatch(&cookie);
   }

   // The text form of a subscriber's address, by which the chain names it in source lists and
   // tags.
   static std::string Mark(IAutomationSubscriber* s) { return Text(s); }

   /** Every command handed to the transmitter, batches opened, as "what-code [fields]". */
   Lines Wire() const
   {
      Lines ret;
      for (const MessageRef& m : tx.sent) Describe(*m(), ret);
      return ret;
   }

   // Batches add no line of their own: their commands are listed in order, nested batches
   // included, followed by the title if there is one. An empty untitled batch leaves no trace in
   // the result.
   static void Describe(const Message& m, Lines& out)
   {
      if (m.what == AUTOMATION_CMD_BATCH)
      {
         MessageRef sub;
         for (uint32 i = 0; m.FindMessage("!SnKy", i, sub).IsOK(); i++) Describe(*sub(), out);
         if (m.GetNumValuesInName("undotitle")) out.push_back("title " + StringField(m, "undotitle"));
         return;
      }
      // The code is spelled byte by byte from the highest down, so 0x43756542 becomes "CueB". The
      // closing 0 ends the string.
      char code[5] = {char(m.what >> 24), char(m.what >> 16), char(m.what >> 8), char(m.what), 0};
      out.push_back(std::string(code) + " " + FieldNames(m));
   }

   // Only the address is used: the chain gets it at construction, and the network calls pass the
   // same one.
   int cookie = 0;
   CapturingTransmitter tx;
   CompleteAutomationUpdateGateway gw;
   LoggingSubscriber a, b, c;
};

TEST_F(CompleteGatewayTest, PartsAreLinkedAndTheConnectionReachesTheSubscribers)
{
   EXPECT_TRUE(gw.GetReducer().IsRegisteredSubscriber(gw.GetSubscriberPart()));
   EXPECT_EQ(gw.GetNetworkGateway().GetSubscriber(), static_cast<IAutomationSubscriber*>(&gw.GetReducer()));
   // Connect() is not used here, as its Forget() would discard the very lines this test checks.
   gw.ConnectedToNetwork(&cookie);
   EXPECT_TRUE(gw.IsConnected());
   EXPECT_EQ(a.Take(), (Lines{"connection"}));
   EXPECT_EQ(Wire(), (Lines{"Cue} "})); // the (empty) combined status pattern
}

TEST_F(CompleteGatewayTest, ASubscriptionGoesOutBetweenTwoSourcePings)
{
   Connect();
   ASSERT_TRUE(gw.AddAutomationSubscription("default/maps/3", ConstRef<QueryFilter>(), &a, false).IsOK());
   ASSERT_EQ(tx.sent.size(), 3u);
   // The first ping names the subscriber asking and the last one, with an empty list, ends that.
   // The system answers in order, so the initial data arrives between the two pongs.
   EXPECT_EQ(StringField(*tx.sent[0](), "sub_src"), Mark(&a));
   EXPECT_EQ(tx.sent[1]()->what, AUTOMATION_CMD_SUBSCRIBE);
   EXPECT_EQ(FieldNames(*tx.sent[1]()), "SUBSCRIBE:csproj/default/maps/3");
   EXPECT_EQ(StringField(*tx.sent[2](), "sub_src"), "");

   // The system's answer: the pongs frame the initial data, which reaches only the subscriber that asked.
   ASSERT_TRUE(gw.AddAutomationSubscription("default/maps/3", ConstRef<QueryFilter>(), &b, true).IsOK());
   Forget();
   MessageRef before = GetMessageFromPool(AUTOMATION_REPLY_PONG);
   (void)before()->AddString("sub_src", Mark(&b).c_str());
   // The first two parts of a node's path and "csproj" are taken off on the way in:
   // "/h/s/csproj/default/maps/3" reaches the subscriber as "default/maps/3".
   MessageRef data = GetMessageFromPool(AUTOMATION_REPLY_NODES);
   (void)data()->AddMessage("/h/s/csproj/default/maps/3", Node("n"));
   MessageRef after = GetMessageFromPool(AUTOMATION_REPLY_PONG);
   (void)after()->AddString("sub_src", "");
   // All three messages must share one receive batch: the basic gateway forgets the named sources
   // at a batch end, so feeding them singly would lose b's mark before the data came.
   gw.BeginNetworkReceiveBatch(&cookie);
   for (const MessageRef& m : {before, data, after}) (void)gw.MessageReceivedFromNetwork(m, &cookie);
   gw.EndNetworkReceiveBatch(&cookie);
   // a subscribes to the same path without a filter, so only the source mark keeps it from getting
   // b's initial data a second time.
   EXPECT_TRUE(a.Take().empty());
   EXPECT_EQ(b.Take(), (Lines{"begin", "entry default/maps/3 set", "end"}));
}

TEST_F(CompleteGatewayTest, FiltersOfSeveralSubscribersGoOutAsOneOrFilterNewestFirst)
{
   Connect();
   ASSERT_TRUE(gw.AddAutomationSubscription("m/1", NameIs("a"), &a, false).IsOK());
   ASSERT_TRUE(gw.AddAutomationSubscription("m/1", NameIs("b"), &b, false).IsOK());
   ASSERT_TRUE(gw.AddAutomationSubscription("m/1", NameIs("c"), &c, false).IsOK());

   MessageRef archive;
   // The last message is the closing source ping, so the subscription is the one before it.
   ASSERT_TRUE(tx.sent[tx.sent.size() - 2]()->FindMessage("SUBSCRIBE:csproj/m/1", 0, archive).IsOK());
   EXPECT_EQ(archive()->what, static_cast<uint32>(QUERY_FILTER_TYPE_MINMATCH));
   // Starting at -1 shows that the 0 was really read from the archive and is not a leftover.
   int32 min = -1;
   ASSERT_TRUE(archive()->FindInt32("min", min).IsOK());
   EXPECT_EQ(min, 0);
   std::string kids;
   MessageRef kid;
   for (uint32 i = 0; archive()->FindMessage("kid", i, kid).IsOK(); i++) kids += StringField(*kid(), "val");
   // Each child archives its one-letter name in "val", so the joined text shows the order: c was
   // added last and stands first.
   EXPECT_EQ(kids, "cba");

   // One subscription that wants everything leaves the path unfiltered.
   ASSERT_TRUE(gw.AddAutomationSubscription("m/1", ConstRef<QueryFilter>(), &a, false).IsOK());
   // An unfiltered path is sent as a bool field under the same name, where a filtered one holds
   // the archived filter as a message.
   EXPECT_EQ(tx.sent[tx.sent.size() - 2]()->GetFieldTypeForName("SUBSCRIBE:csproj/m/1"), B_BOOL_TYPE);
}

TEST_F(CompleteGatewayTest, ASecondSubscriptionOnOnePathOutlivesTheFirst)
{
   Connect();
   const ConstRef<QueryFilter> f1 = NameIs("one"), f2 = NameIs("two");
   ASSERT_TRUE(gw.AddAutomationSubscription("m/1", f1, &a, false).IsOK());
   ASSERT_TRUE(gw.AddAutomationSubscription("m/1", f2, &a, false).IsOK());
   // The removal names f1 itself, so f2 stays. The node "two" below would be refused by f1 and can
   // reach a only through f2.
   ASSERT_TRUE(gw.RemoveAutomationSubscription("m/1", f1, &a).IsOK());
   Forget();

   MessageRef r = GetMessageFromPool(AUTOMATION_REPLY_NODES);
   (void)r()->AddMessage("/h/s/csproj/m/1", Node("two"));
   Feed(r);
   EXPECT_EQ(a.Take(), (Lines{"begin", "entry m/1 set", "end"}));
}

TEST(CompletePlainGatewayTest, PlainDialectSubscribesThePathAsGiven)
{
   CapturingTransmitter tx;
   // Both flags are the reverse of the fixture's, and the path goes out without "csproj/". The
   // null cookie given here is also the one passed on connecting.
   CompleteAutomationUpdateGateway gw(nullptr, true, false, &tx, nullptr);
   LoggingSubscriber s(&gw);
   gw.ConnectedToNetwork(nullptr);
   ASSERT_TRUE(gw.AddAutomationSubscription("default/maps/3", ConstRef<QueryFilter>(), &s, false).IsOK());
   // Nothing was forgotten after connecting, so the count includes what the connection itself
   // sent; the subscription is found from the end.
   ASSERT_GE(tx.sent.size(), 2u);
   EXPECT_EQ(FieldNames(*tx.sent[tx.sent.size() - 2]()), "SUBSCRIBE:default/maps/3");
   gw.GatewayShutdown();
}

TEST_F(CompleteGatewayTest, TheReducerMergesAddsOfOneBatch)
{
   Connect();
   gw.BeginGatewayOperationBatch(nullptr);
   ASSERT_TRUE(gw.AddAutomationSubscription("p", ConstRef<QueryFilter>(), &a, true).IsOK());
   ASSERT_TRUE(gw.AddAutomationSubscription("p", ConstRef<QueryFilter>(), &b, false).IsOK());
   // While the batch is open the reducer holds the commands back, which is what gives it the
   // chance to merge them.
   EXPECT_TRUE(tx.sent.empty());
   gw.EndGatewayOperationBatch(nullptr);
   // Two adds of one path leave as one subscription between one pair of source pings. It has no
   // "!SnQs" field, because b's add was loud.
   EXPECT_EQ(Wire(), (Lines{"!Pc9 sub_src", "!Pc1 SUBSCRIBE:csproj/p", "!Pc9 sub_src"}));
   MessageRef first;
   ASSERT_TRUE(tx.sent[0]()->FindMessage("!SnKy", 0, first).IsOK());
   // The merged sources stand in the order of the adds, a before b.
   EXPECT_EQ(StringField(*first(), "sub_src"), Mark(&a) + "," + Mark(&b));

   // Quietly only when every merged add is quiet.
   Forget();
   gw.BeginGatewayOperationBatch(nullptr);
   ASSERT_TRUE(gw.AddAutomationSubscription("q", ConstRef<QueryFilter>(), &a, true).IsOK());
   ASSERT_TRUE(gw.AddAutomationSubscription("q", ConstRef<QueryFilter>(), &b, true).IsOK());
   gw.EndGatewayOperationBatch(nullptr);
   EXPECT_EQ(Wire()[1], "!Pc1 SUBSCRIBE:csproj/q|!SnQs");

   // Add, remove, add: three commands in order.
   Forget();
   gw.BeginGatewayOperationBatch(nullptr);
   ASSERT_TRUE(gw.AddAutomationSubscription("r", ConstRef<QueryFilter>(), &c, false).IsOK());
   ASSERT_TRUE(gw.RemoveAutomationSubscription("r", ConstRef<QueryFilter>(), &c).IsOK());
   ASSERT_TRUE(gw.AddAutomationSubscription("r", ConstRef<QueryFilter>(), &c, false).IsOK());
   gw.EndGatewayOperationBatch(nullptr);
   // The removal in the middle keeps the two adds from merging, since each command counts on the
   // state the one before left. Both adds keep their own pair of pings, which makes 3 + 1 + 3
   // lines.
   EXPECT_EQ(Wire(), (Lines{"!Pc9 sub_src", "!Pc1 SUBSCRIBE:csproj/r", "!Pc9 sub_src", "!Pc3 !SnKy", "!Pc9 sub_src",
                            "!Pc1 SUBSCRIBE:csproj/r", "!Pc9 sub_src"}));
}

TEST_F(CompleteGatewayTest, TitledBatchesGoOutWithTheirTitleAndATrackingPing)
{
   Connect();
   for (const char* title : {"Move A", "Move B"})
   {
      gw.BeginGatewayOperationBatch(title);
      ASSERT_TRUE(gw.UploadAutomationNodeValue("m/1", Node("n"), &a, AutomationUploadFlags(), nullptr, nullptr).IsOK());
      gw.EndGatewayOperationBatch(title);
   }
   EXPECT_EQ(Wire(), (Lines{"CueB m/1", "title Move A", "!Pc9 _natbt", "CueB m/1", "title Move B", "!Pc9 _natbt"}));
   // Both batches are on the wire, but the transmitter has been told only the first name: "Move B"
   // has to wait until the ping behind "Move A" is answered.
   EXPECT_EQ(tx.batchNames, (Lines{"Move A"}));

   MessageRef pong = GetMessageFromPool(AUTOMATION_REPLY_PONG);
   (void)pong()->AddBool("_natbt", true);
   Feed(pong);
   // Each tracking pong finishes the oldest open batch and announces the next name. After the
   // second pong none is left, which is announced as an empty name.
   EXPECT_EQ(tx.batchNames, (Lines{"Move A", "Move B"}));
   Feed(pong);
   EXPECT_EQ(tx.batchNames, (Lines{"Move A", "Move B", ""}));

   // One untitled command goes alone.
   Forget();
   gw.BeginGatewayOperationBatch(nullptr);
   ASSERT_TRUE(gw.MoveIndexEntry("idx/k", nullptr).IsOK());
   gw.EndGatewayOperationBatch(nullptr);
   // With a single command and no title there is nothing to keep together, so the command is sent
   // without a batch around it.
   ASSERT_EQ(tx.sent.size(), 1u);
   EXPECT_EQ(tx.sent[0]()->what, AUTOMATION_CORE_MOVE_INDEX_ENTRY);
}

TEST_F(CompleteGatewayTest, NodeRepliesReachMatchingSubscribersOnly)
{
   Connect();
   ASSERT_TRUE(gw.AddAutomationSubscription("m/*", NameIs("x"), &a, false).IsOK());
   ASSERT_TRUE(gw.AddAutomationSubscription("m/*", NameIs("y"), &b, false).IsOK());
   ASSERT_TRUE(gw.AddAutomationSubscription("other", ConstRef<QueryFilter>(), &c, false).IsOK());
   Forget();

   // One reply carries both nodes, yet each subscriber sees only its own, in a batch of its own.
   MessageRef r = GetMessageFromPool(AUTOMATION_REPLY_NODES);
   (void)r()->AddMessage("/h/s/csproj/m/1", Node("x"));
   (void)r()->AddMessage("/h/s/csproj/m/2", Node("y"));
   Feed(r);
   EXPECT_EQ(a.Take(), (Lines{"begin", "entry m/1 set", "end"}));
   EXPECT_EQ(b.Take(), (Lines{"begin", "entry m/2 set", "end"}));
   EXPECT_TRUE(c.Take().empty());

   MessageRef removed = GetMessageFromPool(AUTOMATION_REPLY_NODES);
   (void)removed()->AddString("!SnRd", "/h/s/csproj/m/1");
   Feed(removed);
   // The second, identical removal is silent because a no longer has the node. b's path pattern
   // matches m/1 too, but b was only ever given m/2.
   Feed(removed);
   EXPECT_EQ(a.Take(), (Lines{"begin", "entry m/1 null", "end"}));
   EXPECT_TRUE(b.Take().empty());

   // Index changes arrive as short texts: a letter for the operation, the position, a colon and
   // the key. "i4:k" inserts k at 4 and "r0:j" removes j at 0. The name filters of a and b do not
   // apply to them.
   MessageRef index = GetMessageFromPool(AUTOMATION_REPLY_INDEX);
   (void)index()->AddString("/h/s/csproj/m/idx", "i4:k");
   (void)index()->AddString("/h/s/csproj/m/idx", "r0:j");
   Feed(index);
   EXPECT_EQ(a.Take(), (Lines{"begin", "inserted m/idx 4 k", "removed m/idx 0 j", "end"}));
   EXPECT_EQ(b.Take(), (Lines{"begin", "inserted m/idx 4 k", "removed m/idx 0 j", "end"}));
   EXPECT_TRUE(c.Take().empty());
}

TEST_F(CompleteGatewayTest, AnswersAndPongsFindTheirWayBackThroughThreeMarks)
{
   Connect();
   Queue<String> paths;
   (void)paths.AddTail("m");
   ASSERT_TRUE(gw.RequestAutomationNodeSubtrees(paths, Queue<ConstRef<QueryFilter>>(), "t", 5, &a).IsOK());
   ASSERT_TRUE(gw.PingServer("p", false, &b).IsOK());
   ASSERT_EQ(tx.sent.size(), 2u);
   const std::string id = StringField(*tx.sent[0](), "!TRid");
   const std::string tag = StringField(*tx.sent[1](), "tag");
   // Every part puts its own mark in front on the way out, so the outermost, the reducer's, stands
   // first, then that of the basic gateway's part, then the subscriber's, then its own tag. On the
   // way back the marks are taken off in this order.
   const std::string chain = Mark(&gw.GetReducer()) + ":" + Mark(gw.GetSubscriberPart()) + ":";
   EXPECT_EQ(id, chain + Mark(&a) + ":t");
   EXPECT_EQ(tag, chain + Mark(&b) + ":p");

   MessageRef answer = GetMessageFromPool(AUTOMATION_REPLY_SUBTREES);
   (void)answer()->AddString("!TRid", id.c_str());
   (void)answer()->AddMessage("/h/s/csproj/m/1", Node("n"));
   MessageRef pong = GetMessageFromPool(AUTOMATION_REPLY_PONG);
   (void)pong()->AddString("tag", tag.c_str());
   Feed(answer);
   Feed(pong);
   // The subscribers get back the plain "t" and "p" they gave; no mark is left in them.
   EXPECT_EQ(a.Take(), (Lines{"returned t 1"}));
   EXPECT_EQ(b.Take(), (Lines{"pong p"}));
   EXPECT_TRUE(c.Take().empty());

   // The same answer again was not asked for.
   Feed(answer);
   EXPECT_TRUE(a.Take().empty());
}

TEST_F(CompleteGatewayTest, StatusPatternsAreCombined)
{
   Connect();
   ASSERT_TRUE(gw.SetSubscriberStatusSubscriptionString("P", &a).IsOK());
   ASSERT_TRUE(gw.SetSubscriberStatusSubscriptionString("Q", &b).IsOK());
   // The last message sent holds the combination of all patterns so far, not just b's own.
   EXPECT_EQ(StringField(*tx.sent.back()(), "!SnKy"), "P,Q");
   ASSERT_TRUE(gw.SetSubscriberStatusSubscriptionString("*", &c).IsOK());
   EXPECT_EQ(StringField(*tx.sent.back()(), "!SnKy"), "*");

   MessageRef status = GetMessageFromPool(AUTOMATION_CORE_REPLY_STATUS);
   (void)status()->AddString("mlname", "Q");
   Feed(status);
   // The system was asked for "*", so it sends statuses a did not want; the chain sorts them out
   // again by each subscriber's own pattern.
   EXPECT_TRUE(a.Take().empty());
   EXPECT_EQ(b.Take(), (Lines{"begin", "status", "end"}));
   EXPECT_EQ(c.Take(), (Lines{"begin", "status", "end"}));
}

TEST_F(CompleteGatewayTest, UploadsAndShutdown)
{
   Connect();
   ASSERT_TRUE(gw.AddAutomationSubscription("m/1", ConstRef<QueryFilter>(), &a, false).IsOK());
   AutomationUploadFlags insert;
   insert.SetBit(AUTOMATION_UPLOAD_FLAG_INDEX_INSERT);
   Forget();
   // The path ends in a slash and so names no node. With the insert flag the upload goes out as an
   // append to the index, under another code than a plain upload, which has the path as its field
   // name.
   ASSERT_TRUE(gw.UploadAutomationNodeValue("idx/", Node("n"), &a, insert, nullptr, nullptr).IsOK());
   EXPECT_EQ(Wire(), (Lines{"CueC !SnKy|append"}));

   Forget();
   gw.GatewayShutdown();
   ASSERT_EQ(tx.sent.size(), 1u);
   EXPECT_EQ(tx.sent[0]()->what, AUTOMATION_CMD_UNSUBSCRIBE);
   // One pattern covers all project paths, so shutdown needs a single message however many
   // subscriptions there are.
   EXPECT_EQ(StringField(*tx.sent[0](), "!SnKy"), "SUBSCRIBE:csproj/*");
   EXPECT_EQ(a.Take(), (Lines{"shutdown"}));
   // The links are undone at every joint, so no part still points to a neighbour it might call
   // later.
   EXPECT_EQ(gw.GetNetworkGateway().GetSubscriber(), nullptr);
   EXPECT_FALSE(gw.GetReducer().IsRegisteredSubscriber(gw.GetSubscriberPart()));
   EXPECT_FALSE(gw.GetReducer().IsAutomationGatewayValid());
   EXPECT_FALSE(gw.IsAutomationGatewayValid());
   EXPECT_FALSE(a.IsAutomationGatewayValid());

   // Afterwards the chain refuses quietly.
   Forget();
   EXPECT_EQ(gw.AddAutomationSubscription("m/1", ConstRef<QueryFilter>(), &a, false), B_BAD_ARGUMENT);
   EXPECT_EQ(gw.RequestAutomationNodeValues("m/1", ConstRef<QueryFilter>()), B_UNIMPLEMENTED);
   // A message arriving late from the network is refused as well, even with the right cookie.
   EXPECT_EQ(gw.MessageReceivedFromNetwork(GetMessageFromPool(AUTOMATION_REPLY_NODES), &cookie), B_BAD_OBJECT);
   EXPECT_TRUE(tx.sent.empty());
}

TEST_F(CompleteGatewayTest, DestroyingWithoutShutdownSendsNothingAndTouchesNoDeadPart)
{
   // The chain is on the heap so that it can be destroyed in mid-test, while the transmitter still
   // lives and can record whatever is sent.
   auto chain = std::make_unique<CompleteAutomationUpdateGateway>(nullptr, false, true, &tx, &cookie);
   LoggingSubscriber s(chain.get());
   chain->ConnectedToNetwork(&cookie);
   ASSERT_TRUE(chain->AddAutomationSubscription("m/1", ConstRef<QueryFilter>(), &s, false).IsOK());
   // The subscriber outlives the chain here, so it has to let go first; otherwise it would keep a
   // pointer to a destroyed gateway.
   s.SetAutomationGateway(nullptr);
   // Clearing only now drops what subscribing and detaching sent, so the last check concerns the
   // destruction alone.
   tx.sent.clear();
   chain.reset();
   EXPECT_TRUE(tx.sent.empty());
}

TEST_F(CompleteGatewayTest, HostileRepliesAreRefusedOrIgnored)
{
   Connect();
   // This pattern with no filter accepts any top-level project node, so a malformed reply wrongly
   // taken for one would show up in a's log.
   ASSERT_TRUE(gw.AddAutomationSubscription("*", ConstRef<QueryFilter>(), &a, false).IsOK());
   Forget();

   std::vector<MessageRef> replies;
   // The returned reference stays valid as the vector grows: growth moves the references held in
   // it, while the messages stay where they are.
   auto add = [&](uint32 what) -> Message&
   {
      replies.push_back(GetMessageFromPool(what));
      return *replies.back()();
   };
   (void)add(AUTOMATION_REPLY_NODES).AddMessage("", Node("n"));
   (void)add(AUTOMATION_REPLY_NODES).AddMessage("/", Node("n"));
   (void)add(AUTOMATION_REPLY_NODES).AddString("!SnRd", "csproj");
   (void)add(AUTOMATION_REPLY_NODES).AddInt32("!SnRd", 7);
   (void)add(AUTOMATION_REPLY_INDEX).AddString("/h/s/csproj/i", std::string(100000, '9').c_str());
   (void)add(AUTOMATION_REPLY_INDEX).AddString("/h/s/csproj/i", ("i" + std::string(5000, '1') + ":k").c_str());
   (void)add(AUTOMATION_REPLY_INDEX).AddInt32("/h/s/csproj/i", 1);
   (void)add(AUTOMATION_REPLY_SUBTREES).AddString("!TRid", "PPPPPPPPPPPPPPPP:PPPPPPPPPPPPPPPP:x");
   (void)add(AUTOMATION_REPLY_SUBTREES).AddInt32("!TRid", 3);
   (void)add(AUTOMATION_REPLY_PONG).AddString("tag", (Mark(&gw.GetReducer()) + ":BBBBBBBBBBBBBBBB:x").c_str());
   (void)add(AUTOMATION_REPLY_PONG).AddString("tag", ":");
   (void)add(AUTOMATION_CORE_REPLY_PONG).AddInt32("_natbt", 1);
   (void)add(0x12345678).AddString("tag", "PPPPPPPPPPPPPPPP");
   (void)add(0x12345678).AddString("other", "x");
   add(AUTOMATION_CORE_REPLY_STATUS);
   (void)add(AUTOMATION_REPLY_PONG).AddString("sub_src", ",,,PPPPPPPPPPPPPPPP,short,");
   (void)add(AUTOMATION_REPLY_PONG).AddString("sub_src", "");
   for (const MessageRef& m : replies) Feed(m);

   // Nothing of it names a project path, the subscriber or a pending request: nobody hears anything.
   EXPECT_EQ(a.Take(), (Lines{}));
   EXPECT_TRUE(a.misc.empty());

   // And the chain still works.
   MessageRef good = GetMessageFromPool(AUTOMATION_REPLY_NODES);
   (void)good()->AddMessage("/h/s/csproj/m", Node("n"));
   // This delivery also shows that the made-up source marks fed before have no lasting effect: a
   // is named in none of them, yet it gets the node.
   Feed(good);
   EXPECT_EQ(a.Take(), (Lines{"begin", "entry m set", "end"}));
}

} // namespace
