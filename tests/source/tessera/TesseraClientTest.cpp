// The system client without a network: discovery reports handed in directly, connection modules whose gateways
// cannot be made (so no connection thread ever starts), listeners, touches and the saved state.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "source/support/JuceMessageLoop.h"
#include "source/support/RecordingClientListener.h"
#include "source/support/SpdlogCapture.h"
#include "tessera/TesseraClient.h"

using Strings = std::vector<std::string>;
using PluginLog::Level;

namespace
{

// Given to the client as the function that makes its gateways. The null result makes a module's
// Start() fail with "Bad Object", the error line that the connecting test looks for.
qorvcommon::ICoreConnectionGateways* noGateways(qorvcommon::INetworkTransmitter&)
{
   return nullptr;
}

/** A discovery result with one "modinfo" record per entry: null entries give a record without "mlname". */
corvid::MessageRef systemReport(std::initializer_list<const char*> moduleNames)
{
   // An empty list still gives a valid report, just without records. That differs from the empty
   // MessageRef the tests hand in to say that a system is lost.
   corvid::MessageRef report = corvid::GetMessageFromPool();
   for (const char* moduleName : moduleNames)
   {
      corvid::MessageRef record = corvid::GetMessageFromPool();
      // A null entry leaves the field out instead of adding an empty text: this is the record that
      // makes a listener read "n/a" as the system's name.
      if (moduleName) (void)record()->AddString("mlname", moduleName);
      (void)record()->AddInt32("mltype", 7);
      (void)report()->AddMessage("modinfo", record);
   }
   return report;
}

// The key a module should hold for a bare address. The port is given as 0, so a comparison also
// checks that the client put no port of its own into the key.
qorvcommon::IPAddressAndPortKey keyOf(const char* text)
{
   return qorvcommon::IPAddressAndPortKey(corvid::String(text), 0, false);
}

class TesseraClientTest : public ::testing::Test
{
protected:
   // Compares the whole text of a line, where log.count() is also satisfied by a part of it.
   int linesReading(Level level, const std::string& text) const
   {
      int n = 0;
      for (const auto& line : log.lines()) n += ((line.level == level) && (line.text == text)) ? 1 : 0;
      return n;
   }

   // Members are constructed before this body runs, so the message loop and the log capture are in
   // place when the client is made.
   TesseraClientTest() { client = std::make_unique<TesseraClient>(&noGateways); }

   // Has the client save into a new parent on each call, so the result shows its state at that
   // moment. IDs()[0] is the type of the client's child, IDs()[1] the property with the system
   // name and IDs()[2] the one with the address.
   juce::ValueTree savedState() const
   {
      juce::ValueTree parent("Plugin");
      client->getStateInformation(parent);
      return parent.getChildWithName(TesseraClient::IDs()[0]);
   }

   // The order of these members matters: the client is declared last and so destroyed first, while
   // the loop and the log capture still exist.
   JuceMessageLoop loop;
   SpdlogCapture log;
   std::unique_ptr<TesseraClient> client;
};

} // namespace

TEST_F(TesseraClientTest, DiscoveryReportsTellListenersOfNewSystemsAndOfEveryLoss)
{
   RecordingClientListener first("first"), second("second");
   Strings order;
   // Both listeners add their name to this one list, which shows who was told first; the events of
   // each show only its own sequence.
   first.callOrder = second.callOrder = &order;
   client->addListener(&first);
   client->addListener(&second);

   client->DiscoveryUpdate("Studio", systemReport({"Engine", "Other"}));
   client->DiscoveryUpdate("Studio", systemReport({"Renamed"})); // known already: nobody is told
   client->DiscoveryUpdate("Bare", systemReport({}));
   client->DiscoveryUpdate("Nameless", systemReport({nullptr}));
   client->DiscoveryUpdate("Ghost", corvid::MessageRef()); // never seen, still reported lost
   client->DiscoveryUpdate("Studio", corvid::MessageRef());
   client->DiscoveryUpdate("Studio", systemReport({"Back"})); // found again after the loss

   // The brackets hold the name from the first record only: "Engine" and "Other" give [Engine]. A
   // report without records gives empty brackets.
   const Strings expected = {"found Studio [Engine]", "found Bare []",      "found Nameless [n/a]", "lost Ghost",
                             "lost Studio",           "found Studio [Back]"};
   EXPECT_EQ(first.events, expected);
   EXPECT_EQ(second.events, expected);
   // Six events for two listeners make 12 entries in pairs, so the even places 0 to 10 hold
   // whoever was told first.
   ASSERT_EQ(order.size(), 12u);
   for (std::size_t i = 0; i < order.size(); i += 2) EXPECT_EQ(order[i], "first") << "first registered is told first";

   // Bare, Nameless and the returned Studio. Ghost's loss was reported without adding an entry.
   EXPECT_EQ(client->getKnownSystems().size(), 3u);

   // Names come from the network: bytes that are no UTF-8 are carried, not read past.
   first.events.clear();
   // \xC3 opens a two-byte UTF-8 sequence and \xF0\x9F a four-byte one. Both are cut short by the
   // end of the string, where a decoder that goes by the first byte alone would read on past the
   // terminator.
   client->DiscoveryUpdate("\xC3", systemReport({"\xF0\x9F"}));
   client->DiscoveryUpdate("\xC3", corvid::MessageRef());
   EXPECT_EQ(first.events.size(), 2u);
   EXPECT_EQ(client->getKnownSystems().size(), 3u);
   // The process's discovery writes the lines about systems, once for all instances.
   EXPECT_TRUE(log.lines().empty());
}

