// The hub's value requests: the upstream tag that names the subscriber, results handed only to the registered
// subscriber still waiting for that tag, cancellation, the metering split answered as one result, and results
// with forged or malformed tags.
#include <gtest/gtest.h>

#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/util/PointerTags.h"
#include "support/HubTestSupport.h"

using namespace hub_test;

namespace
{

// The subscribers are members of the derived class, so they are destroyed before the journal they
// write to, which belongs to HubFixture.
class HubRequests : public HubFixture
{
protected:
   // Both subscribers register with the hub, because a request from an unregistered one is
   // refused. The false declines the batch completion, so no "done" entries turn up in these
   // journals.
   void SetUp() override
   {
      HubFixture::SetUp();
      s1.SetMixerGateway(hub(), false);
      s2.SetMixerGateway(hub(), false);
   }

   AddressSetRef Set(std::initializer_list<int> ns) { return AddressSetRef(newnothrow ListAddressSet(Addrs(ns))); }
   // Builds the tag the hub is expected to send upstream: the subscriber's address as 16 letters,
   // a colon, then the subscriber's own tag unchanged.
   std::string Upstream(const void* s, const char* tag) { return std::string(PointerToASCII(s).Cstr()) + ":" + tag; }
   // Plays the system's reply to a request. The tag is the full upstream one, and the n-th value
   // belongs to the n-th address.
   void Answer(const std::string& tag, std::initializer_list<int> ns, std::initializer_list<int32> vs)
   {
      hub()->ControlPointValuesRequestReturned(tag.c_str(), Set(ns), ValueSetRef(newnothrow ListValueSet(Vals(vs))));
   }

   JournalSubscriber s1{"s1", journal}, s2{"s2", journal};
};

} // namespace

// Both subscribers use the same tag "t", so the address prefix is all that keeps their two
// requests apart.
TEST_F(HubRequests, AResultReachesOnlyTheSubscriberThatAskedAndOnlyOnce)
{
   ASSERT_TRUE(hub()->RequestControlPointValues("t", Set({1, 2}), MixerFlags(), &s1).IsOK());
   ASSERT_TRUE(hub()->RequestControlPointValues("t", Set({3}), MixerFlags(), &s2).IsOK());
   const auto sent = up()->Named("RequestControlPointValues");
   ASSERT_EQ(sent.size(), 2u);
   EXPECT_EQ(sent[0].text, Upstream(&s1, "t"));
   // 16 letters for the address, one colon and the single letter "t" make 18.
   EXPECT_EQ(sent[0].text.size(), 18u);
   EXPECT_EQ(sent[1].text, Upstream(&s2, "t"));
   EXPECT_EQ(Indices(sent[0].addresses), std::vector<int>({1, 2}));

   Answer(Upstream(&s1, "t"), {1, 2}, {5, 6});
   EXPECT_EQ(journal, std::vector<std::string>({"s1 result t"}));
   ASSERT_EQ(s1.results.size(), 1u);
   EXPECT_EQ(s1.results[0].second[1].GetValueInt32(), 6);

   Answer(Upstream(&s1, "t"), {1, 2}, {5, 6}); // the same answer again: no longer pending
   EXPECT_EQ(journal.size(), 1u);
   Answer(Upstream(&s2, "t"), {3}, {7});
   EXPECT_EQ(journal, std::vector<std::string>({"s1 result t", "s2 result t"}));
}

// The subscriber gets back what follows the first colon, after the 16 letters. Cutting at the last
// colon would hand s1 "b" instead of "a:b".
TEST_F(HubRequests, ATagWithColonsIsKeptWhole)
{
   ASSERT_TRUE(hub()->RequestControlPointValues("a:b", Set({1}), MixerFlags(), &s1).IsOK());
   Answer(Upstream(&s1, "a:b"), {1}, {1});
   EXPECT_EQ(journal, std::vector<std::string>({"s1 result a:b"}));
}

