#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "plugin/InstantiationScope.h"
#include "plugin/Lv2Entry.h"
#include "plugin/PluginProcessor.h"
#include "source/support/JuceMessageLoop.h"
#include "source/support/PluginInstances.h"
#include "source/support/PluginTestEnvironment.h"
#include "source/support/ProcessThreads.h"
#include "source/support/RealtimeScope.h"
#include "source/support/SideEffectTrap.h"
#include "source/support/SpdlogCapture.h"
#include "tessera/DiscoveryLog.h"
#include "tessera/SharedDiscovery.h"

namespace plugin_first_use_test
{

const bool isolated = isolatePluginTestProcess();

using Wrapper = juce::AudioProcessor::WrapperType;

/** What the LV2 build step and a host's scan ask of an instance: buses, programs, every parameter's description,
 *  an editor made and deleted unshown, and a save. */
void askAboutIt(juce::AudioProcessor& processor)
{
   (void)processor.enableAllBuses();
   for (const bool input : {true, false})
      for (int i = 0; i < processor.getBusCount(input); ++i)
         (void)processor.getBus(input, i)->getCurrentLayout().size();
   (void)processor.acceptsMidi();
   (void)processor.producesMidi();
   for (int i = 0; i < processor.getNumPrograms(); ++i) (void)processor.getProgramName(i);
   for (juce::AudioProcessorParameter* parameter : processor.getParameters())
   {
      (void)parameter->getName(1024);
      (void)parameter->getLabel();
      (void)parameter->getText(parameter->getDefaultValue(), 1024);
      (void)parameter->getValue();
      (void)parameter->getNumSteps();
      (void)parameter->isDiscrete();
      (void)parameter->isBoolean();
      (void)parameter->getAllValueStrings();
   }
   if (processor.hasEditor())
   {
      std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
      (void)editor->isResizable();
      processor.editorBeingDeleted(editor.get());
   }
   juce::MemoryBlock saved;
   processor.getStateInformation(saved);
}

// Run in a process of its own by the test below: every call that opens a socket or writes a file is caught from
// the moment the first instance is made, in every thread; instances of each format are made, asked about, left to
// the message loop for a while and deleted, and the process has no thread more than before. The process names no
// display (DISPLAY is unset): the framework's window system, which the first editor sets up, tries none either.
TEST(PluginQuietConstruction, DISABLED_MakesAndDeletesInstancesUnderTheTrap)
{
   JuceMessageLoop loop;
   // The framework's timer thread, which its editors start (their splash screen's timer) and keep for the process,
   // is started first: a thread the framework shares with every plug-in of the process, not the instance's.
   struct FrameworkTimer : juce::Timer
   {
      void timerCallback() override {}
   } frameworkTimer;
   frameworkTimer.startTimer(1000);
   frameworkTimer.stopTimer();
   (void)loop.pumpUntil([] { return countThreadsNamed("JUCE Timer") == 1; }, 10000); // started from the loop
   // Nothing may be written from here on.
   std::string failure;
   if (!SideEffectTrap::install(failure))
   {
      std::fprintf(stderr, "no trap: %s\n", failure.c_str());
      std::_Exit(3);
   }
   const int threadsBefore = countProcessThreads();
   for (const Wrapper wrapper : {juce::AudioProcessor::wrapperType_LV2, juce::AudioProcessor::wrapperType_VST3,
                                 juce::AudioProcessor::wrapperType_Standalone})
   {
      std::unique_ptr<PluginProcessor> processor = makePluginInstance(wrapper);
      askAboutIt(*processor);
      loop.pump(300); // steps it may have posted run
      EXPECT_FALSE(processor->isInUse());
      EXPECT_FALSE(processor->getClient().isDiscovering());
      EXPECT_EQ(processor->getClient().getConnectionModule(), nullptr);
      EXPECT_EQ(countProcessThreads(), threadsBefore)
          << "an instance that is only asked about starts no thread: " << describeProcessThreads();
      processor.reset();
      loop.pump(50);
   }
   EXPECT_EQ(SharedDiscovery::getNumAlive(), 0);
   EXPECT_EQ(SideEffectTrap::count(), 0) << SideEffectTrap::describe();
   std::fflush(stdout);
   // What the process would do at its end is not the instances' doing, and the trap would catch it: it ends here (its
   // isolation folder is its parent's to remove).
   std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

// Hosts make instances to scan them, and the LV2 build step makes one to describe it: none of that may reach the
// network, write a file (the log among them) or start a thread, the Standalone's connection included.
TEST(PluginQuietConstruction, MakingAndDeletingInstancesOpensNoSocketWritesNoFileAndStartsNoThread)
{
   REQUIRE_ISOLATED_PLUGIN_PROCESS();
   if (!SideEffectTrap::isSupported()) GTEST_SKIP() << "the trap needs Linux on x86-64";
   const int status =
       runPluginTestInFreshProcess("PluginQuietConstruction.DISABLED_MakesAndDeletesInstancesUnderTheTrap",
                                   {"TZ=UTC", std::string(PluginProcessor::connectToVariable) + "=Alpha"});
   ASSERT_NE(status, -1) << "the fresh process could not be run";
   ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
   if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "the kernel refused the trap (see its output)";
   EXPECT_EQ(WEXITSTATUS(status), 0)
       << "the instances reached the network, wrote a file or started a thread: see the output above";
}

// ---- what starts an instance's use ----

enum class Trigger
{
   prepare,
   prepareOnAnotherThread,
   restore,
   restoreOnAnotherThread,
   editorShown,
   hostChangeOnMessageThread,
   hostChangeOnAudioThread,
};

class PluginFirstUseTest : public ::testing::Test
{
protected:
   void SetUp() override { REQUIRE_ISOLATED_PLUGIN_PROCESS(); }

   void TearDown() override { loop.pump(20); }

   /** What a host does at first to an instance that it is going to use: it asks about it and saves it. */
   static bool staysIdle(JuceMessageLoop& loop, PluginProcessor& processor)
   {
      askAboutIt(processor);
      loop.pump(100);
      return !processor.isInUse() && !processor.getClient().isDiscovering() && SharedDiscovery::getNumAlive() == 0;
   }

   JuceMessageLoop loop;
};

TEST_F(PluginFirstUseTest, EachFirstUseStartsTheDiscovery)
{
   const std::pair<Trigger, const char*> triggers[] = {
       {Trigger::prepare, "prepared"},
       {Trigger::prepareOnAnotherThread, "prepared on another thread"},
       {Trigger::restore, "state restored"},
       {Trigger::restoreOnAnotherThread, "state restored on another thread"},
       {Trigger::editorShown, "editor shown"},
       {Trigger::hostChangeOnMessageThread, "host parameter change on the message thread"},
       {Trigger::hostChangeOnAudioThread, "host parameter change on the audio thread"}};
   juce::MemoryBlock freshState;
   for (const auto& [trigger, name] : triggers)
   {
      SCOPED_TRACE(name);
      std::unique_ptr<PluginProcessor> processor = makePluginInstance(juce::AudioProcessor::wrapperType_VST3);
      ASSERT_TRUE(staysIdle(loop, *processor));
      if (freshState.isEmpty()) processor->getStateInformation(freshState);
      juce::AudioProcessorParameter* parameter = static_cast<juce::AudioProcessor&>(*processor).getParameters()[0];
      ASSERT_NE(parameter, nullptr);

      std::unique_ptr<juce::AudioProcessorEditor> editor;
      juce::Component window;
      std::unique_ptr<PluginProcessor> bystander;
      switch (trigger)
      {
      case Trigger::prepare:
         processor->prepareToPlay(48000.0, 256);
         break;
      case Trigger::prepareOnAnotherThread:
         std::thread([&] { processor->prepareToPlay(48000.0, 256); }).join();
         break;
      case Trigger::restore:
         processor->setStateInformation(freshState.getData(), static_cast<int>(freshState.getSize()));
         break;
      case Trigger::restoreOnAnotherThread:
         std::thread([&] { processor->setStateInformation(freshState.getData(), int(freshState.getSize())); }).join();
         break;
      case Trigger::editorShown:
         editor.reset(processor->createEditor());
         loop.pump(50);
         EXPECT_FALSE(processor->isInUse()) << "made, not yet shown";
         window.setVisible(true);
         window.addAndMakeVisible(*editor);
         break;
      case Trigger::hostChangeOnMessageThread:
         parameter->setValueNotifyingHost(0.75f);
         break;
      case Trigger::hostChangeOnAudioThread:
         std::thread(
             [&]
             {
                RealtimeScope scope; // the audio thread only sets flags
                parameter->setValue(0.25f);
                parameter->sendValueChangedMessageToListeners(0.25f);
                scope.stop();
                if (RealtimeScope::canWatchSystemCalls())
                {
                   EXPECT_EQ(scope.systemCalls(), 0) << scope.describe();
                }
                if (RealtimeScope::canWatchAllocations())
                {
                   EXPECT_EQ(scope.allocations(), 0) << scope.describe();
                }
             })
             .join();
         // No watcher runs before an instance of the process is used (hosts prepare an instance, LV2 hosts activate
         // it, before its audio thread runs): the change waits, and another instance's first use hands it over.
         loop.pump(100);
         EXPECT_FALSE(processor->isInUse());
         EXPECT_FALSE(processor->getClient().isDiscovering());
         bystander = makePluginInstance(juce::AudioProcessor::wrapperType_VST3);
         bystander->prepareToPlay(48000.0, 256);
         break;
      }
      EXPECT_TRUE(loop.pumpUntil([&] { return processor->getClient().isDiscovering(); }, 10000));
      EXPECT_TRUE(processor->isInUse());
      EXPECT_EQ(SharedDiscovery::getNumAlive(), 1);

      EXPECT_TRUE(loop.pumpUntil([] { return countThreadsNamed("Param watcher") == 1; }, 10000))
          << "the parameter watcher runs, named (it names itself once it runs)";

      if (editor != nullptr) processor->editorBeingDeleted(editor.get());
      editor.reset();
      processor.reset();
      bystander.reset();
      loop.pump(20);
      EXPECT_EQ(SharedDiscovery::getNumAlive(), 0);
      EXPECT_EQ(countThreadsNamed("Param watcher"), 0) << "the watcher goes with the last instance";
   }
}

// ---- the LV2 entry ----

constexpr const char* frameworkLikeUri = "urn:tesserix:test";
std::atomic<LV2_URID> frameworkLikeStateKey{0};
std::atomic<int> frameworkLikeRestores{0};

// What JUCE's LV2 client does with the processor: makes and prepares it in instantiate() (in which a host that only
// asks about the plug-in also calls it), nothing in activate(), deletes it in cleanup(); it keeps the state as text
// under its URI and ":StateString", and its restore decodes that text into a block of the size the text announces.
LV2_Handle instantiateLikeTheFramework(const LV2_Descriptor*, double sampleRate, const char*,
                                       const LV2_Feature* const* features)
{
   for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f)
      if (std::strcmp((*f)->URI, LV2_URID__map) == 0)
      {
         const auto* map = static_cast<const LV2_URID_Map*>((*f)->data);
         frameworkLikeStateKey = map->map(map->handle, (std::string(frameworkLikeUri) + ":StateString").c_str());
      }
   std::unique_ptr<PluginProcessor> made = makePluginInstance(juce::AudioProcessor::wrapperType_LV2);
   made->prepareToPlay(sampleRate, 512);
   return made.release();
}

void cleanupLikeTheFramework(LV2_Handle handle)
{
   delete static_cast<PluginProcessor*>(handle);
}

LV2_State_Status restoreLikeTheFramework(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle host,
                                         std::uint32_t, const LV2_Feature* const*)
{
   std::size_t size = 0;
   std::uint32_t type = 0, flags = 0;
   const void* text = retrieve(host, frameworkLikeStateKey, &size, &type, &flags);
   if (text == nullptr) return LV2_STATE_ERR_NO_PROPERTY;
   ++frameworkLikeRestores;
   juce::MemoryBlock block;
   block.fromBase64Encoding(juce::String(static_cast<const char*>(text), size));
   static_cast<PluginProcessor*>(handle)->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
   return LV2_STATE_SUCCESS;
}

const LV2_State_Interface frameworkLikeState{nullptr, restoreLikeTheFramework};

const LV2_Descriptor frameworkLikeLv2Descriptor{
    frameworkLikeUri,
    instantiateLikeTheFramework,
    nullptr,
    [](LV2_Handle) {},
    nullptr,
    nullptr,
    cleanupLikeTheFramework,
    [](const char* uri) -> const void*
    { return std::strcmp(uri, LV2_STATE__interface) == 0 ? &frameworkLikeState : nullptr; }};

/** A host's URID map and the values its state holds for a restore. */
struct Lv2StateHost
{
   std::map<std::string, LV2_URID> ids;
   std::map<LV2_URID, std::string> values;
   LV2_URID_Map map{this,
                    [](LV2_URID_Map_Handle self, const char* uri) -> LV2_URID
                    {
                       auto& ids = static_cast<Lv2StateHost*>(self)->ids;
                       return ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second;
                    }};
   LV2_Feature mapFeature{LV2_URID__map, &map};
   const LV2_Feature* features[2] = {&mapFeature, nullptr};

