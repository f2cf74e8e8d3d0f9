#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/LoggingSetup.h"
#include "plugin/PluginProcessor.h"
#include "plugin/ValueTreeStreamCheck.h"
#include "source/support/JuceMessageLoop.h"
#include "source/support/PluginInstances.h"
#include "source/support/PluginTestEnvironment.h"
#include "source/support/SpdlogCapture.h"

namespace plugin_processor_test
{

const bool isolated = isolatePluginTestProcess();

using Level = PluginLog::Level;
using Set = juce::AudioChannelSet;

class PluginProcessorTest : public ::testing::Test
{
protected:
   void SetUp() override
   {
      REQUIRE_ISOLATED_PLUGIN_PROCESS();
      processor.reset(createPluginFilter());
      // In use, as in a host that plays or shows it (tests of what starts its use are in PluginFirstUseTest).
      dynamic_cast<PluginProcessor&>(*processor).startUsing();
      log = std::make_unique<SpdlogCapture>(); // after the first instance has set up the process's logger
   }

   void TearDown() override
   {
      processor.reset();
      loop.pump(10);
   }

   juce::MemoryBlock save() const
   {
      juce::MemoryBlock chunk;
      processor->getStateInformation(chunk);
      return chunk;
   }

   JuceMessageLoop loop;
   std::unique_ptr<juce::AudioProcessor> processor;
   std::unique_ptr<SpdlogCapture> log;
};

// What the plug-in's own code logged, one line each with where it came from. The library's threads (discovery
// and the network watcher the first use starts) may log at any moment, and are left out, and so are the discovery's
// lines about the network (DiscoveryLog): in the tests' private network no interface can carry discovery, which the
// first discovery of the process says in a warning, on the message thread, within whichever test pumps it.
std::string pluginLines(const SpdlogCapture& log)
{
   const std::string self = __FILE__;
   const std::string ownFolder = self.substr(0, self.rfind("tests/source/plugin/")) + "source/";
   const std::string discoveryLog = ownFolder + "tessera/DiscoveryLog.cpp";
   std::string text;
   for (const SpdlogCapture::Line& line : log.lines())
      if ((line.file.rfind(ownFolder, 0) == 0) && (line.file != discoveryLog))
         text += line.file + ":" + std::to_string(line.line) + " " + line.text + "\n";
   return text;
}

int occurrences(const std::string& text, const std::string& part)
{
   int count = 0;
   for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
   return count;
}

TEST_F(PluginProcessorTest, LogsTheHeaderOncePerSetUpAndEachInstanceComingAndGoing)
{
   log.reset(); // the plug-in's logger writes again, and is flushed
   std::shared_ptr<LoggingSetup> logging = LoggingSetup::acquire("");
   logging->flush();
   const juce::File logFile(juce::String(pluginTestConfigFolder()) + "/Tavenor/Tesserix Plugin/Tesserix Plugin.log");
   ASSERT_EQ(logging->logFile(), logFile.getFullPathName().toStdString());
   const std::string written = logFile.loadFileAsString().toStdString();
   log = std::make_unique<SpdlogCapture>();
   // Earlier tests of this process (when they share it) wrote to the same file; the logging is set up anew each
   // time an instance is used while none is, and torn down when the last one in use goes.
   EXPECT_GE(occurrences(written, " ========== STARTING NEW LOG ========== "), 1) << logFile.getFullPathName();
   EXPECT_EQ(occurrences(written, " ========== STARTING NEW LOG ========== "),
             occurrences(written, "Added plugin instance (now 1 total)"));
   EXPECT_EQ(occurrences(written, "Added plugin instance"), occurrences(written, "Running as: "));

   std::unique_ptr<PluginProcessor> second(dynamic_cast<PluginProcessor*>(createPluginFilter()));
   std::unique_ptr<PluginProcessor> third(dynamic_cast<PluginProcessor*>(createPluginFilter()));
   std::unique_ptr<PluginProcessor> unused(dynamic_cast<PluginProcessor*>(createPluginFilter()));
   EXPECT_EQ(log->count(Level::info, "Added plugin instance"), 0) << "an instance counts once it is used";
   second->startUsing();
   third->startUsing();
   third->startUsing();
   unused.reset();
   second.reset();
   third.reset();
   EXPECT_EQ(log->count(Level::info, "Added plugin instance (now 2 total)"), 1);
   EXPECT_EQ(log->count(Level::info, "Added plugin instance (now 3 total)"), 1);
   EXPECT_EQ(log->count(Level::info, "Removed plugin instance (2 left)"), 1);
   EXPECT_EQ(log->count(Level::info, "Removed plugin instance (1 left)"), 1);
   EXPECT_EQ(log->count(Level::info, "Running as: Undefined"), 2);
   EXPECT_EQ(log->count(Level::info, "STARTING NEW LOG"), 0);

   EXPECT_TRUE(LoggingSetup::isAcquired());
   logging.reset();
   processor.reset();
   EXPECT_EQ(log->count(Level::info, "Removed plugin instance (0 left)"), 1);
   EXPECT_FALSE(LoggingSetup::isAcquired()) << "the last instance in use tears the logging down";
}

TEST_F(PluginProcessorTest, AcceptsExactlyTheLayoutsWhoseInputEqualsTheOutput)
{
   struct Case
   {
      const char* name;
      juce::Array<Set> inputs;
      juce::Array<Set> outputs;
      bool supported;
   };
   const Case cases[] = {
       {"stereo", {Set::stereo()}, {Set::stereo()}, true},
       {"mono", {Set::mono()}, {Set::mono()}, true},
       {"5.1", {Set::create5point1()}, {Set::create5point1()}, true},
       {"no buses", {}, {}, true},
       {"mono to stereo", {Set::mono()}, {Set::stereo()}, false},
       {"stereo to mono", {Set::stereo()}, {Set::mono()}, false},
       {"no input, stereo out", {}, {Set::stereo()}, false},
       {"disabled input, stereo out", {Set::disabled()}, {Set::stereo()}, false},
   };
   auto& ours = dynamic_cast<PluginProcessor&>(*processor);
   for (const Case& c : cases)
   {
      juce::AudioProcessor::BusesLayout layout;
      layout.inputBuses = c.inputs;
      layout.outputBuses = c.outputs;
      EXPECT_EQ(ours.isBusesLayoutSupported(layout), c.supported) << c.name;
   }
   EXPECT_EQ(processor->getBus(true, 0)->getName(), "Input");
   EXPECT_EQ(processor->getBus(false, 0)->getName(), "Output");
   EXPECT_EQ(processor->getBus(true, 0)->getCurrentLayout(), Set::stereo());
   EXPECT_EQ(processor->getBus(false, 0)->getCurrentLayout(), Set::stereo());
   // A host that asks for a mono output gets the input made mono with it, never mono in and stereo out.
   ASSERT_TRUE(processor->setChannelLayoutOfBus(false, 0, Set::mono()));
   EXPECT_EQ(processor->getBus(true, 0)->getCurrentLayout(), Set::mono());
}

// A host that gives more outputs than inputs (here through a layout the processor itself would refuse).
class WideOutputProcessor : public PluginProcessor
{
public:
   bool isBusesLayoutSupported(const BusesLayout&) const override { return true; }
};

TEST_F(PluginProcessorTest, PassesTheInputsThroughBitForBitAndSilencesTheSurplusOutputs)
{
   WideOutputProcessor wide;
   ASSERT_TRUE(wide.setChannelLayoutOfBus(false, 0, Set::create5point1()));
   ASSERT_EQ(wide.getTotalNumInputChannels(), 2);
   ASSERT_EQ(wide.getTotalNumOutputChannels(), 6);
   wide.prepareToPlay(48000.0, 64);

   constexpr int samples = 64;
   juce::AudioBuffer<float> buffer(6, samples);
   std::mt19937 random(7);
   for (int channel = 0; channel < 6; ++channel)
      for (int i = 0; i < samples; ++i)
      {
         std::uint32_t bits = static_cast<std::uint32_t>(random());
         if (i == 0) bits = 0x00000001; // a denormal must come out as it went in
         float value;
         std::memcpy(&value, &bits, sizeof value);
         buffer.setSample(channel, i, value);
      }
   juce::AudioBuffer<float> before(buffer);
   juce::MidiBuffer midi;
   midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 3);

