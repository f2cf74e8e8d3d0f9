/*
 * Checks what a plug-in instance leaves behind in a host's process. One test starts this same
 * program again through a shell, with a known open-file limit, environment and SIGPIPE action; the
 * disabled test that runs there takes a snapshot of the process-wide state, leads several
 * instances through a list of moments and compares after each one. The child's exit status carries
 * the verdict back to the parent. The last test points the two standard descriptors at files for
 * an instance's whole life and compares their text with the log file.
 */
#include <fcntl.h>
#include <locale.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/LoggingSetup.h"
#include "corvid/util/SysLog.h"
#include "plugin/PluginProcessor.h"
#include "source/support/JuceMessageLoop.h"
#include "source/support/PluginInstances.h"
#include "source/support/PluginTestEnvironment.h"
#include "source/support/ProcessWideState.h"

// The host's process is not the plug-in's: whatever an instance does, from its making to its deletion, leaves the
// process-wide state as the host set it, and the host's standard output to the host.
namespace plugin_host_process_test
{

// This initialiser runs with the program's other namespace-scope initialisers, ahead of the test
// bodies, so the isolation is set up before the first instance is made.
const bool isolated = isolatePluginTestProcess();

using Wrapper = juce::AudioProcessor::WrapperType;

// ---- process-wide state ----

// The test below runs this in a process of its own, as a host that runs in the "C" locale while its environment
// names another (LANG), with SIGPIPE at its default action and an open-file limit below what JUCE's core module
// asks for when it is loaded (given in the variable below by the parent, before this program was loaded).
constexpr const char* givenOpenFileLimitVariable = "TESSERIX_TEST_GIVEN_OPEN_FILE_LIMIT";
// An exit status of its own: a GoogleTest run ends with 0 or 1, so the parent can tell 3 from both
// a pass and a failure.
constexpr int cannotShowTheFaults = 3;

// The DISABLED_ prefix keeps this out of an ordinary run, where the variable the parent sets would
// be absent and the first assertion on it would fail.
TEST(PluginHostProcessState, DISABLED_InstancesLeaveTheProcessAsTheyFoundIt)
{
   // Taken before the message loop and the first instance exist, so whatever either of them
   // changes shows up as a difference.
   const ProcessWideState::Snapshot before = ProcessWideState::take();
   const char* given = std::getenv(givenOpenFileLimitVariable);
   ASSERT_NE(given, nullptr);
   struct rlimit openFiles
   {
   };
   ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &openFiles), 0);
   // Both sides are "soft hard", such as "1000 4000". The static initialisers of the linked code
   // have already run here, so a limit raised by them gives another text.
   EXPECT_EQ(std::to_string(openFiles.rlim_cur) + " " + std::to_string(openFiles.rlim_max), given)
       << "loading the plug-in's code changed the host's open-file limit";
   // rfind with position 0 can match at the start only, which makes this a "starts with" test.
   ASSERT_EQ(before.at("signal 13 (SIGPIPE)").rfind("default", 0), 0u);
   // newlocale builds a locale object without installing it, so the process stays in the "C"
   // locale. A null result means that the environment's locale cannot be had on this machine, and
   // then a switch to it could not be seen.
   const locale_t environmentLocale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
   if (!isolatePluginTestProcess() || environmentLocale == static_cast<locale_t>(nullptr) ||
       before.at("locale LC_ALL") != "C")
   {
      std::fprintf(stderr, "cannot show the faults here: %s\n", pluginTestIsolationFailure().c_str());
      // Leaves with the special status instead of GTEST_SKIP, because a skipped test still ends
      // the program with 0 and the parent would take that for a pass.
      std::exit(cannotShowTheFaults);
   }
   freelocale(environmentLocale);

   JuceMessageLoop loop;
   std::vector<std::unique_ptr<PluginProcessor>> instances;
   std::unique_ptr<juce::AudioProcessorEditor> editor;
   juce::Component window;
   auto makeOne = [&] { instances.push_back(makePluginInstance(juce::AudioProcessor::wrapperType_LV2)); };
   auto deleteOne = [&](std::size_t index)
   {
      // The editor belongs to one instance and has to go before it. JUCE expects the processor to
      // hear editorBeingDeleted before the editor's destructor runs, so the order is tell, delete
      // the editor, then erase the instance.
      if (editor != nullptr && editor->getAudioProcessor() == instances[index].get())
      {
         instances[index]->editorBeingDeleted(editor.get());
         editor.reset();
      }
      // Erasing destroys the instance and moves the later ones down by one index.
      instances.erase(instances.begin() + static_cast<std::ptrdiff_t>(index));
   };
   // Makes an instance and lets the given action be its first use. The wait pumps the loop because
   // the instance may count as in use only after messages have run.
   auto firstUse = [&](const std::function<void(PluginProcessor&)>& use)
   {
      makeOne();
      PluginProcessor& made = *instances.back();
      use(made);
      EXPECT_TRUE(loop.pumpUntil([&] { return made.isInUse(); }));
   };
   const juce::MemoryBlock namingState = stateFollowingChannel(3, "Alpha");

   // The steps run in this order and depend on it through their indices. 0 is the prepared
   // instance, 1 the restored one, 2 the one with the editor, 3 the one with the host change.
   // Deleting 2 and then 1 leaves the first and the last, at 0 and 1; after those go, the vector
   // is empty and the final step finds its new instance at 0.
   const std::pair<const char*, std::function<void()>> moments[] = {
       {"an instance made", makeOne},
       {"its first use: prepared", [&] { instances[0]->prepareToPlay(48000.0, 256); }},
       {"another one first used by a restore that names a system",
        [&]
        {
           firstUse([&](PluginProcessor& p)
                    { p.setStateInformation(namingState.getData(), static_cast<int>(namingState.getSize())); });
        }},
       {"another one first used by showing its editor",
        [&]
        {
           firstUse(
               [&](PluginProcessor& p)
               {
                  editor.reset(p.createEditor());
                  window.setVisible(true);
                  window.addAndMakeVisible(*editor);
               });
        }},
       {"another one first used by a host change",
        [&]
        {
           firstUse([](PluginProcessor& p)
                    { static_cast<juce::AudioProcessor&>(p).getParameters()[0]->setValueNotifyingHost(0.75f); });
        }},
       {"the one with the editor deleted with it", [&] { deleteOne(2); }},
       {"the connecting one deleted", [&] { deleteOne(1); }},
       {"the last ones deleted",
        [&]
        {
           while (!instances.empty()) deleteOne(instances.size() - 1);
        }},
       {"one made, used and deleted after the last one went",
        [&]
        {
           makeOne();
           instances[0]->prepareToPlay(44100.0, 512);
           deleteOne(0);
        }},
   };
   for (const auto& [moment, step] : moments)
   {
      step();
      // Gives work that the step left to the message loop time to run before the comparison.
      loop.pump(100);
      // The comparison is with the first snapshot each time, so a lasting change is reported again
      // at the later moments; the first moment named is the one that caused it.
      EXPECT_EQ(ProcessWideState::differences(before, ProcessWideState::take()), "") << "after " << moment;
   }
}

