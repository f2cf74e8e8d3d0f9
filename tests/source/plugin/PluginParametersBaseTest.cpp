/*
 * Tests the state that the plug-in shares with its listeners: a selected channel index and four
 * switches. Setters change it and tell the listeners, a save writes it as a child of the host's
 * chunk, and a restore reads that child back and reports what differs. Restores take effect on the
 * message thread, at once when called there and through the loop when called elsewhere, while
 * saves may run on another thread. The last test covers the fixed table of short parameter names.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "plugin/PluginParametersBase.h"
#include "source/support/JuceMessageLoop.h"
#include "source/support/PluginParameterIds.h"
#include "source/support/SpdlogCapture.h"

namespace
{

/** Records every notification as "what=value", in order. */
class RecordingListener : public PluginParametersBase::Listener
{
public:
   void pluginStateUpdatedSelectedChannelIndex(int index) override { add("channel", index); }
   void pluginStateMixLevelActiveChanged(bool active) override { add("mixLevel", active); }
   void pluginStateSystemSnapshotsActiveChanged(bool active) override { add("system", active); }
   void pluginStateChannelSnapshotsActiveChanged(bool active) override { add("channelSnaps", active); }
   void pluginStateMixSnapshotsActiveChanged(bool active) override { add("mix", active); }

   std::vector<std::string> events;

private:
   // A bool becomes an int on the way in, so a switch is recorded as "mixLevel=1" or "mixLevel=0".
   void add(const char* what, int value) { events.push_back(std::string(what) + "=" + std::to_string(value)); }
};

/** A chunk tree as the processor builds it, holding the given child. */
juce::ValueTree chunkWith(const juce::ValueTree& child)
{
   juce::ValueTree chunk("TesseraControllerState");
   // The null pointer stands for the undo manager: these changes are not recorded for undo.
   chunk.appendChild(child, nullptr);
   return chunk;
}

class PluginParametersBaseTest : public ::testing::Test
{
protected:
   // Declared first, so the message loop is constructed before the parameters and destroyed after
   // them.
   JuceMessageLoop loop;
   SpdlogCapture log;
   PluginParametersBase parameters;
};

} // namespace

TEST_F(PluginParametersBaseTest, NewListenerHearsTheCurrentStateInOrderOnlyWhenAsked)
{
   RecordingListener fresh, quiet;
   Subscription a = parameters.addListener(&fresh, true);
   Subscription b = parameters.addListener(&quiet, false);
   // Comparing whole vectors fixes the order of the first report too, which is not the order in
   // which the listener declares its methods.
   EXPECT_EQ(fresh.events,
             (std::vector<std::string>{"channel=0", "mix=0", "channelSnaps=0", "system=0", "mixLevel=0"}));
   EXPECT_TRUE(quiet.events.empty());

   parameters.setMixLevelEnabled(true);
   parameters.setSelectedChannelIndex(5, nullptr);
   RecordingListener late;
   Subscription c = parameters.addListener(&late, true);
   // A late listener gets the values as they are now, 5 and 1, and not the defaults.
   EXPECT_EQ(late.events, (std::vector<std::string>{"channel=5", "mix=0", "channelSnaps=0", "system=0", "mixLevel=1"}));

   // A null listener is accepted and answered with an inactive subscription.
   Subscription none = parameters.addListener(nullptr, true);
   EXPECT_FALSE(none.isActive());
}

TEST_F(PluginParametersBaseTest, EachSetterTellsEveryListenerOnceAndAnEqualValueNobody)
{
   struct Case
   {
      std::function<void(PluginParametersBase&, bool)> set;
      const char* event;
   };
   const std::vector<Case> cases = {
       {[](PluginParametersBase& p, bool b) { p.setMixLevelEnabled(b); }, "mixLevel"},
       {[](PluginParametersBase& p, bool b) { p.setSystemSnapshotsEnabled(b); }, "system"},
       {[](PluginParametersBase& p, bool b) { p.setChannelSnapshotsEnabled(b); }, "channelSnaps"},
       {[](PluginParametersBase& p, bool b) { p.setMixSnapshotsEnabled(b); }, "mix"},
   };
   RecordingListener one, two;
   Subscription s1 = parameters.addListener(&one, false);
   Subscription s2 = parameters.addListener(&two, false);
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.event);
      one.events.clear();
      two.events.clear();
      c.set(parameters, true);
      // The repeated true must stay silent, so three calls leave two events. The first event also
      // shows that the switch was off before, and the last call turns it off again.
      c.set(parameters, true);
      c.set(parameters, false);
      const std::vector<std::string> expected = {std::string(c.event) + "=1", std::string(c.event) + "=0"};
      EXPECT_EQ(one.events, expected);
      EXPECT_EQ(two.events, expected);
   }
}

