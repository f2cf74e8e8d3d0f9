// The network automation gateway: the commands of both dialects, operation batches with titles and tracking
// pings, and the reading of the system's replies, hostile ones included.
#include <gtest/gtest.h>

#include "AutomationChainTestSupport.h"
#include "qorvcommon/automation/NetworkAutomationUpdateGateway.h"

using namespace automation_test;

namespace
{

using Lines = std::vector<std::string>;

// Every test drives one gateway with both ends replaced: tx records what would go to the system,
// and sub logs what the gateway reports back.
class NetworkGatewayTest : public ::testing::Test
{
protected:
   // The subscriber is registered in the body, not the initializer list, because sub is declared
   // after gw and is not yet constructed while gw is being set up.
   explicit NetworkGatewayTest(bool plain = false) : gw(plain, true, &tx, &cookie) { gw.RegisterSubscriber(&sub); }

   /** The one message sent since the last call; fails the test when there is not exactly one. */
   MessageRef TakeOne()
   {
      // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
      // returns a value. The list is cleared even after a failure, so a surplus message does not
      // spoil the next call.
      EXPECT_EQ(tx.sent.size(), 1u);
      MessageRef m = tx.sent.empty() ? MessageRef() : tx.sent.back();
      tx.sent.clear();
      return m;
   }

   /** Feeds one reply inside its own receive batch and returns its result. */
   status_t Feed(const MessageRef& msg)
   {
      // The subscriber sees "begin" only once something is delivered: a reply that is refused or
      // skipped entirely leaves its log empty in spite of this bracket.
      gw.BeginNetworkReceiveBatch(&cookie);
      const status_t r = gw.MessageReceivedFromNetwork(msg, &cookie);
      gw.EndNetworkReceiveBatch(&cookie);
      return r;
   }

   MessageRef Reply(uint32 what) { return GetMessageFromPool(what); }