TEST(PluginHostProcessState, InstancesLeaveTheHostsProcessWideStateAsTheyFoundIt)
{
   REQUIRE_ISOLATED_PLUGIN_PROCESS();
   struct rlimit openFiles
   {
   };
   ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &openFiles), 0);
   // The wanted limits are capped by the present hard limit, which an unprivileged process cannot
   // raise. A hard limit of 524288 gives "1000" and "4000", one of 512 gives "512" twice.
   const std::string soft = std::to_string(std::min<rlim_t>(openFiles.rlim_max, 1000));
   const std::string hard = std::to_string(std::min<rlim_t>(openFiles.rlim_max, 4000));
   // Resolved here in the parent, since inside the shell /proc/self/exe would name the shell.
   std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
   // Lives until the test ends, which is after waitpid, so it outlasts the child.
   const FreshProcessIsolation isolation;
   std::vector<std::string> environment = isolation.environment(
       {"TZ=UTC", "LANG=C.UTF-8", std::string(givenOpenFileLimitVariable) + "=" + soft + " " + hard});
   // Holds bare pointers into the strings of environment, which therefore must not change until
   // the spawn. posix_spawn finds the end of the list by the null pointer.
   std::vector<char*> envp;
   for (std::string& each : environment) envp.push_back(each.data());
   envp.push_back(nullptr);
   // The shell sets the limit before the program is loaded, and SIGPIPE starts at its default action whatever this
   // process inherited or did.
   std::string shell = "/bin/sh";
   // With sh -c, the word after the script is $0, so the limits are $1 and $2, and after the shift
   // "$@" is the test program with its flags. The soft limit goes down first because a hard limit
   // below the current soft one is refused. exec keeps the process id, so waitpid gets the test
   // program's own status.
   std::string script = "ulimit -S -n \"$1\" && ulimit -H -n \"$2\" && shift 2 && exec \"$@\"";
   // Matches the disabled test alone; if it matched this one too, the child would start children
   // of its own.
   std::string filter = "--gtest_filter=PluginHostProcessState.DISABLED_*";
   std::string alsoDisabled = "--gtest_also_run_disabled_tests";
   std::vector<char*> argv = {shell.data(),
                              const_cast<char*>("-c"),
                              script.data(),
                              shell.data(),
                              const_cast<char*>(soft.c_str()),
                              const_cast<char*>(hard.c_str()),
                              self.data(),
                              filter.data(),
                              alsoDisabled.data(),
                              nullptr};
   posix_spawnattr_t attributes;
   ASSERT_EQ(posix_spawnattr_init(&attributes), 0);
   sigset_t byDefault;
   sigemptyset(&byDefault);
   sigaddset(&byDefault, SIGPIPE);
   ASSERT_EQ(posix_spawnattr_setsigdefault(&attributes, &byDefault), 0);
   // The set of signals is ignored unless this flag is given. It is needed because a signal that
   // is ignored stays ignored across exec.
   ASSERT_EQ(posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF), 0);
   pid_t child = -1;
   // posix_spawn returns its error number. It is kept so that the attributes are destroyed before
   // an assertion can leave the test.
   const int spawned = posix_spawn(&child, shell.c_str(), nullptr, &attributes, argv.data(), envp.data());
   posix_spawnattr_destroy(&attributes);
   ASSERT_EQ(spawned, 0);
   int status = 0;
   ASSERT_EQ(waitpid(child, &status, 0), child);
   // A child killed by a signal has no exit status to read, so this comes before WEXITSTATUS.
   ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
   if (WEXITSTATUS(status) == cannotShowTheFaults) GTEST_SKIP() << "see the output above";
   EXPECT_EQ(WEXITSTATUS(status), 0) << "the instances changed the process's state: see the output above";
}

