// The editor window and its root view: which page shows as connection modules come and their two gateways
// connect and drop, the system name shown, and the gateways followed.
#include <gtest/gtest.h>

#include "gui/PluginEditor.h"
#include "gui/RootView.h"
#include "qorvcommon/glue/CoreConnectionModule.h"
#include "source/support/BareAudioProcessor.h"
#include "source/support/FakeConnectionModule.h"
#include "source/support/FakeTesseraClient.h"
#include "source/support/JuceMessageLoop.h"

namespace
{
using Page = WindowContext::SelectedPage;

// The library's connection module as the client hands it out, never started and without gateways.
class UnstartedCoreModule : public qorvcommon::CoreConnectionModule, public ITesseraConnectionModule
{
public:
   // The tests pass either a name or an address with a key; the template hands both on unchanged,
   // so one class serves both kinds of target.
   template <typename Target>
   explicit UnstartedCoreModule(const Target& target) : qorvcommon::CoreConnectionModule(nullptr, target, noGateways)
   {
   }
   // Both gateways are null here, so whoever follows this module has to check before subscribing
   // or asking for a connection state.
   qorvcommon::IControlPointValueUpdateGateway* GetMixerGateway() override { return nullptr; }
   qorvcommon::IAutomationUpdateGateway* GetAutomationGateway() override { return nullptr; }

private:
   // Passed to the base constructor as the factory for the gateways. It is static because the base
   // is built before this object exists.
   static qorvcommon::ICoreConnectionGateways* noGateways(qorvcommon::INetworkTransmitter&) { return nullptr; }
};

// No root view exists until a test calls open(), so a test can first put the client and the module
// into the state the editor should find. Afterwards the fakes are changed and the result is read
// from the view.
class RootViewTest : public ::testing::Test
{
protected:
   // Reads the page from the two views' own visibility rather than from the selected page in the
   // window context, so it proves that the selection reached the screen. Showing both views, or
   // neither, fails the expectation.
   Page page() const
   {
      EXPECT_NE(root->discoveryView.isVisible(), root->singleChannelView.isVisible()) << "exactly one page shows";
      return root->singleChannelView.isVisible() ? WindowContext::SINGLE_CHANNEL : WindowContext::DISCOVERY;
   }

   // The root view has several base classes, so its address is first converted to the subscriber
   // type that the gateway deals in; only then can it be found in the list.
   bool follows(const qorvcommon_test::RecordingAutomationGateway& gateway) const
   {
      const qorvcommon::IAutomationSubscriber* self = root.get();
      return std::find(gateway.subscribers.begin(), gateway.subscribers.end(), self) != gateway.subscribers.end();
   }

   // Assigning builds the new view before the old one is destroyed. A test that means "closed,
   // then opened again" must call root.reset() first.
   void open() { root = std::make_unique<RootView>(parameters, client); }

   // The order matters: the mixer flag is set silently, and the automation change then notifies
   // the root view, which finds both new states in place. The other way round it would judge the
   // page by the old mixer state.
   static void setStates(FakeConnectionModule& module, bool automation, bool mixer)
   {
      module.mixer.connected = mixer;
      module.automation.ChangeConnectionState(automation);
   }

   JuceMessageLoop loop;
   PluginParametersBase parameters;
   FakeTesseraClient client;
   FakeConnectionModule module;
   // Declared last and so destroyed first: the closing view takes itself off the client's and the
   // gateways' lists, which must still exist then.
   std::unique_ptr<RootView> root;
};
} // namespace

TEST_F(RootViewTest, OpensOnDiscoveryWithoutAModuleAndOnTheChannelPageWhenTheClientIsConnected)
{
   open();
   EXPECT_EQ(root->getBounds(), juce::Rectangle<int>(0, 0, 800, 512));
   EXPECT_EQ(root->discoveryView.getBounds(), root->getLocalBounds());
   EXPECT_EQ(root->singleChannelView.getBounds(), root->getLocalBounds());
   EXPECT_EQ(page(), WindowContext::DISCOVERY);
   EXPECT_EQ(root->windowContext.systemName.get(), "");
   EXPECT_EQ(&root->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());

   root.reset();
   // Set before open(), because the page is chosen while the view is built. There is still no
   // module, so the client's connected state alone brings up the channel page.
   client.connected = true;
   open();
   EXPECT_EQ(page(), WindowContext::SINGLE_CHANNEL);
}