   static const void* retrieve(LV2_State_Handle self, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                               std::uint32_t* flags)
   {
      auto& values = static_cast<Lv2StateHost*>(self)->values;
      const auto found = values.find(key);
      if (found == values.end()) return nullptr;
      *size = found->second.size() + 1;
      *type = 0;
      *flags = 0;
      return found->second.c_str();
   }

   /** Restores the text as the plug-in's state through the descriptor's state interface. */
   LV2_State_Status restore(const LV2_Descriptor& descriptor, LV2_Handle handle, const std::string& text)
   {
      values[map.map(this, (std::string(frameworkLikeUri) + ":StateString").c_str())] = text;
      const auto* state = static_cast<const LV2_State_Interface*>(descriptor.extension_data(LV2_STATE__interface));
      return state->restore(handle, retrieve, this, 0, nullptr);
   }
};

TEST_F(PluginFirstUseTest, AnLv2InstanceIsFirstUsedWhenActivatedNotWhenInstantiated)
{
   const LV2_Descriptor* entry = Lv2Entry::wrap(&frameworkLikeLv2Descriptor);
   ASSERT_NE(entry, nullptr);
   for (const bool activated : {false, true})
   {
      SCOPED_TRACE(activated ? "instantiated and activated" : "instantiated only");
      LV2_Handle handle = entry->instantiate(entry, 48000.0, "", nullptr);
      ASSERT_NE(handle, nullptr);
      auto& processor = *static_cast<PluginProcessor*>(handle); // the framework's own handle, as its editor takes it
      EXPECT_FALSE(InstantiationScope::isOpen());
      EXPECT_TRUE(staysIdle(loop, processor)) << "the prepare inside instantiate() is no use";
      if (activated)
      {
         entry->activate(handle);
         EXPECT_TRUE(processor.isInUse());
         EXPECT_TRUE(loop.pumpUntil([&] { return processor.getClient().isDiscovering(); }, 10000));
      }
      entry->cleanup(handle);
      loop.pump(20);
      EXPECT_EQ(SharedDiscovery::getNumAlive(), 0);
   }
}

// JUCE's client decodes the state's text into a block of the size it announces before anything reads the block: a
// text announcing more than a state of the plug-in may take never reaches the client, the restore is a use all the
// same (so that its one line is written), and the instance keeps its state.
TEST_F(PluginFirstUseTest, AnLv2RestoreHandsTheClientOnlyATextItMayDecode)
{
   const LV2_Descriptor* entry = Lv2Entry::wrap(&frameworkLikeLv2Descriptor);
   ASSERT_NE(entry, nullptr);
   Lv2StateHost host;
   const juce::MemoryBlock following = stateFollowingChannel(3, "Alpha");
   const juce::MemoryBlock other = stateFollowingChannel(5, "Beta");
   struct Case
   {
      const char* name;
      std::string text;
      bool restored;
   };
   const Case cases[] = {
       {"a real state", following.toBase64Encoding().toStdString(), true},
       {"2 GB announced",
        "2147483647." + other.toBase64Encoding().fromFirstOccurrenceOf(".", false, false).toStdString(), false},
       {"a negative size announced", "-1.AAAA", false},
       {"more text than a state's bound needs", other.toBase64Encoding().toStdString() + std::string(90000, 'A'),
        false},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      LV2_Handle handle = entry->instantiate(entry, 48000.0, "", host.features);
      ASSERT_NE(handle, nullptr);
      auto& processor = *static_cast<PluginProcessor*>(handle);
      juce::MemoryBlock before, after;
      processor.getStateInformation(before);
      SpdlogCapture log;
      frameworkLikeRestores = 0;
      const LV2_State_Status status = host.restore(*entry, handle, c.text);
      loop.pump(50);
      EXPECT_TRUE(processor.isInUse()) << "a restore is a use";
      EXPECT_EQ(frameworkLikeRestores, c.restored ? 1 : 0) << "the client got the text";
      EXPECT_EQ(status, c.restored ? LV2_STATE_SUCCESS : LV2_STATE_ERR_UNKNOWN);
      if (c.restored) EXPECT_EQ(processor.getParameters().getSelectedChannelIndex(), 3);
      processor.getStateInformation(after);
      EXPECT_EQ(after == before, !c.restored) << "a refused state leaves the instance's own";
      EXPECT_EQ(log.count(PluginLog::Level::warn, "Saved state not restored, the instance keeps its own: text form"),
                c.restored ? 0 : 1);
      entry->cleanup(handle);
      loop.pump(20);
   }

   // A host repeating a refused restore: the instance's rate of refusals holds the lines to a burst.
   LV2_Handle handle = entry->instantiate(entry, 48000.0, "", host.features);
   ASSERT_NE(handle, nullptr);
   {
      SpdlogCapture log;
      for (std::uint32_t i = 0; i < 3 * LogRate::burst; ++i) (void)host.restore(*entry, handle, "-1.AAAA");
      EXPECT_EQ(log.count(PluginLog::Level::warn, "Saved state not restored"), static_cast<int>(LogRate::burst));
   }
   entry->cleanup(handle);
   loop.pump(20);
   EXPECT_EQ(SharedDiscovery::getNumAlive(), 0);
}

// The rule both use: a scope is its thread's alone, keeps what was made while it was the open one, and gives the
// thread back to the scope it was opened in.
TEST_F(PluginFirstUseTest, AnInstantiationScopeKeepsWhatItsThreadMadeWhileItWasOpen)
{
   EXPECT_FALSE(InstantiationScope::isOpen());
   {
      const InstantiationScope outer;
      std::unique_ptr<PluginProcessor> first = makePluginInstance(juce::AudioProcessor::wrapperType_LV2);
      EXPECT_EQ(outer.made(), first.get());
      std::unique_ptr<PluginProcessor> elsewhere;
      std::thread(
          [&]
          {
             EXPECT_FALSE(InstantiationScope::isOpen()) << "another thread's scope";
             elsewhere = makePluginInstance(juce::AudioProcessor::wrapperType_LV2);
             elsewhere->prepareToPlay(48000.0, 256);
          })
          .join();
      EXPECT_EQ(outer.made(), first.get()) << "what another thread made is not this scope's";
      EXPECT_TRUE(elsewhere->isInUse()) << "a prepare on a thread without a scope is a use";
      {
         const InstantiationScope inner;
         std::unique_ptr<PluginProcessor> second = makePluginInstance(juce::AudioProcessor::wrapperType_LV2);
         second->prepareToPlay(48000.0, 256);
         EXPECT_FALSE(second->isInUse()) << "a prepare within a scope is no use";
         EXPECT_EQ(inner.made(), second.get());
         EXPECT_EQ(outer.made(), first.get());
      }
      EXPECT_TRUE(InstantiationScope::isOpen()) << "the outer scope is open again";
      first->prepareToPlay(48000.0, 256);
      EXPECT_FALSE(first->isInUse());
   }
   EXPECT_FALSE(InstantiationScope::isOpen());
   loop.pump(20);
}

class ConnectToVariable
{
public:
   explicit ConnectToVariable(const char* value) { setenv(PluginProcessor::connectToVariable, value, 1); }
   ~ConnectToVariable() { unsetenv(PluginProcessor::connectToVariable); }
};

TEST_F(PluginFirstUseTest, TheStandaloneConnectsToTheNamedSystemWhenFirstUsedOnAnyThread)
{
   const ConnectToVariable named("Alpha");
   std::unique_ptr<PluginProcessor> processor = makePluginInstance(juce::AudioProcessor::wrapperType_Standalone);
   ASSERT_TRUE(staysIdle(loop, *processor));
   EXPECT_EQ(processor->getClient().getConnectionModule(), nullptr);

   std::thread([&] { processor->prepareToPlay(44100.0, 512); }).join();
   ASSERT_TRUE(loop.pumpUntil([&] { return processor->getClient().getConnectionModule() != nullptr; }, 10000));
   EXPECT_STREQ(processor->getClient().getConnectionModule()->GetSystemName().Cstr(), "Alpha");
   EXPECT_TRUE(processor->getClient().isDiscovering());

   // A plug-in in a host ignores the variable.
   std::unique_ptr<PluginProcessor> inHost = makePluginInstance(juce::AudioProcessor::wrapperType_LV2);
   inHost->prepareToPlay(44100.0, 512);
   loop.pump(100);
   EXPECT_TRUE(inHost->getClient().isDiscovering());
   EXPECT_EQ(inHost->getClient().getConnectionModule(), nullptr);
}

// The host deletes the instance before the message loop ran what its first use posted.
TEST_F(PluginFirstUseTest, AnInstanceDeletedBeforeItsPostedStartRunsIsLeftAlone)
{
   const ConnectToVariable named("Alpha");
   std::unique_ptr<PluginProcessor> processor = makePluginInstance(juce::AudioProcessor::wrapperType_Standalone);
   std::thread([&] { processor->prepareToPlay(44100.0, 512); }).join();
   EXPECT_TRUE(processor->isInUse());
   processor.reset();
   loop.pump(100);
   EXPECT_EQ(SharedDiscovery::getNumAlive(), 0);
}

// ---- a network that cannot carry discovery ----

/** Counts what a discovery says of the network. */
class NoInterfaceCount : public qorvcommon::IDiscoveryNotificationTarget
{
public:
   void DiscoveryUpdate(const corvid::String&, const corvid::MessageRef&) override {}
   void NoInterfaceCanCarryDiscovery() override { ++count; }
   int count = 0;
};

// Run in a process of its own by the test below (the warning is said once per process). Its network holds loopback
// alone, which cannot carry discovery: three instances in use share a discovery, which says so; when they are gone,
// two more start another one, which says so again: the log holds one warning, and no error.
TEST(PluginDiscoveryWarning, DISABLED_NoInterfaceIsOneWarningPerProcess)
{
   JuceMessageLoop loop;
   SpdlogCapture log;
   const std::vector<std::vector<Wrapper>> rounds = {
       {juce::AudioProcessor::wrapperType_LV2, juce::AudioProcessor::wrapperType_VST3,
        juce::AudioProcessor::wrapperType_LV2},
       {juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone}};
   for (const std::vector<Wrapper>& round : rounds)
   {
      std::vector<std::unique_ptr<PluginProcessor>> instances;
      for (const Wrapper wrapper : round)
      {
         instances.push_back(makePluginInstance(wrapper));
         instances.back()->startUsing();
      }
      NoInterfaceCount told;
      std::shared_ptr<SharedDiscovery> discovery = SharedDiscovery::acquire(500000); // the instances' one
      ASSERT_NE(discovery, nullptr);
      told.SetDiscoveryModule(&discovery->getModule());
      EXPECT_TRUE(loop.pumpUntil([&] { return told.count > 0; })) << "the discovery says no interface can carry it";
      told.SetDiscoveryModule(nullptr);
      discovery.reset();
      instances.clear();
      EXPECT_TRUE(loop.pumpUntil([] { return SharedDiscovery::getNumAlive() == 0; }));
   }
   EXPECT_EQ(log.count(PluginLog::Level::warn, DiscoveryLog::noInterfaceWarning), 1);
   EXPECT_EQ(log.count(PluginLog::Level::error, ""), 0);
   std::fflush(stdout);
   std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST(PluginDiscoveryWarning, NoInterfaceIsOneWarningPerProcessInWordsThatNameTheManualConnection)
{
   REQUIRE_ISOLATED_PLUGIN_PROCESS();
   EXPECT_NE(std::string(DiscoveryLog::noInterfaceWarning).find("\"Connect manually\""), std::string::npos);
   const int status =
       runPluginTestInFreshProcess("PluginDiscoveryWarning.DISABLED_NoInterfaceIsOneWarningPerProcess", {"TZ=UTC"});
   ASSERT_NE(status, -1) << "the fresh process could not be run";
   ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
   EXPECT_EQ(WEXITSTATUS(status), 0) << "see the output above";
}

} // namespace plugin_first_use_test