   wide.processBlock(buffer, midi);

   for (int channel = 0; channel < 2; ++channel)
      EXPECT_EQ(std::memcmp(buffer.getReadPointer(channel), before.getReadPointer(channel), samples * sizeof(float)), 0)
          << "channel " << channel;
   for (int channel = 2; channel < 6; ++channel)
      EXPECT_EQ(buffer.findMinMax(channel, 0, samples), juce::Range<float>()) << "channel " << channel;
   EXPECT_EQ(midi.getNumEvents(), 1);
}

TEST_F(PluginProcessorTest, NamesEachMainBusConfigurationByItsIdentifier)
{
   EXPECT_EQ(processor->getAAXPluginIDForMainBusConfig(Set::stereo(), Set::stereo(), false), 0x6A636161 + 0x0202);
   EXPECT_EQ(processor->getAAXPluginIDForMainBusConfig(Set::mono(), Set::stereo(), true), 0x6A796161 + 0x0102);
   EXPECT_EQ(processor->getAAXPluginIDForMainBusConfig(Set::disabled(), Set::create5point1(), false),
             0x6A636161 + 0x0007);
}

TEST_F(PluginProcessorTest, StaysSuspendedUntilPrepared)
{
   EXPECT_TRUE(processor->isSuspended());
   processor->prepareToPlay(44100.0, 512);
   EXPECT_FALSE(processor->isSuspended());
}

