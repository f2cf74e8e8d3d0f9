#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "plugin/AutomatedPluginParameters.h"
#include "plugin/ParameterChangePoller.h"
#include "source/support/FakeConnectionModule.h"
#include "source/support/FakeTesseraClient.h"
#include "source/support/HostRecordingProcessor.h"
#include "source/support/JuceMessageLoop.h"
#include "source/support/PluginParameterIds.h"
#include "source/support/SpdlogCapture.h"
#include "source/support/SystemReports.h"
#include "util/LogRate.h"

using qorvcommon::ControlPointAddress;
using qorvcommon::ControlPointValue;
using TesseraTouch::Subject;

namespace
{

ControlPointValue f32(float v)
{
   ControlPointValue value;
   value.SetValueFloat(v);
   return value;
}
ControlPointValue i32(int v)
{
   ControlPointValue value;
   value.SetValueInt32(v);
   return value;
}
ControlPointValue point(float x, float y)
{
   ControlPointValue value;
   value.SetValuePoint(corvid::Point(x, y));
   return value;
}

// The channel's addresses, token by token.
ControlPointAddress position(int ch)
{
   return ControlPointAddress(0x80AA, 0x8035, ch);
}
ControlPointAddress idA(int ch)
{
   return ControlPointAddress(0x80AA, 0x800F, 0x8047, 0x8045, ch);
}
ControlPointAddress idB(int ch)
{
   return ControlPointAddress(0x80AA, 0x800F, 0x8047, 0x8046, ch);
}
ControlPointAddress crossfade(int ch)
{
   return ControlPointAddress(0x80AA, 0x8025, 0x801D, ch);
}
ControlPointAddress spread(int ch)
{
   return ControlPointAddress(0x80AA, 0x8025, 0x803B, ch);
}
ControlPointAddress rate(int ch)
{
   return ControlPointAddress(0x80AA, 0x8025, 0x803D, ch);
}
ControlPointAddress trajectoryStatus(int ch)
{
   return ControlPointAddress(0x80AA, 0x8025, 0x806E, ch);
}
ControlPointAddress cueListPlayer(int player)
{
   return ControlPointAddress(0x8011, 0x8043, 0x8066, 0x8047, player);
}
ControlPointAddress systemLevel()
{
   return ControlPointAddress(0x8009, 0x8018);
}
/** A touch flag of the system: the scratch index is the subject's range start plus the channel (160: mix level). */
ControlPointAddress touchFlag(int scratchIndex)
{
   return ControlPointAddress(0x8076, 0x804D, scratchIndex);
}
ControlPointValue flag(bool v)
{
   ControlPointValue value;
   value.SetValueBool(v);
   return value;
}

/** Compares a sent position with the host's values, which move in steps of 0.01. */
::testing::AssertionResult isPoint(const ControlPointValue& value, float x, float y)
{
   if (value.GetValueType() != qorvcommon::VALUE_TYPE_POINT) return ::testing::AssertionFailure() << "not a point";
   const corvid::Point& p = value.GetValuePoint();
   if (std::abs(p.x() - x) > 0.005f || std::abs(p.y() - y) > 0.005f)
      return ::testing::AssertionFailure() << "(" << p.x() << ", " << p.y() << ")";
   return ::testing::AssertionSuccess();
}

class AutomatedPluginParametersTest : public ::testing::Test
{
protected:
   /** A bridge following the channel on a connected system whose maps are known. */
   void connect(int channel)
   {
      bridge = std::make_unique<AutomatedPluginParameters>(processor, client);
      bridge->setSelectedChannelIndex(channel, nullptr);
      client.announce(module);
      report(idA(channel), i32(1));
      report(idB(channel), i32(2));
      module.mixer.sent.clear();
      processor.clearEvents();
   }

   void report(const ControlPointAddress& address, const ControlPointValue& value)
   {
      ASSERT_EQ(reportFromSystem(module.mixer, address, value), 1);
   }

   juce::RangedAudioParameter& parameter(const juce::Identifier& id)
   {
      juce::RangedAudioParameter* p = processor.parameter(id.toString()); // fails the test when missing
      return *p;
   }

   /** The host moves the parameter to a value in its own range. */
   void hostSets(const juce::Identifier& id, float value)
   {
      juce::RangedAudioParameter& p = parameter(id);
      p.setValueNotifyingHost(p.convertTo0to1(value));
   }

   /** Each reading of the bridge's clock is a second after the last: no line is left out by the rate of lines. */
   void everyLineASecondApart()
   {
      bridge->setMonotonicClock([this] { return clockMillis += 1000; });
   }

   float hostValue(const juce::Identifier& id)
   {
      juce::RangedAudioParameter& p = parameter(id);
      return p.convertFrom0to1(p.getValue());
   }

   JuceMessageLoop loop;
   SpdlogCapture log;
   HostRecordingProcessor processor; // owns the parameters
   FakeTesseraClient client;
   FakeConnectionModule module;
   std::int64_t clockMillis = 0;
   std::unique_ptr<AutomatedPluginParameters> bridge; // goes first
};

} // namespace