// Repeats are treated differently by the two ways to connect: the same name leaves the module
// alone, the same address makes a new one. The recorded request is either a name or an address, so
// each successful change from one to the other must remove the other property.
TEST_F(TesseraClientTest, ConnectingReplacesTheModuleTellsListenersLastFirstAndRecordsTheRequest)
{
   RecordingClientListener first("first"), second("second");
   Strings order;
   first.callOrder = second.callOrder = &order;
   client->addListener(&first);
   client->addListener(&second);
   EXPECT_FALSE(client->isConnected());

   client->connectWithSystemName("Studio");
   TesseraConnectionModule* byName = client->getConnectionModule();
   ASSERT_NE(byName, nullptr);
   EXPECT_EQ(std::string(byName->GetSystemName().Cstr()), "Studio");
   EXPECT_EQ(first.lastModule, static_cast<ITesseraConnectionModule*>(byName));
   // The reverse of the order for discovery reports, where the first registered is told first. The
   // test with listeners that leave depends on this order.
   EXPECT_EQ(order, (Strings{"second", "first"}));
   EXPECT_EQ(savedState()[TesseraClient::IDs()[1]].toString(), "Studio");
   EXPECT_FALSE(savedState().hasProperty(TesseraClient::IDs()[2]));
   // The gateways could not be made: the failure is logged and the module stays all the same.
   EXPECT_EQ(log.count(Level::error, "mCoreConnectionModule->Start() returned error: Bad Object"), 1);
   EXPECT_FALSE(client->isConnected());

   client->connectWithSystemName("Studio");
   EXPECT_EQ(client->getConnectionModule(), byName);
   // The equal pointer alone proves little, since a new module could be placed where the old one
   // was freed. The event count, still 1, shows that no second module was announced.
   EXPECT_EQ(first.events.size(), 1u);
   EXPECT_EQ(log.count(Level::info, "Already connecting to \"Studio\", not doing anything now"), 1);

   EXPECT_TRUE(client->connectWithIpAddress("10.0.0.1"));
   TesseraConnectionModule* byAddress = client->getConnectionModule();
   ASSERT_NE(byAddress, nullptr);
   EXPECT_EQ(byAddress->GetIPAddressAndPortKey(), keyOf("10.0.0.1"));
   EXPECT_EQ(std::string(byAddress->GetSystemName().Cstr()), "");
   EXPECT_EQ(second.lastModule, static_cast<ITesseraConnectionModule*>(byAddress));
   EXPECT_FALSE(savedState().hasProperty(TesseraClient::IDs()[1]));
   EXPECT_EQ(savedState()[TesseraClient::IDs()[2]].toString(), "10.0.0.1");

   // The same address again is a new module; an address that does not parse changes nothing.
   EXPECT_TRUE(client->connectWithIpAddress("10.0.0.1"));
   // The third event is what shows the new module. From here on byAddress may point to a deleted
   // one and must not be used.
   EXPECT_EQ(first.events, (Strings{"module", "module", "module"}));
   // Refused in turn: an address with a port, an empty text, a host name and an address with three
   // parts instead of four. The log is not cleared in between, so a count of 1 needs the bad text
   // itself in the compared line.
   for (const char* bad : {"10.0.0.1:5", "", "studio.local", "10.0.0"})
   {
      SCOPED_TRACE(bad);
      TesseraConnectionModule* before = client->getConnectionModule();
      EXPECT_FALSE(client->connectWithIpAddress(bad));
      EXPECT_EQ(client->getConnectionModule(), before);
      EXPECT_EQ(linesReading(Level::error, std::string("Could not parse IP address: \"") + bad + "\""), 1);
   }
   EXPECT_EQ(first.events.size(), 3u);
   EXPECT_EQ(savedState()[TesseraClient::IDs()[2]].toString(), "10.0.0.1");
}

