// The editor with the real system client: the discovery list replays the known systems in name order, a typed
// address names the new module's system, and against the simulated system in a private network the system's row
// appears, a click on it shows the channel page once both links are up, and the row and the page go when the
// system stops.
#include <net/if.h>

#include <gtest/gtest.h>

#include "corvid/system/SetupSystem.h"
#include "gui/RootView.h"
#include "qorvcommon/settings/CorePortDelta.h"
#include "source/support/JuceMessageLoop.h"
#include "support/PrivateNetwork.h"
#include "support/SimSystemFixture.h"
#include "tessera/TesseraClient.h"

namespace
{
corvid::MessageRef systemReport(const char* moduleName)
{
   corvid::MessageRef report = corvid::GetMessageFromPool();
   corvid::MessageRef record = corvid::GetMessageFromPool();
   (void)record()->AddString("mlname", moduleName);
   (void)report()->AddMessage("modinfo", record);
   return report;
}

std::vector<juce::String> rowTitles(const DiscoveredSystemsListView& list)
{
   std::vector<juce::String> titles;
   for (auto* row : list.getRows()) titles.push_back(row->getRowTitle());
   return titles;
}

qorvcommon::ICoreConnectionGateways* noGateways(qorvcommon::INetworkTransmitter&)
{
   return nullptr;
}
} // namespace

TEST(DiscoverySystemTest, KnownSystemsReplayInNameOrderAndLaterOnesFollowInReportOrder)
{
   JuceMessageLoop loop;
   TesseraClient client(&noGateways);
   client.DiscoveryUpdate("Zeta", systemReport("Core Z"));
   client.DiscoveryUpdate("Arena", systemReport("Core A"));
   client.DiscoveryUpdate("Hall", systemReport("Core H"));

   PluginParametersBase parameters;
   RootView root(parameters, client);
   const auto& list = root.discoveryView.listView;
   EXPECT_EQ(rowTitles(list), (std::vector<juce::String>{"Arena", "Hall", "Zeta"}));
   EXPECT_EQ(list.getRows()[2]->getRowSubtitle(), "Core Z");

   client.DiscoveryUpdate("Beta", systemReport("Core B"));
   client.DiscoveryUpdate("Hall", corvid::MessageRef());
   EXPECT_EQ(rowTitles(list), (std::vector<juce::String>{"Arena", "Zeta", "Beta"}));

   // A typed address: the new module's system is named by its address.
   auto& box = root.discoveryView.listView.addressBox;
   box.editor.setText("no address", false);
   box.editor.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
   loop.pump();
   EXPECT_EQ(box.editor.getText(), "");
   EXPECT_EQ(root.windowContext.selectedPage.get(), WindowContext::DISCOVERY);

   box.editor.setText("127.0.0.1", false);
   box.editor.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
   loop.pump();
   EXPECT_EQ(root.windowContext.selectedPage.get(), WindowContext::SINGLE_CHANNEL);
   EXPECT_TRUE(root.windowContext.systemName.get().contains("127.0.0.1")) << root.windowContext.systemName.get();
}

TEST(DiscoverySystemTest, RowsAndPagesFollowTheSimulatedSystem)
{
   RUN_IN_PRIVATE_NETWORK(
       [](corvid_test::Checks& c)
       {
          constexpr corvid::int16 portDelta = 181;
          corvid::CompleteSetupSystem setup;
          qorvcommon::SetCorePortDelta(portDelta);
          simsystem::SimSystemConfig config;
          config.systemName = "Studio";
          config.moduleName = "Engine";
          config.portDelta = portDelta;
          config.interfaceIndex = if_nametoindex("cv0");
          config.meterStreams = 0;
          corvid_test::SimSystemFixture sim;
          if (sim.StartInProcess(config).IsError()) return c.Expect(false, "simulated system starts");

          JuceMessageLoop loop;
          TesseraClient client;
          PluginParametersBase parameters;
          RootView root(parameters, client);
          root.setBounds(0, 0, 800, 512);
          const auto& list = root.discoveryView.listView;
          client.startDiscovery();

          c.Expect(loop.pumpUntil([&] { return list.getRows().size() == 1; }, 15000), "the system's row appears");
          if (list.getRows().size() != 1) return;
          c.Expect(list.getRows()[0]->getRowTitle() == "Studio", "row named for the system");
          c.Expect(list.getRows()[0]->getRowSubtitle() == "Engine", "row shows the module name");
          c.Expect(list.getRows()[0]->getBounds() == juce::Rectangle<int>(10, 50, 540, 60), "row in the first slot");

          list.getRows()[0]->triggerClick();
          c.Expect(loop.pumpUntil([&] { return root.windowContext.systemName.get() == "Studio"; }),
                   "the click connects to the system by name");
          c.Expect(loop.pumpUntil([&] { return client.isConnected(); }, 15000), "both links connect");
          c.Expect(loop.pumpUntil([&] { return root.singleChannelView.isVisible(); }), "the channel page shows");
          c.Expect(!root.discoveryView.isVisible(), "the discovery page is hidden");

          sim.Stop();
          c.Expect(loop.pumpUntil([&] { return root.discoveryView.isVisible(); }, 15000),
                   "the discovery page returns when the links drop");
          c.Expect(loop.pumpUntil([&] { return list.getRows().isEmpty(); }, 15000), "the system's row vanishes");
          client.stopDiscovery();
       });
}