TEST_F(AutomatedPluginParametersTest, TheHostSeesTenParametersInFourGroups)
{
   bridge = std::make_unique<AutomatedPluginParameters>(processor, client);

   struct Row
   {
      const char* id;
      const char* name;
      const char* group;
      float start, end, interval, skew;
      bool symmetric;
      float defaultValue; // in the parameter's range
      int numSteps;       // 0: not checked
   };
   const std::vector<Row> table = {
       {"QVR_X", "X", "position", -1000, 1000, 0.01f, 1, false, 0, 0},
       {"QVR_Y", "Y", "position", -1000, 1000, 0.01f, 1, false, 0, 0},
       {"QVR_Crossfade", "Crossfade", "channel", -100, 100, 0.1f, 1, false, -100, 0},
       {"QVR_Spread", "Spread", "channel", 0, 100, 0.1f, 1, false, 0, 0},
       {"QVR_Rate", "Rate", "channel", -10, 10, 0.1f, 0.6f, true, 1, 0},
       {"QVR_TrajectoryState", "Trajectory state", "channel", 0, 2, 1, 1, false, 0, 3},
       {"QVR_MixSnapshots", "Mix snapshot", "snapshots", 900, 3000, 1, 1, false, 900, 2101},
       {"QVR_ChannelSnapshots", "Channel snapshot", "snapshots", 900, 3000, 1, 1, false, 900, 2101},
       {"QVR_SystemSnapshots", "System snapshot", "snapshots", 900, 3000, 1, 1, false, 900, 2101},
       {"QVR_MixLevel", "Mix level", "system", -90, 10, 0.01f, 2, true, 0, 0},
   };

   const auto& parameters = processor.getParameters();
   ASSERT_EQ(parameters.size(), static_cast<int>(table.size()));
   const juce::AudioProcessorParameterGroup& root = processor.getParameterTree();
   for (size_t i = 0; i < table.size(); ++i)
   {
      const Row& row = table[i];
      SCOPED_TRACE(row.id);
      auto* p = dynamic_cast<juce::RangedAudioParameter*>(parameters[static_cast<int>(i)]);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->paramID, row.id);
      EXPECT_EQ(p->getName(100), row.name);
      EXPECT_EQ(p->getLabel(), "");
      EXPECT_EQ(p->getCategory(), juce::AudioProcessorParameter::genericParameter);
      const auto& range = p->getNormalisableRange();
      EXPECT_EQ(range.start, row.start);
      EXPECT_EQ(range.end, row.end);
      EXPECT_FLOAT_EQ(range.interval, row.interval);
      EXPECT_FLOAT_EQ(range.skew, row.skew);
      EXPECT_EQ(range.symmetricSkew, row.symmetric);
      EXPECT_FLOAT_EQ(p->convertFrom0to1(p->getDefaultValue()), row.defaultValue);
      if (row.numSteps != 0)
      {
         EXPECT_EQ(p->getNumSteps(), row.numSteps);
      }

      const juce::AudioProcessorParameterGroup* group = root.getGroupsForParameter(p).getLast();
      ASSERT_NE(group, nullptr);
      EXPECT_EQ(group->getID(), row.group);
      EXPECT_EQ(group->getSeparator(), " | ");
   }

   // One root group "group" without name or separator, holding the four groups in order.
   ASSERT_EQ(root.getSubgroups(false).size(), 1);
   const juce::AudioProcessorParameterGroup& ours = *root.getSubgroups(false).getFirst();
   EXPECT_EQ(ours.getID(), "group");
   EXPECT_EQ(ours.getName(), "");
   EXPECT_EQ(ours.getSeparator(), "");
   std::vector<std::string> groups;
   for (const auto* group : ours.getSubgroups(false))
      groups.push_back((group->getID() + "/" + group->getName()).toStdString());
   EXPECT_EQ(groups, (std::vector<std::string>{"position/Position", "channel/Channel", "snapshots/Snapshots",
                                               "system/System"}));
   EXPECT_EQ(parameter(ids().trajectoryState).getText(1.0f, 10), "Play");
}

TEST_F(AutomatedPluginParametersTest, TheTrajectoryStateAndTheSnapshotsMoveInSteps)
{
   // Hosts step a discrete parameter (a VST3 host is given its step count) instead of sweeping through every value
   // between two points: a ramp between two cue numbers would recall each cue on its way.
   bridge = std::make_unique<AutomatedPluginParameters>(processor, client);
   const std::vector<juce::String> discrete = {"QVR_TrajectoryState", "QVR_MixSnapshots", "QVR_ChannelSnapshots",
                                               "QVR_SystemSnapshots"};
   for (const juce::AudioProcessorParameter* p : processor.getParameters())
   {
      const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(p);
      ASSERT_NE(ranged, nullptr);
      SCOPED_TRACE(ranged->paramID);
      const bool expected = std::find(discrete.begin(), discrete.end(), ranged->paramID) != discrete.end();
      EXPECT_EQ(ranged->isDiscrete(), expected);
   }
}

TEST_F(AutomatedPluginParametersTest, HostChangesReachTheSystemWithTheExactValues)
{
   connect(3);
   bridge->setMixSnapshotsEnabled(true);
   bridge->setChannelSnapshotsEnabled(true);
   bridge->setSystemSnapshotsEnabled(true);
   bridge->setMixLevelEnabled(true);

   struct Case
   {
      juce::Identifier id;
      float hostValue;
      ControlPointAddress address;
      ControlPointValue expected;
   };
   const std::vector<Case> cases = {
       // X alone: the Y that goes with it is Y's value, 0, not the bottom edge of the map.
       {ids().x, 250.0f, position(3), point(250.0f, 0.0f)},
       {ids().y, -100.0f, position(3), point(250.0f, -100.0f)},
       {ids().crossfade, 50.0f, crossfade(3), f32(0.5f)},
       {ids().spread, 0.0f, spread(3), f32(0.0f)}, // moved away from 0 before the table runs
       {ids().spread, 25.0f, spread(3), f32(0.0217015f)},
       {ids().spread, 50.0f, spread(3), f32(0.0904988f)},
       {ids().spread, 75.0f, spread(3), f32(0.308597f)},
       {ids().spread, 100.0f, spread(3), f32(1.0f)},
       {ids().rate, -2.5f, rate(3), f32(-2.5f)},
       {ids().trajectoryState, 1.0f, trajectoryStatus(3), i32(1)},
       {ids().mixSnapshots, 1201.0f, cueListPlayer(2), i32(1201)},
       {ids().channelSnapshots, 950.0f, cueListPlayer(3), i32(950)},
       {ids().systemSnapshots, 3000.0f, cueListPlayer(1), i32(3000)},
       {ids().mixLevel, -12.5f, systemLevel(), f32(-12.5f)},
   };
   hostSets(ids().spread, 10.0f);
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.id.toString().toStdString() + " " + std::to_string(c.hostValue));
      module.mixer.sent.clear();
      hostSets(c.id, c.hostValue);
      ASSERT_EQ(module.mixer.sent.size(), 1u);
      EXPECT_EQ(module.mixer.sent[0].address, c.address);
      const ControlPointValue& sent = module.mixer.sent[0].value;
      if (c.expected.GetValueType() == qorvcommon::VALUE_TYPE_FLOAT)
         EXPECT_NEAR(sent.GetValueFloat(), c.expected.GetValueFloat(), 5e-7);
      else if (c.expected.GetValueType() == qorvcommon::VALUE_TYPE_POINT)
         EXPECT_TRUE(isPoint(sent, c.expected.GetValuePoint().x(), c.expected.GetValuePoint().y()));
      else
         EXPECT_TRUE(sent == c.expected);
   }
}

