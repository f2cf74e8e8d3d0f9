// The editor with the real system client: the discovery list is in name order, replayed or found while it is open,
// a typed address names the new module's system, and against the simulated system in a private network the system's
// row appears, a click on it shows the channel page once both links are up; when the system stops, the discovery
// page says it is lost and keeps its row, the channel page returns with the system, and the row goes once another
// system is picked; among many answers the real system is reached by scrolling and then comes first; without an
// interface that can carry discovery every editor says so, until one comes up.
#include <net/if.h>

#include <gtest/gtest.h>

#include <memory>

#include "corvid/system/SetupSystem.h"
#include "gui/RootView.h"
#include "qorvcommon/settings/CorePortDelta.h"
#include "source/support/JuceMessageLoop.h"
#include "source/support/SyntheticMouse.h"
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

TEST(DiscoverySystemTest, KnownSystemsAndLaterOnesAreListedInNameOrder)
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
   client.DiscoveryUpdate("Aa", systemReport("Core A"));
   EXPECT_EQ(rowTitles(list), (std::vector<juce::String>{"Aa", "Arena", "Beta", "Zeta"}));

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
          c.Expect(list.getRows()[0]->getBounds() == juce::Rectangle<int>(10, 10, 540, 60), "row in the first slot");

          list.getRows()[0]->triggerClick();
          c.Expect(loop.pumpUntil([&] { return root.windowContext.systemName.get() == "Studio"; }),
                   "the click connects to the system by name");
          c.Expect(loop.pumpUntil([&] { return client.isConnected(); }, 15000), "both links connect");
          c.Expect(loop.pumpUntil([&] { return root.singleChannelView.isVisible(); }), "the channel page shows");
          c.Expect(!root.discoveryView.isVisible(), "the discovery page is hidden");

          // The system stops: the editor says it is lost and keeps its row, also once discovery no longer finds it.
          const auto lostRowOnly = [&] {
             return list.getRows().size() == 1 && list.getRows()[0]->getRowTitle() == "Studio" &&
                    list.getRows()[0]->isLost();
          };
          sim.Stop();
          c.Expect(loop.pumpUntil([&] { return root.discoveryView.isVisible(); }, 15000),
                   "the discovery page returns when the links drop");
          c.Expect(loop.pumpUntil([&] { return list.lostNote.isVisible(); }, 15000), "it says the system is lost");
          c.Expect(list.lostNote.getText().contains("\"Studio\" is lost"), "naming it");
          c.Expect(loop.pumpUntil([&] { return client.getKnownSystems().count("Studio") == 0; }, 15000),
                   "discovery no longer finds it");
          c.Expect(lostRowOnly(), "its row stays, marked as lost");
          {
             RootView later(parameters, client);
             c.Expect(later.discoveryView.isVisible() && later.discoveryView.listView.lostNote.isVisible(),
                      "an editor opened meanwhile says it too");
          }

          // It returns: the instance reconnects by itself.
          if (sim.StartInProcess(config).IsError()) return c.Expect(false, "the simulated system starts again");
          c.Expect(loop.pumpUntil([&] { return root.singleChannelView.isVisible(); }, 30000),
                   "the channel page returns with the system");
          c.Expect(!list.lostNote.isVisible(), "the sentence goes");
          c.Expect(loop.pumpUntil([&] { return list.getRows().size() == 1 && !list.getRows()[0]->isLost(); }, 15000),
                   "its row is an ordinary one again");

          // Lost again, and another system picked: the lost one's row goes.
          simsystem::SimSystemConfig hallConfig = config;
          hallConfig.systemName = "Hall";
          hallConfig.portKey = 0x00030000;
          (void)hallConfig.serialNumbers.AddTail(7181);
          corvid_test::SimSystemFixture hall;
          if (hall.StartInProcess(hallConfig).IsError()) return c.Expect(false, "a second system starts");
          c.Expect(loop.pumpUntil([&] { return list.getRows().size() == 2; }, 15000), "the second system is listed");
          sim.Stop();
          c.Expect(loop.pumpUntil([&] { return list.lostNote.isVisible(); }, 15000), "lost again");
          c.Expect(loop.pumpUntil([&] { return client.getKnownSystems().count("Studio") == 0; }, 15000),
                   "discovery no longer finds it");
          c.Expect(list.getRows().size() == 2 && list.getRows()[0]->isLost(), "the lost row first");
          if (list.getRows().size() != 2) return;
          list.getRows()[1]->triggerClick();
          c.Expect(loop.pumpUntil([&] { return root.windowContext.systemName.get() == "Hall"; }),
                   "the click connects to the other system");
          c.Expect(!list.lostNote.isVisible(), "the sentence goes");
          c.Expect(list.getRows().size() == 1 && list.getRows()[0]->getRowTitle() == "Hall",
                   "the lost system's row goes with it");
          c.Expect(loop.pumpUntil([&] { return root.singleChannelView.isVisible() && client.isConnected(); }, 15000),
                   "the other system's channel page shows");
          client.stopDiscovery();
       });
}

