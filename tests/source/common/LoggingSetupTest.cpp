#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "common/LogFileLock.h"
#include "common/LoggingInformation.h"
#include "common/LoggingSetup.h"
#include "common/ProcessLogPruning.h"
#include "common/SpdLogCallback.h"
#include "corvid/util/SysLog.h"
#include "source/support/SpdlogCapture.h"
#include "support/FreshTestProcess.h"
#include "support/TempFolder.h"
#include "util/LogText.h"
#include "util/PluginLog.h"

namespace
{

const std::string logFolderPart = "/Tavenor/Tesserix Plugin";

int countOf(const std::string& text, const std::string& part)
{
   int n = 0;
   for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
   return n;
}

std::vector<std::string> linesWith(const std::string& text, const std::string& part)
{
   std::vector<std::string> found;
   std::size_t start = 0;
   while (start < text.size())
   {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      if (line.find(part) != std::string::npos) found.push_back(line);
      start = end + 1;
   }
   return found;
}

// Each test's set-up writes under its own folder.
class LoggingSetupTest : public ::testing::Test
{
protected:
   ~LoggingSetupTest() override { (void)corvid::SetConsoleLogLevel(corvid::LOG_LEVEL_INFO); }

   std::string logText(LoggingSetup& setup) const
   {
      setup.flush();
      return TempFolder::ReadFile(setup.logFile());
   }

   TempFolder folder;
   juce::File systemFolder{juce::String(folder.Path())};
};

} // namespace

TEST_F(LoggingSetupTest, WritesTheHeaderToTheSharedFileInTheProductFolder)
{
   LoggingSetup setup(systemFolder, "Test Host");
   EXPECT_EQ(setup.logFile(), folder.Path() + logFolderPart + "/Tesserix Plugin.log");

   const std::string text = logText(setup);
   EXPECT_EQ(countOf(text, " ========== STARTING NEW LOG ========== "), 1);
   EXPECT_EQ(countOf(text, "Logging to: (" + setup.logFile() + ")"), 1);
   EXPECT_EQ(countOf(text, "Plugin version: v1.2.0"), 1);
   EXPECT_EQ(countOf(text, "User information: \r\n  Region:           "), 1);
   EXPECT_EQ(countOf(text, "  64bit (OS):          "), 1);
   EXPECT_EQ(countOf(text, "Running from: Test Host ("), 1);
   EXPECT_EQ(countOf(text, "Tracy disabled"), 1);
   EXPECT_LT(text.find("STARTING NEW LOG"), text.find("Tracy disabled"));
}

TEST_F(LoggingSetupTest, MessagesArePaddedToOneHundredCharactersAndNeverCut)
{
   LoggingSetup setup(systemFolder, "Test Host");
   const std::string longMessage(130, 'x');
   const int shortLine = __LINE__ + 1;
   TESSERIX_LOG_INFO("short {}", 1);
   const int longLine = __LINE__ + 1;
   TESSERIX_LOG_WARN("{}", longMessage);

   const std::string text = logText(setup);
   const auto shortOnes = linesWith(text, "short 1");
   ASSERT_EQ(shortOnes.size(), 1u);
   const std::string shortTail =
       std::string("short 1") + std::string(93, ' ') + " (LoggingSetupTest.cpp:" + std::to_string(shortLine) + ")";
   EXPECT_NE(shortOnes[0].find("tid="), std::string::npos);
   EXPECT_NE(shortOnes[0].find("[I] "), std::string::npos);
   EXPECT_EQ(shortOnes[0].substr(shortOnes[0].size() - shortTail.size()), shortTail);

   const auto longOnes = linesWith(text, longMessage);
   ASSERT_EQ(longOnes.size(), 1u);
   EXPECT_NE(longOnes[0].find("[W] " + longMessage + " (LoggingSetupTest.cpp:" + std::to_string(longLine) + ")"),
             std::string::npos);
}

TEST_F(LoggingSetupTest, LibraryWarningsReachTheFileWithTheirSourceAndDebugLinesDoNot)
{
   LoggingSetup setup(systemFolder, "Test Host");
   const int line = __LINE__ + 1;
   LogTime(corvid::LOG_LEVEL_WARNINGS, "library warning %d\n", 7);
   LogTime(corvid::LOG_LEVEL_DEBUG, "library debug %d\n", 8);

   const std::string text = logText(setup);
   const auto warnings = linesWith(text, "library warning 7");
   ASSERT_EQ(warnings.size(), 1u);
   EXPECT_NE(warnings[0].find("[W] "), std::string::npos);
   EXPECT_NE(warnings[0].find("(LoggingSetupTest.cpp:" + std::to_string(line) + ")"), std::string::npos);
   EXPECT_EQ(countOf(text, "library debug"), 0);
}

