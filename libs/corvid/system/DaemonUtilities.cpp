/*
 * Applies the standard daemon options held in a Message to the running process, and detaches a
 * process from its terminal by forking twice. HandleStandardDaemonArgs() works in a fixed order:
 * it silences output, then forks if asked, then applies the log, network and process settings, so
 * that these take effect in the daemon and not in the parent that exits. An option with a bad
 * value is logged and skipped, while a failed daemon spawn ends the process. SpawnDaemonProcess()
 * can return in two processes, and its callers must tell them apart by the flag it sets.
 */
#include "corvid/system/DaemonUtilities.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvid/syslog/DefaultFileLogger.h"
#include "corvid/system/SetupSystem.h"
#include "corvid/util/HostNameResolution.h"
#include "corvid/util/HumanReadableTime.h"
#include "corvid/util/IPAddress.h"
#include "corvid/util/NetworkInterfaceInfo.h"
#include "corvid/util/SysLog.h"

namespace corvid
{

namespace
{

// Set at the very end of SpawnDaemonProcess(), so it stays false in the parent and after a failed
// step.
std::atomic<bool> _isDaemonProcess{false};

// Shared by the loop that installs the crash handler and the loop that removes it, so both cover
// the same signals.
const int _crashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGABRT, SIGFPE};

bool IsPresent(const Message& args, const char* name)
{
   // The value is not read: "catchsignals=0" turns the option on just as the bare word does.
   return args.GetInfo(name).IsOK();
}

// The field's first string value; false when there is none (a field of another type counts as absent).
bool GetValue(const Message& args, const char* name, String& value)
{
   // A bare word is found with an empty value, so callers that need text must also check
   // HasChars().
   return args.FindString(name, 0, value).IsOK();
}

// Points the descriptor at /dev/null, so that whatever is opened later cannot take its number.
void SilenceDescriptor(int fd)
{
   const int devNull = open("/dev/null", O_WRONLY);
   if (devNull < 0) return;
   // If fd was closed beforehand, open() may return that very number; closing it then would free
   // the number again.
   if (devNull != fd)
   {
      (void)dup2(devNull, fd);
      close(devNull);
   }
}

// A positive decimal count; 0 for anything else (negative, empty or unreadable).
int64 PositiveNumber(const String& text)
{
   // Parsing stops at the first character that is not a digit, so "10MB" gives 10; a number too
   // large for 64 bits becomes the largest one.
   const long long v = strtoll(text.Cstr(), nullptr, 10);
   return (v > 0) ? static_cast<int64>(v) : 0;
}

// PositiveNumber() held to 32 bits.
uint32 PositiveCount(const String& text)
{
   const int64 n = PositiveNumber(text);
   // For example, 5000000000 gives 4294967295 instead of wrapping round to a small count.
   return (n < UINT32_MAX) ? static_cast<uint32>(n) : UINT32_MAX;
}

void HandleLogArgs(const Message& args)
{
   String value;
   if (GetValue(args, "displaylevel", value))
   {
      const int level = ParseLogLevelKeyword(value.Cstr());
      if (level < 0)
         LogTime(LOG_LEVEL_INFO, "Error, unknown display log level type [%s]\n", value.Cstr());
      else
         (void)SetConsoleLogLevel(level);
   }

   if ((GetValue(args, "oldlogfilespattern", value)) && (value.HasChars())) (void)SetOldLogFilesPattern(value);

   // The second name is looked up only when the first has no string value, so maxlogfiles wins if
   // both are given.
   if ((GetValue(args, "maxlogfiles", value)) || (GetValue(args, "maxnumlogfiles", value)))
   {
      const uint32 n = PositiveCount(value);
      if (n > 0)
         (void)SetMaxNumLogFiles(n);
      else
         LogTime(LOG_LEVEL_ERRORS, "Please specify a maxnumlogfiles value that is greater than zero.\n");
   }

   if (GetValue(args, "logfile", value))
   {
      (void)SetFileLogName(value);
      // Naming a log file switches file logging on at info level unless a level is set already. An
      // explicit filelevel is handled afterwards and so overrides this default.
      if (GetFileLogLevel() == LOG_LEVEL_NONE) (void)SetFileLogLevel(LOG_LEVEL_INFO);
   }

   if (GetValue(args, "filelevel", value))
   {
      const int level = ParseLogLevelKeyword(value.Cstr());
      if (level < 0)
         LogTime(LOG_LEVEL_INFO, "Error, unknown file log level type [%s]\n", value.Cstr());
      else
         (void)SetFileLogLevel(level);
   }

   if (GetValue(args, "maxlogfilesize", value))
   {
      // Kilobytes to bytes in 64 bits; sizes of 4 GiB and more get the largest limited size.
      const int64 kb = PositiveNumber(value);
      if (kb > 0)
      {
         const uint64 limit = UINT32_MAX - 1;
         // Compared before multiplying, so the product cannot overflow: 4194303 KB gives
         // 4294966272 bytes, while 4194304 KB gives the limit, 4294967294.
         const uint64 bytes = (static_cast<uint64>(kb) > limit / 1024) ? limit : static_cast<uint64>(kb) * 1024;
         (void)SetFileLogMaximumSize(static_cast<uint32>(bytes));
      }
      else
         LogTime(LOG_LEVEL_ERRORS, "Please specify a maxlogfilesize in kilobytes, that is greater than zero.\n");
   }

   if ((IsPresent(args, "compresslogfile")) || (IsPresent(args, "compresslogfiles")))
      (void)SetFileLogCompressionEnabled(true);
}

void HandleNetworkArgs(const Message& args)
{
   String value;
   if (GetValue(args, "localhost", value))
   {
      const IPAddress ip = Inet_AtoN(value.Cstr());
      if (ip.IsValid())
      {
         LogTime(LOG_LEVEL_INFO, "IP address [%s] will be used as the localhost address.\n", Inet_NtoA(ip).Cstr());
         SetLocalHostIPOverride(ip);
      }
      else
         LogTime(LOG_LEVEL_ERRORS, "Error parsing localhost IP address [%s]!\n", value.Cstr());
   }

   if (GetValue(args, "dnscache", value))
   {
      const uint64 interval = ParseHumanReadableTimeIntervalString(value);
      // Zero stands for unreadable text; the cache settings then stay as they are and dnscachesize
      // is not looked at.
      if (interval == 0)
         LogTime(LOG_LEVEL_ERRORS, "Unable to parse time interval string [%s] for dnscache argument!\n", value.Cstr());
      else
      {
         String sizeText;
         uint32 count = 1024;
         if (GetValue(args, "dnscachesize", sizeText)) count = PositiveCount(sizeText);
         LogTime(LOG_LEVEL_INFO, "Setting DNS cache parameters to %u entries, expiration period is %s\n", count,
                 GetHumanReadableTimeIntervalString(interval).Cstr());
         SetHostNameCacheSettings(count, interval);
      }
   }
}

// "nice" and "mean" each count their value, or 5 without one; the level applied is nice minus mean.
int GetNiceArg(const Message& args, const char* name)
{
   String value;
   if (!GetValue(args, name, value)) return 0;
   return value.HasChars() ? atoi(value.Cstr()) : 5;
}

void HandleProcessArgs(const Message& args)
{
   if ((IsPresent(args, "debugcrashes")) || (IsPresent(args, "debugcrash")))
   {
      LogTime(LOG_LEVEL_INFO, "Enabling stack-trace printing when a crash occurs.\n");
      for (int sig : _crashSignals) (void)signal(sig, CrashSignalHandler);
   }

   // "nice=10 mean" gives 10 - 5 = 5, and "mean=3" alone gives -3, a request for higher priority.
   const int niceLevel = GetNiceArg(args, "nice") - GetNiceArg(args, "mean");
   if (niceLevel != 0)
   {
      // nice() returns the new level, which may rightly be -1, so only errno, cleared beforehand,
      // can reveal a failure.
      errno = 0;
      const int ret = nice(niceLevel);
      if (errno != 0)
         LogTime(LOG_LEVEL_WARNINGS, "Could not change process execution priority to %i (ret=%i) [%s].\n", niceLevel,
                 ret, GetErrnoText());
      else
         LogTime(LOG_LEVEL_INFO, "Process is now %s (niceLevel=%i)\n", (niceLevel < 0) ? "mean" : "nice", niceLevel);
   }

   if (IsPresent(args, "catchsignals"))
   {
      SetMainReflectServerCatchSignals(true);
      LogTime(LOG_LEVEL_DEBUG, "Controlled shutdowns (via Control-C) enabled in the main thread.\n");
   }

   if (IsPresent(args, "printnetworkinterfaces"))
   {
      Queue<NetworkInterfaceInfo> infos;
      if (GetNetworkInterfaceInfos(infos, GNII_FLAGS_INCLUDE_ALL_ADDRESSED_INTERFACES).IsOK())
      {
         printf("--- Network interfaces on this machine are as follows: ---\n");
         for (const NetworkInterfaceInfo& info : infos) printf("  %s\n", info.ToString().Cstr());
         printf("--- (end of list) ---\n");
      }
   }
}

} // namespace