// 64 names that any host on the network answers under, all sorting before the real system: in an editor opened
// afterwards the real system's row is the last, reached by scrolling, and a click there connects to it. The button to
// type an address keeps its place and height. From then on the system connected to comes first, in a later editor of
// the same instance and in one of an instance whose session names it.
TEST(DiscoverySystemTest, AmongManyAnswersTheRealSystemIsReachedAndThenComesFirst)
{
   RUN_IN_PRIVATE_NETWORK(
       [](corvid_test::Checks& c)
       {
          constexpr corvid::int16 portDelta = 182;
          corvid::CompleteSetupSystem setup;
          qorvcommon::SetCorePortDelta(portDelta);
          corvid_test::SimSystemFixture sim;
          if (sim.StartInProcess(corvid_test::PrivateNetworkSystemConfig("Studio", portDelta, 0, 0, 5182)).IsError())
             return c.Expect(false, "simulated system starts");

          JuceMessageLoop loop;
          TesseraClient client;
          client.startDiscovery();
          for (int i = 0; i < 64; ++i)
             client.DiscoveryUpdate(corvid::String(juce::String::formatted("Answering host %02d", i).toRawUTF8()),
                                    systemReport("Any host"));
          c.Expect(loop.pumpUntil([&] { return client.getKnownSystems().count("Studio") == 1; }, 15000),
                   "discovery finds the system");

          PluginParametersBase parameters;
          auto root = std::make_unique<RootView>(parameters, client);
          root->setBounds(0, 0, 800, 512);
          auto* list = &root->discoveryView.listView;
          c.Expect(list->getRows().size() == 65 && list->getRows()[64]->getRowTitle() == "Studio",
                   "the real system's row is the last of 65");
          c.Expect(list->connectManuallyButton.getBounds() == juce::Rectangle<int>(0, 432, 560, 60),
                   "the button keeps its place and height");
          if (list->getRows().size() != 65) return;
          DiscoveredSystemsListView::Row& studio = *list->getRows()[64];
          const auto shows = [&] { return list->rowsViewport.getViewArea().contains(studio.getBounds()); };
          c.Expect(!shows(), "out of view at first");
          const juce::MouseWheelDetails down{0.0f, -1.0f, false, false, false};
          for (int turns = 0; turns < 1000 && !shows(); ++turns)
             list->rowsViewport.mouseWheelMove(SyntheticMouse::event(list->rowsViewport, {100.0f, 100.0f}, {}), down);
          c.Expect(shows(), "the wheel scrolls down to it");
          c.Expect(list->getComponentAt(list->getLocalPoint(&studio, studio.getLocalBounds().getCentre())) == &studio,
                   "a click where it shows lands on it");
          studio.triggerClick();
          c.Expect(loop.pumpUntil([&] { return client.isConnected(); }, 15000), "the click connects to it");
          c.Expect(loop.pumpUntil([&] { return root->singleChannelView.isVisible(); }), "the channel page shows");

          root.reset();
          root = std::make_unique<RootView>(parameters, client);
          list = &root->discoveryView.listView;
          c.Expect(list->getRows().size() == 65 && list->getRows()[0]->getRowTitle() == "Studio",
                   "a later editor lists the system connected to first");

          // Another instance whose session names the system.
          TesseraClient reopened;
          reopened.startDiscovery();
          juce::ValueTree session("TesseraControllerState");
          juce::ValueTree child(TesseraClient::IDs()[0]);
          child.setProperty(TesseraClient::IDs()[1], "Studio", nullptr);
          session.appendChild(child, nullptr);
          reopened.setStateInformation(session);
          reopened.DiscoveryUpdate("Answering host 00", systemReport("Any host"));
          PluginParametersBase reopenedParameters;
          RootView reopenedEditor(reopenedParameters, reopened);
          const auto& reopenedList = reopenedEditor.discoveryView.listView;
          c.Expect(loop.pumpUntil([&] { return reopenedList.getRows().size() == 2; }, 15000),
                   "the other instance lists both");
          c.Expect(reopenedList.getRows().size() == 2 && reopenedList.getRows()[0]->getRowTitle() == "Studio",
                   "the system its session names comes first");
          root.reset();
          client.stopDiscovery();
          reopened.stopDiscovery();
       });
}