TEST_F(PluginProcessorTest, DescribesItselfAndKeepsOneRenamableProgram)
{
   EXPECT_EQ(processor->getName(), "Tesserix Plugin");
   EXPECT_FALSE(processor->acceptsMidi());
   EXPECT_FALSE(processor->producesMidi());
   EXPECT_FALSE(processor->isMidiEffect());
   EXPECT_EQ(processor->getTailLengthSeconds(), 0.0);
   EXPECT_EQ(processor->getNumPrograms(), 1);
   EXPECT_EQ(processor->getProgramName(0), "Default"); // named, so hosts never list a nameless program

   processor->changeProgramName(5, "Verse");
   processor->setCurrentProgram(3);
   EXPECT_EQ(processor->getCurrentProgram(), 0);
   EXPECT_EQ(processor->getProgramName(0), "Verse");
   EXPECT_EQ(processor->getProgramName(2), "Verse");
}

TEST_F(PluginProcessorTest, OpensAnEditor)
{
   ASSERT_TRUE(processor->hasEditor());
   std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditor());
   ASSERT_NE(editor, nullptr);
   EXPECT_EQ(editor->getAudioProcessor(), processor.get());
   EXPECT_EQ(editor->getWidth(), 800);
   EXPECT_EQ(editor->getHeight(), 512);
   processor->editorBeingDeleted(editor.get());
}

// The chunk of a fresh instance, byte by byte: the root, no properties, two children; each child a type, no
// properties and no children.
std::string freshChunk()
{
   using namespace std::string_literals;
   return "TesseraControllerState\0"s + "\0"s + "\x01\x02"s + "QVR_PluginParameters\0"s + "\0\0"s +
          "TesseraClient_TesseraClient\0"s + "\0\0"s;
}

juce::MemoryBlock blockOf(const std::string& bytes)
{
   return juce::MemoryBlock(bytes.data(), bytes.size());
}

TEST_F(PluginProcessorTest, SavesExactlyTheEnvelopeOfAFreshInstance)
{
   ASSERT_EQ(freshChunk().size(), 79u);
   EXPECT_EQ(save(), blockOf(freshChunk()));
   EXPECT_EQ(pluginLines(*log), "");
}

TEST_F(PluginProcessorTest, RestoringTheFreshChunkChangesNothingAndConnectsNowhere)
{
   const juce::MemoryBlock fresh = blockOf(freshChunk());
   processor->setStateInformation(fresh.getData(), static_cast<int>(fresh.getSize()));
   loop.pump(50);
   auto& ours = dynamic_cast<PluginProcessor&>(*processor);
   EXPECT_EQ(ours.getClient().getConnectionModule(), nullptr);
   EXPECT_EQ(log->count(Level::info, "TesseraClient state restored, but no previously connected system available"), 1);
   EXPECT_EQ(save(), fresh);
}