TEST_F(RootViewTest, AnExistingModuleShowsTheChannelPageAtOnceThenThePageRuleApplies)
{
   // The module is placed in the client without an announcement, so the view has to fetch it while
   // being built. Both links are down, which the page rule would answer with discovery; the first
   // page therefore does not come from that rule.
   setStates(module, false, false);
   client.currentModule = &module;
   open();
   EXPECT_EQ(page(), WindowContext::SINGLE_CHANNEL) << "links not up yet";
   EXPECT_EQ(root->windowContext.systemName.get(), "n/a");
   EXPECT_TRUE(module.mixer.Holds(static_cast<qorvcommon::IControlPointValueSubscriber*>(root.get())));
   EXPECT_TRUE(follows(module.automation));

   struct Step
   {
      bool automation, mixer;
      Page expected;
   };
   // The channel page needs both links up. Each partly connected state is followed by a full
   // connection, so a page that got stuck would be noticed. The last step leaves both links down,
   // which the checks after the loop build on.
   const Step steps[] = {
       {true, false, WindowContext::DISCOVERY},  {true, true, WindowContext::SINGLE_CHANNEL},
       {false, true, WindowContext::DISCOVERY},  {true, true, WindowContext::SINGLE_CHANNEL},
       {false, false, WindowContext::DISCOVERY},
   };
   for (const auto& step : steps)
   {
      setStates(module, step.automation, step.mixer);
      EXPECT_EQ(page(), step.expected) << step.automation << step.mixer;
   }
   // Setting the flag directly notifies nobody, so the mixer callback is called by hand. It has to
   // look at both links: mixer up with automation down stays on discovery, and once automation is
   // up the same callback gives the channel page.
   module.mixer.connected = true;
   root->MixerGatewayConnectionStateChanged();
   EXPECT_EQ(page(), WindowContext::DISCOVERY) << "the automation link is still down";
   module.automation.connected = true;
   root->MixerGatewayConnectionStateChanged();
   EXPECT_EQ(page(), WindowContext::SINGLE_CHANNEL);
}

TEST_F(RootViewTest, ANewModuleMovesToItsGatewaysAndShowsTheChannelPage)
{
   open();
   client.announce(module);
   FakeConnectionModule second;
   // Brings up discovery first, so that the next announcement causes a visible change. It must
   // happen while the view still follows this module.
   setStates(module, false, false);
   EXPECT_EQ(page(), WindowContext::DISCOVERY);

   client.announce(second);
   EXPECT_EQ(page(), WindowContext::SINGLE_CHANNEL);
   const auto* asMixerSubscriber = static_cast<qorvcommon::IControlPointValueSubscriber*>(root.get());
   EXPECT_FALSE(module.mixer.Holds(asMixerSubscriber));
   EXPECT_FALSE(follows(module.automation));
   EXPECT_TRUE(second.mixer.Holds(asMixerSubscriber));
   EXPECT_TRUE(follows(second.automation));

   // The system button's way back: the discovery page without touching the connection.
   root->windowContext.selectedPage.set(WindowContext::DISCOVERY);
   EXPECT_EQ(page(), WindowContext::DISCOVERY);

   // The subscriber address was taken earlier because root.get() is null from here on. Closing
   // must remove the view from the second module's gateways and from the client.
   root.reset();
   EXPECT_FALSE(second.mixer.Holds(asMixerSubscriber));
   EXPECT_TRUE(second.automation.subscribers.empty());
   EXPECT_TRUE(client.listeners.empty());
}

