// The automation subscriber's attach/detach rules, the proxy automation gateway's forwarding and fixed answers,
// and the process-wide dummy automation gateway.
#include <functional>

#include <gtest/gtest.h>

#include "corvid/regex/StringQueryFilter.h"
#include "qorvcommon/automation/ProxyAutomationUpdateGateway.h"
#include "support/RecordingAutomationGateway.h"

using namespace qorvcommon_test;

namespace
{

// Adds nothing to IAutomationSubscriber but its constructors, so what the tests observe through it
// is the base class's own behaviour, with or without a gateway given at construction.
class PlainSubscriber : public IAutomationSubscriber
{
public:
   using IAutomationSubscriber::IAutomationSubscriber;
};

/** Arguments every case passes, so that the recorded call can be matched against them. */
struct Args
{
   // Held here so that the object outlives the call and its address can still be compared with the
   // recorded one.
   ConstRef<QueryFilter> filter{new StringQueryFilter("name", StringQueryFilter::OP_EQUAL_TO, "x")};
   MessageRef msg = GetMessageFromPool(5);
   Queue<String> paths;
   Queue<ConstRef<QueryFilter>> filters;
   // Attached to no gateway, so creating and destroying an Args adds no registration to a target's
   // recorded calls.
   PlainSubscriber sub;
   AutomationUploadFlags flags;
   // One bit is set so that the flags differ from a default-constructed set; flags lost on the way
   // would change the recorded text.
   Args() { flags.SetBit(AUTOMATION_UPLOAD_FLAG_SUPPRESS_REPLY); }
};

using Ptr = std::function<const void*(Args&)>;

// One gateway operation and the trace it must leave. The same table is run against a proxy with a
// target, proxies without a usable one, and the dummy, so an operation added here is checked in
// all three situations.
struct CommandCase
{
   // Compared with the recorded call's name as well as shown in the failure trace, so it must be
   // spelled as the recording gateway spells it.
   const char* name;
   std::function<status_t(IAutomationUpdateGateway&, Args&)> call;
   // A function instead of a pointer, because the Args whose addresses are expected is made only
   // when the case runs.
   Ptr first;  // what the target must see as the first pointer argument
   Ptr second; // and as the second one
   // The arguments that are not matched as pointers, joined by '|': the tag "t" and the number 3
   // give "t|3", and a null string shows as "(null)".
   std::string text;
};

// For cases where no pointer is expected in that position; the recorded one must then be null.
const Ptr none = [](Args&) -> const void* { return nullptr; };
const Ptr sub = [](Args& x) -> const void* { return &x.sub; };
// Yields the object behind the reference, so a match shows that the very same filter was handed
// on, not an equal copy.
const Ptr filter = [](Args& x) -> const void* { return x.filter(); };
const Ptr msg = [](Args& x) -> const void* { return x.msg(); };

std::vector<CommandCase> CommandCases()
{
   // Computed from the same Args constructor the cases use, so the expected text follows the flag
   // set there. The temporary dies at the end of this statement, hence the copy into a
   // std::string.
   const std::string flagsText = Args().flags.ToHexString().Cstr();
   return {
       {"SendMessageToGateway", [](auto& g, Args& x) { return g.SendMessageToGateway(x.msg, &x.sub); }, msg, sub, ""},
       {"AddAutomationSubscription",
        [](auto& g, Args& x) { return g.AddAutomationSubscription("a/*", x.filter, &x.sub, true); }, filter, sub,
        "a/*|quietly"},
       {"RemoveAutomationSubscription",
        [](auto& g, Args& x) { return g.RemoveAutomationSubscription("a/*", x.filter, &x.sub); }, filter, sub, "a/*"},
       {"RemoveAllAutomationSubscriptions", [](auto& g, Args& x) { return g.RemoveAllAutomationSubscriptions(&x.sub); },
        sub, none, ""},
       {"RequestAutomationNodeValues", [](auto& g, Args& x) { return g.RequestAutomationNodeValues("b", x.filter); },
        filter, none, "b"},
       {"RequestAutomationNodeSubtrees",
        [](auto& g, Args& x) { return g.RequestAutomationNodeSubtrees(x.paths, x.filters, "t", 3, &x.sub); },
        [](Args& x) -> const void* { return &x.paths; }, sub, "t|3"},
       {"CancelAutomationNodeSubtreesRequest",
        [](auto& g, Args& x) { return g.CancelAutomationNodeSubtreesRequest("t", &x.sub); }, sub, none, "t"},
       {"UploadAutomationNodeValues", [](auto& g, Args& x) { return g.UploadAutomationNodeValues("c", x.msg); }, msg,
        none, "c"},
       {"UploadAutomationNodeValue",
        [](auto& g, Args& x) { return g.UploadAutomationNodeValue("d/", x.msg, &x.sub, x.flags, "k", nullptr); }, msg,
        sub, "d/|" + flagsText + "|k|(null)"},
       {"RemoveAutomationNodes", [](auto& g, Args& x) { return g.RemoveAutomationNodes("e", x.filter); }, filter, none,
        "e"},
       {"UpdateLastInsertedNodes", [](auto& g, Args& x) { return g.UpdateLastInsertedNodes(x.msg); }, msg, none, ""},
       {"MoveIndexEntry", [](auto& g, Args&) { return g.MoveIndexEntry("f/", nullptr); }, none, none, "f/|(null)"},
       {"PingServer", [](auto& g, Args& x) { return g.PingServer("p", true, &x.sub); }, sub, none, "p|core"},
       {"SetSubscriberStatusSubscriptionString",
        [](auto& g, Args& x) { return g.SetSubscriberStatusSubscriptionString("ml*", &x.sub); }, sub, none, "ml*"},
   };
}

} // namespace