TEST_F(AutomatedPluginParametersTest, SpreadShowsItsPercentageAndComesBackToTheSameParameterValue)
{
   connect(0);
   const std::vector<std::pair<float, const char*>> texts = {
       {0.0f, "0.0"}, {25.0f, "2.2"}, {50.0f, "9.0"}, {75.0f, "30.9"}, {100.0f, "100.0"}};
   juce::RangedAudioParameter& p = parameter(ids().spread);
   for (const auto& [v, text] : texts)
   {
      EXPECT_EQ(p.getText(p.convertTo0to1(v), 10), text) << v;
      const double percent = AutomatedPluginParameters::spreadPercentForParameterValue(v);
      EXPECT_NEAR(AutomatedPluginParameters::parameterValueForSpreadPercent(percent), v, 1e-9);
   }
   EXPECT_FLOAT_EQ(p.getValueForText("50"), 0.5f); // typed text is the linear value

   report(spread(0), f32(0.0904988f)); // reported in percent by the subscriber: 9.05
   EXPECT_NEAR(hostValue(ids().spread), 50.0f, 0.05f);
   EXPECT_EQ(p.getCurrentValueAsText(), "9.0");
}

TEST_F(AutomatedPluginParametersTest, TheFirstHostChangeToTheRangeStartIsSent)
{
   connect(1);
   hostSets(ids().x, -1000.0f);
   hostSets(ids().crossfade, 100.0f); // its default is the range start
   hostSets(ids().crossfade, -100.0f);
   ASSERT_EQ(module.mixer.sent.size(), 3u);
   EXPECT_TRUE(isPoint(module.mixer.sent[0].value, -1000.0f, 0.0f));
   EXPECT_TRUE(module.mixer.sent[2].value == f32(-1.0f));
}

TEST_F(AutomatedPluginParametersTest, GatesOfTheHostsChanges)
{
   connect(2);

   // While the trajectory plays, position automation stays home; the rest goes out.
   hostSets(ids().trajectoryState, 2.0f);
   module.mixer.sent.clear();
   hostSets(ids().x, 10.0f);
   hostSets(ids().y, 20.0f);
   hostSets(ids().crossfade, 10.0f);
   ASSERT_EQ(module.mixer.sent.size(), 1u);
   EXPECT_EQ(module.mixer.sent[0].address, crossfade(2));

   struct Case
   {
      bool mix, channel, system, level;
      std::vector<ControlPointAddress> sent;
   };
   const std::vector<Case> cases = {
       {false, false, false, false, {}},
       {false, true, false, false, {}}, // channel snapshots need mix snapshots too
       {true, false, false, false, {cueListPlayer(2)}},
       {true, true, false, false, {cueListPlayer(2), cueListPlayer(3)}},
       {false, false, true, false, {cueListPlayer(1)}},
       {false, false, false, true, {systemLevel()}},
   };
   float cue = 1000.0f;
   for (const Case& c : cases)
   {
      SCOPED_TRACE(std::to_string(c.mix) + std::to_string(c.channel) + std::to_string(c.system) +
                   std::to_string(c.level));
      bridge->setMixSnapshotsEnabled(c.mix);
      bridge->setChannelSnapshotsEnabled(c.channel);
      bridge->setSystemSnapshotsEnabled(c.system);
      bridge->setMixLevelEnabled(c.level);
      module.mixer.sent.clear();
      cue += 1.0f;
      hostSets(ids().mixSnapshots, cue);
      hostSets(ids().channelSnapshots, cue);
      hostSets(ids().systemSnapshots, cue);
      hostSets(ids().mixLevel, -cue / 100.0f);
      std::vector<ControlPointAddress> sent;
      for (const auto& s : module.mixer.sent) sent.push_back(s.address);
      EXPECT_EQ(sent, c.sent);
   }
}