// A lost system shows the discovery page, which says so: in the editor open then, and in one opened while it is lost,
// although the module is there (which alone shows the channel page). Its return brings the channel page back through
// the links' states.
TEST_F(RootViewTest, ALostSystemShowsTheDiscoveryPageAlsoInAnEditorOpenedMeanwhile)
{
   open();
   client.announce(module);
   setStates(module, true, true);
   ASSERT_EQ(page(), WindowContext::SINGLE_CHANNEL);

   // One link down is enough for discovery; the report that follows adds the note about the lost
   // system.
   setStates(module, false, true);
   client.reportLostSystem({"Studio", "Studio"});
   EXPECT_EQ(page(), WindowContext::DISCOVERY);
   EXPECT_TRUE(root->discoveryView.listView.lostNote.isVisible());

   root.reset();
   // The loss was reported before this view existed, so it has to ask the client for it while
   // being built.
   open();
   EXPECT_EQ(page(), WindowContext::DISCOVERY) << "opened while the system is lost";
   EXPECT_TRUE(root->discoveryView.listView.lostNote.isVisible());

   setStates(module, true, true);
   // An empty report means that nothing is lost any more and takes the note away.
   client.reportLostSystem({});
   EXPECT_EQ(page(), WindowContext::SINGLE_CHANNEL);
   EXPECT_FALSE(root->discoveryView.listView.lostNote.isVisible());
}

TEST_F(RootViewTest, AModuleWithoutGatewaysFallsBackToDiscoveryAtTheNextStateChange)
{
   open();
   UnstartedCoreModule bare(corvid::String("Hall A"));
   client.announce(bare);
   EXPECT_EQ(page(), WindowContext::SINGLE_CHANNEL);
   EXPECT_EQ(root->windowContext.systemName.get(), "Hall A");
   // There is no gateway to send this notice, so the test calls the callback itself. Missing
   // gateways count as not connected, which gives discovery.
   root->AutomationGatewayConnectionStateChanged();
   EXPECT_EQ(page(), WindowContext::DISCOVERY);
}

TEST_F(RootViewTest, SystemNameIsTheModulesNameOrItsAddressText)
{
   corvid::IPAddress address;
   ASSERT_FALSE(address.SetFromString("10.0.0.7").IsError());
   // The expected text comes from the library's own formatting. The assertion after it makes sure
   // that the text really holds the address, so the comparisons below cannot pass on an empty
   // string.
   const auto bare = juce::String(qorvcommon::IPAddressAndPortKey(address, 0).ToString(false).Cstr());
   ASSERT_TRUE(bare.contains("10.0.0.7"));

   UnstartedCoreModule byName(corvid::String("Studio B"));
   UnstartedCoreModule byAddress(qorvcommon::IPAddressAndPortKey(address, 0));
   UnstartedCoreModule byAddressAndKey(qorvcommon::IPAddressAndPortKey(address, 3));
   FakeConnectionModule other;
   EXPECT_EQ(RootView::displayNameOf(byName), "Studio B");
   EXPECT_EQ(RootView::displayNameOf(byAddress), bare);
   // A key of 0 is left out of the name, while 3 is appended after the bracketed address.
   EXPECT_EQ(RootView::displayNameOf(byAddressAndKey), "[" + bare + "]:3");
   EXPECT_EQ(RootView::displayNameOf(other), "n/a");
}

namespace
{
// An editor needs a processor to refer to. The test builds the editor directly and does not ask
// this class for one.
class SilentProcessor : public BareAudioProcessor
{
public:
   bool hasEditor() const override { return true; }
};
} // namespace

TEST_F(RootViewTest, EditorIsAFixedWindowHoldingTheRootView)
{
   // Declared outside the inner block so that it outlives the editor. The block's end destroys the
   // editor, and the client's list must be empty after that.
   SilentProcessor processor;
   {
      PluginEditor editor(processor, parameters, client);
      EXPECT_EQ(editor.getBounds(), juce::Rectangle<int>(0, 0, 800, 512));
      EXPECT_EQ(editor.getRootView().getBounds(), editor.getLocalBounds());
      EXPECT_FALSE(editor.isResizable());
      EXPECT_EQ(editor.getRootView().getParentComponent(), &editor);
      EXPECT_TRUE(editor.getRootView().isVisible());
      const ITesseraClientSubscriber* rootView = &editor.getRootView();
      EXPECT_NE(std::find(client.listeners.begin(), client.listeners.end(), rootView), client.listeners.end());
   }
   EXPECT_TRUE(client.listeners.empty());
}
