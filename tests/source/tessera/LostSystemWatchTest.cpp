// When the connected system counts as lost: both links were up together and one is down now; a connection that never
// had both up is still being made. Only the followed module's links count, and following another starts afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "qorvcommon/glue/CoreConnectionModule.h"
#include "source/support/FakeConnectionModule.h"
#include "tessera/LostSystemWatch.h"

namespace
{
/** A module of the library's kind (so that it has a name) with gateways whose connection states the test sets. */
class NamedModule : public qorvcommon::CoreConnectionModule, public FakeConnectionModule
{
public:
   template <typename Target>
   explicit NamedModule(const Target& target) : qorvcommon::CoreConnectionModule(nullptr, target, noGateways)
   {
   }

private:
   static qorvcommon::ICoreConnectionGateways* noGateways(qorvcommon::INetworkTransmitter&) { return nullptr; }
};

std::vector<qorvcommon::IControlPointValueSubscriber*> mixerSubscribers(const FakeConnectionModule& module)
{
   std::vector<qorvcommon::IControlPointValueSubscriber*> held;
   for (const auto& call : module.mixer.calls)
      if (call.name == "RegisterSubscriber" && module.mixer.Holds(call.first) &&
          std::find(held.begin(), held.end(), call.first) == held.end())
         held.push_back(static_cast<qorvcommon::IControlPointValueSubscriber*>(const_cast<void*>(call.first)));
   return held;
}

/** Sets both links' states and tells the subscribers of the one that changed, as a connection does. */
void setLinks(FakeConnectionModule& module, bool automation, bool mixer)
{
   if (module.mixer.connected != mixer)
   {
      module.mixer.connected = mixer;
      for (auto* subscriber : mixerSubscribers(module)) subscriber->MixerGatewayConnectionStateChanged();
   }
   if (module.automation.connected != automation) module.automation.ChangeConnectionState(automation);
}
} // namespace

TEST(LostSystemWatchTest, LostOnlyOnceBothLinksWereUpAndOneDropped)
{
   NamedModule module(corvid::String("Studio")); // outlives the watch that follows it
   int changes = 0;
   LostSystemWatch watch([&] { ++changes; });
   setLinks(module, false, false);
   watch.follow(&module);
   EXPECT_FALSE(watch.getLost().isLost());

   const struct
   {
      bool automation, mixer, lost;
      int changes;
   } steps[] = {
       {true, false, false, 0},                          // connecting: one link up
       {false, false, false, 0},                         // that link dropped before the other came: still connecting
       {false, true, false, 0},  {true, true, false, 0}, // both up
       {false, true, true, 1},                           // the automation link drops: lost
       {false, false, true, 1},                          // the other one too: still the same loss
       {true, false, true, 1},                           // one back is not enough
       {true, true, false, 2},                           // both back
       {true, false, true, 3},                           // the control-point link drops
       {true, true, false, 4},
   };
   for (const auto& step : steps)
   {
      setLinks(module, step.automation, step.mixer);
      EXPECT_EQ(watch.getLost().isLost(), step.lost) << step.automation << step.mixer;
      EXPECT_EQ(changes, step.changes) << step.automation << step.mixer;
   }

   setLinks(module, false, true);
   EXPECT_EQ(watch.getLost(), (LostSystemWatch::LostSystem{"Studio", "Studio"}));
}

TEST(LostSystemWatchTest, FollowingAnotherModuleStartsAfreshAndForgetsTheFirst)
{
   corvid::IPAddress address;
   ASSERT_FALSE(address.SetFromString("10.0.0.7").IsError());
   NamedModule first(corvid::String("Studio"));
   NamedModule second{qorvcommon::IPAddressAndPortKey(address, 0)}; // made from an address
   int changes = 0;
   LostSystemWatch watch([&] { ++changes; });
   watch.follow(&first); // both links up already: a drop is a loss
   setLinks(first, false, true);
   ASSERT_TRUE(watch.getLost().isLost());
   ASSERT_EQ(changes, 1);

   setLinks(second, false, false);
   watch.follow(&second);
   EXPECT_FALSE(watch.getLost().isLost()) << "a new module is not lost before it was up";
   EXPECT_EQ(changes, 1) << "following tells nothing: the follower says what changed";
   EXPECT_TRUE(mixerSubscribers(first).empty()) << "the first module's gateways are left";
   EXPECT_TRUE(first.automation.subscribers.empty());
   EXPECT_EQ(mixerSubscribers(second).size(), 1u);

   setLinks(first, true, true);
   setLinks(first, false, false);
   EXPECT_EQ(changes, 1) << "the first module's links no longer count";

   setLinks(second, true, true);
   setLinks(second, true, false);
   // Made from an address: the name shown is the address, and discovery lists no name for it.
   const auto shown = juce::String(qorvcommon::IPAddressAndPortKey(address, 0).ToString(true).Cstr());
   EXPECT_EQ(watch.getLost(), (LostSystemWatch::LostSystem{shown, ""}));
   EXPECT_EQ(changes, 2);

   watch.follow(nullptr);
   EXPECT_FALSE(watch.getLost().isLost());
   EXPECT_TRUE(second.automation.subscribers.empty());
   EXPECT_TRUE(mixerSubscribers(second).empty());
   setLinks(second, true, true);
   setLinks(second, false, false);
   EXPECT_EQ(changes, 2);
}