TEST_F(AutomatedPluginParametersTest, SystemReportsMoveTheHostParametersWithoutAnEcho)
{
   connect(4);
   struct Case
   {
      ControlPointAddress address;
      ControlPointValue value;
      std::vector<std::string> hostEvents;
   };
   const std::vector<Case> cases = {
       {position(4), point(500.0f, -1000.0f), {"QVR_X=0.750000", "QVR_Y=0.000000"}},
       {crossfade(4), f32(0.0f), {"QVR_Crossfade=0.500000"}},
       {rate(4), f32(1.0f), {}}, // the rate's default
       // Plain changes, no gestures: a host would take a gesture for its user's touch.
       {trajectoryStatus(4), i32(2), {"QVR_TrajectoryState=1.000000"}},
       {trajectoryStatus(4), i32(-1), {"QVR_TrajectoryState=0.000000"}}, // unknown reads as Stop
       // Reported even while the recalls are not armed; a number below the range sets its lowest position.
       {cueListPlayer(1), i32(3000), {"QVR_SystemSnapshots=1.000000"}},
       {cueListPlayer(2), i32(0), {}},
       {systemLevel(), f32(10.0f), {"QVR_MixLevel=1.000000"}},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.address.ToString().Cstr());
      processor.clearEvents();
      report(c.address, c.value);
      EXPECT_EQ(processor.eventTexts(), c.hostEvents);
      processor.clearEvents();
      report(c.address, c.value); // the same again: the host hears nothing
      EXPECT_TRUE(processor.events().empty());
   }
   loop.pump(30);
   EXPECT_TRUE(module.mixer.sent.empty());
   EXPECT_FLOAT_EQ(hostValue(ids().x), 500.0f);
   EXPECT_FLOAT_EQ(hostValue(ids().y), -1000.0f);
   EXPECT_FLOAT_EQ(hostValue(ids().mixSnapshots), 900.0f);

   // A later host change still goes out, with the reported Y beside it.
   hostSets(ids().x, 0.0f);
   ASSERT_EQ(module.mixer.sent.size(), 1u);
   EXPECT_TRUE(isPoint(module.mixer.sent[0].value, 0.0f, -1000.0f));
}

// Under fast automation the system may report a position the host already left (the answer to an older write):
// it does not move X back while the host moves X, and Y, which the host does not move, follows the report.
TEST_F(AutomatedPluginParametersTest, AReportOfAnOlderPositionDoesNotMoveBackWhatTheHostMoves)
{
   connect(6);
   hostSets(ids().x, 250.0f);
   hostSets(ids().x, 300.0f);
   report(position(6), point(250.0f, 40.0f));
   EXPECT_FLOAT_EQ(hostValue(ids().x), 300.0f);
   EXPECT_NEAR(hostValue(ids().y), 40.0f, 0.01f);
   report(position(6), point(300.0f, 40.0f));  // the answer to the host's last change
   report(position(6), point(-700.0f, 40.0f)); // someone else moves it afterwards
   EXPECT_NEAR(hostValue(ids().x), -700.0f, 0.01f);
}

// The system keeps what it can (a box for the position, its own limits for the others): a host value beyond them
// comes back corrected while the host's change still waits for its answer. Once the wait is over the host shows the
// system's value, and nothing of it goes back to the system.
TEST_F(AutomatedPluginParametersTest, AHostValueTheSystemCorrectsComesBackOnceTheWaitIsOver)
{
   connect(2);
   struct Case
   {
      juce::Identifier id;
      float hostValue;
      ControlPointAddress address;
      ControlPointValue corrected;
      float systemValue; // in the parameter's range
   };
   const std::vector<Case> cases = {
       {ids().x, 900.0f, position(2), point(500.0f, 0.0f), 500.0f},
       {ids().y, -900.0f, position(2), point(500.0f, -500.0f), -500.0f},
       {ids().crossfade, 80.0f, crossfade(2), f32(0.5f), 50.0f},
       {ids().spread, 90.0f, spread(2), f32(0.2f),
        static_cast<float>(AutomatedPluginParameters::parameterValueForSpreadPercent(20.0))},
       {ids().rate, 8.0f, rate(2), f32(4.0f), 4.0f},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.id.toString().toStdString());
      module.mixer.sent.clear();
      hostSets(c.id, c.hostValue);
      ASSERT_EQ(module.mixer.sent.size(), 1u);
      report(c.address, c.corrected);
      EXPECT_NEAR(hostValue(c.id), c.hostValue, 0.01f); // perhaps the answer to an older change
      EXPECT_TRUE(loop.pumpUntil([&] { return std::abs(hostValue(c.id) - c.systemValue) < 0.06f; }, 5000))
          << hostValue(c.id);
      EXPECT_EQ(module.mixer.sent.size(), 1u);
   }
}

TEST_F(AutomatedPluginParametersTest, ReportsThatAreNotNumbersDoNotReachTheHost)
{
   connect(4);
   const float nan = std::numeric_limits<float>::quiet_NaN();
   const float inf = std::numeric_limits<float>::infinity();
   report(position(4), point(nan, 5.0f));
   report(crossfade(4), f32(inf));
   report(spread(4), f32(nan));
   report(rate(4), f32(-inf));
   report(systemLevel(), f32(nan));
   EXPECT_TRUE(processor.events().empty());
   EXPECT_EQ(log.count(PluginLog::Level::warn, "not a finite number"), 5);

   report(spread(4), f32(-3.0f)); // a negative spread has no logarithm: the parameter's start stands for it
   EXPECT_FLOAT_EQ(hostValue(ids().spread), 0.0f);
   for (int i = 0; i < processor.getParameters().size(); ++i)
      EXPECT_TRUE(std::isfinite(processor.getParameters()[i]->getValue()));
}