// addListener() itself does the catching up, before it returns: first the current module, if there
// is one, then the known systems. No turn of the message loop is needed.
TEST_F(TesseraClientTest, ANewListenerIsBroughtUpToDateOnceEachTimeItIsAdded)
{
   client->connectWithSystemName("Studio");
   client->DiscoveryUpdate("Zeta", systemReport({"Z"}));
   client->DiscoveryUpdate("Alpha", systemReport({"A"}));

   RecordingClientListener late;
   client->addListener(&late);
   // The systems come in order of name, not of discovery: Zeta was reported before Alpha.
   const Strings replay = {"module", "found Alpha [A]", "found Zeta [Z]"};
   EXPECT_EQ(late.events, replay);
   EXPECT_EQ(late.lastModule, static_cast<ITesseraConnectionModule*>(client->getConnectionModule()));

   client->addListener(&late);
   client->addListener(nullptr);
   // Adding the listener again repeats the three events, 3 + 3 = 6. The null listener is ignored.
   EXPECT_EQ(late.events.size(), 6u);
   late.events.clear();
   client->DiscoveryUpdate("Beta", systemReport({"B"}));
   EXPECT_EQ(late.events, (Strings{"found Beta [B]"})) << "added twice, listed once";

   client->removeListener(&late);
   client->DiscoveryUpdate("Gamma", systemReport({"G"}));
   // Still only the Beta event: one removal is enough, though the listener was added twice.
   EXPECT_EQ(late.events.size(), 1u);
}

// The callbacks run while the client is walking through its listeners, so the list changes under
// that walk. One listener is even deleted before its turn, and a call to it would touch freed
// memory.
TEST_F(TesseraClientTest, ListenersThatLeaveDuringANotificationAreSkippedSafely)
{
   auto a = std::make_unique<RecordingClientListener>("a");
   auto b = std::make_unique<RecordingClientListener>("b");
   auto c = std::make_unique<RecordingClientListener>("c");
   // The client gets plain pointers and the test keeps the ownership, so a listener has to be
   // removed before it is deleted.
   for (auto* l : {a.get(), b.get(), c.get()}) client->addListener(l);

   // Told last-registered first: c leaves and takes a with it, so only b is told after it.
   c->onNotified = [&]
   {
      client->removeListener(c.get());
      client->removeListener(a.get());
      a.reset();
   };
   client->connectWithSystemName("Studio");
   EXPECT_EQ(c->events, (Strings{"module"}));
   EXPECT_EQ(b->events, (Strings{"module"}));
   c->onNotified = nullptr;
   c->events.clear();

   // Told first-registered first: b removes c, which is then not told.
   b->onNotified = [&] { client->removeListener(c.get()); };
   client->DiscoveryUpdate("Studio", systemReport({"Engine"}));
   EXPECT_EQ(b->events.back(), "found Studio [Engine]");
   EXPECT_TRUE(c->events.empty());
}

TEST_F(TesseraClientTest, TouchesGiveOneActivationAndOneReleasePerControlAndChannel)
{
   // Declared outside the block so that it is still alive and registered when the subscriptions
   // end and the releases arrive.
   RecordingClientListener listener;
   client->addListener(&listener);
   {
      // A touch lasts as long as its Subscription. Only the first one for a control and channel is
      // announced as touched, and only the end of the last one as released. Here second still
      // holds XY on channel 3 after first is gone, so "released 3 1" comes from second, at the
      // very end.
      Subscription first = client->touchChannelXY(3);
      Subscription second = client->touchChannelXY(3);
      Subscription other = client->touchChannelCrossfade(3);
      Subscription spread = client->touchChannelSpread(4);
      Subscription rate = client->touchChannelRate(5);
      Subscription level = client->touchMixLevel();
      // Six touches give five events. The first number is the channel, the second the control: XY
      // 1, crossfade 2, spread 3, rate 4, mix level 5. The mix level belongs to no channel and
      // reports 0.
      EXPECT_EQ(listener.events, (Strings{"touched 3 1", "touched 3 2", "touched 4 3", "touched 5 4", "touched 0 5"}));
      listener.events.clear();
      // Assigning an empty Subscription gives up the touch that first held.
      first = Subscription();
      EXPECT_TRUE(listener.events.empty()) << "another touch of XY on channel 3 is still held";
   }
   // Released in reverse order of declaration.
   EXPECT_EQ(listener.events,
             (Strings{"released 0 5", "released 5 4", "released 4 3", "released 3 2", "released 3 1"}));
}