// ---- console output ----

/** Sends what the process writes to its standard output and standard error into two files, until stop(). */
class StandardStreamsCapture
{
public:
   explicit StandardStreamsCapture(const std::string& folder)
       : outPath(folder + "/stdout.txt"), errPath(folder + "/stderr.txt")
   {
      // Text still buffered from before belongs to the real streams; without this flush it would
      // land in the files.
      flushAll();
      savedOut = dup(STDOUT_FILENO);
      savedErr = dup(STDERR_FILENO);
      redirect(outPath, STDOUT_FILENO);
      redirect(errPath, STDERR_FILENO);
   }
   ~StandardStreamsCapture() { stop(); }

   void stop()
   {
      // A negative descriptor means already stopped, so the destructor does nothing after an
      // explicit stop().
      if (savedOut < 0) return;
      // Has to precede the dup2 calls, or the last buffered text would go to the real streams and
      // be lacking in the files.
      flushAll();
      (void)dup2(savedOut, STDOUT_FILENO);
      (void)dup2(savedErr, STDERR_FILENO);
      close(savedOut);
      close(savedErr);
      savedOut = savedErr = -1;
   }

   // Complete only after stop(), which flushes what is still buffered.
   std::string out() const { return read(outPath); }
   std::string err() const { return read(errPath); }

private:
   static void flushAll()
   {
      std::cout.flush();
      std::cerr.flush();
      // A null argument flushes all open output streams of the C library, next to the C++ ones
      // above.
      std::fflush(nullptr);
   }