TEST_F(HubRequests, RefusedRequestsLeaveNothingPending)
{
   JournalSubscriber stranger("x", journal);
   EXPECT_EQ(hub()->RequestControlPointValues("t", Set({1}), MixerFlags(), &stranger), B_ERROR);
   EXPECT_EQ(hub()->RequestControlPointValues("t", AddressSetRef(), MixerFlags(), &s1), B_ERROR);
   // An error from the proxy is passed back unchanged, and the request that failed must not stay
   // in the pending table.
   up()->result = B_IO_ERROR;
   EXPECT_EQ(hub()->RequestControlPointValues("t", Set({1}), MixerFlags(), &s1), B_IO_ERROR);
   up()->result = B_NO_ERROR;
   hub()->GatewayDisconnected();
   EXPECT_EQ(hub()->RequestControlPointValues("t", Set({1}), MixerFlags(), &s1), B_ERROR);
   // The cancel finds nothing, so neither the failed upstream call nor the refusal while
   // disconnected left an entry behind.
   EXPECT_EQ(hub()->CancelControlPointValuesRequest("t", &s1), B_DATA_NOT_FOUND);
   hub()->GatewayConnected();
   journal.clear();
   // The tag is well formed and s1 is registered, but nothing is pending under it, so the answer
   // is dropped.
   Answer(Upstream(&s1, "t"), {1}, {1});
   EXPECT_TRUE(journal.empty());
   // The earlier refusals do not block the tag: the same one is accepted once the hub is connected
   // and the proxy takes the call.
   ASSERT_TRUE(hub()->RequestControlPointValues("t", Set({1}), MixerFlags(), &s1).IsOK());
}

TEST_F(HubRequests, ACancelledRequestIsForgottenHereAndUpstream)
{
   ASSERT_TRUE(hub()->RequestControlPointValues("t", Set({1}), MixerFlags(), &s1).IsOK());
   ASSERT_TRUE(hub()->CancelControlPointValuesRequest("t", &s1).IsOK());
   const auto cancels = up()->Named("CancelControlPointValuesRequest");
   ASSERT_EQ(cancels.size(), 1u);
   // The cancel has to carry the same prefixed tag as the request, or the proxy could not match
   // the two.
   EXPECT_EQ(cancels[0].text, Upstream(&s1, "t"));
   // An answer may already be on its way when the cancel is sent; it must not reach s1 any more.
   Answer(Upstream(&s1, "t"), {1}, {1});
   EXPECT_TRUE(journal.empty());
   EXPECT_EQ(hub()->CancelControlPointValuesRequest("t", &s1), B_DATA_NOT_FOUND);
}

TEST_F(HubRequests, ForgedAndMalformedTagsReachNobody)
{
   // This genuine request stays pending while the forged tags arrive, so a tag that is wrongly
   // accepted would show up in the journal.
   ASSERT_TRUE(hub()->RequestControlPointValues("t", Set({1}), MixerFlags(), &s1).IsOK());
   JournalSubscriber gone("g", journal);
   // The prefix made from this address decodes to a real pointer, so the hub has to look it up
   // among its registered subscribers before calling anything through it.
   int notASubscriber = 0;
   const std::string forged[] = {
       "",
       "t",
       "ABC:t",                                       // shorter than 16 letters
       std::string(PointerToASCII(&s1).Cstr()) + "t", // no colon
       Upstream(&notASubscriber, "t"),                // names memory that is no subscriber
       Upstream(&gone, "t"),                          // a subscriber that never registered
       std::string("ZZZZZZZZZZZZZZZZ:t"),             // not letters of the encoding
       Upstream(&s1, "other"),                        // a tag it never asked
   };
   for (const std::string& tag : forged) Answer(tag, {1}, {1});
   // The genuine tag still works after the eight forged ones. Null sets complete the request too,
   // and the journal marks such a result with "null".
   hub()->ControlPointValuesRequestReturned(Upstream(&s1, "t").c_str(), AddressSetRef(), ValueSetRef());
   EXPECT_EQ(journal, std::vector<std::string>({"s1 result t null"}));
}