TEST_F(TesseraClientTest, RestoringAStateConnectsOnTheNextTurnOfTheLoop)
{
   struct Case
   {
      const char* name;
      const char* address;
      const char* expectedName; // after the loop turn; null: no connection
      const char* expectedAddress;
   };
   const Case cases[] = {
       {"Studio", nullptr, "Studio", nullptr},
       {nullptr, "192.168.1.20", nullptr, "192.168.1.20"},
       {"Studio", "192.168.1.20", "Studio", nullptr}, // the name wins
       {nullptr, nullptr, nullptr, nullptr},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(std::string(c.name ? c.name : "-") + " / " + (c.address ? c.address : "-"));
      // A new client for each case, as a module left from the case before would break the check
      // for null below. The log is cleared after the exchange, so only lines from the restore are
      // counted.
      client = std::make_unique<TesseraClient>(&noGateways);
      log.clear();
      juce::ValueTree parent("Plugin");
      juce::ValueTree child(TesseraClient::IDs()[0]);
      // A null leaves the property out, so the case tests a missing value and not an empty one.
      if (c.name) child.setProperty(TesseraClient::IDs()[1], c.name, nullptr);
      if (c.address) child.setProperty(TesseraClient::IDs()[2], c.address, nullptr);
      parent.appendChild(child, nullptr);

      client->setStateInformation(parent);
      // setStateInformation() only posts the connecting step; the step runs in the pump below.
      EXPECT_EQ(client->getConnectionModule(), nullptr) << "nothing before the loop runs";
      loop.pump();

      TesseraConnectionModule* module = client->getConnectionModule();
      if (c.expectedName == nullptr && c.expectedAddress == nullptr)
      {
         EXPECT_EQ(module, nullptr);
         EXPECT_EQ(log.count(Level::info, "TesseraClient state restored, but no previously connected system available"),
                   1);
         continue;
      }
      ASSERT_NE(module, nullptr);
      if (c.expectedName)
      {
         EXPECT_EQ(std::string(module->GetSystemName().Cstr()), c.expectedName);
      }
      if (c.expectedAddress)
      {
         EXPECT_EQ(module->GetIPAddressAndPortKey(), keyOf(c.expectedAddress));
      }
      // A missing property reads as an empty text, hence the "" for a null name. In the case with
      // both values the address is gone afterwards: what is saved is the request that was made,
      // not the state that was read.
      EXPECT_EQ(savedState()[TesseraClient::IDs()[1]].toString(), c.expectedName ? c.expectedName : "");
      EXPECT_EQ(savedState().hasProperty(TesseraClient::IDs()[2]), c.expectedAddress != nullptr);
   }
}

TEST_F(TesseraClientTest, ARestoreWithoutTheChildOrAfterTheClientIsGoneChangesNothing)
{
   client->connectWithSystemName("Studio");
   TesseraConnectionModule* module = client->getConnectionModule();
   juce::ValueTree foreign("Plugin");
   // The parent has a child, but of another type, so the client finds nothing of its own in it.
   foreign.appendChild(juce::ValueTree("SomethingElse"), nullptr);
   client->setStateInformation(foreign);
   // Gives a wrongly posted step the chance to run, so that the checks below would notice it.
   loop.pump();
   EXPECT_EQ(log.count(Level::warn, "Invalid saved state for TesseraClient"), 1);
   EXPECT_EQ(client->getConnectionModule(), module);
   EXPECT_EQ(savedState()[TesseraClient::IDs()[1]].toString(), "Studio");

   // The host deletes the instance before the posted step runs: the step must not touch it.
   juce::ValueTree parent("Plugin");
   juce::ValueTree child(TesseraClient::IDs()[0]);
   child.setProperty(TesseraClient::IDs()[1], "Other", nullptr);
   parent.appendChild(child, nullptr);
   client->setStateInformation(parent);
   // From here on client is null, so savedState() can no longer be called in this test.
   client.reset();
   log.clear();
   loop.pump();
   // With these gateways a connection attempt logs a line with "returned error", so a count of 0
   // means that none was made.
   EXPECT_EQ(log.count(Level::error, "returned error"), 0) << "no connect after the client is gone";
}