// Text from outside (a peer's system name, a library line that carries a peer's text) never forges a line of the log
// file: whatever would end, rewrite or colour a line, or is not UTF-8, is written escaped inside its own line.
TEST_F(LoggingSetupTest, TextFromOutsideStaysInsideItsLine)
{
   LoggingSetup setup(systemFolder, "Test Host");
   const std::string forged = "2026-01-01 00:00:00.000000+0000 tid=1 [E] forged";
   TESSERIX_LOG_INFO("System [{}] found on the network", "Studio\n" + forged + "\r\x1b[2K\xff");
   LogTime(corvid::LOG_LEVEL_WARNINGS, "peer [%s] answered\n", ("Booth\r" + forged + "\x1b[31m\xc0\xaf").c_str());
   LogTime(corvid::LOG_LEVEL_WARNINGS, "peer [%s] left\n", ("Stage\n" + forged).c_str());

   const std::string text = logText(setup);
   const auto withForged = linesWith(text, forged);
   ASSERT_EQ(withForged.size(), 3u); // one line each
   for (const std::string& line : withForged)
   {
      EXPECT_NE(line.rfind(forged, 0), 0u) << line;
      EXPECT_EQ(LogText::cleanLength(line), line.size())
          << "one line of valid UTF-8 without control characters: " << line;
      EXPECT_LT(line.find(" tid="), line.find(forged)) << line;
   }
   const auto found = linesWith(text, "System [Studio");
   ASSERT_EQ(found.size(), 1u);
   EXPECT_NE(found[0].find("[I] System [Studio\\x0a" + forged + "\\x0d\\x1b[2K\\xff] found on the network"),
             std::string::npos)
       << found[0];
   const auto answered = linesWith(text, "peer [Booth");
   ASSERT_EQ(answered.size(), 1u);
   EXPECT_NE(answered[0].find("[W] peer [Booth\\x0d" + forged + "\\x1b[31m\\xc0\\xaf] answered"), std::string::npos)
       << answered[0];
   const auto left = linesWith(text, "peer [Stage");
   ASSERT_EQ(left.size(), 1u);
   EXPECT_NE(left[0].find("[W] peer [Stage\\x0a" + forged + "] left"), std::string::npos) << left[0];
}

// Library threads ask for the log level without the log lock while a set-up (another instance being created)
// turns the library's console output off. Race-free only with an atomic level: a ThreadSanitizer build reports it.
TEST_F(LoggingSetupTest, TurnsTheLibraryConsoleOffWhileLibraryThreadsReadItsLevel)
{
   std::atomic<bool> stop{false};
   std::atomic<long> reads{0};
   std::vector<std::thread> readers;
   for (int t = 0; t < 2; ++t)
      readers.emplace_back(
          [&]
          {
             while (!stop)
             {
                if (corvid::GetMaxLogLevel() >= corvid::LOG_LEVEL_TRACE) LogTime(corvid::LOG_LEVEL_TRACE, "x\n");
                ++reads;
             }
          });
   while (reads < 100) std::this_thread::yield();
   for (int i = 0; i < 3; ++i)
   {
      (void)corvid::SetConsoleLogLevel(corvid::LOG_LEVEL_INFO);
      LoggingSetup setup(systemFolder, "Test Host");
      EXPECT_EQ(corvid::GetConsoleLogLevel(), corvid::LOG_LEVEL_NONE);
   }
   stop = true;
   for (std::thread& t : readers) t.join();
}

TEST_F(LoggingSetupTest, TheOldReleaseFolderIsRemovedWithoutFollowingLinks)
{
   const std::string outside = folder / "outside.txt";
   TempFolder::WriteFile(outside, "keep");
   std::filesystem::create_directories(folder / "Arbelon/sub");
   TempFolder::WriteFile(folder / "Arbelon/sub/old.log", "old");
   std::filesystem::create_symlink(outside, folder / "Arbelon/link");

   LoggingSetup setup(systemFolder, "Test Host");
   EXPECT_FALSE(std::filesystem::exists(folder / "Arbelon"));
   EXPECT_EQ(TempFolder::ReadFile(outside), "keep");
}

// A second writer of the shared file would lose lines when either of them rotates it.
TEST_F(LoggingSetupTest, ASecondSetUpOnTheFolderWritesToItsOwnFile)
{
   LoggingSetup first(systemFolder, "Test Host");
   LoggingSetup second(systemFolder, "Test Host");
   const std::string folderPath = folder.Path() + logFolderPart;
   EXPECT_EQ(first.logFile(), folderPath + "/Tesserix Plugin.log");
   EXPECT_EQ(second.logFile(), folderPath + "/Tesserix Plugin-" + std::to_string(getpid()) + ".log");

   TESSERIX_LOG_INFO("after both");
   EXPECT_EQ(countOf(logText(first), "STARTING NEW LOG"), 1);
   EXPECT_EQ(countOf(logText(first), "after both"), 0);
   EXPECT_EQ(countOf(logText(second), "STARTING NEW LOG"), 1);
   EXPECT_EQ(countOf(logText(second), "after both"), 1);
}