// A system that reports values that are not numbers again and again: the first line goes out at once, then a burst
// and a few lines a second, each after the line saying how many were left out; the host never sees one of them.
TEST_F(AutomatedPluginParametersTest, ReportsThatAreNotNumbersAreLoggedAtARate)
{
   connect(4);
   std::int64_t nowMillis = 1000000;
   bridge->setMonotonicClock([&] { return nowMillis; });
   const float nan = std::numeric_limits<float>::quiet_NaN();
   log.clear();
   report(crossfade(4), f32(nan));
   ASSERT_EQ(log.count(PluginLog::Level::warn, "Ignoring reported crossfade that is not a finite number"), 1);

   // 1000 in all over ten seconds.
   for (int i = 1; i < 1000; ++i)
   {
      nowMillis += 10;
      report(i % 2 == 0 ? crossfade(4) : rate(4), f32(nan));
   }
   const int lines = log.count(PluginLog::Level::warn, "that is not a finite number");
   const int leftOutLines = log.count(PluginLog::Level::warn, "like the next left out");
   EXPECT_GE(lines, static_cast<int>(LogRate::burst) + 9);
   EXPECT_LE(lines + leftOutLines, static_cast<int>(LogRate::burst + LogRate::linesPerSecond * 10));
   EXPECT_EQ(leftOutLines, lines - static_cast<int>(LogRate::burst));
   EXPECT_TRUE(processor.events().empty());
}

// A host value that is no number (a damaged preset or automation lane) reaches the bridge as it came, on every road
// a host takes: no parameter sends it, nor what the framework would make of it (Stop for the state, cue 0 for a
// snapshot); each is logged once, and the next real value goes out.
TEST_F(AutomatedPluginParametersTest, HostValuesThatAreNotNumbersAreNotSent)
{
   connect(3);
   bridge->setMixSnapshotsEnabled(true);
   bridge->setChannelSnapshotsEnabled(true);
   bridge->setSystemSnapshotsEnabled(true);
   bridge->setMixLevelEnabled(true);
   everyLineASecondApart();
   const float nan = std::numeric_limits<float>::quiet_NaN();
   const float inf = std::numeric_limits<float>::infinity();

   struct Case
   {
      juce::Identifier id;
      float goodValues[2];                // taken in turn, so that each is a change
      std::function<void(float)> handler; // the host-to-system handler itself
   };
   AutomatedPluginParameters& b = *bridge;
   const std::vector<Case> cases = {
       {ids().x, {120.0f, 130.0f}, [&](float v) { b.onXPositionUpdated(v); }},
       {ids().y, {-80.0f, -90.0f}, [&](float v) { b.onYPositionUpdated(v); }},
       {ids().crossfade, {30.0f, 40.0f}, [&](float v) { b.onCrossfadeUpdated(v); }},
       {ids().spread, {40.0f, 50.0f}, [&](float v) { b.onSpreadUpdated(v); }},
       {ids().rate, {2.0f, 3.0f}, [&](float v) { b.onRateUpdated(v); }},
       {ids().trajectoryState, {1.0f, 0.0f}, [&](float v) { b.onTrajectoryStateUpdated(v); }},
       {ids().mixSnapshots, {1201.0f, 1301.0f}, nullptr},
       {ids().channelSnapshots, {1202.0f, 1302.0f}, nullptr},
       {ids().systemSnapshots, {1203.0f, 1303.0f}, nullptr},
       {ids().mixLevel, {-12.0f, -14.0f}, [&](float v) { b.onMixLevelUpdated(v); }},
   };
   const std::shared_ptr<ParameterChangePoller> poller = ParameterChangePoller::acquire();
   for (const Case& c : cases)
   {
      juce::RangedAudioParameter& p = parameter(c.id);
      struct Road
      {
         const char* name;
         std::function<void(float)> give;
      };
      std::vector<Road> roads = {
          {"the host's own control", [&](float v) { p.setValueNotifyingHost(v); }},
          // How the format wrappers pass automation: on the host's thread, then handed over by the poller.
          {"automation on a host thread",
           [&](float v)
           {
              std::thread(
                  [&]
                  {
                     p.setValue(v);
                     p.sendValueChangedMessageToListeners(v);
                  })
                  .join();
              poller->poll();
           }},
      };
      if (c.handler) roads.push_back({"the handler", c.handler});
      int turn = 0;
      for (const Road& road : roads)
         for (float bad : {nan, inf, -inf})
         {
            SCOPED_TRACE(c.id.toString().toStdString() + " from " + road.name + ": " + std::to_string(bad));
            module.mixer.sent.clear();
            log.clear();
            road.give(bad);
            EXPECT_TRUE(module.mixer.sent.empty()) << module.mixer.sent[0].address.ToString().Cstr();
            EXPECT_EQ(log.count(PluginLog::Level::warn, "not a finite number"), 1);

            hostSets(c.id, c.goodValues[turn++ % 2]);
            EXPECT_EQ(module.mixer.sent.size(), 1u);
         }
   }
}

// Whole-number handlers called with numbers the system does not take: nothing is sent, one log line each.
TEST_F(AutomatedPluginParametersTest, SnapshotsAndStatesOutsideTheirRangeAreNotSent)
{
   connect(3);
   bridge->setMixSnapshotsEnabled(true);
   bridge->setChannelSnapshotsEnabled(true);
   bridge->setSystemSnapshotsEnabled(true);
   everyLineASecondApart();
   AutomatedPluginParameters& b = *bridge;
   for (int cue : {0, 899, 3001, -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()})
   {
      SCOPED_TRACE(cue);
      log.clear();
      b.onMixSnapshotUpdated(cue);
      b.onChannelSnapshotUpdated(cue);
      b.onSystemSnapshotUpdated(cue);
      EXPECT_TRUE(module.mixer.sent.empty());
      EXPECT_EQ(log.count(PluginLog::Level::warn, "outside 900 to 3000"), 3);
   }
   for (float state : {-1.0f, 3.0f, -0.6f, 2.6f, 1.0e30f, -1.0e30f})
   {
      SCOPED_TRACE(state);
      log.clear();
      b.onTrajectoryStateUpdated(state);
      EXPECT_TRUE(module.mixer.sent.empty());
      EXPECT_EQ(log.count(PluginLog::Level::warn, "outside 0 to 2"), 1);
   }
   // The ends of the ranges go out.
   b.onMixSnapshotUpdated(900);
   b.onSystemSnapshotUpdated(3000);
   b.onTrajectoryStateUpdated(2.4f);
   b.onTrajectoryStateUpdated(-0.4f);
   ASSERT_EQ(module.mixer.sent.size(), 4u);
   EXPECT_TRUE(module.mixer.sent[0].value == i32(900));
   EXPECT_TRUE(module.mixer.sent[1].value == i32(3000));
   EXPECT_TRUE(module.mixer.sent[2].value == i32(2));
   EXPECT_TRUE(module.mixer.sent[3].value == i32(0));
}