TEST_F(PluginParametersBaseTest, ChannelIndexSkipsTheExcludedListenerAndRepeatsTellNobody)
{
   RecordingListener pane, other;
   Subscription s1 = parameters.addListener(&pane, false);
   Subscription s2 = parameters.addListener(&other, false);

   // The second argument names the one listener to leave out, so a pane that made the change
   // itself does not hear its own echo.
   parameters.setSelectedChannelIndex(3, &pane);
   EXPECT_TRUE(pane.events.empty());
   EXPECT_EQ(other.events, std::vector<std::string>{"channel=3"});
   EXPECT_EQ(parameters.getSelectedChannelIndex(), 3);

   // Nobody is left out this time, so the silence comes from the equal value alone.
   parameters.setSelectedChannelIndex(3, nullptr);
   EXPECT_TRUE(pane.events.empty());
   EXPECT_EQ(other.events.size(), 1u);

   // -1 stands for no channel and is reported like any other change, now to both listeners.
   parameters.setSelectedChannelIndex(-1, nullptr);
   EXPECT_EQ(pane.events, std::vector<std::string>{"channel=-1"});
   EXPECT_EQ(other.events.back(), "channel=-1");
}

TEST_F(PluginParametersBaseTest, ReleasedSubscriptionStopsReportsAndMayOutliveTheState)
{
   RecordingListener pane;
   Subscription subscription = parameters.addListener(&pane, false);
   subscription.reset();
   parameters.setMixLevelEnabled(true);
   EXPECT_TRUE(pane.events.empty());

   auto shortLived = std::make_unique<PluginParametersBase>();
   Subscription late = shortLived->addListener(&pane, false);
   shortLived.reset();
   late.reset(); // nothing left to remove from; must not touch the freed tree
}

TEST_F(PluginParametersBaseTest, ListenerIgnoresTreesOfAnotherType)
{
   RecordingListener pane;
   juce::ValueTree foreign("SomethingElse");
   foreign.addListener(&pane);
   // The property is one the listener knows, so nothing but the tree's type can make it ignore the
   // change.
   foreign.setProperty(ids().mixLevelEnabled, true, nullptr);
   foreign.removeListener(&pane);
   EXPECT_TRUE(pane.events.empty());
}

TEST_F(PluginParametersBaseTest, SavedStateComesBackInAnotherInstance)
{
   parameters.setSelectedChannelIndex(7, nullptr);
   parameters.setMixSnapshotsEnabled(true);
   parameters.setSystemSnapshotsEnabled(true);

   juce::ValueTree chunk("TesseraControllerState");
   // A child that is already in the chunk: the save has to add its own next to it, and the restore
   // has to find it by name rather than by position.
   chunk.appendChild(juce::ValueTree("TesseraClient_TesseraClient"), nullptr);
   parameters.getStateInformation(chunk);
   const juce::ValueTree child = chunk.getChildWithName(ids().pluginParameters);
   ASSERT_TRUE(child.isValid());
   // Only the three values set above are stored; the two untouched ones have no property, and a
   // restore reads them as off.
   EXPECT_EQ(child.getNumProperties(), 3);
   EXPECT_TRUE(child[ids().selectedChannelIndex].isInt());
   EXPECT_EQ(static_cast<int>(child[ids().selectedChannelIndex]), 7);

   PluginParametersBase restored;
   RecordingListener pane;
   Subscription s = restored.addListener(&pane, false);
   restored.setStateInformation(chunk);
   EXPECT_EQ(restored.getSelectedChannelIndex(), 7);
   EXPECT_TRUE(restored.isMixSnapshotsEnabled());
   EXPECT_TRUE(restored.isSystemSnapshotsEnabled());
   EXPECT_FALSE(restored.isChannelSnapshotsEnabled());
   // One report for each value that differs from the new instance's defaults; the two that stay
   // off are not reported.
   EXPECT_EQ(pane.events.size(), 3u);
   EXPECT_EQ(log.count(PluginLog::Level::warn, ""), 0);
}

