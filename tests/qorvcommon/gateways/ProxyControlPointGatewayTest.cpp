// Forwarding of the proxy control-point gateway to its proxy and reverse proxy, its fixed answers without them,
// and the process-wide dummy gateway.
#include <functional>

#include <gtest/gtest.h>

#include "qorvcommon/gateways/ProxyControlPointValueUpdateGateway.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/sets/SingleValueSet.h"
#include "support/PlainSubscriber.h"
#include "support/RecordingControlPointGateway.h"

using namespace qorvcommon_test;

namespace proxy_gateway_test
{

/** Arguments every case passes, so that the recorded call can be matched against them. */
struct Args
{
   SingleAddressSet addresses;
   SingleValueSet values;
   // Commands that take a reference are checked by the pointer inside it, so these two are
   // separate objects: swapping source and destination in a copy would show.
   Ref<IControlPointAddressSet> addressRef{new SingleAddressSet()};
   Ref<IControlPointAddressSet> otherRef{new SingleAddressSet()};
   MessageRef msg = GetMessageFromPool(77);
   PlainSubscriber sub;
   MixerFlags flags;
   // Sets two flags, so a gateway that passed on default flags instead of the caller's would
   // record a different hex text.
   Args()
   {
      flags.SetBit(1);
      flags.SetBit(15);
   }
};

// One row of the table the tests below share: how to issue a command, and what a recording target
// must have noted for it. The expectations are functions because the pointers are known only once
// a test has built its own Args.
struct CommandCase
{
   const char* name;
   std::function<status_t(IControlPointValueUpdateGateway&, Args&)> call;
   std::function<const void*(Args&)> first;  // what the target must see as the first argument
   std::function<const void*(Args&)> second; // and as the second one
   std::string text;                         // and as the text argument ("" when none)
};

// For argument slots a command leaves unused; it matches a recorded null pointer.
const void* None(Args&)
{
   return nullptr;
}

// The commands that return a status. Expected flag texts come from a temporary Args, which works
// because its constructor sets the same bits each time. A command added here is run by the
// forwarding, fixed-status and dummy tests alike.
std::vector<CommandCase> CommandCases()
{
   return {
       {"SendMessageToGateway", [](auto& g, Args& x) { return g.SendMessageToGateway(x.msg, &x.sub); },
        [](Args& x) -> const void* { return x.msg(); }, [](Args& x) -> const void* { return &x.sub; }, ""},
       {"AddMixerSubscription", [](auto& g, Args& x) { return g.AddMixerSubscription(x.addresses, &x.sub); },
        [](Args& x) -> const void* { return &x.addresses; }, [](Args& x) -> const void* { return &x.sub; }, ""},
       {"RemoveMixerSubscription", [](auto& g, Args& x) { return g.RemoveMixerSubscription(x.addresses, &x.sub); },
        [](Args& x) -> const void* { return &x.addresses; }, [](Args& x) -> const void* { return &x.sub; }, ""},
       {"RemoveAllMixerSubscriptions", [](auto& g, Args& x) { return g.RemoveAllMixerSubscriptions(&x.sub); },
        [](Args& x) -> const void* { return &x.sub; }, None, ""},
       {"SetControlPointValues",
        [](auto& g, Args& x) { return g.SetControlPointValues(x.addresses, x.values, &x.sub, x.flags); },
        [](Args& x) -> const void* { return &x.addresses; }, [](Args& x) -> const void* { return &x.sub; },
        Args().flags.ToHexString().Cstr()},
       {"AddControlPointValues",
        [](auto& g, Args& x) { return g.AddControlPointValues(x.addresses, x.values, nullptr, &x.values, &x.sub); },
        [](Args& x) -> const void* { return &x.addresses; }, [](Args& x) -> const void* { return &x.sub; }, ""},
       {"RequestControlPointValues",
        [](auto& g, Args& x) { return g.RequestControlPointValues("req", x.addressRef, x.flags, &x.sub); },
        [](Args& x) -> const void* { return x.addressRef(); }, [](Args& x) -> const void* { return &x.sub; },
        std::string("req/") + Args().flags.ToHexString().Cstr()},
       {"CancelControlPointValuesRequest",
        [](auto& g, Args& x) { return g.CancelControlPointValuesRequest("req", &x.sub); },
        [](Args& x) -> const void* { return &x.sub; }, None, "req"},
       {"CopyControlPointValues", [](auto& g, Args& x) { return g.CopyControlPointValues(x.addressRef, x.otherRef); },
        [](Args& x) -> const void* { return x.addressRef(); }, [](Args& x) -> const void* { return x.otherRef(); }, ""},
       {"SendTriggerEvent", [](auto& g, Args&) { return g.SendTriggerEvent("boom"); }, None, None, "boom"},
       {"AddEventSubscription", [](auto& g, Args& x) { return g.AddEventSubscription("ev", &x.sub); },
        [](Args& x) -> const void* { return &x.sub; }, None, "ev"},
       {"RemoveEventSubscription", [](auto& g, Args& x) { return g.RemoveEventSubscription("ev", &x.sub); },
        [](Args& x) -> const void* { return &x.sub; }, None, "ev"},
       {"RemoveAllEventSubscriptions", [](auto& g, Args& x) { return g.RemoveAllEventSubscriptions(&x.sub); },
        [](Args& x) -> const void* { return &x.sub; }, None, ""},
   };
}

TEST(ProxyControlPointGateway, EveryCommandGoesToTheProxyWithItsArgumentsAndResult)
{
   for (const CommandCase& c : CommandCases())
   {
      SCOPED_TRACE(c.name);
      Ref<RecordingControlPointGateway> target(new RecordingControlPointGateway());
      Ref<RecordingControlPointGateway> reverse(new RecordingControlPointGateway());
      // Differs from the fixed status given to the gateway below, so this answer can only have
      // come from the target.
      target()->result = B_ACCESS_DENIED;
      ProxyControlPointValueUpdateGateway gw(target, B_UNIMPLEMENTED);
      gw.SetReverseProxy(reverse);
      Args x;
      EXPECT_EQ(c.call(gw, x), B_ACCESS_DENIED);
      // An assertion that stops the test, since the next line reads the first call and must not do
      // so on an empty list. Exactly one call also rules out forwarding twice.
      ASSERT_EQ(target()->calls.size(), 1u);
      const auto& rec = target()->calls[0];
      EXPECT_EQ(rec.name, c.name);
      // Compares addresses, not contents: the target must be handed the caller's own object, not
      // an equal copy.
      EXPECT_EQ(rec.first, c.first(x));
      EXPECT_EQ(rec.second, c.second(x));
      EXPECT_EQ(rec.text, c.text);
      // A reverse proxy is set, yet commands must travel towards the proxy alone.
      EXPECT_TRUE(reverse()->calls.empty());
   }
}

// Covers two ways of having no proxy: a gateway built from a status alone, and one whose proxy was
// taken away. Each must answer with the status from its own constructor.
TEST(ProxyControlPointGateway, EveryCommandAnswersTheFixedStatusWithoutAProxy)
{
   // Two different statuses, so that an answer built into the gateway could not pass for both.
   const status_t fixedStatuses[] = {B_UNIMPLEMENTED, B_ACCESS_DENIED};
   for (status_t fixed : fixedStatuses)
   {
      Ref<RecordingControlPointGateway> target(new RecordingControlPointGateway());
      ProxyControlPointValueUpdateGateway gw(target, B_NO_ERROR);
      gw.SetProxy(Ref<IControlPointValueUpdateGateway>()); // dropping the proxy restores the fixed answers
      ProxyControlPointValueUpdateGateway bare(fixed);
      for (const CommandCase& c : CommandCases())
      {
         SCOPED_TRACE(c.name);
         Args x;
         EXPECT_EQ(c.call(bare, x), fixed);
         EXPECT_EQ(c.call(gw, x), B_NO_ERROR);
      }
      // The target was dropped before the first command, so it must have seen none of them.
      EXPECT_TRUE(target()->calls.empty());
   }
}

// The target's answers are all unlike the defaults, so true, a non-null pointer or a non-zero time
// proves that the query was forwarded. The bare gateway then shows the defaults themselves.
TEST(ProxyControlPointGateway, QueriesGoToTheProxyAndAnswerFalseNullOrZeroWithoutOne)
{
   Ref<RecordingControlPointGateway> target(new RecordingControlPointGateway());
   target()->heldValue.SetValueInt32(42);
   ProxyControlPointValueUpdateGateway gw(target, B_UNIMPLEMENTED);
   ProxyControlPointValueUpdateGateway bare(B_UNIMPLEMENTED);
   const ControlPointAddress address;
   PlainSubscriber sub;

   EXPECT_TRUE(gw.IsConnected());
   EXPECT_TRUE(gw.IsUpdateFromLocal());
   // The pointer itself must come through: the result is the target's held value, not a copy
   // holding 42.
   EXPECT_EQ(gw.GetSubscribedLocalValue(address), &target()->heldValue);
   EXPECT_TRUE(gw.IsSubscribedLocalValueTimeDependentAtTime(address, 99));
   EXPECT_TRUE(gw.IsRegisteredSubscriber(&sub));
   EXPECT_EQ(gw.GetSystemTime(), 123456789);
   // The list is in call order and complete, so each query reached the target once and caused no
   // further call there. The indexes used below rely on this order.
   EXPECT_EQ(target()->Names(), (std::vector<std::string>{"IsConnected", "IsUpdateFromLocal", "GetSubscribedLocalValue",
                                                          "IsSubscribedLocalValueTimeDependentAtTime",
                                                          "IsRegisteredSubscriber", "GetSystemTime"}));
   // Call 3 is the time-dependence query, whose time 99 is recorded as text; call 4 is the
   // subscriber query.
   EXPECT_EQ(target()->calls[3].text, "99");
   EXPECT_EQ(target()->calls[4].first, &sub);

   EXPECT_FALSE(bare.IsConnected());
   EXPECT_FALSE(bare.IsUpdateFromLocal());
   EXPECT_EQ(bare.GetSubscribedLocalValue(address), nullptr);
   EXPECT_FALSE(bare.IsSubscribedLocalValueTimeDependentAtTime(address, 99));
   EXPECT_FALSE(bare.IsRegisteredSubscriber(&sub));
   EXPECT_EQ(bare.GetSystemTime(), 0);
}

// Sends both directions through one gateway and splits them by target: commands go to the proxy,
// while news coming back goes to the reverse proxy. As these calls return nothing, the recorded
// names are the evidence.
TEST(ProxyControlPointGateway, VoidCommandsGoToTheProxyAndCallbacksToTheReverseProxy)
{
   Ref<RecordingControlPointGateway> target(new RecordingControlPointGateway());
   Ref<RecordingControlPointGateway> reverse(new RecordingControlPointGateway());
   ProxyControlPointValueUpdateGateway gw(target, B_UNIMPLEMENTED);
   gw.SetReverseProxy(reverse);
   Args x;

   gw.BeginGatewayOperationBatch("b");
   // A null label has to be passed on as null; the recorder shows it as "(null)", unlike the "b"
   // of the begin.
   gw.EndGatewayOperationBatch(nullptr);
   gw.RegisterSubscriber(&x.sub, true);
   gw.UnregisterSubscriber(&x.sub);
   gw.GatewayShutdown();
   gw.ControlPointsUpdated(x.addresses, x.values);
   gw.EventsOccurred(x.msg);
   gw.ControlPointValuesRequestReturned("t", x.addressRef, Ref<IControlPointValueSet>());
   gw.GatewayDisconnected();
   gw.GatewayConnected();

   EXPECT_EQ(target()->Names(),
             (std::vector<std::string>{"BeginGatewayOperationBatch", "EndGatewayOperationBatch", "RegisterSubscriber",
                                       "UnregisterSubscriber", "GatewayShutdown"}));
   EXPECT_EQ(target()->calls[0].text, "b");
   EXPECT_EQ(target()->calls[1].text, "(null)");
   EXPECT_EQ(target()->calls[2].text, "true");
   EXPECT_EQ(reverse()->Names(),
             (std::vector<std::string>{"ControlPointsUpdated", "EventsOccurred", "ControlPointValuesRequestReturned",
                                       "GatewayDisconnected", "GatewayConnected"}));
   // The sets are handed on by reference, so the reverse proxy sees the very objects the caller
   // passed.
   EXPECT_EQ(reverse()->calls[0].first, &x.addresses);
   EXPECT_EQ(reverse()->calls[0].second, &x.values);
   EXPECT_EQ(reverse()->calls[1].first, x.msg());
   EXPECT_EQ(reverse()->calls[2].text, "t");

   // Without references, all of these are dropped without harm.
   ProxyControlPointValueUpdateGateway bare(B_UNIMPLEMENTED);
   bare.BeginGatewayOperationBatch("b");
   bare.EndGatewayOperationBatch("b");
   bare.RegisterSubscriber(&x.sub, false);
   bare.ControlPointsUpdated(x.addresses, x.values);
   bare.GatewayConnected();
   bare.GatewayShutdown();
   // The registration above had no proxy to go to, and the gateway keeps no record of its own.
   EXPECT_FALSE(bare.IsRegisteredSubscriber(&x.sub));
}

// Nested received batches are forwarded bracket by bracket, but the gateway's own generation
// counts only the outermost one: two begins and two ends give depth 2 and then generation 1, not
// 2.
TEST(ProxyControlPointGateway, ReceivedBatchesReachTheReverseProxyAndAdvanceTheOwnGenerationOnce)
{
   Ref<RecordingControlPointGateway> target(new RecordingControlPointGateway());
   Ref<RecordingControlPointGateway> reverse(new RecordingControlPointGateway());
   ProxyControlPointValueUpdateGateway gw(target, B_UNIMPLEMENTED);
   gw.SetReverseProxy(reverse);

   gw.BeginGatewayMessageReceivedBatch();
   gw.BeginGatewayMessageReceivedBatch();
   EXPECT_EQ(gw.GetReceivedBatchNestDepth(), 2u);
   // The reverse proxy keeps its own depth, which matches because both begins were passed on.
   EXPECT_EQ(reverse()->GetReceivedBatchNestDepth(), 2u);
   gw.EndGatewayMessageReceivedBatch();
   gw.EndGatewayMessageReceivedBatch();

   EXPECT_EQ(gw.GetReceivedBatchGeneration(), 1u);
   EXPECT_FALSE(gw.IsInsideReceivedBatch());
   EXPECT_EQ(reverse()->Names(),
             (std::vector<std::string>{"BeginGatewayMessageReceivedBatch", "BeginGatewayMessageReceivedBatch",
                                       "EndGatewayMessageReceivedBatch", "EndGatewayMessageReceivedBatch"}));
   // Received batches concern the receiving side, so the proxy hears nothing of them.
   EXPECT_TRUE(target()->calls.empty());

   // The gateway's own count must advance even with no reverse proxy to forward to.
   ProxyControlPointValueUpdateGateway bare(B_UNIMPLEMENTED);
   bare.BeginGatewayMessageReceivedBatch();
   bare.EndGatewayMessageReceivedBatch();
   EXPECT_EQ(bare.GetReceivedBatchGeneration(), 1u);
}

TEST(ProxyControlPointGateway, ReferencesKeepTheirCountingChoice)
{
   // Declared before the gateways that hold its address, so it still exists when the uncounted one
   // is destroyed at the end of the test.
   int destroyed = 0;
   RecordingControlPointGateway* counted = new RecordingControlPointGateway(&destroyed);
   // Lives on the stack, so it may only be given to references made with false; a counted one
   // would try to delete it.
   RecordingControlPointGateway uncounted(&destroyed);
   {
      ProxyControlPointValueUpdateGateway gw(B_UNIMPLEMENTED);
      gw.SetProxy(Ref<IControlPointValueUpdateGateway>(counted)); // the gateway now owns it
      gw.SetReverseProxy(Ref<IControlPointValueUpdateGateway>(&uncounted, false));
      EXPECT_EQ(destroyed, 0);
      // The gateway's fixed status is B_UNIMPLEMENTED, so B_NO_ERROR shows that the counted proxy
      // answered.
      EXPECT_EQ(gw.AddMixerSubscription(SingleAddressSet(), nullptr), B_NO_ERROR);

      gw.SetProxy(Ref<IControlPointValueUpdateGateway>(&uncounted, false)); // replacing releases the old one
      EXPECT_EQ(destroyed, 1);
   }
   EXPECT_EQ(destroyed, 1); // the uncounted one outlives the gateway
   // Being set as proxy and reverse proxy, and the gateway's destruction, must not call anything
   // on it.
   EXPECT_TRUE(uncounted.calls.empty());
}

// Access is answered by the gateway itself: it allows what its proxy would refuse, without asking
// it.
TEST(ProxyControlPointGateway, AccessIsNotForwarded)
{
   Ref<RecordingControlPointGateway> target(new RecordingControlPointGateway());
   target()->accessAllowed = false;
   ProxyControlPointValueUpdateGateway gw(target, B_UNIMPLEMENTED);
   EXPECT_FALSE(target()->IsAccessAllowed(0, nullptr));
   // Forgets the direct question above, so that the final check covers only what the gateway does.
   target()->calls.clear();
   EXPECT_TRUE(gw.IsAccessAllowed(0, nullptr));
   EXPECT_TRUE(target()->calls.empty());
}

// Repeated requests return the same object, which behaves like a proxy gateway without a proxy:
// fixed B_UNIMPLEMENTED for commands, and false, zero or null for queries. Access is the exception
// and is allowed.
TEST(DummyMixerGateway, IsOneInstanceThatRefusesEverything)
{
   IControlPointValueUpdateGateway* dummy = GetDummyMixerGateway();
   ASSERT_NE(dummy, nullptr);
   EXPECT_EQ(GetDummyMixerGateway(), dummy);
   Args x;
   for (const CommandCase& c : CommandCases())
   {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(c.call(*dummy, x), B_UNIMPLEMENTED);
   }
   EXPECT_FALSE(dummy->IsConnected());
   EXPECT_EQ(dummy->GetSystemTime(), 0);
   EXPECT_EQ(dummy->GetSubscribedLocalValue(ControlPointAddress()), nullptr);
   EXPECT_TRUE(dummy->IsAccessAllowed(0, nullptr));
   dummy->RegisterSubscriber(&x.sub, true);
   // Registering leaves no trace, so this subscriber does not carry over to other users of the
   // shared instance.
   EXPECT_FALSE(dummy->IsRegisteredSubscriber(&x.sub));
   // No counted reference holds the shared instance after all these calls.
   EXPECT_EQ(dummy->GetRefCount(), 0u);
}

} // namespace proxy_gateway_test