void HandleStandardDaemonArgs(const Message& args)
{
   if (IsPresent(args, "disablestderr"))
   {
      LogTime(LOG_LEVEL_INFO, "Suppressing all further output to stderr!\n");
      SilenceDescriptor(STDERR_FILENO);
   }
   if (IsPresent(args, "disablestdout"))
   {
      LogTime(LOG_LEVEL_INFO, "Suppressing all further output to stdout!\n");
      // Text still buffered goes to the old destination; flushed after the switch, it would be
      // lost in /dev/null.
      fflush(stdout);
      SilenceDescriptor(STDOUT_FILENO);
   }

   String daemonOutput;
   // Comes after the silencing above, so an output file named here takes over stdout and stderr
   // even when those were disabled.
   if (GetValue(args, "daemon", daemonOutput))
   {
      LogTime(LOG_LEVEL_INFO, "Spawning off a daemon-child...\n");
      bool isParent = false;
      const status_t ret =
          SpawnDaemonProcess(isParent, nullptr, daemonOutput.HasChars() ? daemonOutput.Cstr() : "/dev/null", true);
      // The error may come from the first fork, in the original process, or from a later step, in
      // the child; whichever process gets it ends here.
      if (ret.IsError())
      {
         LogTime(LOG_LEVEL_CRITICAL, "Could not spawn daemon-child process! [%s]\n", ret());
         ExitWithoutCleanup(10);
      }
      if (isParent) ExitWithoutCleanup(0);
   }

   HandleLogArgs(args);
   HandleNetworkArgs(args);
   HandleProcessArgs(args);
}