TEST_F(PluginProcessorTest, RestoringANamedSystemConnectsToItOnTheNextLoopTurnAndSavesTheSameChunk)
{
   const juce::MemoryBlock named = stateFollowingChannel(3, "Alpha", true);
   ASSERT_EQ(named.getSize(), 183u);
   auto& ours = dynamic_cast<PluginProcessor&>(*processor);

   processor->setStateInformation(named.getData(), static_cast<int>(named.getSize()));
   EXPECT_EQ(ours.getClient().getConnectionModule(), nullptr) << "the connection starts on the next loop turn";
   loop.pump(50);

   ASSERT_NE(ours.getClient().getConnectionModule(), nullptr);
   EXPECT_STREQ(ours.getClient().getConnectionModule()->GetSystemName().Cstr(), "Alpha");
   EXPECT_EQ(ours.getParameters().getSelectedChannelIndex(), 3);
   EXPECT_TRUE(ours.getParameters().isMixSnapshotsEnabled());
   EXPECT_EQ(save(), named);
}

TEST_F(PluginProcessorTest, ChunksWithoutTheChildrenLeaveTheirOwnersAsTheyWere)
{
   const juce::MemoryBlock named = stateFollowingChannel(3, "Alpha", true);
   processor->setStateInformation(named.getData(), static_cast<int>(named.getSize()));
   loop.pump(50);
   const juce::MemoryBlock before = save();

   juce::MemoryOutputStream bare;
   juce::ValueTree("TesseraControllerState").writeToStream(bare);
   processor->setStateInformation(bare.getData(), static_cast<int>(bare.getDataSize()));
   loop.pump(50);
   EXPECT_EQ(log->count(Level::warn, "Invalid saved state for TesseraClient"), 1);
   EXPECT_EQ(log->count(Level::warn, "No state information for PluginParameters available"), 1);
   EXPECT_EQ(save(), before);
}

TEST_F(PluginProcessorTest, RefusesChunksThatAreNotItsStateAndKeepsItsOwn)
{
   const juce::MemoryBlock before = save();

   juce::MemoryBlock foreign;
   {
      juce::MemoryOutputStream stream(foreign, false);
      juce::ValueTree("SomeoneElsesState").writeToStream(stream);
   }
   const unsigned char garbage[] = {0xff, 0xfe, 0x00, 0x17};
   const unsigned char deepChild[] = {'T', 0, 0, 1, 1};
   // Counts the bytes cannot hold: the framework's reader would reserve room for 2^31 children or spin
   // through 2^31 empty properties.
   const std::string ours("TesseraControllerState\0", 23);
   const std::string hugeChildCount = ours + std::string("\0\x04\xff\xff\xff\x7f", 6);
   const std::string hugePropertyCount = ours + std::string("\x04\xff\xff\xff\x7f", 5);

   // The shape that held a host's thread for 0.7 s: 20 000 properties of distinct names in the root.
   juce::MemoryOutputStream manyProperties;
   manyProperties.writeString("TesseraControllerState");
   manyProperties.writeCompressedInt(20000);
   for (int i = 0; i < 20000; ++i)
   {
      manyProperties.writeString("QVR_Property" + juce::String(i));
      juce::var(i).writeToStream(manyProperties);
   }
   manyProperties.writeCompressedInt(0);

   const std::pair<const void*, std::size_t> chunks[] = {{foreign.getData(), foreign.getSize()},
                                                         {garbage, sizeof garbage},
                                                         {deepChild, sizeof deepChild},
                                                         {hugeChildCount.data(), hugeChildCount.size()},
                                                         {hugePropertyCount.data(), hugePropertyCount.size()},
                                                         {manyProperties.getData(), manyProperties.getDataSize()}};
   for (const auto& [bytes, size] : chunks) processor->setStateInformation(bytes, static_cast<int>(size));
   const std::string refused = "Saved state not restored, the instance keeps its own: ";
   EXPECT_EQ(log->count(Level::warn, refused), static_cast<int>(std::size(chunks))) << "one line for each";
   EXPECT_EQ(log->count(Level::warn, refused + "another root type: not a state of this plug-in (at byte 18 of "), 1);
   EXPECT_EQ(log->count(Level::warn, refused + "larger than the 64 KiB a state may take (at byte 0 of "), 1);
   EXPECT_NE(pluginLines(*log).find(refused), std::string::npos); // the plug-in's lines are seen

   log->clear();
   processor->setStateInformation(garbage, 0);
   processor->setStateInformation(nullptr, -3);
   EXPECT_EQ(pluginLines(*log), "");

   loop.pump(20);
   EXPECT_EQ(save(), before);
}

