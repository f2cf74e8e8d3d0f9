// The standard arguments of a server program, running as a daemon, and the crash-signal handler.
#ifndef CORVID_SYSTEM_DAEMONUTILITIES_H
#define CORVID_SYSTEM_DAEMONUTILITIES_H

#include "corvid/message/Message.h"

namespace corvid
{

/** Applies the standard arguments found in an argument message (as ParseArgs() builds it):
 *  disablestderr, disablestdout (the descriptor then writes to /dev/null), daemon[=outputfile],
 *  displaylevel=<level>, oldlogfilespattern=<wildcard path>, maxlogfiles (or maxnumlogfiles)=<count>,
 *  logfile=<pattern>, filelevel=<level>, maxlogfilesize=<kilobytes>, compresslogfile(s), localhost=<ip>,
 *  dnscache=<interval> with dnscachesize=<entries>, debugcrash(es), nice[=n], mean[=n], catchsignals and
 *  printnetworkinterfaces. A problem with an argument is logged and the argument skipped; only a failed daemon
 *  spawn ends the process (exit code 10). */
void HandleStandardDaemonArgs(const Message& args);

/** Forks the daemon: the calling process returns at once with returningAsParent set; the daemon (a grandchild in a
 *  session of its own, SIGHUP ignored, umask 0, stdin from /dev/null) returns with it clear. With newDirectory it
 *  changes into it; with outputTo its stdout and stderr are appended to that file (created when missing if
 *  createIfMissing). */
status_t SpawnDaemonProcess(bool& returningAsParent, const char* newDirectory = nullptr,
                            const char* outputTo = "/dev/null", bool createIfMissing = true);

/** SpawnDaemonProcess() whose parent exits at once with code 0; returns in the daemon only. */
status_t BecomeDaemonProcess(const char* newDirectory = nullptr, const char* outputTo = "/dev/null",
                             bool createIfMissing = true);

/** True in the process that SpawnDaemonProcess() left running as the daemon. */
bool IsDaemonProcess();

/** Prints a stack trace of a crash to stdout and aborts. Installed for SIGSEGV, SIGBUS, SIGILL, SIGABRT and SIGFPE
 *  by the "debugcrashes" argument. */
void CrashSignalHandler(int signalNumber);

} // namespace corvid

#endif