// Without an interface that can carry discovery, the editor says so in the list's place, naming "Connect manually":
// an editor open then, one opened later and one of a second instance alike. When an interface comes up, the sentence
// goes from each, and the systems on it are listed.
TEST(DiscoverySystemTest, WithoutAnInterfaceTheEditorsSayWhyUntilOneComesUp)
{
   RUN_IN_PRIVATE_NETWORK(
       [](corvid_test::Checks& c)
       {
          constexpr corvid::int16 portDelta = 183;
          corvid::CompleteSetupSystem setup;
          qorvcommon::SetCorePortDelta(portDelta);
          c.Expect(corvid_test::RunCommand("ip link del cv0"), "loopback alone");

          JuceMessageLoop loop;
          TesseraClient first;
          PluginParametersBase parameters;
          RootView openEditor(parameters, first);
          openEditor.setBounds(0, 0, 800, 512);
          const auto& openList = openEditor.discoveryView.listView;
          first.startDiscovery();
          c.Expect(loop.pumpUntil([&] { return openList.noInterfaceNote.isVisible(); }, 15000),
                   "the open editor says that no interface can carry discovery");
          c.Expect(openList.noInterfaceNote.getText().contains("\"Connect manually\""), "and what to do instead");

          RootView laterEditor(parameters, first);
          const auto& laterList = laterEditor.discoveryView.listView;
          c.Expect(laterList.noInterfaceNote.isVisible(), "an editor opened later says it at once");

          TesseraClient second;
          second.startDiscovery();
          PluginParametersBase secondParameters;
          RootView secondEditor(secondParameters, second);
          const auto& secondList = secondEditor.discoveryView.listView;
          c.Expect(loop.pumpUntil([&] { return secondList.noInterfaceNote.isVisible(); }, 15000),
                   "a second instance's editor says it too");

          c.Expect(corvid_test::RunCommand("ip link add cv0 type veth peer name cv1 && ip link set cv0 up && "
                                           "ip link set cv1 up"),
                   "an interface comes up");
          const auto allQuiet = [&]
          {
             return !openList.noInterfaceNote.isVisible() && !laterList.noInterfaceNote.isVisible() &&
                    !secondList.noInterfaceNote.isVisible();
          };
          c.Expect(loop.pumpUntil(allQuiet, 30000), "the sentence goes from every editor");
          c.Expect(openList.rowsViewport.isVisible(), "the list is back in its place");

          corvid_test::SimSystemFixture sim;
          if (sim.StartInProcess(corvid_test::PrivateNetworkSystemConfig("Studio", portDelta, 0, 0, 5183)).IsError())
             return c.Expect(false, "simulated system starts");
          c.Expect(loop.pumpUntil([&] { return openList.getRows().size() == 1; }, 15000),
                   "the system on the new interface is listed");
          first.stopDiscovery();
          second.stopDiscovery();
       });
}