TEST_F(LoggingSetupTest, ErrorsAreFlushedAtOnceAndTheRestWithinASecond)
{
   LoggingSetup setup(systemFolder, "Test Host");
   TESSERIX_LOG_ERROR("{} returned error: {}", "SetControlPointValues()", "Unimplemented");
   EXPECT_EQ(countOf(TempFolder::ReadFile(setup.logFile()), "SetControlPointValues() returned error: Unimplemented"),
             1);

   TESSERIX_LOG_INFO("quiet line");
   bool written = false;
   for (int i = 0; i < 100 && !written; ++i) // up to 5 s: five flush periods for a busy machine, far below none
   {
      usleep(50000);
      written = countOf(TempFolder::ReadFile(setup.logFile()), "quiet line") == 1;
   }
   EXPECT_TRUE(written);
}

TEST_F(LoggingSetupTest, ALogFolderThatCannotBeMadeLeavesTheConsoleOnly)
{
   TempFolder::WriteFile(folder / "Tavenor", "a file where the folder belongs");
   LoggingSetup setup(systemFolder, "Test Host");
   TESSERIX_LOG_INFO("still logging");
   EXPECT_FALSE(std::filesystem::exists(setup.logFile()));
   const std::shared_ptr<spdlog::logger> logger = PluginLog::getLogger();
   ASSERT_NE(logger, nullptr);
   EXPECT_EQ(logger->sinks().size(), 1u);
}

// Run in a second process by the test below: a full set-up on the folder that the first process logs to.
TEST(LoggingSecondProcess, DISABLED_SetsUpAndLogs)
{
   const char* systemFolder = std::getenv("TESSERIX_TEST_LOG_FOLDER");
   ASSERT_NE(systemFolder, nullptr);
   LoggingSetup setup(juce::File(juce::String(systemFolder)), "Second Host");
   TESSERIX_LOG_INFO("line of the second process");
   setup.flush();
}

TEST_F(LoggingSetupTest, AnotherHostProcessLogsToItsOwnFileAndTheSharedOneKeepsItsWriter)
{
   LoggingSetup setup(systemFolder, "Test Host");
   pid_t child = -1;
   const int status = corvid_test::RunTestInFreshProcess("LoggingSecondProcess.DISABLED_SetsUpAndLogs",
                                                         {"TESSERIX_TEST_LOG_FOLDER=" + folder.Path()}, &child);
   ASSERT_NE(status, -1) << "the second process could not be run";
   ASSERT_TRUE(WIFEXITED(status));
   EXPECT_EQ(WEXITSTATUS(status), 0);

   TESSERIX_LOG_INFO("line of the first process");
   const std::string shared = logText(setup);
   EXPECT_EQ(countOf(shared, "STARTING NEW LOG"), 1);
   EXPECT_EQ(countOf(shared, "line of the first process"), 1);
   EXPECT_EQ(countOf(shared, "second process"), 0);
   const std::string own =
       TempFolder::ReadFile(folder.Path() + logFolderPart + "/Tesserix Plugin-" + std::to_string(child) + ".log");
   EXPECT_EQ(countOf(own, "STARTING NEW LOG"), 1);
   EXPECT_EQ(countOf(own, "Running from: Second Host ("), 1);
   EXPECT_EQ(countOf(own, "line of the second process"), 1);
}

TEST(LogFileLockTest, AnotherProcessGetsAFileNamedWithItsProcessIdUntilTheLockIsFree)
{
   TempFolder folder;
   auto childChoice = [&folder]() -> int
   {
      const pid_t child = fork();
      if (child == 0)
      {
         const LogFileChoice choice = chooseLogFile(folder.Path(), "Tesserix Plugin");
         const std::string own = folder.Path() + "/Tesserix Plugin-" + std::to_string(getpid());
         if (!choice.lock.isHeld()) _exit(12);
         if (choice.shared) _exit(choice.logFile == folder.Path() + "/Tesserix Plugin.log" ? 10 : 12);
         // Its own file, under its own lock: another process cannot take that lock while it lives.
         const LogFileLock other(own + ".lock");
         _exit(choice.logFile == own + ".log" && !other.isHeld() && other.wasBusy() ? 11 : 12);
      }
      int status = 0;
      if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
      return WEXITSTATUS(status);
   };

   {
      const LogFileChoice held = chooseLogFile(folder.Path(), "Tesserix Plugin");
      ASSERT_TRUE(held.lock.isHeld());
      EXPECT_EQ(childChoice(), 11);
   }
   EXPECT_EQ(childChoice(), 10);
}

// Whoever removes a lock file removes it while holding its lock, and a lock is held only while its path names the
// file locked: a remover and a taker racing on the same path (as a pruning process and a new process of a reused id
// do) never both hold it, and the taker never holds a lock of a file that is gone.
TEST(LogFileLockTest, ATakerNeverHoldsTheLockOfAFileARemoverUnlinked)
{
   TempFolder folder;
   const std::string path = folder / "x.lock";
   std::atomic<bool> stop{false};
   std::atomic<int> removed{0}, taken{0}, takenButGone{0};
   std::thread remover(
       [&]
       {
          while (!stop)
          {
             const LogFileLock lock(path, LogFileLock::Creation::existingOnly);
             if (lock.isHeld() && std::filesystem::remove(path)) ++removed;
          }
       });
   const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
   while ((taken < 2000 || removed < 2000) && std::chrono::steady_clock::now() < until)
   {
      const LogFileLock lock(path);
      if (!lock.isHeld()) continue;
      ++taken;
      if (!std::filesystem::exists(path)) ++takenButGone;
   }
   stop = true;
   remover.join();
   EXPECT_GE(taken, 2000);
   EXPECT_GE(removed, 2000);
   EXPECT_EQ(takenButGone, 0);
   const LogFileLock first(path);
   ASSERT_TRUE(first.isHeld());
   const LogFileLock second(path);
   EXPECT_FALSE(second.isHeld());
   EXPECT_TRUE(second.wasBusy()) << "held by another: busy, so worth asking again";
   EXPECT_FALSE(LogFileLock(folder / "missing.lock", LogFileLock::Creation::existingOnly).wasBusy());
}

