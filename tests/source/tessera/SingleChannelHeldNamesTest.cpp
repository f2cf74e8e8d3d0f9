// What a channel subscriber holds of the system's database records: the names it can show, cut to what the editor
// shows and bounded in number, those of the followed ids always, and a followed id whose name is not held asked of
// the system again. A system that sends any number of records with names of any size costs an instance a few MB.
#include <cstdint>
#include <string>
#include <vector>

#include "qorvcommon/automation/BasicAutomationUpdateGateway.h"
#include "source/support/ChannelSubscriberTestSupport.h"
#include "support/AllocationMeter.h"
#include "tessera/HeldNames.h"

using namespace channel_test;
using Events = std::vector<std::string>;

namespace
{

std::string quotedEvent(const char* what, const std::string& name)
{
   return std::string(what) + " '" + name + "'";
}

int requestsFor(const qorvcommon_test::RecordingAutomationGateway& gateway, const std::string& path)
{
   int count = 0;
   for (const auto& call : gateway.calls) count += (call.name == "RequestAutomationNodeValues" && call.text == path);
   return count;
}

} // namespace

TEST(HeldNamesTest, ANameIsCutToWhatTheEditorCanShow)
{
   const std::string e = "\xc3\xa9"; // two bytes, one character
   std::string accents;
   for (int i = 0; i < 300; ++i) accents += e;
   std::string replacements = "ab";
   for (std::size_t i = 2; i < HeldNames::maxNameLength; ++i) replacements += "\xef\xbf\xbd"; // U+FFFD
   struct Case
   {
      const char* what;
      std::string name;
      std::string held;
   };
   const Case cases[] = {
       {"short", "Stage", "Stage"},
       {"empty", "", ""},
       {"long", std::string(4096, 'n'), std::string(HeldNames::maxNameLength, 'n')},
       {"characters, not bytes", accents, accents.substr(0, 2 * HeldNames::maxNameLength)},
       {"bytes that begin no character", "ab\xff\xc0" + std::string(4096, '\x80'), replacements},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(HeldNames::shownName(c.name).toStdString(), c.held);
   }
}

// Past the bound, names of ids nobody follows are left out; a followed id takes the place of one that is not.
TEST(HeldNamesTest, FollowedIdsAreHeldPastTheBound)
{
   HeldNames names;
   for (int id = 0; id < static_cast<int>(HeldNames::maxNames) + 10; ++id)
      EXPECT_EQ(names.put(id, "Map " + std::to_string(id), {900}), id < static_cast<int>(HeldNames::maxNames)) << id;
   EXPECT_EQ(names.size(), HeldNames::maxNames);
   EXPECT_EQ(names.getNumLeftOut(), 10u);

   EXPECT_TRUE(names.put(900, "Followed", {900, 3}));
   EXPECT_EQ(names.size(), HeldNames::maxNames);
   ASSERT_NE(names.find(900), nullptr);
   EXPECT_EQ(*names.find(900), "Followed");
   EXPECT_EQ(names.find(0), nullptr) << "the first one not followed made room";
   EXPECT_NE(names.find(3), nullptr);
   EXPECT_TRUE(names.put(5, "Renamed", {})) << "a held id is renamed whatever the bound";
   EXPECT_EQ(*names.find(5), "Renamed");
}

// The subscriber keeps the names of ids it follows and asks the system for a followed one it does not hold; the
// answer, an entry like any other, shows.
TEST_F(ChannelSubscriberTest, AFollowedIdWhoseNameIsNotHeldIsAskedForAgain)
{
   connectedSubscriber(3);
   module.automation.calls.clear();
   for (int id = 0; id < 300; ++id)
      subscriber->AutomationEntryUpdated(("default/maps/" + std::to_string(id)).c_str(),
                                         namedEntry(("Map " + std::to_string(id)).c_str()));
   EXPECT_EQ(log.count(PluginLog::Level::info, "Plugin Parameters keeps the names of 256 maps at most"), 1);
   EXPECT_TRUE(subscriber->events.empty());

   deliver(idA(3), i32(7));   // held
   deliver(idB(3), i32(290)); // left out: asked for
   deliver(trajectoryId(3), i32(4));
   EXPECT_EQ(subscriber->events,
             (Events{"ids 7 -1", "nameA 'Map 7'", "ids 7 290", "nameB ''", "trajectoryId 4", "trajectoryName ''"}));
   EXPECT_EQ(requestsFor(module.automation, "default/maps/290"), 1);
   EXPECT_EQ(requestsFor(module.automation, "default/traj/4"), 1);
   EXPECT_EQ(requestsFor(module.automation, "default/maps/7"), 0);

   subscriber->events.clear();
   subscriber->AutomationEntryUpdated("default/maps/290", namedEntry(std::string(4096, 'B').c_str()));
   subscriber->AutomationEntryUpdated("default/traj/4", namedEntry("Orbit"));
   EXPECT_EQ(subscriber->events,
             (Events{quotedEvent("nameB", std::string(HeldNames::maxNameLength, 'B')), "trajectoryName 'Orbit'"}));

   // Unknown ids ask nothing; without a link up nothing is asked (the subscription sends every record once it is).
   module.automation.calls.clear();
   deliver(idA(3), i32(-1));
   module.automation.connected = false;
   deliver(idA(3), i32(299));
   EXPECT_EQ(requestsFor(module.automation, "default/maps/299"), 0);
   module.automation.connected = true;
}