status_t SpawnDaemonProcess(bool& returningAsParent, const char* newDirectory, const char* outputTo,
                            bool createIfMissing)
{
   fflush(nullptr); // nothing buffered is written twice by the copies
   pid_t pid = fork();
   // The flag is not written on this path, so callers must initialise it to false.
   if (pid < 0) return B_ERRNO;
   if (pid > 0)
   {
      returningAsParent = true;
      return B_NO_ERROR;
   }

   returningAsParent = false;
   (void)setsid();
   (void)signal(SIGHUP, SIG_IGN);
   pid = fork();
   if (pid < 0) return B_ERRNO;
   if (pid > 0) ExitWithoutCleanup(0); // the session leader goes; the daemon can never regain a terminal

   // Done before outputTo is opened, so a relative output path is resolved against the new
   // directory.
   if ((newDirectory) && (chdir(newDirectory) != 0)) return B_ERRNO;
   // Files created from here on get exactly the mode they ask for, such as 0644 for the output
   // file below.
   umask(0);

   const int nullFd = open("/dev/null", O_RDWR, 0644);
   if (nullFd >= 0)
   {
      (void)dup2(nullFd, STDIN_FILENO);
      if (nullFd != STDIN_FILENO) close(nullFd);
   }

   if (outputTo)
   {
      // Appended: output of an earlier run stays whole before it.
      errno = 0;
      const int outFd = open(outputTo, O_WRONLY | O_APPEND | (createIfMissing ? O_CREAT : 0), 0644);
      // Failure to open the output is only logged: the daemon carries on with the stdout and
      // stderr it has.
      if (outFd >= 0)
      {
         (void)dup2(outFd, STDOUT_FILENO);
         (void)dup2(outFd, STDERR_FILENO);
         // With stdout or stderr closed at the start, open() may have returned 1 or 2, which must
         // stay open.
         if ((outFd != STDOUT_FILENO) && (outFd != STDERR_FILENO)) close(outFd);
      }
      else
         LogTime(LOG_LEVEL_ERRORS, "BecomeDaemonProcess():  Could not open %s to redirect stdout, stderr [%s]\n",
                 outputTo, GetErrnoText());
   }

   _isDaemonProcess = true;
   return B_NO_ERROR;
}

// On success only the daemon returns from this call, because the original process exits inside it.
status_t BecomeDaemonProcess(const char* newDirectory, const char* outputTo, bool createIfMissing)
{
   bool isParent = false;
   const status_t ret = SpawnDaemonProcess(isParent, newDirectory, outputTo, createIfMissing);
   if (isParent) ExitWithoutCleanup(0);
   return ret;
}

bool IsDaemonProcess()
{
   return _isDaemonProcess;
}

void CrashSignalHandler(int signalNumber)
{
   // Default actions come back first, so that a second crash in here, or the abort() below, does
   // not enter this handler again.
   for (int sig : _crashSignals) (void)signal(sig, SIG_DFL);
   printf("CORVID CrashSignalHandler called with signal %i... I'm going to print a stack trace, then kill the "
          "process.\n",
          signalNumber);
   (void)PrintStackTrace(stdout, 64);
   printf("Crashed CORVID process aborting now.... bye!\n");
   // abort() need not flush stdio buffers, so the trace could be lost without this.
   fflush(stdout);
   abort();
}

} // namespace corvid