TEST(LogFileLockTest, AnUnwritableFolderGivesNoLock)
{
   const LogFileLock lock("/nonexistent-folder/x.lock");
   EXPECT_FALSE(lock.isHeld());
}

// ---- the logs of other host processes ----

std::vector<std::string> filesIn(const std::string& folder)
{
   std::vector<std::string> names;
   std::error_code error; // a folder not made yet holds none
   for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
      names.push_back(it->path().filename());
   std::sort(names.begin(), names.end());
   return names;
}

/** Holds the lock of a lock file in a child process until released: a live host process's own lock. */
class LockInAnotherProcess
{
public:
   explicit LockInAnotherProcess(const std::string& path)
   {
      int ready[2], release[2];
      if (pipe(ready) != 0 || pipe(release) != 0) return;
      child = fork();
      if (child == 0)
      {
         close(ready[0]);
         close(release[1]);
         const LogFileLock lock(path);
         const char held = lock.isHeld() ? 'y' : 'n';
         (void)!write(ready[1], &held, 1);
         char c;
         while (read(release[0], &c, 1) > 0)
         {
         }
         _exit(0);
      }
      close(ready[1]);
      close(release[0]);
      releaseEnd = release[1];
      char held = 'n';
      holding = child > 0 && read(ready[0], &held, 1) == 1 && held == 'y';
      close(ready[0]);
   }
   ~LockInAnotherProcess()
   {
      if (releaseEnd >= 0) close(releaseEnd);
      if (child > 0) (void)waitpid(child, nullptr, 0);
   }
   LockInAnotherProcess(const LockInAnotherProcess&) = delete;
   LockInAnotherProcess& operator=(const LockInAnotherProcess&) = delete;

   bool holding = false;

private:
   pid_t child = -1;
   int releaseEnd = -1;
};

// The logs of processes that are gone go but for the newest four; a live process's files stay, however old, and so
// do the shared log and files that are no process's log. Process ids above the system's largest are no process's:
// the files without a lock file stand for those that earlier versions left.
TEST(ProcessLogPruningTest, TheLogsOfGoneProcessesGoButTheNewestFour)
{
   TempFolder folder;
   const std::string base = folder / "Tesserix Plugin";
   const auto now = std::filesystem::file_time_type::clock::now();
   std::vector<std::string> kept, removed;
   // Seven gone processes, the first the oldest: with a lock file and a rotated log, or only a log.
   for (int i = 1; i <= 7; ++i)
   {
      const std::string process = base + "-99999990" + std::to_string(i);
      std::vector<std::string> files = {process + ".log"};
      if (i % 2 == 1) files.insert(files.end(), {process + ".1.log", process + ".lock"});
      for (const std::string& file : files)
      {
         TempFolder::WriteFile(file, "a line");
         std::filesystem::last_write_time(file, now - std::chrono::hours(10 - i));
         (i > 3 ? kept : removed).push_back(std::filesystem::path(file).filename());
      }
   }
   // A live one, the oldest of all, and files that are no process's log.
   const std::string live = base + "-999999950";
   for (const std::string& file : {live + ".log", live + ".1.log", live + ".lock", base + ".log", base + ".lock",
                                   base + "-12x.log", base + "-123.txt", folder / "Other-999999901.log"})
   {
      TempFolder::WriteFile(file, "a line");
      std::filesystem::last_write_time(file, now - std::chrono::hours(20));
      kept.push_back(std::filesystem::path(file).filename());
   }
   LockInAnotherProcess liveLock(live + ".lock");
   ASSERT_TRUE(liveLock.holding);

   const ProcessLogPruning pruned = ProcessLogPruning::run(folder.Path(), "Tesserix Plugin");
   EXPECT_EQ(pruned.goneProcesses, 7);
   EXPECT_EQ(pruned.removedProcesses, 3);
   EXPECT_EQ(pruned.failedRemovals, 0);
   std::sort(kept.begin(), kept.end());
   EXPECT_EQ(filesIn(folder.Path()), kept);

   const ProcessLogPruning again = ProcessLogPruning::run(folder.Path(), "Tesserix Plugin");
   EXPECT_EQ(again.goneProcesses, 4);
   EXPECT_EQ(again.removedProcesses, 0);
   EXPECT_EQ(filesIn(folder.Path()), kept);
}