TEST_F(PluginParametersBaseTest, RestoreRemovesWhatTheChunkLacksAndKeepsEverythingWithoutAChild)
{
   parameters.setMixLevelEnabled(true);
   parameters.setSelectedChannelIndex(4, nullptr);
   RecordingListener pane;
   Subscription s = parameters.addListener(&pane, false);

   juce::ValueTree child(ids().pluginParameters);
   // The child holds the index but no mix level, and a value that the child lacks goes back to its
   // default.
   child.setProperty(ids().selectedChannelIndex, 4, nullptr);
   parameters.setStateInformation(chunkWith(child));
   EXPECT_EQ(pane.events, std::vector<std::string>{"mixLevel=0"}); // the equal index is not reported
   EXPECT_FALSE(parameters.isMixLevelEnabled());

   // Switched on again because the restore above turned it off, so that the next restore has
   // something to lose.
   parameters.setMixLevelEnabled(true);
   pane.events.clear();
   // A chunk with no child at all is not the same as one with an empty child: it leaves the state
   // alone and logs a warning, where an empty child would reset everything.
   parameters.setStateInformation(juce::ValueTree("TesseraControllerState"));
   EXPECT_TRUE(pane.events.empty());
   EXPECT_TRUE(parameters.isMixLevelEnabled());
   EXPECT_EQ(parameters.getSelectedChannelIndex(), 4);
   EXPECT_EQ(log.count(PluginLog::Level::warn, "No state information for PluginParameters available"), 1);
}

TEST_F(PluginParametersBaseTest, RestoredChannelIndexOutsideTheChannelsMeansNoChannel)
{
   struct Case
   {
      const char* name;
      juce::var stored;
      int expected;
   };
   // Valid channels run from 0 to 31. 1 << 40 has its low 32 bits all zero, so cutting it down to
   // an int would wrongly select channel 0. 1.0e30 and NaN have no int value at all, and
   // converting them directly is undefined in C++. 2.5 loses its fraction, and the text "12" is
   // read as a number.
   const std::vector<Case> cases = {
       {"first", 0, 0},
       {"last", 31, 31},
       {"none", -1, -1},
       {"past the last", 32, -1},
       {"far negative", -7, -1},
       {"int64", juce::var(static_cast<juce::int64>(1) << 40), -1},
       {"huge double", 1.0e30, -1},
       {"nan", std::numeric_limits<double>::quiet_NaN(), -1},
       {"double in range", 2.5, 2},
       {"text", "12", 12},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      // 9 is not the expected result of any row, so every restore changes the index and exactly
      // one event must follow.
      parameters.setSelectedChannelIndex(9, nullptr);
      RecordingListener pane;
      Subscription s = parameters.addListener(&pane, false);

      juce::ValueTree child(ids().pluginParameters);
      child.setProperty(ids().selectedChannelIndex, c.stored, nullptr);
      parameters.setStateInformation(chunkWith(child));

      EXPECT_EQ(parameters.getSelectedChannelIndex(), c.expected);
      // An assertion, since the next line reads the first element.
      ASSERT_EQ(pane.events.size(), 1u);
      EXPECT_EQ(pane.events[0], "channel=" + std::to_string(c.expected));

      juce::ValueTree saved("TesseraControllerState");
      parameters.getStateInformation(saved);
      // The reference points into the child's data, which saved keeps alive after the temporary
      // tree handle is gone.
      const juce::var& written = saved.getChildWithName(ids().pluginParameters)[ids().selectedChannelIndex];
      // The save writes the checked index as an int, whatever type the chunk had stored, so a
      // double or a text does not survive a round trip.
      EXPECT_TRUE(written.isInt());
      EXPECT_EQ(static_cast<int>(written), c.expected);
   }
}

TEST_F(PluginParametersBaseTest, RestoreFromAnotherThreadRunsOnTheLoopAndNotAfterTheStateIsGone)
{
   juce::ValueTree child(ids().pluginParameters);
   child.setProperty(ids().mixLevelEnabled, true, nullptr);
   const juce::ValueTree chunk = chunkWith(child);

   // After the join the call has returned, so the unchanged value below shows that it only left
   // the work for the message thread.
   std::thread([&] { parameters.setStateInformation(chunk); }).join();
   EXPECT_FALSE(parameters.isMixLevelEnabled()); // not yet: the message thread has not run
   EXPECT_TRUE(loop.pumpUntil([&] { return parameters.isMixLevelEnabled(); }));

   // Counts restores in an int outside the object, because the count is read after the object has
   // been deleted.
   struct Hooked : PluginParametersBase
   {
      explicit Hooked(int& r) : restores(r) {}
      void stateWasRestored() override { ++restores; }
      int& restores;
   };
   int restores = 0;
   auto doomed = std::make_unique<Hooked>(restores);
   std::thread([&] { doomed->setStateInformation(chunk); }).join();
   doomed.reset(); // the host removed the instance before the loop got to the restore
   // Gives the pending restore its chance to run. It must notice that its target is gone and do
   // nothing.
   loop.pump(50);
   EXPECT_EQ(restores, 0);
}

