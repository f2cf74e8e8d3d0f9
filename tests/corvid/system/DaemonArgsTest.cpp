/*
 * Checks how HandleStandardDaemonArgs acts on command lines that Args has parsed into a Message.
 * Settings kept in process-wide variables are read back through their getters, with the expected
 * log lines looked up in a LogCapture, and those tests reset the settings before they end.
 * Arguments that change the process itself, such as its niceness, output descriptors or crash
 * handling, are applied in a forked child through RunInChild. The parent then judges the child by
 * its wait status and by the files it wrote.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "corvid/syslog/DefaultFileLogger.h"
#include "corvid/system/ArgumentParsing.h"
#include "corvid/system/DaemonUtilities.h"
#include "corvid/util/HostNameResolution.h"
#include "corvid/util/IPAddress.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

using namespace corvid;

namespace
{

Message Args(const char* line)
{
   Message m;
   EXPECT_TRUE(ParseArgs(line, m).IsOK());
   return m;
}

// Runs fn in a child process and returns its wait status.
template <typename Fn>
int RunInChild(Fn fn)
{
   // Output still buffered at the fork would exist in both processes and could be written twice.
   fflush(nullptr);
   const pid_t pid = fork();
   if (pid == 0)
   {
      fn();
      // Ends the child without running exit handlers or going on with the parent's remaining
      // tests.
      _exit(0);
   }
   // If waitpid fails, -1 stays and reads neither as a normal exit nor as death by a signal, so
   // the callers' checks fail.
   int status = -1;
   waitpid(pid, &status, 0);
   return status;
}

// Waits up to twenty seconds for a file to contain the text (a busy machine may take seconds).
bool WaitForText(const std::string& path, const std::string& text)
{
   for (int i = 0; i < 2000; i++)
   {
      if (TempFolder::ReadFile(path).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
   }
   return false;
}

} // namespace

TEST(DaemonArgsTest, LogSettings)
{
   LogCapture log;
   // The size is in kilobytes: 4194304 * 1024 is 4294967296, one more than a uint32 can hold.
   HandleStandardDaemonArgs(
       Args("displaylevel=warnings maxlogfiles=3 maxlogfilesize=4194304 compresslogfiles filelevel=bogus"));
   EXPECT_EQ(GetConsoleLogLevel(), LOG_LEVEL_WARNINGS);
   EXPECT_EQ(GetMaxNumLogFiles(), 3u);
   EXPECT_EQ(GetFileLogMaximumSize(), UINT32_MAX - 1); // 4 GiB does not fit: the largest limited size, never 0
   EXPECT_TRUE(GetFileLogCompressionEnabled());
   EXPECT_TRUE(log.Contains("Error, unknown file log level type [bogus]\n"));

   HandleStandardDaemonArgs(Args("maxlogfilesize=1000 maxnumlogfiles=9"));
   EXPECT_EQ(GetFileLogMaximumSize(), 1024000u);
   EXPECT_EQ(GetMaxNumLogFiles(), 9u);

   // Refused values leave the earlier ones standing, here 1024000 bytes and 9 files.
   HandleStandardDaemonArgs(Args("maxlogfilesize=0 maxlogfiles=0 displaylevel=loud"));
   EXPECT_EQ(GetFileLogMaximumSize(), 1024000u);
   EXPECT_EQ(GetMaxNumLogFiles(), 9u);
   EXPECT_TRUE(log.Contains("Please specify a maxlogfilesize in kilobytes, that is greater than zero.\n"));
   EXPECT_TRUE(log.Contains("Please specify a maxnumlogfiles value that is greater than zero.\n"));
   EXPECT_TRUE(log.Contains("Error, unknown display log level type [loud]\n"));

   TempFolder tmp;
   // File logging must be off here, or the next check would not show that naming a log file alone
   // raises the level to info.
   ASSERT_EQ(GetFileLogLevel(), LOG_LEVEL_NONE);
   HandleStandardDaemonArgs(Args(("logfile=" + tmp.Path() + "/d.log").c_str()));
   EXPECT_EQ(GetFileLogLevel(), LOG_LEVEL_INFO);
   EXPECT_EQ(std::string(GetFileLogName().Cstr()), tmp.Path() + "/d.log");
   HandleStandardDaemonArgs(Args("filelevel=errors"));
   EXPECT_EQ(GetFileLogLevel(), LOG_LEVEL_ERRORS);

   // The settings outlive this test, so they are put back for whatever runs next in the process;
   // UINT32_MAX means no limit.
   SetFileLogLevel(LOG_LEVEL_NONE);
   CloseCurrentLogFile();
   SetFileLogName("");
   SetConsoleLogLevel(LOG_LEVEL_INFO);
   SetFileLogMaximumSize(UINT32_MAX);
   SetMaxNumLogFiles(UINT32_MAX);
   SetFileLogCompressionEnabled(false);
}

TEST(DaemonArgsTest, NetworkSettings)
{
   LogCapture log;
   HandleStandardDaemonArgs(Args("localhost=192.168.7.9 dnscache=5"));
   EXPECT_EQ(GetLocalHostIPOverride(), Inet_AtoN("192.168.7.9"));
   EXPECT_TRUE(log.Contains("IP address [192.168.7.9] will be used as the localhost address.\n"));
   EXPECT_TRUE(log.Contains("Setting DNS cache parameters to 1024 entries, expiration period is 5 seconds\n"));

   // A bad address keeps the previous override, and an interval of 0 is refused.
   HandleStandardDaemonArgs(Args("localhost=nowhere dnscache=0 dnscachesize=10"));
   EXPECT_EQ(GetLocalHostIPOverride(), Inet_AtoN("192.168.7.9"));
   EXPECT_TRUE(log.Contains("Error parsing localhost IP address [nowhere]!\n"));
   EXPECT_TRUE(log.Contains("Unable to parse time interval string [0] for dnscache argument!\n"));

   SetLocalHostIPOverride(invalidIP);
   SetHostNameCacheSettings(0, 0);
}

TEST(DaemonArgsTest, NiceAndMean)
{
   LogCapture log;
   // The two cancel out (2 - 2 = 0), so the priority is left alone and nothing is logged about it.
   HandleStandardDaemonArgs(Args("nice=2 mean=2"));
   EXPECT_FALSE(log.Contains("Process is now"));
   EXPECT_FALSE(log.Contains("priority"));

   // A bare "nice" counts 5: with mean=2 the process becomes nicer by 3 (in a child, to leave this one alone).
   const int status = RunInChild(
       []
       {
          // nice(0) changes nothing and returns the current niceness, the base for the comparison
          // below.
          const int before = nice(0);
          LogCapture childLog;
          HandleStandardDaemonArgs(Args("nice mean=2"));
          const bool ok = (childLog.Contains("Process is now nice (niceLevel=3)\n")) && (nice(0) == before + 3);
          // The outcome travels in the exit code, since a failed expectation in the child would
          // not reach the parent's results.
          _exit(ok ? 0 : 1);
       });
   EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0));
}

TEST(DaemonArgsTest, DisabledOutputKeepsItsDescriptor)
{
   // The next file opened must not become descriptor 1 or 2, or console output would land in it.
   TempFolder tmp;
   const std::string path = tmp / "data.txt";
   const int status = RunInChild(
       [&]
       {
          HandleStandardDaemonArgs(Args("disablestdout disablestderr"));
          // open() returns the lowest free descriptor, so a result above 2 shows that 0 to 2 are
          // all still taken.
          const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
          printf("console noise\n");
          fflush(stdout);
          fprintf(stderr, "error noise\n");
          if (write(fd, "data", 4) != 4) _exit(2);
          close(fd);
          // fcntl with F_GETFD returns -1 for a closed descriptor.
          _exit(((fd > 2) && (fcntl(1, F_GETFD) >= 0) && (fcntl(2, F_GETFD) >= 0)) ? 0 : 1);
       });
   EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0));
   // An exact match: any console noise in the file would fail it.
   EXPECT_EQ(TempFolder::ReadFile(path), "data");
}

TEST(DaemonArgsTest, DaemonAppendsToItsOutputFile)
{
   TempFolder tmp;
   const std::string out = tmp / "daemon.out";
   // The old line is longer than the new one, so both truncating the file and writing from its
   // start would show in the final comparison.
   TempFolder::WriteFile(out, "an earlier run wrote a long line here\n");
   const int status = RunInChild(
       [&]
       {
          HandleStandardDaemonArgs(Args(("daemon=" + out).c_str()));
          // Only the daemon gets here; the launching process has exited with 0.
          printf("daemon=%d\n", IsDaemonProcess() ? 1 : 0);
          fflush(stdout);
          _exit(0);
       });
   // This is the status of the launching process only; the daemon runs on and is not a child that
   // could be waited for.
   EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0));
   // Hence the polling: the daemon may write its line after the launcher has gone.
   ASSERT_TRUE(WaitForText(out, "daemon=1\n"));
   EXPECT_EQ(TempFolder::ReadFile(out), "an earlier run wrote a long line here\ndaemon=1\n");
   // The daemon state was set in the forked processes, and the test's own copy is untouched.
   EXPECT_FALSE(IsDaemonProcess());
}

TEST(DaemonArgsTest, CrashHandlerPrintsAStackTraceAndAborts)
{
#if defined(__SANITIZE_THREAD__)
   // The handler symbolises the stack (which allocates) inside the signal on its way to abort(): ThreadSanitizer
   // stops the child at that allocation. The other builds check this path.
   GTEST_SKIP() << "the crash path allocates inside the signal by design";
#endif
   TempFolder tmp;
   const std::string out = tmp / "crash.out";
   const int status = RunInChild(
       [&]
       {
          const int fd = open(out.c_str(), O_WRONLY | O_CREAT, 0644);
          // Sends the handler's standard output to the file, which outlives the aborted child.
          dup2(fd, STDOUT_FILENO);
          HandleStandardDaemonArgs(Args("debugcrashes"));
          raise(SIGFPE);
       });
   // SIGABRT rather than SIGFPE shows that the handler ran; had it returned, the child would have
   // exited with 0.
   EXPECT_TRUE(WIFSIGNALED(status) && (WTERMSIG(status) == SIGABRT));
   const std::string text = TempFolder::ReadFile(out);
   EXPECT_NE(text.find("CORVID CrashSignalHandler called with signal " + std::to_string(SIGFPE) + "..."),
             std::string::npos);
   EXPECT_NE(text.find("Crashed CORVID process aborting now.... bye!"), std::string::npos);
}