   static void redirect(const std::string& path, int stream)
   {
      // O_TRUNC lets each round reuse the same two file names. O_CLOEXEC applies to this
      // descriptor only; the copy made by dup2 does not inherit it.
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      (void)dup2(fd, stream);
      close(fd);
   }

   static std::string read(const std::string& path)
   {
      std::ifstream file(path, std::ios::binary);
      std::ostringstream text;
      // For an empty file this insertion sets the fail bit of text, and str() still returns an
      // empty string.
      text << file.rdbuf();
      return text.str();
   }

   const std::string outPath;
   const std::string errPath;
   int savedOut = -1;
   int savedErr = -1;
};

bool holds(const std::string& text, const std::string& part)
{
   return text.find(part) != std::string::npos;
}

// The console is standard error, with warnings and errors only (a host may use its standard output for its own data,
// and a musician can act on those lines alone); the log file keeps every line. The Standalone program does the same.
TEST(PluginConsoleOutputTest, OnlyWarningsAndErrorsGoToStandardErrorAndTheFileKeepsEverything)
{
   REQUIRE_ISOLATED_PLUGIN_PROCESS();
   JuceMessageLoop loop;
   // 17 is the length of the text without its terminating zero.
   const juce::MemoryBlock garbage("not a saved state", 17);
   const std::string infoLines[] = {"STARTING NEW LOG", "Plugin version", "Running from:", "Added plugin instance",
                                    "Running as:"};
   const std::string problems[] = {"Saved state not restored", "library warning for the console"};
   for (const Wrapper wrapper : {juce::AudioProcessor::wrapperType_LV2, juce::AudioProcessor::wrapperType_VST3,
                                 juce::AudioProcessor::wrapperType_Standalone})
   {
      SCOPED_TRACE(juce::AudioProcessor::getWrapperTypeDescription(wrapper));
      // The previous round's instance must have released the logging, so that this round's
      // instance sets it up under its own wrapper type.
      ASSERT_FALSE(LoggingSetup::isAcquired());
      (void)corvid::SetConsoleLogLevel(corvid::LOG_LEVEL_INFO); // the library's own default, as in a new process
      const std::string logFile =
          (LoggingSetup::systemLogFolder().getFullPathName() + "/Tavenor/Tesserix Plugin/Tesserix Plugin.log")
              .toStdString();
      // Otherwise lines from the previous round could satisfy this round's checks. A file that
      // does not exist is no error here.
      std::filesystem::remove(logFile);

      // Starts before the instance is made and stops after its deletion, so the lines of its
      // construction and destruction are captured as well.
      StandardStreamsCapture console(pluginTestConfigFolder());
      std::unique_ptr<PluginProcessor> instance = makePluginInstance(wrapper);
      instance->prepareToPlay(48000.0, 256);
      instance->setStateInformation(garbage.getData(), static_cast<int>(garbage.getSize()));
      LogTime(corvid::LOG_LEVEL_WARNINGS, "library warning for the console\n");
      loop.pump(50);
      instance.reset();
      loop.pump(50);
      // Comes before the expectations, because GoogleTest prints failures to standard output and
      // they would vanish into the file.
      console.stop();

      const std::string out = console.out();
      const std::string err = console.err();
      std::ifstream file(logFile);
      const std::string logged((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      for (const std::string& line : infoLines)
      {
         EXPECT_TRUE(holds(logged, line)) << line;
         EXPECT_FALSE(holds(err, line)) << line;
      }
      for (const std::string& line : problems)
      {
         EXPECT_TRUE(holds(logged, line)) << line;
         EXPECT_TRUE(holds(err, line)) << line;
      }
      EXPECT_EQ(out, "") << "standard output is the host's own";
   }
}

} // namespace plugin_host_process_test
