/*
 * Drives the file logger through naming, appending, rotation by size, compression, pruning and the
 * adoption of existing files, each in a temporary folder. Most tests use a logger of their own and
 * pass it events with chosen times, so the file names are known in advance and can be compared
 * exactly. The last test goes through the process-wide functions instead, whose logger is shared,
 * and therefore resets the settings at its end. Rotation is worked out from lines of exactly 100
 * bytes against limits of 1000 or 150.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <set>
#include <string>
#include <thread>
#include <zlib.h>

#include "corvid/syslog/DefaultFileLogger.h"
#include "corvid/util/SysLog.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

using namespace corvid;
namespace fs = std::filesystem;

namespace
{

const time_t _baseTime = 1700000000; // 2023-11-14 22:13:20 UTC (the tests run with TZ=UTC)

// Hands one event straight to a logger, stamped with the given time.
void Emit(DefaultFileLogger& logger, time_t when, int level, const char* fmt, ...)
{
   va_list ap;
   va_start(ap, fmt);
   // The event refers to ap, so the logger has to finish with it before va_end below.
   const LogCallbackArgs args(when, level, "FileLoggerTest.cpp", "Emit", 1, fmt, &ap);
   logger.Log(args);
   va_end(ap);
}

// A folder is listed in no fixed order; the set sorts the names so that whole listings can be
// compared. Subfolders are included.
std::set<std::string> FileNames(const std::string& folder)
{
   std::set<std::string> names;
   for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
   return names;
}

std::string Gunzip(const std::string& path)
{
   std::string ret;
   gzFile gz = gzopen(path.c_str(), "rb");
   // A readable marker instead of an empty string, so a missing file cannot pass for an empty one.
   if (gz == nullptr) return "<cannot open>";
   char buf[4096];
   // gzread gives 0 at the end and a negative number on an error, and both end the loop.
   for (int n; (n = gzread(gz, buf, sizeof(buf))) > 0;) ret.append(buf, n);
   gzclose(gz);
   return ret;
}

// A 100-byte line whose first characters tell it apart.
std::string Line(int i)
{
   std::string s = "line " + std::to_string(i) + " ";
   // 99 characters and the newline make 100 bytes, so ten lines reach a limit of 1000 exactly and
   // the second line passes a limit of 150.
   s.resize(99, '.');
   return s + "\n";
}

} // namespace

TEST(FileLoggerTest, FileNamedFromTheEventTimeAndAppendedTo)
{
   TempFolder tmp;
   DefaultFileLogger logger;
   logger.SetFileLogName((tmp.Path() + "/app_%f.log").c_str());

   // Level 0 (the start-up value) writes nothing, whatever the event's level.
   Emit(logger, _baseTime, LOG_LEVEL_CRITICAL, "nothing\n");
   EXPECT_TRUE(FileNames(tmp.Path()).empty());

   const std::string expected = tmp / "app_2023-11-14_22h13m20.log";
   // Placed under the very name that the first event's time will produce, to show that opening
   // appends and does not truncate.
   TempFolder::WriteFile(expected, "from an earlier run\n");
   logger.SetFileLogLevel(LOG_LEVEL_INFO);
   Emit(logger, _baseTime, LOG_LEVEL_DEBUG, "too detailed\n");
   Emit(logger, _baseTime, LOG_LEVEL_INFO, "hello %s %d\n", "world", 42);
   // Five seconds later the event still goes to the same file: the time tokens are filled in when
   // a file is opened, not for each line.
   Emit(logger, _baseTime + 5, LOG_LEVEL_ERRORS, "second\n");
   EXPECT_EQ(std::string(logger.GetActiveLogFileName().Cstr()), expected);
   EXPECT_EQ(TempFolder::ReadFile(expected), "from an earlier run\nhello world 42\nsecond\n");
   EXPECT_EQ(FileNames(tmp.Path()).size(), 1u);
   EXPECT_EQ(std::string(logger.GetFileLogName().Cstr()), tmp.Path() + "/app_%f.log");

   logger.CloseLogFile();
   EXPECT_TRUE(logger.GetActiveLogFileName().IsEmpty());
   EXPECT_TRUE(logger.GetOldLogFileNames().IsEmpty()); // unlimited file count: nothing recorded
}

TEST(FileLoggerTest, RotatesAtTheMaximumSize)
{
   TempFolder tmp;
   DefaultFileLogger logger;
   logger.SetFileLogLevel(LOG_LEVEL_INFO);
   logger.SetFileLogName((tmp.Path() + "/r_%f.log").c_str());
   logger.SetFileLogMaximumSize(1000);

   // Nine lines are 900 bytes, which is below the limit, so the first file must still be active.
   for (int i = 0; i < 9; i++) Emit(logger, _baseTime + i, LOG_LEVEL_INFO, "%s", Line(i).c_str());
   const std::string first = tmp / "r_2023-11-14_22h13m20.log";
   EXPECT_EQ(std::string(logger.GetActiveLogFileName().Cstr()), first);

   // The tenth line brings the file to 1000 bytes: it is still written there, and the next file exists at once.
   Emit(logger, _baseTime + 9, LOG_LEVEL_INFO, "%s", Line(9).c_str());
   // The name comes from the event that filled the old file, at _baseTime + 9, hence second 29 and
   // not the time of the next line.
   const std::string second = tmp / "r_2023-11-14_22h13m29.log";
   EXPECT_EQ(std::string(logger.GetActiveLogFileName().Cstr()), second);
   EXPECT_EQ(fs::file_size(first), 1000u);
   EXPECT_TRUE(fs::exists(second));
   EXPECT_EQ(fs::file_size(second), 0u);

   Emit(logger, _baseTime + 10, LOG_LEVEL_INFO, "%s", Line(10).c_str());
   EXPECT_EQ(TempFolder::ReadFile(second), Line(10));
}

TEST(FileLoggerTest, CompressedFilesHoldTheOriginalBytes)
{
   TempFolder tmp;
   DefaultFileLogger logger;
   logger.SetFileLogLevel(LOG_LEVEL_INFO);
   logger.SetFileLogName((tmp.Path() + "/c_%f.log").c_str());
   logger.SetFileLogMaximumSize(1000);
   logger.SetFileLogCompressionEnabled(true);
   // Needs a finite count, since closed files are recorded only when there is a limit to keep.
   ASSERT_TRUE(logger.SetMaxNumLogFiles(5).IsOK());

   std::string written;
   for (int i = 0; i < 10; i++)
   {
      Emit(logger, _baseTime + i, LOG_LEVEL_INFO, "%s", Line(i).c_str());
      written += Line(i);
   }
   const std::string closed = tmp / "c_2023-11-14_22h13m20.log";
   // The uncompressed file must be gone once its ".gz" form exists.
   EXPECT_FALSE(fs::exists(closed));
   EXPECT_EQ(Gunzip(closed + ".gz"), written);
   ASSERT_EQ(logger.GetOldLogFileNames().GetNumItems(), 1u);
   EXPECT_EQ(std::string(logger.GetOldLogFileNames()[0].Cstr()), closed + ".gz");

   // Closing by hand compresses as well.
   Emit(logger, _baseTime + 10, LOG_LEVEL_INFO, "tail\n");
   // Copied before closing, because closing clears the active name.
   const std::string active = logger.GetActiveLogFileName().Cstr();
   logger.CloseLogFile();
   EXPECT_EQ(Gunzip(active + ".gz"), "tail\n");
   EXPECT_EQ(FileNames(tmp.Path()).size(), 2u);
}

TEST(FileLoggerTest, PrunesOldestFirstAndIgnoresFilesAlreadyGone)
{
   TempFolder tmp;
   // Catches the deletion notices, which are counted at the end.
   LogCapture log;
   DefaultFileLogger logger;
   logger.SetFileLogLevel(LOG_LEVEL_INFO);
   // The name holds only the seconds. Events start at _baseTime + 40, which is 22:14:00, so loop
   // index i equals the second in the name.
   logger.SetFileLogName((tmp.Path() + "/p_%s.log").c_str());
   logger.SetFileLogMaximumSize(150);
   ASSERT_TRUE(logger.SetMaxNumLogFiles(3).IsOK());

   // Every second line rotates, so files are created at the seconds 00, 01, 03, 05, 07, 09.
   for (int i = 0; i <= 9; i++)
   {
      if (i == 4) fs::remove(tmp / "p_01.log"); // someone else deletes a recorded file
      Emit(logger, _baseTime + 40 + i, LOG_LEVEL_INFO, "%s", Line(i).c_str());
      // Checked after each event and not only at the end, so the folder may not stay over the
      // limit between rotations.
      EXPECT_LE(FileNames(tmp.Path()).size(), 3u) << i;
   }
   EXPECT_EQ(FileNames(tmp.Path()), (std::set<std::string>{"p_05.log", "p_07.log", "p_09.log"}));

   std::vector<std::string> deleted;
   for (const auto& e : log.events)
      if (e.text.find("Deleted old Log file") != std::string::npos) deleted.push_back(e.text);
   // Six files are created and three remain. One of the other three was removed by hand, which
   // leaves two for the logger to delete, p_00 first.
   ASSERT_EQ(deleted.size(), 2u);
   EXPECT_NE(deleted[0].find("p_00.log"), std::string::npos);
   EXPECT_NE(deleted[1].find("p_03.log"), std::string::npos);
   EXPECT_FALSE(log.Contains("Error")); // p_01.log was already gone: passed over in silence
}

TEST(FileLoggerTest, TheActiveFileIsNeverDeleted)
{
   // A name without time tokens comes round again at every rotation: the file is kept and appended to.
   TempFolder tmp;
   DefaultFileLogger logger;
   logger.SetFileLogLevel(LOG_LEVEL_INFO);
   const std::string path = tmp / "fixed.log";
   logger.SetFileLogName(path.c_str());
   logger.SetFileLogMaximumSize(150);
   // With room for a single file and a name that never changes, the file just closed and the file
   // just opened are the same. Pruning that went by the closed name alone would delete the lines
   // written so far.
   ASSERT_TRUE(logger.SetMaxNumLogFiles(1).IsOK());

   std::string written;
   for (int i = 0; i < 6; i++)
   {
      Emit(logger, _baseTime, LOG_LEVEL_INFO, "%s", Line(i).c_str());
      written += Line(i);
      ASSERT_TRUE(fs::exists(path)) << i;
   }
   // All six lines in order prove that no rotation truncated or replaced the file.
   EXPECT_EQ(TempFolder::ReadFile(path), written);
   EXPECT_EQ(std::string(logger.GetActiveLogFileName().Cstr()), path);
}

TEST(FileLoggerTest, ZeroMaximumFileCountIsRefused)
{
   DefaultFileLogger logger;
   ASSERT_TRUE(logger.SetMaxNumLogFiles(4).IsOK());
   EXPECT_EQ(logger.SetMaxNumLogFiles(0), B_BAD_ARGUMENT);
   // The refused call must leave the earlier limit in place.
   EXPECT_EQ(logger.GetMaxNumLogFiles(), 4u);

   // Read first, because the shared logger's limit need not be the default at this point.
   const uint32 before = GetMaxNumLogFiles();
   EXPECT_EQ(SetMaxNumLogFiles(0), B_BAD_ARGUMENT);
   EXPECT_EQ(GetMaxNumLogFiles(), before);
}

TEST(FileLoggerTest, AdoptsPreExistingFilesOldestFirst)
{
   TempFolder tmp;
   const std::string logs = tmp / "logs";
   fs::create_directory(logs);
   // Created in this order, so their creation times run b, a, c (file times tick in milliseconds).
   for (const char* name : {"app_b.log", "app_a.log", "app_c.log"})
   {
      TempFolder::WriteFile(logs + "/" + name, name);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
   }
   // A folder that fits the pattern "app_*.log" must not be adopted: four names match below, but
   // only three count.
   fs::create_directory(logs + "/app_dir.log");
   TempFolder::WriteFile(logs + "/other.txt", "x");

   DefaultFileLogger logger;
   // A path that ends in a slash has no file name to match, so nothing is adopted.
   EXPECT_EQ(logger.AddPreExistingLogFiles((logs + "/").c_str()), 0u);
   EXPECT_EQ(logger.AddPreExistingLogFiles((logs + "/app_*.log").c_str()), 3u);
   const Queue<String>& old = logger.GetOldLogFileNames();
   ASSERT_EQ(old.GetNumItems(), 3u);
   // The order b, a, c follows the creation times; sorting by name would put app_a first.
   EXPECT_EQ(std::string(old[0].Cstr()), logs + "/app_b.log");
   EXPECT_EQ(std::string(old[1].Cstr()), logs + "/app_a.log");
   EXPECT_EQ(std::string(old[2].Cstr()), logs + "/app_c.log");

   // With room for two old files beside the new one, the oldest adopted file goes first.
   ASSERT_TRUE(logger.SetMaxNumLogFiles(3).IsOK());
   logger.SetFileLogLevel(LOG_LEVEL_INFO);
   logger.SetFileLogName((logs + "/app_new.log").c_str());
   Emit(logger, _baseTime, LOG_LEVEL_INFO, "new\n");
   // app_b.log, the oldest, made room for the new file. The folder and other.txt were never
   // adopted, so pruning leaves them alone.
   EXPECT_EQ(FileNames(logs),
             (std::set<std::string>{"app_a.log", "app_c.log", "app_dir.log", "app_new.log", "other.txt"}));
}

TEST(FileLoggerTest, AFailedOpenDisablesTheFileForGood)
{
   TempFolder tmp;
   LogCapture log;
   DefaultFileLogger logger;
   logger.SetFileLogLevel(LOG_LEVEL_INFO);
   // The folder "missing" does not exist, so opening the file has to fail.
   logger.SetFileLogName((tmp.Path() + "/missing/x.log").c_str());
   Emit(logger, _baseTime, LOG_LEVEL_INFO, "lost\n");
   EXPECT_TRUE(log.Contains("Failed to open Log file [" + tmp.Path() +
                            "/missing/x.log], logging to file is now "
                            "disabled. [No such file or directory]"));
   // Asking for the file directly reports the failure, while a logged event is just dropped.
   EXPECT_EQ(logger.EnsureLogFileCreated(LogCallbackArgs()), B_IO_ERROR);

   // This path could be opened, yet it must have no effect: the failure outlasts a change of name.
   logger.SetFileLogName((tmp.Path() + "/ok.log").c_str());
   Emit(logger, _baseTime, LOG_LEVEL_INFO, "still lost\n");
   EXPECT_TRUE(FileNames(tmp.Path()).empty());
}

TEST(FileLoggerTest, ProcessWideLoggerSettingsAndCreationNotice)
{
   TempFolder tmp;
   LogCapture log;
   const String pattern = (tmp.Path() + "/g_%f.log").c_str();
   ASSERT_TRUE(SetFileLogName(pattern).IsOK());
   EXPECT_EQ(GetFileLogName(), pattern);
   ASSERT_TRUE(SetFileLogMaximumSize(5000).IsOK());
   EXPECT_EQ(GetFileLogMaximumSize(), 5000u);
   ASSERT_TRUE(SetFileLogCompressionEnabled(true).IsOK());
   EXPECT_TRUE(GetFileLogCompressionEnabled());
   ASSERT_TRUE(SetMaxNumLogFiles(7).IsOK());
   EXPECT_EQ(GetMaxNumLogFiles(), 7u);
   EXPECT_TRUE(log.Contains("File log maximum size set to: 5000 bytes.\n"));
   EXPECT_TRUE(log.Contains("Maximum number of log files to: 7\n"));
   EXPECT_TRUE(log.Contains("File log compression enabled.\n"));
   EXPECT_TRUE(FileNames(tmp.Path()).empty()); // the file level is still 0

   // At the debug level the level-change notice itself creates the file, after its own creation notice.
   ASSERT_TRUE(SetFileLogLevel(LOG_LEVEL_DEBUG).IsOK());
   const std::set<std::string> names = FileNames(tmp.Path());
   ASSERT_EQ(names.size(), 1u);
   const std::string path = tmp / *names.begin();
   const std::string contents = TempFolder::ReadFile(path);
   const size_t created = contents.find("Created Log file [" + path + "]");
   const size_t levelSet = contents.find("File logging level set to: Debug");
   // Searching backwards from position 0 can only match at the very start, so a result of 0 means
   // the contents begin with this text.
   EXPECT_EQ(contents.rfind("[D ", 0), 0u); // each line begins with the preamble
   EXPECT_NE(created, std::string::npos);
   EXPECT_NE(levelSet, std::string::npos);
   // The creation notice has to come first, although it is the level notice that causes the file
   // to be opened.
   EXPECT_LT(created, levelSet);

   CloseCurrentLogFile();
   EXPECT_TRUE(fs::exists(path + ".gz"));
   // The closing notice is found inside the compressed file, so it must be written before the file
   // is closed and compressed.
   EXPECT_NE(Gunzip(path + ".gz").find("Closing Log file [" + path + "]"), std::string::npos);

   // The logger is shared by the whole process, so it is switched off and reset for whatever runs
   // next. The level goes first, so that the notices of the later calls are not written to a file.
   SetFileLogLevel(LOG_LEVEL_NONE);
   CloseCurrentLogFile(); // the level notice may have reopened a file
   SetFileLogName("");
   SetFileLogMaximumSize(UINT32_MAX);
   SetFileLogCompressionEnabled(false);
   // UINT32_MAX stands for no limit, which the notice checked below confirms.
   SetMaxNumLogFiles(UINT32_MAX);
   EXPECT_TRUE(log.Contains("Maximum number of log files set to: (unlimited).\n"));
}