// Processes that start together prune together: each must judge the gone processes as a whole, not only those whose
// locks the others left it (each keeping its newest four would keep more in all). Threads race as processes do, as
// each takes the locks through files of its own opening.
TEST(ProcessLogPruningTest, PrunersAtOnceKeepTheNewestFourInAll)
{
   constexpr int gone = 200, pruners = 8;
   for (int round = 0; round < 20; ++round) // a round without the folder's lock fails one time in five or so
   {
      SCOPED_TRACE(round);
      TempFolder folder;
      const auto now = std::filesystem::file_time_type::clock::now();
      std::vector<std::string> newest;
      for (int i = 0; i < gone; ++i)
      {
         const std::string process = folder / ("Tesserix Plugin-99999" + std::to_string(1000 + i));
         for (const std::string& file : {process + ".log", process + ".lock"})
         {
            TempFolder::WriteFile(file, "a line");
            std::filesystem::last_write_time(file, now - std::chrono::seconds(gone - i));
            if (i >= gone - ProcessLogPruning::keptGoneProcesses)
               newest.push_back(std::filesystem::path(file).filename());
         }
      }
      std::atomic<int> ready{0};
      std::vector<std::thread> threads;
      for (int t = 0; t < pruners; ++t)
         threads.emplace_back(
             [&]
             {
                ++ready;
                while (ready < pruners) std::this_thread::yield();
                (void)ProcessLogPruning::run(folder.Path(), "Tesserix Plugin");
             });
      for (std::thread& t : threads) t.join();
      std::sort(newest.begin(), newest.end());
      EXPECT_EQ(filesIn(folder.Path()), newest);
   }
}

/** A host process: this program, running the test below with the log folder under the given system folder. */
class HostProcess
{
public:
   HostProcess(const std::string& systemFolder, const std::string& outputFile)
   {
      std::error_code error;
      const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
      int input[2];
      if (error || pipe2(input, O_CLOEXEC) != 0) return;
      std::string filter = "--gtest_filter=LoggingHostProcess.DISABLED_HoldsItsLogUntilItsInputEnds";
      std::string alsoDisabled = "--gtest_also_run_disabled_tests";
      std::vector<char*> argv = {const_cast<char*>(self.c_str()), filter.data(), alsoDisabled.data(), nullptr};
      std::string environment = "XDG_CONFIG_HOME=" + systemFolder;
      std::vector<char*> envp = {environment.data(), nullptr};
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_adddup2(&actions, input[0], 0);
      posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
      posix_spawn_file_actions_destroy(&actions);
      close(input[0]);
      inputEnd = input[1];
   }
   ~HostProcess() { (void)end(); }
   HostProcess(const HostProcess&) = delete;
   HostProcess& operator=(const HostProcess&) = delete;

   /** Ends it (its input closed) and waits: whether it ended well. */
   bool end()
   {
      if (inputEnd >= 0) close(inputEnd);
      inputEnd = -1;
      if (pid <= 0) return false;
      int status = 0;
      pid_t waited = -1;
      do waited = waitpid(pid, &status, 0);
      while (waited == -1 && errno == EINTR);
      pid = -pid;
      return waited == -pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
   }

   pid_t id() const { return pid > 0 ? pid : -pid; }

private:
   pid_t pid = -1;
   int inputEnd = -1;
};

TEST(LoggingHostProcess, DISABLED_HoldsItsLogUntilItsInputEnds)
{
   std::shared_ptr<LoggingSetup> setup = LoggingSetup::acquire("Host process");
   setup->registerPluginInstance();
   setup->registerPluginInstance();
   TESSERIX_LOG_INFO("host process {} holds its log", getpid());
   setup->flush();
   char c;
   while (read(0, &c, 1) > 0)
   {
   }
   setup->unregisterPluginInstance();
   setup->unregisterPluginInstance();
}

/** The process ids of the per-process logs in the folder (their current files). */
std::vector<pid_t> processLogsIn(const std::string& folder)
{
   std::vector<pid_t> ids;
   for (const std::string& name : filesIn(folder))
   {
      const std::string prefix = "Tesserix Plugin-";
      if (name.rfind(prefix, 0) != 0 || name.size() < prefix.size() + 5 || name.substr(name.size() - 4) != ".log" ||
          name.find('.') != name.size() - 4)
         continue;
      ids.push_back(static_cast<pid_t>(std::stol(name.substr(prefix.size(), name.size() - 4 - prefix.size()))));
   }
   return ids;
}

/** Waits (generously) until every process's line is in one of the folder's logs. */
bool allHoldTheirLogs(const std::string& folder, const std::vector<std::unique_ptr<HostProcess>>& processes)
{
   const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
   while (std::chrono::steady_clock::now() < until)
   {
      std::string logs;
      for (const std::string& name : filesIn(folder)) logs += TempFolder::ReadFile(folder + "/" + name);
      if (std::all_of(processes.begin(), processes.end(),
                      [&logs](const auto& p)
                      { return logs.find("host process " + std::to_string(p->id()) + " holds") != std::string::npos; }))
         return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
   }
   return false;
}