class AutomationSubscriberTest : public ::testing::Test
{
protected:
   // Fixture members outlive the test body, so a subscriber local to a test can still unregister
   // from them in its destructor.
   RecordingAutomationGateway a, b;
};

TEST_F(AutomationSubscriberTest, DefaultsIgnoreCallbacksAndAnswerUnimplemented)
{
   PlainSubscriber s;
   EXPECT_EQ(s.MiscMessageReceivedFromGateway(GetMessageFromPool(1)), B_UNIMPLEMENTED);
   s.AutomationUpdateBatchBeginning();
   s.AutomationEntryUpdated("x", MessageRef());
   s.NodeIndexEntryInserted("x", 0, "k");
   s.ServerPonged("t");
   s.AutomationUpdateBatchEnding();
   // Without a gateway the getter answers the shared dummy, not null, while the validity query
   // still says false.
   EXPECT_EQ(s.GetAutomationGateway(), GetDummyAutomationGateway());
   EXPECT_FALSE(s.IsAutomationGatewayValid());
}

TEST_F(AutomationSubscriberTest, ConstructorRegistersAndDestructorUnregisters)
{
   {
      // The inner scope ends the subscriber's life before the recorded names are read.
      PlainSubscriber s(&a);
      EXPECT_TRUE(a.Holds(&s));
      EXPECT_EQ(s.GetAutomationGateway(), &a);
      EXPECT_TRUE(s.IsAutomationGatewayValid());
   }
   EXPECT_EQ(a.Names(), (std::vector<std::string>{"RegisterSubscriber", "UnregisterSubscriber"}));
}

TEST_F(AutomationSubscriberTest, SetAutomationGatewayMovesBetweenGatewaysAndIgnoresTheSameOne)
{
   PlainSubscriber s(&a);
   s.SetAutomationGateway(&a);
   // Still just the registration from the constructor: setting the same gateway neither
   // unregisters nor registers again.
   EXPECT_EQ(a.calls.size(), 1u);

   s.SetAutomationGateway(&b);
   EXPECT_FALSE(a.Holds(&s));
   EXPECT_TRUE(b.Holds(&s));

   s.SetAutomationGateway(nullptr);
   EXPECT_FALSE(b.Holds(&s));
   // One registration and one unregistration; passing null detaches like a move to another gateway
   // does.
   EXPECT_EQ(b.calls.size(), 2u);
   EXPECT_FALSE(s.IsAutomationGatewayValid());

   s.SetAutomationGateway(GetDummyAutomationGateway()); // attached to the dummy is no gateway
   EXPECT_FALSE(s.IsAutomationGatewayValid());
   s.SetAutomationGateway(nullptr);
}