// Updates wait until the received batch ends. A result handed over at once would overtake them,
// and s1 would see the result before the value 4 that arrived ahead of it.
TEST_F(HubRequests, AResultIsHandedOverAfterTheUpdatesReceivedBeforeIt)
{
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1}), &s1).IsOK());
   ASSERT_TRUE(hub()->RequestControlPointValues("t", Set({1}), MixerFlags(), &s1).IsOK());
   hub()->BeginGatewayMessageReceivedBatch();
   hub()->ControlPointsUpdated(Addrs({1}), Vals({4}));
   Answer(Upstream(&s1, "t"), {1}, {4});
   hub()->EndGatewayMessageReceivedBatch();
   EXPECT_EQ(journal, std::vector<std::string>({"s1 A1=4", "s1 result t"}));
}

TEST_F(HubRequests, AMixedRequestIsSplitUnderOneTagAndAnsweredOnceWithBothHalves)
{
   Ref<MeteringRecorder> meter(newnothrow MeteringRecorder);
   hub()->SetMixerGateway(meter(), true);
   ControlPointAddress metered;
   ASSERT_TRUE(metered.FromString("Input Dynamics Meter 1").IsOK());
   // A precondition of the test: without this flag the address would count as plain and the
   // request would not be split.
   ASSERT_TRUE(GetAddressInfo(metered).GetFlags().IsBitSet(CP_FLAG_UDP_METER));

   // The metered address sits between two plain ones, so the proxy's half also shows that the
   // remaining addresses keep their order.
   const AddressSetRef mixed(newnothrow ListAddressSet(A(1), metered, A(2)));
   ASSERT_TRUE(hub()->RequestControlPointValues("t", mixed, MixerFlags(), &s1).IsOK());
   const auto toProxy = up()->Named("RequestControlPointValues");
   const auto toMeter = meter()->Named("RequestControlPointValues");
   ASSERT_EQ(toProxy.size(), 1u);
   ASSERT_EQ(toMeter.size(), 1u);
   EXPECT_EQ(Indices(toProxy[0].addresses), std::vector<int>({1, 2}));
   ASSERT_EQ(toMeter[0].addresses.size(), 1u);
   EXPECT_EQ(toMeter[0].addresses[0], metered);
   EXPECT_EQ(toProxy[0].text, Upstream(&s1, "t"));
   EXPECT_EQ(toMeter[0].text, std::string(PointerToASCII(&s1).Cstr()) + ";t"); // the metering gateway's half

   // The metering half comes back first, under its own tag with the semicolon.
   hub()->ControlPointValuesRequestReturned(toMeter[0].text.c_str(), AddressSetRef(newnothrow ListAddressSet(metered)),
                                            ValueSetRef(newnothrow ListValueSet(I32(9))));
   EXPECT_TRUE(journal.empty()); // the first half waits for the second
   Answer(toProxy[0].text, {1, 2}, {5, 6});
   EXPECT_EQ(journal, std::vector<std::string>({"s1 result t"}));
   ASSERT_EQ(s1.results.size(), 1u);
   // One metered address and two plain ones are joined into a single result of three, with as many
   // values.
   EXPECT_EQ(s1.results[0].first.size(), 3u);
   EXPECT_EQ(s1.results[0].second.size(), 3u);

   // With metering disabled, or all addresses plain, everything goes to the proxy.
   hub()->SetUDPMulticastDisabled(true);
   // The set still holds the metered address, yet the meter's count stays at the one request made
   // earlier.
   ASSERT_TRUE(hub()->RequestControlPointValues("u", mixed, MixerFlags(), &s1).IsOK());
   EXPECT_EQ(meter()->Named("RequestControlPointValues").size(), 1u);
   hub()->SetUDPMulticastDisabled(false);
   // Detaches the metering gateway while the local reference still keeps it alive.
   hub()->SetMixerGateway(nullptr, false);
}