TEST_F(PluginParametersBaseTest, SaveOffTheMessageThreadWritesAWholeStateWhileTheStateChanges)
{
   // The message thread swaps between a full state and an empty one while a host thread saves: every chunk must
   // hold one of the two, never a mix or a tree torn while it grew.
   juce::ValueTree full(ids().pluginParameters);
   // Five properties here and none in the empty child: a save that holds from one to four has
   // caught the state halfway.
   full.setProperty(ids().selectedChannelIndex, 6, nullptr);
   full.setProperty(ids().mixSnapshotsEnabled, true, nullptr);
   full.setProperty(ids().channelSnapshotsEnabled, true, nullptr);
   full.setProperty(ids().systemSnapshotsEnabled, true, nullptr);
   full.setProperty(ids().mixLevelEnabled, true, nullptr);
   const juce::ValueTree fullChunk = chunkWith(full);
   const juce::ValueTree emptyChunk = chunkWith(juce::ValueTree(ids().pluginParameters));

   std::atomic<bool> done{false};
   std::atomic<int> saves{0}, badSaves{0};
   std::thread saver(
       [&]
       {
          while (!done)
          {
             // A new tree for each save, so the saver shares no chunk with the message thread and
             // the state itself is the only thing both touch.
             juce::ValueTree chunk("TesseraControllerState");
             parameters.getStateInformation(chunk);
             const int n = chunk.getChildWithName(ids().pluginParameters).getNumProperties();
             if (n != 0 && n != 5) ++badSaves;
             ++saves;
          }
       });
   // At least 400 swaps, and more until the saver has completed 50 saves. Even rounds restore the
   // full state, odd ones the empty state.
   for (int i = 0; i < 400 || saves < 50; ++i)
   {
      parameters.setStateInformation(i % 2 == 0 ? fullChunk : emptyChunk);
      // Bounds the wait for a slow saver: the loop ends, and the expectation of 50 saves fails
      // instead of the test spinning on.
      if (i > 100000) break;
   }
   done = true;
   // The counters are final only once the saver has been joined.
   saver.join();
   EXPECT_GE(saves.load(), 50);
   EXPECT_EQ(badSaves.load(), 0);
   EXPECT_EQ(log.count(PluginLog::Level::warn, "save"), 0) << "hosts save on their own threads: no cause for a warning";
}

TEST(PluginParameterNames, AbbreviationsHaveSixCharactersAndFallBackToThePaddedName)
{
   const auto& table = PluginParametersBase::getParameterNameAbbreviations();
   EXPECT_EQ(table.size(), 18u);
   for (const auto& [id, list] : table)
   {
      SCOPED_TRACE(id.toString().toStdString());
      // An assertion, because list[0] is read next; a parameter has exactly one abbreviation, not
      // a choice of lengths.
      ASSERT_EQ(list.size(), 1);
      EXPECT_EQ(list[0].length(), 6);
   }

   struct Case
   {
      juce::Identifier id;
      int length;
      const char* name;
      const char* expected;
   };
   // The abbreviation is used for a length of 6, even when the name is empty, and "In" fills its
   // six places with spaces behind. For the other lengths the given name is cut or padded: "Mix
   // level" at 4 becomes "Mix " and "X position" at 3 becomes "X p", while "Spread" at 8 gets two
   // spaces in front.
   const std::vector<Case> cases = {
       {ids().mixLevel, 6, "Mix level", "Mixlvl"},  {ids().mixLevel, 4, "Mix level", "Mix "},
       {ids().spread, 8, "Spread", "  Spread"},     {ids().mixSnapshotsEnabled, 6, "Mix snapshots", "In    "},
       {ids().systemSnapshot100s, 6, "", "System"}, {ids().x, 3, "X position", "X p"},
   };
   for (const Case& c : cases)
      EXPECT_EQ(PluginParametersBase::getParameterNameAbbreviation(c.id, c.length, c.name), juce::String(c.expected))
          << c.id.toString() << " " << c.length;
}