// Host processes, six at a time, each with two instances: while they run, each has its log (one the shared one, the
// others their own); once they are gone, the next ones leave the logs of the newest four gone processes besides their
// own, and a last process alone (the shared log free again) leaves those four.
TEST(ProcessLogPruningTest, HostProcessesSixAtATimeLeaveTheLogsOfTheNewestFourGone)
{
   TempFolder folder;
   const std::string logFolder = folder.Path() + logFolderPart;
   std::vector<pid_t> lastWave;
   for (int wave = 0; wave < 2; ++wave)
   {
      SCOPED_TRACE(wave);
      std::vector<std::unique_ptr<HostProcess>> processes;
      for (int i = 0; i < 6; ++i)
         processes.push_back(std::make_unique<HostProcess>(folder.Path(), folder / ("out-" + std::to_string(i))));
      ASSERT_TRUE(allHoldTheirLogs(logFolder, processes));
      const std::vector<pid_t> logs = processLogsIn(logFolder);
      int ownLogs = 0;
      for (const auto& p : processes) ownLogs += static_cast<int>(std::count(logs.begin(), logs.end(), p->id()));
      EXPECT_EQ(ownLogs, 5) << "one writes the shared log, each other one its own";
      EXPECT_EQ(logs.size(), wave == 0 ? 5u : 5u + ProcessLogPruning::keptGoneProcesses);
      EXPECT_TRUE(std::filesystem::exists(logFolder + "/Tesserix Plugin.log"));
      lastWave.clear();
      for (const auto& p : processes)
      {
         if (std::count(logs.begin(), logs.end(), p->id()) > 0) lastWave.push_back(p->id());
         EXPECT_TRUE(p->end());
      }
   }

   std::vector<std::unique_ptr<HostProcess>> last;
   last.push_back(std::make_unique<HostProcess>(folder.Path(), folder / "out-last"));
   ASSERT_TRUE(allHoldTheirLogs(logFolder, last));
   std::vector<pid_t> logs = processLogsIn(logFolder);
   std::sort(logs.begin(), logs.end());
   EXPECT_EQ(logs.size(), static_cast<std::size_t>(ProcessLogPruning::keptGoneProcesses));
   for (const pid_t id : logs)
      EXPECT_EQ(std::count(lastWave.begin(), lastWave.end(), id), 1) << id << ": the newest gone are kept";
   EXPECT_NE(TempFolder::ReadFile(logFolder + "/Tesserix Plugin.log").find("Removed the logs of 5 host processes"),
             std::string::npos);
   EXPECT_TRUE(last[0]->end());
}

// Only these tests touch the process's own set-up: it lives while anyone holds it, and a new one starts a new log.
TEST(LoggingSetupProcessTest, OneHeaderWhileHeldAndOneLinePerInstance)
{
   TempFolder folder;
   ASSERT_EQ(setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1), 0);
   EXPECT_EQ(LoggingSetup::systemLogFolder().getFullPathName().toStdString(), folder.Path());
   const std::string logFile = folder.Path() + logFolderPart + "/Tesserix Plugin.log";

   EXPECT_FALSE(LoggingSetup::isAcquired());
   std::shared_ptr<LoggingSetup> first = LoggingSetup::acquire("First Host");
   std::shared_ptr<LoggingSetup> second = LoggingSetup::acquire("Second Host");
   EXPECT_EQ(first, second);
   EXPECT_TRUE(LoggingSetup::isAcquired());
   first->registerPluginInstance();
   second->registerPluginInstance();
   first->unregisterPluginInstance();
   second->unregisterPluginInstance();
   first.reset();
   EXPECT_TRUE(LoggingSetup::isAcquired());
   second->registerPluginInstance();
   second->unregisterPluginInstance();
   second.reset();
   EXPECT_FALSE(LoggingSetup::isAcquired());

   std::string text = TempFolder::ReadFile(logFile);
   EXPECT_EQ(countOf(text, "STARTING NEW LOG"), 1);
   EXPECT_EQ(countOf(text, "Running from: First Host ("), 1);
   EXPECT_EQ(countOf(text, "Second Host"), 0);
   EXPECT_EQ(countOf(text, "Added plugin instance (now 1 total)"), 2);
   EXPECT_EQ(countOf(text, "Added plugin instance (now 2 total)"), 1);
   EXPECT_EQ(countOf(text, "Removed plugin instance (1 left)"), 1);
   EXPECT_EQ(countOf(text, "Removed plugin instance (0 left)"), 2);
   EXPECT_LT(text.find("(now 2 total)"), text.find("(1 left)"));

   // Held again: a new set-up, which appends to the same file.
   LoggingSetup::acquire("Third Host")->registerPluginInstance();
   text = TempFolder::ReadFile(logFile);
   EXPECT_EQ(countOf(text, "STARTING NEW LOG"), 2);
   EXPECT_EQ(countOf(text, "Running from: Third Host ("), 1);
   EXPECT_FALSE(LoggingSetup::isAcquired());
   unsetenv("XDG_CONFIG_HOME");
}

/** Threads of the process with that name. */
int threadsNamed(const std::string& name)
{
   int n = 0;
   for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
      if (TempFolder::ReadFile(task.path() / "comm") == name + "\n") ++n;
   return n;
}