TEST_F(AutomatedPluginParametersTest, TouchesOfTheFollowedChannelBecomeGestures)
{
   connect(5);
   struct Case
   {
      Subject subject;
      std::vector<std::string> begun;
   };
   const std::vector<Case> cases = {
       {Subject::XY, {"begin QVR_X", "begin QVR_Y"}},
       {Subject::CROSSFADE, {"begin QVR_Crossfade"}},
       {Subject::SPREAD, {"begin QVR_Spread"}},
       {Subject::RATE, {"begin QVR_Rate"}},
       {Subject::MIXLEVEL, {"begin QVR_MixLevel"}},
       {Subject::INVALID, {}},
       {static_cast<Subject>(9), {}},
   };
   ASSERT_EQ(client.listeners.size(), 1u);
   ITesseraClientSubscriber& listener = *client.listeners[0];
   for (const Case& c : cases)
   {
      SCOPED_TRACE(static_cast<int>(c.subject));
      processor.clearEvents();
      listener.tesseraTouchActivated(5, c.subject);
      EXPECT_EQ(processor.eventTexts(), c.begun);
      processor.clearEvents();
      listener.tesseraTouchReleased(5, c.subject);
      std::vector<std::string> ended = c.begun;
      for (std::string& e : ended) e.replace(0, 5, "end");
      EXPECT_EQ(processor.eventTexts(), ended);

      // Another channel: the mix level belongs to none (its touch comes on channel 0), the rest are not gestured.
      for (int other : {6, 0})
      {
         processor.clearEvents();
         listener.tesseraTouchActivated(other, c.subject);
         listener.tesseraTouchReleased(other, c.subject);
         if (c.subject == Subject::MIXLEVEL)
            EXPECT_EQ(processor.eventTexts(), (std::vector<std::string>{"begin QVR_MixLevel", "end QVR_MixLevel"}));
         else
            EXPECT_TRUE(processor.events().empty()) << other;
      }
   }

   // With no channel followed ("None"), a press on the pad touches channel -1: no gesture; the mix level still is.
   bridge->setSelectedChannelIndex(-1, nullptr);
   for (const Case& c : cases)
   {
      SCOPED_TRACE(static_cast<int>(c.subject));
      processor.clearEvents();
      const int channel = c.subject == Subject::MIXLEVEL ? 0 : -1;
      listener.tesseraTouchActivated(channel, c.subject);
      listener.tesseraTouchReleased(channel, c.subject);
      EXPECT_EQ(processor.eventTexts().size(), c.subject == Subject::MIXLEVEL ? 2u : 0u);
   }
   bridge->setSelectedChannelIndex(5, nullptr);

   // A touch held while the system moves the control: its values arrive inside the gesture.
   processor.clearEvents();
   listener.tesseraTouchActivated(5, Subject::XY);
   report(position(5), point(1.0f, 2.0f));
   listener.tesseraTouchReleased(5, Subject::XY);
   const std::vector<std::string> events = processor.eventTexts();
   ASSERT_EQ(events.size(), 6u);
   EXPECT_EQ(events[2].rfind("QVR_X=", 0), 0u);
   EXPECT_EQ(events[4], "end QVR_X");
}

namespace
{

/** A touchable control: its touch flag on channel 5, its host parameters, and a host change with the address it
 *  goes to on channel 6. */
struct TouchedControl
{
   int flagOnChannel5;
   std::vector<std::string> parameters;
   juce::Identifier hostSet;
   float hostValue;
   ControlPointAddress sentOnChannel6;
};

/** How the plug-in stops following channel 5. */
enum class ChannelChange
{
   none,
   another,
   restore,
};

std::vector<TouchedControl> touchedControls()
{
   return {{37, {"QVR_X", "QVR_Y"}, ids().x, 100.0f, position(6)},
           {69, {"QVR_Crossfade"}, ids().crossfade, 50.0f, crossfade(6)},
           {101, {"QVR_Spread"}, ids().spread, 50.0f, spread(6)},
           {133, {"QVR_Rate"}, ids().rate, 2.0f, rate(6)},
           {160, {"QVR_MixLevel"}, ids().mixLevel, -6.0f, systemLevel()}};
}

/** Begun minus ended gestures of the parameter. */
int openGestures(const std::vector<HostRecordingProcessor::Event>& events, const std::string& parameterId)
{
   int open = 0;
   for (const auto& e : events)
      if (e.parameterId == parameterId)
         open += e.kind == HostRecordingProcessor::Event::begin ? 1
                 : e.kind == HostRecordingProcessor::Event::end ? -1
                                                                : 0;
   return open;
}

class ChannelChangeDuringATouch : public AutomatedPluginParametersTest,
                                  public ::testing::WithParamInterface<std::tuple<int, ChannelChange>>
{
protected:
   void change(ChannelChange how)
   {
      switch (how)
      {
      case ChannelChange::none:
         bridge->setSelectedChannelIndex(-1, nullptr);
         break;
      case ChannelChange::another:
         bridge->setSelectedChannelIndex(6, nullptr);
         break;
      case ChannelChange::restore:
      {
         juce::ValueTree child(ids().pluginParameters);
         child.setProperty(ids().selectedChannelIndex, 6, nullptr);
         child.setProperty(ids().mixLevelEnabled, true, nullptr);
         juce::ValueTree chunk("TesseraControllerState");
         chunk.appendChild(child, nullptr);
         bridge->setStateInformation(chunk);
         break;
      }
      }
   }
};

} // namespace

