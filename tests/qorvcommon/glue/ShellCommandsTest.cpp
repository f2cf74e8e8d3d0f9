// Shell commands: run for a real system or when forced, and a failing command is reported as one.
#include <gtest/gtest.h>

#include "qorvcommon/glue/ShellCommands.h"
#include "qorvcommon/util/SystemVocabulary.h"

using namespace qorvcommon;

// The non-zero exit codes differ from row to row, so a message shows which command produced it;
// the "exit 5" row succeeds only if its command did not run.
TEST(ShellCommandsTest, ExitCodesAreReported)
{
   const struct
   {
      const char* name;
      uint32 type;
      const char* command;
      bool force;
      const char* error; // null: success
   } cases[] = {
       {"success", SYSTEM_TYPE_ACTUAL, "true", false, nullptr},
       {"non-zero exit", SYSTEM_TYPE_ACTUAL, "exit 3", false, "Shell command returned exit code 3"},
       {"forced on a host-local system", SYSTEM_TYPE_VIRTUAL, "exit 4", true, "Shell command returned exit code 4"},
       {"not run for a host-local system", SYSTEM_TYPE_VIRTUAL, "exit 5", false, nullptr},
       {"ended by a signal", SYSTEM_TYPE_ACTUAL, "kill -KILL $$", false, "Shell command ended by a signal"},
   };
   for (const auto& tc : cases)
   {
      const status_t ret = RunShellCommand(tc.type, tc.command, tc.force);
      // The status yields its text through ret(), and the strings are compared by content, not by
      // address.
      if (tc.error)
         EXPECT_STREQ(ret(), tc.error) << tc.name;
      else
         EXPECT_TRUE(ret.IsOK()) << tc.name << ": " << ret();
   }
}

TEST(ShellCommandsTest, ACommandThatIsNotRunLeavesNoTrace)
{
   // A writable array, because mkstemp replaces the six X characters in place.
   char path[] = "/tmp/shellcmdXXXXXX";
   const int fd = mkstemp(path);
   ASSERT_GE(fd, 0);
   close(fd);
   // mkstemp created the file, so it is removed again: from here on its existence proves that
   // touch ran.
   unlink(path);
   const String touch = String("touch ") + path;
   // The unforced run must come first, since the forced one leaves the file behind.
   EXPECT_TRUE(RunShellCommand(SYSTEM_TYPE_SKELETON, touch, false).IsOK());
   EXPECT_NE(access(path, F_OK), 0) << "not run";
   EXPECT_TRUE(RunShellCommand(SYSTEM_TYPE_SKELETON, touch, true).IsOK());
   EXPECT_EQ(access(path, F_OK), 0) << "run when forced";
   unlink(path);
}