TEST_F(AutomationSubscriberTest, AfterTheShutDownNoticeDestructionCallsNothing)
{
   {
      PlainSubscriber s(&a);
      // The notice detaches the subscriber without an unregister call, and the destructor then has
      // no gateway left to call.
      s.AutomationGatewayShuttingDown();
      EXPECT_FALSE(s.IsAutomationGatewayValid());
   }
   EXPECT_EQ(a.Names(), (std::vector<std::string>{"RegisterSubscriber"}));
}

TEST(AutomationGatewayBase, SubscriptionSourceTagIsKeptUntilReplaced)
{
   RecordingAutomationGateway g;
   EXPECT_TRUE(g.GetSubscriptionSourceTag().IsEmpty());
   g.SetSubscriptionSourceTag("0000000000001234,0000000000005678");
   EXPECT_STREQ(g.GetSubscriptionSourceTag().Cstr(), "0000000000001234,0000000000005678");
   EXPECT_TRUE(g.IsAccessAllowed(3, nullptr));
}

TEST(ProxyAutomationGateway, RegistersWithItsTargetAndUnregistersWhenDestroyed)
{
   RecordingAutomationGateway target;
   // The proxy is both a gateway and a subscriber, and the two base parts may have different
   // addresses, so the subscriber one is kept. After the proxy is gone it is only compared, not
   // dereferenced.
   const void* proxyAsSubscriber = nullptr;
   {
      ProxyAutomationUpdateGateway gw(&target, B_UNIMPLEMENTED);
      proxyAsSubscriber = static_cast<IAutomationSubscriber*>(&gw);
      EXPECT_TRUE(target.Holds(proxyAsSubscriber));
   }
   EXPECT_FALSE(target.Holds(proxyAsSubscriber));
   EXPECT_EQ(target.calls.size(), 2u);
}

TEST(ProxyAutomationGateway, EveryOperationGoesToTheTargetWithItsArgumentsAndResult)
{
   for (const CommandCase& c : CommandCases())
   {
      SCOPED_TRACE(c.name);
      RecordingAutomationGateway target;
      // Differs from the proxy's fixed status below, so the result shows which of the two
      // answered.
      target.result = B_ACCESS_DENIED;
      ProxyAutomationUpdateGateway gw(&target, B_UNIMPLEMENTED);
      // Drops the registration made by the proxy's constructor, leaving exactly the forwarded call
      // to count.
      target.calls.clear();
      Args x;
      EXPECT_EQ(c.call(gw, x), B_ACCESS_DENIED);
      // Stops the test on a mismatch, since the next lines index the first call.
      ASSERT_EQ(target.calls.size(), 1u);
      EXPECT_EQ(target.calls[0].name, c.name);
      EXPECT_EQ(target.calls[0].first, c.first(x));
      EXPECT_EQ(target.calls[0].second, c.second(x)); // the caller, not the proxy
      EXPECT_EQ(target.calls[0].text, c.text);
   }
}

TEST(ProxyAutomationGateway, WithoutAUsableTargetEveryOperationAnswersTheFixedStatus)
{
   RecordingAutomationGateway target;
   ProxyAutomationUpdateGateway none(B_ACCESS_DENIED);
   // The dummy itself answers B_UNIMPLEMENTED, so getting B_ACCESS_DENIED shows that the proxy
   // treats it as no target and does not forward to it.
   ProxyAutomationUpdateGateway toDummy(GetDummyAutomationGateway(), B_ACCESS_DENIED);
   ProxyAutomationUpdateGateway afterShutdown(&target, B_ACCESS_DENIED);
   afterShutdown.AutomationGatewayShuttingDown(); // what the target's GatewayShutdown() tells it
   // Forgets the registration of afterShutdown, so that the final check sees only calls made after
   // the notice.
   target.calls.clear();

   for (ProxyAutomationUpdateGateway* gw : {&none, &toDummy, &afterShutdown})
   {
      for (const CommandCase& c : CommandCases())
      {
         SCOPED_TRACE(c.name);
         Args x;
         EXPECT_EQ(c.call(*gw, x), B_ACCESS_DENIED);
      }
      Args x;
      EXPECT_FALSE(gw->IsConnected());
      EXPECT_EQ(gw->GetUpdateBatchAutomationAddsCounter(), 0u);
      EXPECT_FALSE(gw->IsRegisteredSubscriber(&x.sub));
      gw->RegisterSubscriber(&x.sub);
      gw->BeginGatewayOperationBatch("b");
      gw->EndGatewayOperationBatch("b");
      gw->GatewayShutdown();
   }
   EXPECT_TRUE(target.calls.empty());
}