// Another connection (another system) holds other records and other values: what the one left reported is unknown
// until the new one reports, and a followed id's name is asked of the new system rather than taken from the old.
TEST_F(ChannelSubscriberTest, AnotherConnectionShowsNothingOfTheOneLeft)
{
   connectedSubscriber(3);
   subscriber->AutomationEntryUpdated("default/maps/7", namedEntry("Old map"));
   deliver(idA(3), i32(7));
   deliver(position(3), point(500.0f, -250.0f));
   ASSERT_TRUE(subscriber->hasEvent("nameA 'Old map'"));

   FakeConnectionModule other;
   subscriber->events.clear();
   client.announce(other);
   EXPECT_TRUE(subscriber->hasEvent("values unknown")) << ::testing::PrintToString(subscriber->events);
   EXPECT_TRUE(subscriber->hasEvent("ids -1 -1"));

   subscriber->events.clear();
   other.automation.calls.clear();
   deliver(idA(3), i32(7));
   EXPECT_TRUE(subscriber->hasEvent("nameA ''")) << "not the old system's name of its id 7";
   EXPECT_EQ(requestsFor(other.automation, "default/maps/7"), 1);
   EXPECT_TRUE(module.mixer.sent.empty());
   EXPECT_TRUE(other.mixer.sent.empty());
   client.announce(module); // the fixture's module outlives the subscriber; this one does not
}

namespace
{

/** A connection module whose automation gateway is the library's own basic gateway, over a recording one. */
class BasicAutomationModule : public ITesseraConnectionModule
{
public:
   BasicAutomationModule()
   {
      upstream.connected = true;
      basic.AutomationGatewayConnectionStateChanged();
   }
   qorvcommon::IControlPointValueUpdateGateway* GetMixerGateway() override { return &mixer; }
   qorvcommon::IAutomationUpdateGateway* GetAutomationGateway() override { return &basic; }

   /** The system sends one record. */
   void send(const std::string& path, const corvid::MessageRef& record)
   {
      basic.GetSubscriberPart()->AutomationEntryUpdated(path.c_str(), record);
      basic.GetSubscriberPart()->AutomationUpdateBatchEnding();
   }

   AddressRecordingMixerGateway mixer;
   qorvcommon_test::RecordingAutomationGateway upstream;
   qorvcommon::BasicAutomationUpdateGateway basic{nullptr, &upstream, false};
};

/** A record of the system: a 4 KB name, comment and creator. */
corvid::MessageRef bulkyRecord(const std::string& name)
{
   const std::string filler(4096 - name.size(), '.');
   corvid::MessageRef record = corvid::GetMessageFromPool(0);
   EXPECT_TRUE(record() != nullptr);
   if (record() == nullptr) return record;
   EXPECT_TRUE(record()->AddString("o_name", (name + filler).c_str()).IsOK());
   EXPECT_TRUE(record()->AddString("o_cmt", (filler + name).c_str()).IsOK());
   EXPECT_TRUE(record()->AddString("o_cname", filler.c_str()).IsOK());
   return record;
}

} // namespace

// 70 000 records of 12 KB (35 000 maps, 35 000 trajectories; 280 MB that a subscriber holding them whole would keep)
// leave the subscriber and the library's gateway holding a few MB more, and the names of the followed ones show,
// whether their records came before the channel followed them or after.
TEST(HeldNamesMemoryTest, SeventyThousandBulkyRecordsCostAFewMegabytes)
{
   FakeTesseraClient client;
   BasicAutomationModule module;
   SpdlogCapture log;
   RecordingChannelSubscriber subscriber(client, "Plugin Parameters");
   subscriber.subscribeToChannel(3);
   client.announce(module);
   constexpr int perKind = 35000;

   std::int64_t peak = 0;
   {
      test_support::AllocationMeter meter;
      subscriber.ControlPointValueUpdated(idA(3), i32(perKind - 1)); // comes last
      subscriber.ControlPointValueUpdated(idB(3), i32(12345));
      for (int id = 0; id < perKind; ++id)
      {
         module.send("default/maps/" + std::to_string(id), bulkyRecord("Map " + std::to_string(id)));
         module.send("default/traj/" + std::to_string(id), bulkyRecord("Trajectory " + std::to_string(id)));
      }
      // Followed once its record was left out: asked for, and the answer shows.
      subscriber.ControlPointValueUpdated(trajectoryId(3), i32(20000));
      EXPECT_EQ(requestsFor(module.upstream, "default/traj/20000"), 1);
      module.send("default/traj/20000", bulkyRecord("Trajectory 20000"));
      peak = meter.GetPeakBytes();
   }
   const auto shown = [](const char* what, const std::string& name)
   { return quotedEvent(what, HeldNames::shownName(name + std::string(4096 - name.size(), '.')).toStdString()); };
   EXPECT_TRUE(subscriber.hasEvent(shown("nameA", "Map 34999")));
   EXPECT_TRUE(subscriber.hasEvent(shown("nameB", "Map 12345")));
   EXPECT_TRUE(subscriber.hasEvent(shown("trajectoryName", "Trajectory 20000")));
   if (test_support::AllocationMeter::IsAvailable())
   {
      EXPECT_GT(peak, 0);
      EXPECT_LT(peak, 4 << 20) << "bytes held at the peak";
   }
}