// Another controller holds a control of the followed channel (its touch flag is up) when the plug-in stops following
// that channel: the host's gestures of a channel's control end at once, and the new channel's sends go out. The mix
// level belongs to no channel: its gesture lasts while its flag is up, whatever channel is followed, and ends when
// the flag falls.
TEST_P(ChannelChangeDuringATouch, EveryGestureBegunEndsAndTheNewChannelIsNotBlocked)
{
   const TouchedControl control = touchedControls()[static_cast<std::size_t>(std::get<0>(GetParam()))];
   const ChannelChange how = std::get<1>(GetParam());
   const bool mixLevel = control.flagOnChannel5 == 160;
   connect(5);
   bridge->setMixLevelEnabled(true);

   report(touchFlag(control.flagOnChannel5), flag(true));
   for (const std::string& id : control.parameters) EXPECT_EQ(openGestures(processor.events(), id), 1) << id;

   module.mixer.subscribed.clear();
   change(how);
   ASSERT_EQ(bridge->getCurrentSubscribedChannelIndex(), how == ChannelChange::none ? -1 : 6);
   for (const std::string& id : control.parameters)
      EXPECT_EQ(openGestures(processor.events(), id), mixLevel ? 1 : 0) << id;
   const std::vector<ControlPointAddress> watched = module.mixer.subscribedAddresses();
   EXPECT_NE(std::find(watched.begin(), watched.end(), touchFlag(160)), watched.end()); // so its release comes

   if (how != ChannelChange::none)
   {
      report(idA(6), i32(1));
      report(idB(6), i32(2));
      module.mixer.sent.clear();
      hostSets(control.hostSet, control.hostValue);
      ASSERT_EQ(module.mixer.sent.size(), 1u);
      EXPECT_EQ(module.mixer.sent[0].address, control.sentOnChannel6);
   }

   // The flag falls: the mix level's gesture ends now, and nothing is ended twice.
   report(touchFlag(control.flagOnChannel5), flag(false));
   for (const std::string& id : control.parameters) EXPECT_EQ(openGestures(processor.events(), id), 0) << id;
   bridge.reset();
   for (const std::string& id : control.parameters) EXPECT_EQ(openGestures(processor.events(), id), 0) << id;
}

namespace
{
std::string channelChangeCaseName(const ::testing::TestParamInfo<std::tuple<int, ChannelChange>>& info)
{
   static const char* const subjects[] = {"XY", "Crossfade", "Spread", "Rate", "MixLevel"};
   static const char* const changes[] = {"ToNone", "ToAnother", "ByRestore"};
   return std::string(subjects[std::get<0>(info.param)]) + changes[static_cast<int>(std::get<1>(info.param))];
}
} // namespace

INSTANTIATE_TEST_SUITE_P(SubjectsAndChanges, ChannelChangeDuringATouch,
                         ::testing::Combine(::testing::Range(0, 5),
                                            ::testing::Values(ChannelChange::none, ChannelChange::another,
                                                              ChannelChange::restore)),
                         channelChangeCaseName);

// Touches still held when the instance goes: the host hears the end of every gesture it was given.
TEST_F(AutomatedPluginParametersTest, GesturesOfTouchesStillHeldEndWithTheBridge)
{
   connect(5);
   report(touchFlag(37), flag(true));
   report(touchFlag(160), flag(true));
   EXPECT_EQ(processor.eventTexts(), (std::vector<std::string>{"begin QVR_X", "begin QVR_Y", "begin QVR_MixLevel"}));
   bridge.reset();
   for (const char* id : {"QVR_X", "QVR_Y", "QVR_MixLevel"}) EXPECT_EQ(openGestures(processor.events(), id), 0) << id;
}

TEST_F(AutomatedPluginParametersTest, SelectingTheFollowedChannelAgainRenewsNoSubscription)
{
   connect(4);
   const std::size_t callsBefore = module.mixer.calls.size();
   bridge->setSelectedChannelIndex(4, nullptr); // what the selector does when the system renames channel 4
   EXPECT_EQ(module.mixer.calls.size(), callsBefore) << ::testing::PrintToString(module.mixer.Names());

   bridge->setSelectedChannelIndex(5, nullptr);
   EXPECT_EQ(module.mixer.countCalls("RemoveAllMixerSubscriptions"), 1);
   EXPECT_EQ(bridge->getCurrentSubscribedChannelIndex(), 5);
   EXPECT_EQ(bridge->getSelectedChannelIndex(), 5);
}