   // Only the address matters. It identifies the connection to the gateway and comes back with
   // each message sent; the value is not read.
   int cookie = 0;
   // Must stay above gw, which is given the addresses of tx and cookie when it is constructed.
   CapturingTransmitter tx;
   NetworkAutomationUpdateGateway gw;
   LoggingSubscriber sub;
};

// Runs the same wiring in the plain dialect. TEST_F constructs its fixture without arguments, so
// the dialect switch needs a class of its own.
class PlainNetworkGatewayTest : public NetworkGatewayTest
{
protected:
   PlainNetworkGatewayTest() : NetworkGatewayTest(true) {}
};

// Follows one subscription through three forms: without a filter, with a filter under a source
// tag, and from a subscriber the gateway does not know.
TEST_F(NetworkGatewayTest, SubscriptionIsOneCommandWithTheDecoratedPathOrIsWrappedInSourcePings)
{
   // With no filter there is nothing to archive, so the field named after the path is a mere bool.
   // With a filter, the same kind of field holds the filter's archive as a message.
   ASSERT_TRUE(gw.AddAutomationSubscription("default/maps/3", ConstRef<QueryFilter>(), &sub, false).IsOK());
   MessageRef m = TakeOne();
   EXPECT_EQ(m()->what, AUTOMATION_CMD_SUBSCRIBE);
   EXPECT_EQ(FieldNames(*m()), "SUBSCRIBE:csproj/default/maps/3");
   EXPECT_EQ(m()->GetFieldTypeForName("SUBSCRIBE:csproj/default/maps/3"), B_BOOL_TYPE);
   EXPECT_EQ(tx.cookies.back(), &cookie);

   // Once a source tag is set, a subscription costs three messages: a ping carrying the tag, the
   // subscribe command, and a closing ping whose sub_src reads as empty.
   gw.SetSubscriptionSourceTag("ABCDEFGHIJKLMNOP");
   ASSERT_TRUE(gw.AddAutomationSubscription("a/*", NameIs("x"), &sub, true).IsOK());
   ASSERT_EQ(tx.sent.size(), 3u);
   EXPECT_EQ(tx.sent[0]()->what, AUTOMATION_CMD_PING);
   EXPECT_EQ(StringField(*tx.sent[0](), "sub_src"), "ABCDEFGHIJKLMNOP");
   // The extra !SnQs field comes from the quiet flag, which is true here and was false in the
   // first subscription.
   EXPECT_EQ(FieldNames(*tx.sent[1]()), "SUBSCRIBE:csproj/a/*|!SnQs");
   MessageRef archive;
   ASSERT_TRUE(tx.sent[1]()->FindMessage("SUBSCRIBE:csproj/a/*", 0, archive).IsOK());
   EXPECT_TRUE(archive()->HasNames());
   EXPECT_EQ(StringField(*tx.sent[2](), "sub_src"), "");

   // Only the registered subscriber may subscribe.
   LoggingSubscriber other;
   // Cleared so that the emptiness check below speaks for the refused call alone.
   tx.sent.clear();
   EXPECT_EQ(gw.AddAutomationSubscription("a", ConstRef<QueryFilter>(), &other, false), B_BAD_OBJECT);
   EXPECT_TRUE(tx.sent.empty());
}

// The counterpart of the core dialect tests: paths go out without the csproj prefix, and node
// commands use the AUTOMATION_CMD codes.
TEST_F(PlainNetworkGatewayTest, PlainDialectKeepsPathsAndUsesPlainCodes)
{
   ASSERT_TRUE(gw.AddAutomationSubscription("default/maps/3", ConstRef<QueryFilter>(), &sub, false).IsOK());
   EXPECT_EQ(FieldNames(*TakeOne()()), "SUBSCRIBE:default/maps/3");

   AutomationUploadFlags suppress;
   suppress.SetBit(AUTOMATION_UPLOAD_FLAG_SUPPRESS_REPLY);
   // A null node reference means removal, so this upload turns into a remove command with the path
   // as a value. The suppress flag is spelled !SnQ3 on a removal and !SnQ2 on a set, while the
   // core dialect writes suppressreply on both.
   ASSERT_TRUE(gw.UploadAutomationNodeValue("a/b", MessageRef(), &sub, suppress, nullptr, nullptr).IsOK());
   MessageRef m = TakeOne();
   EXPECT_EQ(m()->what, AUTOMATION_CMD_REMOVE_NODES);
   EXPECT_EQ(FieldNames(*m()), "!SnKy|!SnQ3");

   // The last argument travels in cowkey exactly as given; the core dialect would put csproj/ in
   // front of it.
   ASSERT_TRUE(gw.UploadAutomationNodeValue("a/b", Node("n"), &sub, suppress, nullptr, "k").IsOK());
   m = TakeOne();
   EXPECT_EQ(m()->what, AUTOMATION_CMD_SET_NODE);
   EXPECT_EQ(FieldNames(*m()), "a/b|!SnQ2|cowkey");
   EXPECT_EQ(StringField(*m(), "cowkey"), "k");

   // The second argument asks for the core ping code, and it does so even in the plain dialect.
   ASSERT_TRUE(gw.PingServer("t", true, &sub).IsOK());
   EXPECT_EQ(TakeOne()()->what, AUTOMATION_CORE_PING);
   // This command exists only in the core dialect, so the call is refused and nothing is sent.
   EXPECT_EQ(gw.UpdateLastInsertedNodes(Node("n")), B_UNIMPLEMENTED);
   EXPECT_TRUE(tx.sent.empty());

   // Plain replies keep their paths as they are.
   MessageRef r = Reply(AUTOMATION_REPLY_NODES);
   (void)r()->AddMessage("x/y", Node("n"));
   ASSERT_TRUE(Feed(r).IsOK());
   EXPECT_EQ(sub.Take(), (Lines{"begin", "entry x/y set", "end"}));
}

// In the core dialect not every path is decorated. Value requests, subtree requests,
// subscriptions, moved entries and the cowkey path get csproj/ in front, while uploaded and
// removed node paths go out as given. A change to either group shows up in this table.
TEST_F(NetworkGatewayTest, CommandsCarryTheirFields)
{
   // The call is kept as a function so that it runs in its own turn of the loop, where TakeOne can
   // insist on exactly one message. A null field means there is no string value to compare.
   struct Case
   {
      const char* name;
      std::function<status_t()> call;
      uint32 what;
      std::string fields;
      const char* field;
      std::string value;
   };
   AutomationUploadFlags none, insert, suppress;
   insert.SetBit(AUTOMATION_UPLOAD_FLAG_INDEX_INSERT);
   suppress.SetBit(AUTOMATION_UPLOAD_FLAG_SUPPRESS_REPLY);
   Queue<String> paths;
   (void)paths.AddTail("p/q");
   (void)paths.AddTail("r");
   // One filter for two paths: the request must not pad the list, which the count of !SnFl values
   // below confirms.
   Queue<ConstRef<QueryFilter>> filters;
   (void)filters.AddTail(NameIs("x"));
   // The gateway puts this text and a colon before the caller's tag, so "t" leaves as subText +
   // ":t". Replies are later matched to their owner by the same mark.
   const std::string subText = Text(static_cast<IAutomationSubscriber*>(&sub));

   const std::vector<Case> cases = {
       {"remove escapes wildcards", [&] { return gw.RemoveAutomationSubscription("a/*", NameIs("x"), &sub); },
        AUTOMATION_CMD_UNSUBSCRIBE, "!SnKy", "!SnKy", "SUBSCRIBE:csproj/a/\\*"},
       {"remove all", [&] { return gw.RemoveAllAutomationSubscriptions(&sub); }, AUTOMATION_CMD_UNSUBSCRIBE, "!SnKy",
        "!SnKy", "SUBSCRIBE:csproj/*"},
       {"values request", [&] { return gw.RequestAutomationNodeValues("a/b", NameIs("x")); }, AUTOMATION_CMD_GET_VALUES,
        "!SnKy|!SnFl", "!SnKy", "csproj/a/b"},
       {"subtrees", [&] { return gw.RequestAutomationNodeSubtrees(paths, filters, "t", 2, &sub); },
        AUTOMATION_CMD_GET_SUBTREES, "!SnKy|!SnFl|!MDep|!TRid", "!TRid", subText + ":t"},
       {"cancel", [&] { return gw.CancelAutomationNodeSubtreesRequest("t", &sub); }, AUTOMATION_CMD_CANCEL_SUBTREES,
        "!TRid", "!TRid", subText + ":t"},
       {"values upload", [&] { return gw.UploadAutomationNodeValues("a", Node("n")); }, AUTOMATION_CORE_SET_NODES, "a",
        nullptr, ""},
       {"index insert", [&] { return gw.UploadAutomationNodeValue("idx/", Node("n"), &sub, insert, nullptr, nullptr); },
        AUTOMATION_CORE_INSERT_NODE, "!SnKy|append", "!SnKy", "idx"},
       {"index insert before", [&] { return gw.UploadAutomationNodeValue("idx/", Node("n"), &sub, insert, "k2", "c"); },
        AUTOMATION_CORE_INSERT_NODE, "!SnKy|k2|cowkey", "cowkey", "csproj/c"},
       {"set without insert bit",
        [&] { return gw.UploadAutomationNodeValue("idx/", Node("n"), &sub, none, nullptr, nullptr); },
        AUTOMATION_CORE_SET_NODE, "idx/", nullptr, ""},
       {"set quietly", [&] { return gw.UploadAutomationNodeValue("a", Node("n"), &sub, suppress, nullptr, nullptr); },
        AUTOMATION_CORE_SET_NODE, "a|suppressreply", nullptr, ""},
       {"node removal",
        [&] { return gw.UploadAutomationNodeValue("a", MessageRef(), &sub, suppress, nullptr, nullptr); },
        AUTOMATION_CORE_REMOVE_NODES, "!SnKy|suppressreply", "!SnKy", "a"},
       {"remove nodes", [&] { return gw.RemoveAutomationNodes("a/*", NameIs("x")); }, AUTOMATION_CORE_REMOVE_NODES,
        "!SnKy|!SnFl", "!SnKy", "a/*"},
       {"last inserted", [&] { return gw.UpdateLastInsertedNodes(Node("n")); }, AUTOMATION_CORE_UPDATE_LAST_INSERTED,
        "!SnKy", nullptr, ""},
       {"move entry", [&] { return gw.MoveIndexEntry("idx/k", nullptr); }, AUTOMATION_CORE_MOVE_INDEX_ENTRY,
        "csproj/idx/k", "csproj/idx/k", "append"},
       {"ping", [&] { return gw.PingServer("t", false, &sub); }, AUTOMATION_CMD_PING, "tag", "tag", subText + ":t"},
       {"status pattern", [&] { return gw.SetSubscriberStatusSubscriptionString("P", nullptr); },
        AUTOMATION_CORE_STATUS_PATTERN, "!SnKy", "!SnKy", "P"},
       {"empty status pattern", [&] { return gw.SetSubscriberStatusSubscriptionString("", nullptr); },
        AUTOMATION_CORE_STATUS_PATTERN, "", nullptr, ""},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      ASSERT_TRUE(c.call().IsOK());
      MessageRef m = TakeOne();
      // Fatal, because the checks below dereference the message.
      ASSERT_TRUE(m());
      EXPECT_EQ(m()->what, c.what);
      EXPECT_EQ(FieldNames(*m()), c.fields);
      if (c.field)
      {
         EXPECT_EQ(StringField(*m(), c.field), c.value);
      }
   }

   // The subtree request lists every path, one filter archive, and no depth when there is no limit.
   ASSERT_TRUE(gw.RequestAutomationNodeSubtrees(paths, filters, "t", 0xFFFFFFFF, &sub).IsOK());
   MessageRef m = TakeOne();
   // Index 1 is the second queued path: "r" is decorated on its own and becomes csproj/r.
   EXPECT_EQ(StringField(*m(), "!SnKy", 1), "csproj/r");
   EXPECT_EQ(m()->GetNumValuesInName("!SnFl"), 1u);
   EXPECT_EQ(m()->GetNumValuesInName("!MDep"), 0u);

   // Without a transmitter nothing can go.
   NetworkAutomationUpdateGateway lonely(false, false, nullptr, nullptr);
   EXPECT_EQ(lonely.MoveIndexEntry("a", nullptr), B_BAD_OBJECT);
}

// A titled batch leaves as one batch message followed by a tracking ping. The title stays in
// flight until that ping's pong returns, and the transmitter is told only about the oldest one.
TEST_F(NetworkGatewayTest, TitledBatchesAreTrackedUntilTheirPongsReturn)
{
   for (const char* title : {"first", "second"})
   {
      const size_t before = tx.sent.size();
      gw.BeginGatewayOperationBatch(title);
      ASSERT_TRUE(gw.MoveIndexEntry("a", nullptr).IsOK());
      ASSERT_TRUE(gw.MoveIndexEntry("b", "k").IsOK());
      // Inside the bracket commands are gathered, not sent. The count stays at 0 during the first
      // round and at 2 during the second.
      EXPECT_EQ(tx.sent.size(), before);
      gw.EndGatewayOperationBatch(nullptr);
   }
   ASSERT_EQ(tx.sent.size(), 4u);
   // Four messages, two for each batch: the batches sit at 0 and 2, each with its ping right
   // behind it.
   for (size_t i : {0u, 2u})
   {
      const Message& batch = *tx.sent[i]();
      EXPECT_EQ(batch.what, AUTOMATION_CMD_BATCH);
      EXPECT_EQ(batch.GetNumValuesInName("!SnKy", B_MESSAGE_TYPE), 2u);
      EXPECT_EQ(StringField(batch, "undotitle"), (i == 0) ? "first" : "second");
      EXPECT_EQ(tx.sent[i + 1]()->what, AUTOMATION_CMD_PING);
      EXPECT_EQ(FieldNames(*tx.sent[i + 1]()), "_natbt");
   }
   // The second title is queued but not yet announced, because the first batch has not been
   // confirmed.
   EXPECT_EQ(tx.batchNames, (Lines{"first"}));

   // The pong does not say which batch it answers, so the same message can be fed repeatedly. Each
   // one retires the oldest title: the first brings up "second", the next an empty name for idle.
   MessageRef pong = Reply(AUTOMATION_REPLY_PONG);
   (void)pong()->AddBool("_natbt", true);
   ASSERT_TRUE(Feed(pong).IsOK());
   EXPECT_EQ(tx.batchNames, (Lines{"first", "second"}));
   ASSERT_TRUE(Feed(pong).IsOK());
   EXPECT_EQ(tx.batchNames, (Lines{"first", "second", ""}));
   EXPECT_TRUE(sub.Take().empty()); // tracking pongs are not the subscriber's business

   // A further tracking pong finds nothing in flight: it is treated as an unknown reply.
   EXPECT_EQ(Feed(pong), B_BAD_DATA);
   EXPECT_EQ(tx.batchNames.size(), 3u);
}

// Covers the cases around wrapping: a single command is wrapped only when a title is present, and
// only the outermost bracket counts.
TEST_F(NetworkGatewayTest, OneTitledCommandIsWrappedAndUntitledOnesAreNot)
{
   gw.BeginGatewayOperationBatch(nullptr);
   gw.BeginGatewayOperationBatch("inner titles are ignored");
   ASSERT_TRUE(gw.MoveIndexEntry("a", nullptr).IsOK());
   // Ends the inner level only, so the command must still be held back.
   gw.EndGatewayOperationBatch(nullptr);
   EXPECT_TRUE(tx.sent.empty());
   gw.EndGatewayOperationBatch(nullptr);
   EXPECT_EQ(TakeOne()()->what, AUTOMATION_CORE_MOVE_INDEX_ENTRY);

   // A title may also arrive with the end of the batch. Even a lone command then goes out wrapped
   // and followed by a tracking ping, hence two messages.
   gw.BeginGatewayOperationBatch(nullptr);
   ASSERT_TRUE(gw.MoveIndexEntry("a", nullptr).IsOK());
   gw.EndGatewayOperationBatch("late title");
   ASSERT_EQ(tx.sent.size(), 2u);
   EXPECT_EQ(FieldNames(*tx.sent[0]()), "!SnKy|undotitle");
   EXPECT_EQ(StringField(*tx.sent[0](), "undotitle"), "late title");
   tx.sent.clear();

   // An empty batch sends nothing; a disconnect reports the end of the batch in flight once.
   gw.BeginGatewayOperationBatch("empty");
   gw.EndGatewayOperationBatch(nullptr);
   EXPECT_TRUE(tx.sent.empty());
   // "late title" is still in flight since no pong was fed. The first disconnect clears it and
   // announces the empty name; the second has no title left to end, yet the subscriber hears of
   // both disconnects.
   gw.DisconnectedFromNetwork(&cookie);
   gw.DisconnectedFromNetwork(&cookie);
   EXPECT_EQ(tx.batchNames, (Lines{"late title", ""}));
   EXPECT_EQ(sub.Take(), (Lines{"connection", "connection"}));
}

// A title queued for a batch that never left would wait for a pong that cannot come.
TEST_F(NetworkGatewayTest, FailedBatchSendQueuesNoTitle)
{
   tx.result = B_IO_ERROR;
   gw.BeginGatewayOperationBatch("t");
   // Succeeds despite the transmitter's error, because inside a batch the command is only
   // gathered. The error arises when the batch ends.
   ASSERT_TRUE(gw.MoveIndexEntry("a", nullptr).IsOK());
   gw.EndGatewayOperationBatch(nullptr);
   EXPECT_TRUE(gw.GetTitlesInFlight().IsEmpty());
   EXPECT_TRUE(tx.batchNames.empty());
}

TEST_F(NetworkGatewayTest, NodeRepliesDeliverUserSpacePathsInsideOneBatch)
{
   MessageRef r = Reply(AUTOMATION_REPLY_NODES);
   (void)r()->AddString("!SnRd", "/h/s/csproj/a");
   (void)r()->AddString("!SnRd", "/h/s/other/x"); // not in the project: skipped
   (void)r()->AddMessage("/h/s/csproj/b", Node("1"));
   (void)r()->AddMessage("/h/s/csproj/b", Node("2"));
   (void)r()->AddMessage("b", Node("3"));   // too short: skipped
   (void)r()->AddInt32("/h/s/csproj/c", 5); // not a node

   // The bracket is opened by hand instead of through Feed, since the counter has to be read
   // before the end of the batch resets it to 0.
   gw.BeginNetworkReceiveBatch(&cookie);
   ASSERT_TRUE(gw.MessageReceivedFromNetwork(r, &cookie).IsOK());
   // One removal plus two values for b make 3; the three skipped entries are not counted.
   EXPECT_EQ(gw.GetUpdateBatchAutomationAddsCounter(), 3u);
   gw.EndNetworkReceiveBatch(&cookie);
   EXPECT_EQ(gw.GetUpdateBatchAutomationAddsCounter(), 0u);
   // Removals come before sets, and two values under one path are delivered as two entries, not
   // merged.
   EXPECT_EQ(sub.Take(), (Lines{"begin", "entry a null", "entry b set", "entry b set", "end"}));
}

TEST_F(NetworkGatewayTest, PathsAreCutBackToTheProject)
{
   // All cases fit one rule: after the third slash the text must start with csproj, and what
   // follows the next slash is the result, which may not be empty. So /a/b/csproj/x/ gives x/,
   // while /a/b/csproj/ leaves nothing and is refused.
   const std::vector<std::pair<const char*, const char*>> cases = {
       {"/a/b/csproj/default/maps/3", "default/maps/3"},
       {"/a/b/csprojX/y", "y"},
       {"a/b/c/csproj/d", "d"},
       {"/a/b/csproj", nullptr},
       {"/a/b/csproj/", nullptr},
       {"/a/b/csproj/x/", "x/"},
       {"/a/b/csp/x", nullptr},
       {"", nullptr},
       {"////", nullptr},
   };
   for (const auto& [in, out] : cases)
   {
      SCOPED_TRACE(in);
      String path(in);
      const status_t r = gw.ConvertPathToUserSpace(path);
      if (out)
      {
         EXPECT_TRUE(r.IsOK());
         EXPECT_STREQ(path.Cstr(), out);
      }
      else
      {
         // A refused path must also come back unchanged, so callers can still use the original
         // text.
         EXPECT_EQ(r, B_BAD_ARGUMENT);
         EXPECT_STREQ(path.Cstr(), in);
      }
   }
}

TEST_F(NetworkGatewayTest, IndexRepliesParseTheirIndexesWithBounds)
{
   MessageRef r = Reply(AUTOMATION_REPLY_INDEX);
   // An entry is i or r, decimal digits and an optional colon with a key, or c alone. The index
   // has to fit a signed 32-bit integer: 2147483647 is accepted and 2147483648 is not. Signs,
   // stray letters and missing digits are refused.
   for (const char* v : {"i7:n", "r3", "c", "x9", "i", "i-1:neg", "i12a:junk", "i99999999999999999999:huge",
                         "r2147483648:over", "r2147483647:max", "i:empty", ""})
      (void)r()->AddString("/h/s/csproj/idx", v);
   (void)r()->AddString("nowhere", "c");
   // Malformed entries are skipped one by one and do not fail the reply, so the good ones around
   // them still arrive in order.
   ASSERT_TRUE(Feed(r).IsOK());
   EXPECT_EQ(sub.Take(), (Lines{"begin", "inserted idx 7 n", "removed idx 3 ", "cleared idx",
                                "removed idx 2147483647 max", "end"}));
}

// Answers are matched by the mark in front of the colon, which is stripped before the subscriber
// sees the tag: me + ":t1" arrives as t1.
TEST_F(NetworkGatewayTest, PongsAndSubtreeAnswersReachOnlyTheirOwner)
{
   const std::string me = Text(static_cast<IAutomationSubscriber*>(&sub));
   LoggingSubscriber other;
   const std::string stranger = Text(static_cast<IAutomationSubscriber*>(&other));

   MessageRef pong = Reply(AUTOMATION_CORE_REPLY_PONG);
   (void)pong()->AddString("tag", (me + ":t1").c_str());
   ASSERT_TRUE(Feed(pong).IsOK());
   EXPECT_EQ(sub.Take(), (Lines{"begin", "pong t1", "end"}));

   // A pong in someone else's name, or without a mark, is an unknown reply that carries a tag.
   MessageRef forged = Reply(AUTOMATION_REPLY_PONG);
   (void)forged()->AddString("tag", (stranger + ":t2").c_str());
   ASSERT_TRUE(Feed(forged).IsOK());
   EXPECT_EQ(sub.Take(), (Lines{"begin", "misc 1", "end"}));

   MessageRef source = Reply(AUTOMATION_REPLY_PONG);
   (void)source()->AddString("sub_src", "X");
   ASSERT_TRUE(Feed(source).IsOK());
   EXPECT_EQ(sub.Take(), (Lines{"misc 0"})); // outside the batch bracket

   MessageRef answer = Reply(AUTOMATION_REPLY_SUBTREES);
   (void)answer()->AddString("!TRid", (me + ":req").c_str());
   (void)answer()->AddMessage("/h/s/csproj/a", Node("1"));
   (void)answer()->AddMessage("/h/s/elsewhere/b", Node("2"));
   ASSERT_TRUE(Feed(answer).IsOK());
   EXPECT_EQ(sub.Take(), (Lines{"begin", "returned req 1", "end"}));
   // Result paths are cut to user space like those of node replies, and the entry outside the
   // project is dropped.
   EXPECT_EQ(FieldNames(*sub.lastResults()), "a");

   // None of these ids carries exactly our mark. Such answers are dropped silently: the call
   // succeeds and the subscriber hears nothing.
   for (const std::string& id : {stranger + ":req", std::string("req"), std::string(), std::string("short:req"),
                                 me + "xy:req"}) // a longer mark that merely begins with ours
   {
      MessageRef bad = Reply(AUTOMATION_REPLY_SUBTREES);
      // The empty id stands for a reply with no !TRid field at all.
      if (!id.empty()) (void)bad()->AddString("!TRid", id.c_str());
      EXPECT_TRUE(Feed(bad).IsOK());
   }
   EXPECT_TRUE(sub.Take().empty());
}

TEST_F(NetworkGatewayTest, StatusAndUnknownReplies)
{
   ASSERT_TRUE(Feed(Reply(AUTOMATION_CORE_REPLY_STATUS)).IsOK());
   EXPECT_EQ(sub.Take(), (Lines{"begin", "status", "end"}));

   EXPECT_EQ(Feed(Reply(0x21507233)), B_BAD_DATA); // '!Pr3' without a tag
   MessageRef tagged = Reply(0x21507236);
   (void)tagged()->AddString("tag", "anything");
   EXPECT_TRUE(Feed(tagged).IsOK());
   EXPECT_EQ(sub.Take(), (Lines{"begin", "misc 1", "end"}));

   // These calls bypass Feed to check the result alone. A null message is a bad argument, and with
   // no subscriber registered even the reply accepted above is refused.
   EXPECT_EQ(gw.MessageReceivedFromNetwork(MessageRef(), &cookie), B_BAD_ARGUMENT);
   gw.UnregisterSubscriber(&sub);
   EXPECT_EQ(gw.MessageReceivedFromNetwork(tagged, &cookie), B_BAD_OBJECT);
   EXPECT_TRUE(sub.Take().empty());
}

TEST_F(NetworkGatewayTest, ShutdownTellsTheSubscriberOnce)
{
   gw.ConnectedToNetwork(&cookie);
   EXPECT_TRUE(gw.IsConnected());
   gw.GatewayShutdown();
   // The first shutdown lets go of the subscriber, so the second has nobody left to tell.
   gw.GatewayShutdown();
   EXPECT_EQ(sub.Take(), (Lines{"connection", "shutdown"}));
   EXPECT_EQ(gw.GetSubscriber(), nullptr);
   EXPECT_FALSE(gw.IsRegisteredSubscriber(&sub));
}

} // namespace