/** Waits (generously) for the process to have n threads of that name: a new thread names itself once it runs. */
bool threadsNamedBecome(const std::string& name, int n)
{
   const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
   while (threadsNamed(name) != n)
   {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
   }
   return true;
}

/** Descriptors of the process open on the file. */
int descriptorsOn(const std::string& file)
{
   int n = 0;
   std::error_code error;
   for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd"))
      if (std::filesystem::read_symlink(fd.path(), error) == file) ++n;
   return n;
}

// The host may unload the plug-in once its last instance is gone: nothing of the logging may run or be referred to
// after that (no thread, no open file, no callback in the library, no logger in use).
TEST(LoggingSetupProcessTest, TheLastHolderLeavesNothingRunning)
{
   TempFolder folder;
   ASSERT_EQ(setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1), 0);
   ASSERT_EQ(PluginLog::getLogger(), nullptr);
   std::string logFile;
   {
      std::shared_ptr<LoggingSetup> held = LoggingSetup::acquire("Test Host");
      logFile = held->logFile();
      EXPECT_TRUE(threadsNamedBecome("Log flusher", 1));
      EXPECT_EQ(descriptorsOn(logFile), 1);
      EXPECT_NE(PluginLog::getLogger(), nullptr);
      TESSERIX_LOG_INFO("last line");
   }
   EXPECT_EQ(threadsNamed("Log flusher"), 0);
   EXPECT_EQ(descriptorsOn(logFile), 0);
   EXPECT_EQ(PluginLog::getLogger(), nullptr);
   EXPECT_EQ(countOf(TempFolder::ReadFile(logFile), "last line"), 1) << "written out before it closed";

   SpdlogCapture log; // would see a library line that a bridge left behind passed on
   LogTime(corvid::LOG_LEVEL_WARNINGS, "library warning after the last holder\n");
   EXPECT_TRUE(log.lines().empty());
   unsetenv("XDG_CONFIG_HOME");
   (void)corvid::SetConsoleLogLevel(corvid::LOG_LEVEL_INFO);
}

// Another plug-in or the host may use the same logging library: the plug-in's set-up leaves its default logger,
// its registered loggers, their pattern and their level as they were.
TEST_F(LoggingSetupTest, LeavesTheLoggingLibrarysProcessWideStateAlone)
{
   std::ostringstream othersOutput;
   auto others = std::make_shared<spdlog::logger>("another plug-in",
                                                  std::make_shared<spdlog::sinks::ostream_sink_mt>(othersOutput));
   others->set_pattern("<%v>");
   spdlog::register_logger(others);
   const std::shared_ptr<spdlog::logger> defaultBefore = spdlog::default_logger();
   const auto defaultLevel = defaultBefore->level();

   {
      LoggingSetup setup(systemFolder, "Test Host");
      TESSERIX_LOG_INFO("ours");
      EXPECT_EQ(spdlog::default_logger(), defaultBefore);
      EXPECT_EQ(defaultBefore->level(), defaultLevel);
      EXPECT_EQ(spdlog::get("Tesserix Plugin"), nullptr);
      others->info("theirs");
      others->debug("their debug line");
      EXPECT_EQ(countOf(logText(setup), "ours"), 1);
   }
   others->info("theirs again");
   spdlog::drop("another plug-in");
   EXPECT_EQ(othersOutput.str(), "<theirs>\n<theirs again>\n");
   EXPECT_EQ(others->level(), spdlog::level::info);
}

TEST(SpdLogCallbackTest, LibraryLevelsMapAndDebugAndTraceAreDropped)
{
   struct Case
   {
      int libraryLevel;
      bool written;
      PluginLog::Level level;
   };
   const Case cases[] = {
       {corvid::LOG_LEVEL_NONE, true, PluginLog::Level::off},
       {corvid::LOG_LEVEL_CRITICAL, true, PluginLog::Level::critical},
       {corvid::LOG_LEVEL_ERRORS, true, PluginLog::Level::error},
       {corvid::LOG_LEVEL_WARNINGS, true, PluginLog::Level::warn},
       {corvid::LOG_LEVEL_INFO, true, PluginLog::Level::info},
       {corvid::LOG_LEVEL_DEBUG, false, PluginLog::Level::debug},
       {corvid::LOG_LEVEL_TRACE, false, PluginLog::Level::trace},
       {-3, true, PluginLog::Level::off},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.libraryLevel);
      SpdlogCapture log;
      SpdLogCallback callback;
      const corvid::LogCallbackArgs args(0, c.libraryLevel, "/src/lib/Gateway.cpp", "Send", -1, "50% done {}", nullptr);
      callback.LogLine(args);
      const auto lines = log.lines();
      if (!c.written)
      {
         EXPECT_TRUE(lines.empty());
         continue;
      }
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].level, c.level);
      EXPECT_EQ(lines[0].text, "50% done {}");
      EXPECT_EQ(lines[0].file, "/src/lib/Gateway.cpp");
      EXPECT_EQ(lines[0].line, 0);
   }
}