// Following another channel, the parameters of the channel's own controls show what a fresh instance shows until the
// new channel reports its values (the snapshots and the mix level are the system's and stay), and nothing goes to the
// system for it: neither those defaults nor a host change made for the channel left that is handed over only after
// the change. What the new channel reports comes through, and the host moves it as usual.
TEST_F(AutomatedPluginParametersTest, AnotherChannelShowsNothingOfTheOneLeftAndGetsNothingOfIt)
{
   connect(4);
   report(position(4), point(500.0f, -250.0f));
   report(crossfade(4), f32(0.5f));
   report(spread(4), f32(0.3f));
   report(rate(4), f32(-3.0f));
   report(trajectoryStatus(4), i32(1));
   report(cueListPlayer(1), i32(1200));
   report(systemLevel(), f32(-6.0f));
   ASSERT_FLOAT_EQ(hostValue(ids().x), 500.0f);

   const std::shared_ptr<ParameterChangePoller> poller = ParameterChangePoller::acquire();
   poller->holdDeliveries(true);
   std::thread(
       [&]
       {
          hostSets(ids().x, 800.0f); // for channel 4, still on their way
          hostSets(ids().rate, 5.0f);
       })
       .join();
   bridge->setSelectedChannelIndex(5, nullptr);
   poller->holdDeliveries(false);
   poller->poll();
   const struct
   {
      juce::Identifier id;
      float value;
   } shown[] = {{ids().x, 0.0f},
                {ids().y, 0.0f},
                {ids().crossfade, -100.0f},
                {ids().spread, 0.0f},
                {ids().rate, 1.0f},
                {ids().trajectoryState, 0.0f},
                {ids().systemSnapshots, 1200.0f},
                {ids().mixLevel, -6.0f}};
   EXPECT_TRUE(loop.pumpUntil([&] { return hostValue(ids().x) == 0.0f && hostValue(ids().rate) == 1.0f; }))
       << hostValue(ids().x) << " " << hostValue(ids().rate);
   for (const auto& s : shown) EXPECT_NEAR(hostValue(s.id), s.value, 0.01f) << s.id.toString();
   loop.pump(static_cast<int>(AudioParameterProxy::answerWaitMilliseconds) + 50);
   EXPECT_TRUE(module.mixer.sent.empty()) << "sent to " << module.mixer.sent[0].address.ToString().Cstr();

   report(idA(5), i32(1));
   report(position(5), point(-100.0f, 200.0f));
   EXPECT_NEAR(hostValue(ids().x), -100.0f, 0.01f);
   EXPECT_NEAR(hostValue(ids().y), 200.0f, 0.01f);
   hostSets(ids().y, 300.0f);
   ASSERT_EQ(module.mixer.sent.size(), 1u);
   EXPECT_EQ(module.mixer.sent[0].address, position(5));
   EXPECT_TRUE(isPoint(module.mixer.sent[0].value, -100.0f, 300.0f));
}

TEST_F(AutomatedPluginParametersTest, ARestoredChannelIsTheOneAutomationDrives)
{
   connect(0);
   juce::ValueTree child(ids().pluginParameters);
   child.setProperty(ids().selectedChannelIndex, 7, nullptr);
   juce::ValueTree chunk("TesseraControllerState");
   chunk.appendChild(child, nullptr);

   bridge->setStateInformation(chunk);
   EXPECT_EQ(bridge->getCurrentSubscribedChannelIndex(), 7);
   report(idA(7), i32(1));
   module.mixer.sent.clear();
   hostSets(ids().x, 100.0f);
   ASSERT_EQ(module.mixer.sent.size(), 1u);
   EXPECT_EQ(module.mixer.sent[0].address, position(7));

   // Restored from a host thread: followed once the message thread has run it.
   child.setProperty(ids().selectedChannelIndex, 40, nullptr); // not a channel
   std::thread([&] { bridge->setStateInformation(chunk); }).join();
   EXPECT_TRUE(loop.pumpUntil([&] { return bridge->getCurrentSubscribedChannelIndex() == -1; }));
   EXPECT_EQ(log.count(PluginLog::Level::error, ""), 0); // -1 is a choice, not an out-of-bounds index

   // ...and dropped when the bridge is gone by then.
   child.setProperty(ids().selectedChannelIndex, 9, nullptr);
   std::thread([&] { bridge->setStateInformation(chunk); }).join();
   bridge.reset();
   loop.pump(50);
}

TEST_F(AutomatedPluginParametersTest, HostThreadsAutomateWhileTheMessageThreadRuns)
{
   connect(8);
   constexpr int steps = 1500;
   struct Lane
   {
      juce::Identifier id;
      float first, last;
   };
   const std::vector<Lane> lanes = {{ids().x, -900.0f, 400.0f},
                                    {ids().y, -800.0f, 300.0f},
                                    {ids().crossfade, -90.0f, 60.0f},
                                    {ids().rate, -9.0f, 2.5f}};
   std::atomic<int> finished{0};
   std::vector<std::thread> threads;
   for (const Lane& lane : lanes)
      threads.emplace_back(
          [&, lane]
          {
             juce::RangedAudioParameter& p = parameter(lane.id);
             for (int i = 0; i <= steps; ++i)
                p.setValueNotifyingHost(p.convertTo0to1(lane.first + (lane.last - lane.first) * i / steps));
             ++finished;
          });
   // Meanwhile the system reports spread values, which the message thread hands to the host, and the message thread
   // takes what the host threads changed.
   const std::shared_ptr<ParameterChangePoller> poller = ParameterChangePoller::acquire();
   for (int i = 0; finished < static_cast<int>(lanes.size()); ++i)
   {
      report(spread(8), f32(static_cast<float>(i % 100) / 100.0f));
      poller->poll();
   }
   for (std::thread& t : threads) t.join();
   poller->poll(); // what came after the last poll

   ControlPointValue lastPosition, lastCrossfade, lastRate;
   for (const auto& s : module.mixer.sent)
   {
      if (s.address == position(8)) lastPosition = s.value;
      if (s.address == crossfade(8)) lastCrossfade = s.value;
      if (s.address == rate(8)) lastRate = s.value;
      EXPECT_NE(s.address, spread(8)); // reports are not echoed
   }
   EXPECT_TRUE(isPoint(lastPosition, 400.0f, 300.0f));
   EXPECT_NEAR(lastCrossfade.GetValueFloat(), 0.6f, 1e-6);
   EXPECT_NEAR(lastRate.GetValueFloat(), 2.5f, 1e-5);
}
