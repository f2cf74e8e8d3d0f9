/*
 * Runs a command line through system() and turns its outcome into a status. Unless the system is
 * an actual one or the caller forces the run, nothing is executed and the exit code stays 0, so
 * the call reports success.
 */
#include "qorvcommon/glue/ShellCommands.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include "corvid/util/SysLog.h"
#include "qorvcommon/util/SystemVocabulary.h"

namespace qorvcommon
{

namespace
{

constexpr status_t B_SHELL_COMMAND_FAILED("Shell command failed");
constexpr status_t B_SHELL_COMMAND_SIGNALLED("Shell command ended by a signal");

// A lasting error text for each exit code, since a status holds only a pointer.
status_t ExitCodeStatus(int exitCode)
{
   static char texts[256][48];
   // The static's initialiser runs once, even with concurrent first callers, so the texts are
   // complete before a status points at them.
   static const bool filled = []()
   {
      for (int i = 0; i < 256; i++) snprintf(texts[i], sizeof(texts[i]), "Shell command returned exit code %i", i);
      return true;
   }();
   (void)filled;
   return status_t(texts[exitCode & 0xFF]);
}

} // namespace

status_t RunShellCommand(uint32 systemType, const String& commandLine, bool runAnyway)
{
   const char* kind = "Fake shell";
   int exitCode = 0;
   if ((systemType == SYSTEM_TYPE_ACTUAL) || (runAnyway))
   {
      kind = "Shell";
      const int result = system(commandLine.Cstr());
      if (result < 0)
      {
         // Taken before logging, which could change errno.
         const status_t err = B_ERRNO;
         LogTime(LOG_LEVEL_ERRORS, "Error %i executing %s command [%s] [%s]\n", result, kind, commandLine.Cstr(),
                 err());
         return B_SHELL_COMMAND_FAILED;
      }
      // Must precede the exit code step: a plain signal 9 gives result 9, whose high byte is 0 and
      // would pass as success.
      if (WIFSIGNALED(result))
      {
         LogTime(LOG_LEVEL_WARNINGS, "%s command [%s] was ended by signal %i\n", kind, commandLine.Cstr(),
                 WTERMSIG(result));
         return B_SHELL_COMMAND_SIGNALLED;
      }
      // For example, 0x7F00 gives 127, the shell's code for a command not found.
      exitCode = (result >> 8) & 0xFF;
   }

   if (exitCode != 0)
   {
      LogTime(LOG_LEVEL_WARNINGS, "%s command [%s] returned exit code %i\n", kind, commandLine.Cstr(), exitCode);
      return ExitCodeStatus(exitCode);
   }
   printf("%s command [%s] succeeded.\n", kind, commandLine.Cstr());
   return B_NO_ERROR;
}

bool IsLayer2NetworkDriverInstalled()
{
   return false;
}

} // namespace qorvcommon