TEST(ProxyAutomationGateway, QueriesAndVoidOperationsAreForwarded)
{
   RecordingAutomationGateway target;
   ProxyAutomationUpdateGateway gw(&target, B_UNIMPLEMENTED);
   target.calls.clear();
   PlainSubscriber s;

   EXPECT_TRUE(gw.IsConnected());
   // 17 is the target's answer; a proxy without a usable target answers 0.
   EXPECT_EQ(gw.GetUpdateBatchAutomationAddsCounter(), 17u);
   EXPECT_TRUE(gw.IsRegisteredSubscriber(&s));
   gw.RegisterSubscriber(&s);
   gw.UnregisterSubscriber(&s);
   gw.BeginGatewayOperationBatch("ops");
   gw.EndGatewayOperationBatch(nullptr);
   gw.GatewayShutdown();

   EXPECT_EQ(target.Names(),
             (std::vector<std::string>{"IsConnected", "GetUpdateBatchAutomationAddsCounter", "IsRegisteredSubscriber",
                                       "RegisterSubscriber", "UnregisterSubscriber", "BeginGatewayOperationBatch",
                                       "EndGatewayOperationBatch", "GatewayShutdown"}));
   // Calls 2 and 3 are IsRegisteredSubscriber and RegisterSubscriber; both must name the caller's
   // subscriber, not the proxy.
   EXPECT_EQ(target.calls[2].first, &s);
   EXPECT_EQ(target.calls[3].first, &s);
   EXPECT_EQ(target.calls[5].text, "ops");
   EXPECT_EQ(target.calls[6].text, "(null)");
}

TEST(ProxyAutomationGateway, ReceivedBatchesAndAccessAreNotForwarded)
{
   RecordingAutomationGateway target;
   ProxyAutomationUpdateGateway gw(&target, B_UNIMPLEMENTED);
   target.calls.clear();

   // Two nested begins and their two ends count as one batch: the generation becomes 1, not 2, and
   // the proxy keeps this nesting itself without telling the target.
   gw.BeginGatewayMessageReceivedBatch();
   gw.BeginGatewayMessageReceivedBatch();
   gw.EndGatewayMessageReceivedBatch();
   gw.EndGatewayMessageReceivedBatch();
   EXPECT_EQ(gw.GetReceivedBatchGeneration(), 1u);
   EXPECT_FALSE(gw.IsInsideReceivedBatch());
   EXPECT_TRUE(gw.IsAccessAllowed(0, nullptr));
   EXPECT_TRUE(target.calls.empty());
}

TEST(DummyAutomationGateway, IsOneInstanceThatRefusesEverything)
{
   IAutomationUpdateGateway* dummy = GetDummyAutomationGateway();
   ASSERT_NE(dummy, nullptr);
   EXPECT_EQ(GetDummyAutomationGateway(), dummy);
   // One Args serves all the cases, as only the returned status is compared here.
   Args x;
   for (const CommandCase& c : CommandCases())
   {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(c.call(*dummy, x), B_UNIMPLEMENTED);
   }
   EXPECT_FALSE(dummy->IsConnected());
   EXPECT_EQ(dummy->GetUpdateBatchAutomationAddsCounter(), 0u);
   // Fetching the dummy, even repeatedly, leaves no counted reference on the shared instance.
   EXPECT_EQ(dummy->GetRefCount(), 0u);
}