// A host may offer the same refused state again and again (a preset browser, a script): a burst of lines, then a few
// a second, the next one saying how many were left out.
TEST_F(PluginProcessorTest, RefusalsAHostRepeatsPassARate)
{
   std::uint64_t now = 1'000'000;
   static_cast<PluginProcessor&>(*processor).getStateRefusalRate().setClock([&now] { return now; });
   juce::MemoryOutputStream foreign;
   juce::ValueTree("SomeoneElsesState").writeToStream(foreign);
   const int burst = static_cast<int>(LogRate::burst);
   for (int i = 0; i < 3 * burst; ++i)
      processor->setStateInformation(foreign.getData(), static_cast<int>(foreign.getDataSize()));
   const std::string refused = "Saved state not restored, the instance keeps its own: another root type";
   EXPECT_EQ(log->count(Level::warn, refused), burst);
   EXPECT_EQ(log->count(Level::warn, "like the next left out"), 0);

   now += 10'000'000;
   processor->setStateInformation(foreign.getData(), static_cast<int>(foreign.getDataSize()));
   EXPECT_EQ(log->count(Level::warn, refused), burst + 1);
   EXPECT_EQ(log->count(Level::warn, std::to_string(2 * burst) + " log lines like the next left out"), 1);
}

// A root of ours without its parts is taken, but neither part finds anything in it: each says so at the instance's
// rate of refusals. 1000 restores in ten seconds of the rate's clock: per part, a burst, then two lines a second, the
// lines that say what was left out counted in, and the instance keeps its state.
TEST_F(PluginProcessorTest, BareRootsAHostRepeatsPassTheRateOfRefusals)
{
   const juce::MemoryBlock before = save();
   std::uint64_t now = 1'000'000;
   static_cast<PluginProcessor&>(*processor).getStateRefusalRate().setClock([&now] { return now; });
   juce::MemoryOutputStream bare;
   juce::ValueTree("TesseraControllerState").writeToStream(bare);
   for (int i = 0; i < 1000; ++i)
   {
      processor->setStateInformation(bare.getData(), static_cast<int>(bare.getDataSize()));
      now += 10'000;
   }
   loop.pump(20);
   // Each of the lines after the burst goes out after the one saying how many were left out, which counts too.
   const int mostPerPart = static_cast<int>(LogRate::burst + 10 * LogRate::linesPerSecond) + 1;
   for (const char* part : {"Invalid saved state for TesseraClient", "No state information for PluginParameters"})
   {
      SCOPED_TRACE(part);
      const int lines = log->count(Level::warn, part);
      EXPECT_GE(lines, static_cast<int>(LogRate::burst) + 9);
      EXPECT_LE(lines, mostPerPart);
   }
   EXPECT_GT(log->count(Level::warn, "like the next left out"), 0);
   EXPECT_LE(occurrences(pluginLines(*log), "\n"), 2 * mostPerPart); // every line of the plug-in's, all told
   EXPECT_EQ(save(), before);
}

TEST_F(PluginProcessorTest, RefusesRunawayNestingWithoutExhaustingTheStack)
{
   juce::MemoryOutputStream chunk;
   constexpr int depth = 10000; // 50 KB: within the bound of bytes, so the nesting is what is refused
   for (int i = 0; i < depth; ++i)
   {
      chunk.writeString(i == 0 ? "TesseraControllerState" : "c");
      chunk.writeCompressedInt(0);
      chunk.writeCompressedInt(i + 1 < depth ? 1 : 0);
   }
   ASSERT_LE(chunk.getDataSize(), ValueTreeStreamCheck::maxBytes);
   processor->setStateInformation(chunk.getData(), static_cast<int>(chunk.getDataSize()));
   EXPECT_EQ(log->count(Level::warn, "Saved state not restored, the instance keeps its own: nested too deep"), 1);
}