// A host may offer the same state again and again (a preset browser, a script): what its restores make the client
// say passes a rate, whatever the state names; a click's lines are written each time.
TEST_F(TesseraClientTest, LinesOfRepeatedRestoresPassARate)
{
   struct Case
   {
      const char* name;
      const char* address;
      Level level;
      const char* says;
   };
   // Each case leads to another line. For "Studio" the first restore connects and the later ones
   // find the module already there, so 99 of the 100 could say "Already connecting to".
   const Case cases[] = {
       {nullptr, "no address", Level::error, "Could not parse IP address"},
       {"Studio", nullptr, Level::info, "Already connecting to"},
       {nullptr, nullptr, Level::info, "no previously connected system available"},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.says);
      client = std::make_unique<TesseraClient>(&noGateways);
      juce::ValueTree parent("Plugin");
      juce::ValueTree child(TesseraClient::IDs()[0]);
      if (c.name) child.setProperty(TesseraClient::IDs()[1], c.name, nullptr);
      if (c.address) child.setProperty(TesseraClient::IDs()[2], c.address, nullptr);
      parent.appendChild(child, nullptr);
      log.clear();
      const auto start = std::chrono::steady_clock::now();
      // The loop is pumped inside, so that each restore has its step run before the next state is
      // offered.
      for (int i = 0; i < 100; i++)
      {
         client->setStateInformation(parent);
         loop.pump();
      }
      // The rate's burst, and its lines a second for as long as the restores took (a loaded machine takes longer).
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // At least one line must get through: the rate may thin the lines out but not silence them.
      // For the upper limit, a burst of 10 and 2 lines a second allow 10 + 2 * 1.5 = 13 lines when
      // the restores took half a second.
      EXPECT_GE(log.count(c.level, c.says), 1);
      EXPECT_LE(log.count(c.level, c.says), LogRate::burst + LogRate::linesPerSecond * (seconds + 1))
          << "100 restores in " << seconds << " s";
   }
   log.clear();
   // Called directly instead of through a restore, so the rate does not apply and 100 calls give
   // 100 lines.
   for (int i = 0; i < 100; i++) EXPECT_FALSE(client->connectWithIpAddress("no address"));
   EXPECT_EQ(log.count(Level::error, "Could not parse IP address"), 100) << "a typed address says so each time";
}

TEST_F(TesseraClientTest, SavingAddsOneChildAndKeepsTheOtherChildrenOfTheChunk)
{
   juce::ValueTree parent("Plugin");
   parent.appendChild(juce::ValueTree("Parameters"), nullptr);
   client->getStateInformation(parent);
   EXPECT_EQ(parent.getNumChildren(), 2);
   // The child is written even when no system is recorded, so its presence alone does not mean
   // there is one to connect to.
   EXPECT_EQ(parent.getChildWithName(TesseraClient::IDs()[0]).getNumProperties(), 0) << "a fresh client";

   client->connectWithSystemName("Studio");
   // An IPv6 link-local address with a suffix after the "@", which has to come back unchanged from
   // the saved state.
   EXPECT_TRUE(client->connectWithIpAddress("fe80::1@2"));
   client->getStateInformation(parent);
   // The second save goes into the same parent and must take the place of the client's earlier
   // child, or the chunk would grow with each save.
   EXPECT_EQ(parent.getNumChildren(), 2);
   const juce::ValueTree child = parent.getChildWithName(TesseraClient::IDs()[0]);
   // Only the address is left; the name from the request before it is gone.
   EXPECT_EQ(child.getNumProperties(), 1);
   EXPECT_EQ(child[TesseraClient::IDs()[2]].toString(), "fe80::1@2");
}

TEST_F(TesseraClientTest, DisconnectingDropsTheModuleQuietlyAndKeepsTheRecordedSystem)
{
   RecordingClientListener listener;
   client->addListener(&listener);
   client->disconnect(); // nothing to drop
   client->connectWithSystemName("Studio");
   client->disconnect();
   EXPECT_EQ(client->getConnectionModule(), nullptr);
   EXPECT_FALSE(client->isConnected());
   // The one event comes from connecting. Listeners hear nothing of a disconnect, so one that
   // keeps lastModule is left with a pointer to a module that the client has dropped.
   EXPECT_EQ(listener.events, (Strings{"module"}));
   // The record outlives the module, so a state saved while disconnected still names the system to
   // connect to after a restore.
   EXPECT_EQ(savedState()[TesseraClient::IDs()[1]].toString(), "Studio");

   // The same name is a new request once the module is gone.
   client->connectWithSystemName("Studio");
   EXPECT_NE(client->getConnectionModule(), nullptr);
   EXPECT_EQ(listener.events, (Strings{"module", "module"}));
}
