#include <sys/wait.h>
#include <unistd.h>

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
#include "common/SpdLogCallback.h"
#include "corvid/util/SysLog.h"
#include "source/support/SpdlogCapture.h"
#include "support/FreshTestProcess.h"
#include "support/TempFolder.h"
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
         const std::string own = folder.Path() + "/Tesserix Plugin-" + std::to_string(getpid()) + ".log";
         if (choice.lock.isHeld()) _exit(choice.logFile == folder.Path() + "/Tesserix Plugin.log" ? 10 : 12);
         _exit(choice.logFile == own ? 11 : 12);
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

TEST(LogFileLockTest, AnUnwritableFolderGivesNoLock)
{
   const LogFileLock lock("/nonexistent-folder/x.lock");
   EXPECT_FALSE(lock.isHeld());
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
// locale is the host's and stays as it is. The "C" locale names the territory "ISO", "C.UTF-8" none.
TEST(LoggingInformationTest, UserFactsComeFromTheEnvironmentsLocaleAndTheProcessKeepsItsOwn)
{
   const std::string processLocale = std::setlocale(LC_ALL, nullptr);
   const char* const saved = std::getenv("LC_ALL");
   const std::string savedValue = saved != nullptr ? saved : "";
   const std::pair<const char*, const char*> cases[] = {
       {"C.UTF-8", "  Region:           \r\n  Language:         \r\n  Display language: \r\n"},
       {"C", "  Region:           ISO\r\n  Language:         \r\n  Display language: -ISO\r\n"},
       {"xx_NOWHERE.UTF-8", "  Region:           \r\n  Language:         \r\n  Display language: \r\n"},
   };
   for (const auto& [environmentLocale, facts] : cases)
   {
      SCOPED_TRACE(environmentLocale);
      ASSERT_EQ(setenv("LC_ALL", environmentLocale, 1), 0);
      EXPECT_EQ(Logging::UserInformation::newToString().toStdString(), std::string("User information: \r\n") + facts);
      EXPECT_EQ(std::setlocale(LC_ALL, nullptr), processLocale);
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