// A library line goes on without the '\r' of a "\r\n" line end; anything else in it that is no text is escaped.
TEST(SpdLogCallbackTest, LibraryLinesAreEscapedAndLoseTheCarriageReturnOfTheirEnd)
{
   struct Case
   {
      const char* text;
      std::string written;
   };
   const Case cases[] = {
       {"connected to 10.0.0.7", "connected to 10.0.0.7"},
       {"name [A\rB\x1b[2J\xfe]\r", "name [A\\x0dB\\x1b[2J\\xfe]"},
       {"\r\r", "\\x0d"},
       {"caf\xc3\xa9 \xe4\xb8", "caf\xc3\xa9 \\xe4\\xb8"},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.written);
      SpdlogCapture log;
      SpdLogCallback callback;
      callback.LogLine(
          corvid::LogCallbackArgs(0, corvid::LOG_LEVEL_WARNINGS, "Gateway.cpp", "Send", 3, c.text, nullptr));
      const auto lines = log.lines();
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].text, c.written);
   }
}

TEST(LoggingInformationTest, UserAndSystemBlocksHaveTheirLabelsAndCrLfLineEnds)
{
   Logging::UserInformation user;
   user.region = "CH";
   user.language = "de";
   user.displayLanguage = "de-CH";
   EXPECT_EQ(user.toString(), juce::String("User information: \r\n  Region:           CH\r\n"
                                           "  Language:         de\r\n  Display language: de-CH\r\n"));

   Logging::SystemInformation system;
   system.memoryMegabytes = 2048;
   system.cpuSpeedMegahertz = 3100;
   system.logicalCpus = 16;
   system.is64BitOperatingSystem = false;
   const std::string text = system.toString().toStdString();
   EXPECT_EQ(text.rfind("System information:    \r\n  OS:                  ", 0), 0u);
   EXPECT_NE(text.find("\r\n  CPU logical cores:   16\r\n"), std::string::npos);
   EXPECT_NE(text.find("\r\n  Memory size:         2048MB\r\n"), std::string::npos);
   EXPECT_NE(text.find("\r\n  CPU Speed:           3100MHz\r\n"), std::string::npos);
   EXPECT_NE(text.find("\r\n  64bit (OS):          false\r\n"), std::string::npos);
   EXPECT_EQ(countOf(text, "\r\n"), 12);

   std::ostringstream stream;
   stream << juce::String(juce::CharPointer_UTF8("Z\xc3\xbcrich"));
   EXPECT_EQ(stream.str(), "Z\xc3\xbcrich");
}

// The header's user facts come from the locale that the environment names, read without setlocale(): the process's
// locale is the host's and stays as it is. The "C" locale names the territory "ISO", "C.UTF-8" none. A block of
// empty facts is a debug line: nobody can act on it.
TEST(LoggingInformationTest, UserFactsComeFromTheEnvironmentsLocaleAndTheProcessKeepsItsOwn)
{
   const std::string processLocale = std::setlocale(LC_ALL, nullptr);
   const char* const saved = std::getenv("LC_ALL");
   const std::string savedValue = saved != nullptr ? saved : "";
   struct Case
   {
      const char* environmentLocale;
      const char* facts;
      PluginLog::Level logged;
   };
   const Case cases[] = {
       {"C.UTF-8", "  Region:           \r\n  Language:         \r\n  Display language: \r\n", PluginLog::Level::debug},
       {"C", "  Region:           ISO\r\n  Language:         \r\n  Display language: -ISO\r\n", PluginLog::Level::info},
       {"xx_NOWHERE.UTF-8", "  Region:           \r\n  Language:         \r\n  Display language: \r\n",
        PluginLog::Level::debug},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.environmentLocale);
      ASSERT_EQ(setenv("LC_ALL", c.environmentLocale, 1), 0);
      const std::string block = std::string("User information: \r\n") + c.facts;
      EXPECT_EQ(Logging::UserInformation::newToString().toStdString(), block);
      EXPECT_EQ(std::setlocale(LC_ALL, nullptr), processLocale);
      SpdlogCapture log;
      Logging::logBasicSystemInformation();
      EXPECT_EQ(log.count(c.logged, block), 1);
      EXPECT_EQ(log.count(PluginLog::Level::info, "System information:"), 1);
   }
   if (saved != nullptr)
      (void)setenv("LC_ALL", savedValue.c_str(), 1);
   else
      (void)unsetenv("LC_ALL");
}

// The handler puts back the default action of SIGABRT before it aborts, so an earlier handler cannot hide the abort.
TEST(SignalHandlerDeathTest, LogsTheSignalAndAborts)
{
   GTEST_FLAG_SET(death_test_style, "threadsafe");
   EXPECT_EXIT(
       {
          PluginLog::setLogger(
              std::make_shared<spdlog::logger>("stderr", std::make_shared<spdlog::sinks::stderr_color_sink_mt>()));
          std::signal(SIGABRT, [](int) { _exit(3); });
          signalHandler(SIGTERM);
       },
       ::testing::KilledBySignal(SIGABRT), "Signal: 15");
}