juce::MemoryBlock saveOnAnotherThread(juce::AudioProcessor& processor)
{
   juce::MemoryBlock chunk;
   std::thread([&] { processor.getStateInformation(chunk); }).join();
   return chunk;
}

// A host whose message thread hands "save project" to a worker and waits for it: the worker gets the state the
// user chose, at once.
TEST_F(PluginProcessorTest, SavesTheCurrentStateAtOnceOffTheMessageThreadWhileTheMessageThreadWaits)
{
   auto& ours = dynamic_cast<PluginProcessor&>(*processor);
   ours.getParameters().setSelectedChannelIndex(6, nullptr);
   ours.getClient().connectWithSystemName("Beta");

   log->clear();

   const auto start = std::chrono::steady_clock::now();
   const juce::MemoryBlock offMessageThread = saveOnAnotherThread(*processor); // the loop is not pumped
   // Generous for a busy machine; a save that waited for the message thread would never come back.
   EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
   EXPECT_EQ(offMessageThread, stateFollowingChannel(6, "Beta"));
   EXPECT_EQ(save(), offMessageThread);
   // Saving on a host's own thread is what hosts do, and safe: no warning for each instance at each save.
   EXPECT_EQ(pluginLines(*log), "");
}

// A host copying an instance or comparing for undo saves right after it restored.
TEST_F(PluginProcessorTest, ASaveRightAfterARestoreReturnsWhatWasRestoredOnAnyThread)
{
   auto& ours = dynamic_cast<PluginProcessor&>(*processor);
   int round = 0;
   for (const bool restoreOff : {false, true})
      for (const bool saveOff : {false, true})
         for (const bool loopTurn : {false, true})
         {
            SCOPED_TRACE(::testing::Message()
                         << "restore " << (restoreOff ? "off" : "on") << " the message thread, save "
                         << (saveOff ? "off" : "on") << (loopTurn ? ", a loop turn between" : ""));
            // Each round starts from another state than the one it restores.
            ours.getParameters().setSelectedChannelIndex(round % 2 == 0 ? 1 : 2, nullptr);
            ours.getClient().connectWithSystemName(round % 2 == 0 ? "Before A" : "Before B");
            const juce::MemoryBlock restored =
                stateFollowingChannel(10 + round, ("Restored " + std::to_string(round)).c_str());
            ++round;

            if (restoreOff)
               std::thread([&] { processor->setStateInformation(restored.getData(), int(restored.getSize())); }).join();
            else
               processor->setStateInformation(restored.getData(), static_cast<int>(restored.getSize()));
            if (loopTurn) loop.pump(30);
            EXPECT_EQ(saveOff ? saveOnAnotherThread(*processor) : save(), restored);

            loop.pump(30); // applied: the instance follows what was restored, and saves it still
            EXPECT_EQ(ours.getParameters().getSelectedChannelIndex(), 10 + round - 1);
            ASSERT_NE(ours.getClient().getConnectionModule(), nullptr);
            EXPECT_STREQ(ours.getClient().getConnectionModule()->GetSystemName().Cstr(),
                         ("Restored " + std::to_string(round - 1)).c_str());
            EXPECT_EQ(save(), restored);
         }
}

// Two restores before the message loop runs: the later one holds, in what is saved and in what is applied.
TEST_F(PluginProcessorTest, TheLaterOfTwoRestoresHolds)
{
   const juce::MemoryBlock first = stateFollowingChannel(4, "First"), second = stateFollowingChannel(5, "Second");
   std::thread([&] { processor->setStateInformation(first.getData(), static_cast<int>(first.getSize())); }).join();
   processor->setStateInformation(second.getData(), static_cast<int>(second.getSize()));
   EXPECT_EQ(save(), second);
   loop.pump(50);
   auto& ours = dynamic_cast<PluginProcessor&>(*processor);
   EXPECT_EQ(ours.getParameters().getSelectedChannelIndex(), 5);
   ASSERT_NE(ours.getClient().getConnectionModule(), nullptr);
   EXPECT_STREQ(ours.getClient().getConnectionModule()->GetSystemName().Cstr(), "Second");
   EXPECT_EQ(save(), second);
}

} // namespace plugin_processor_test
