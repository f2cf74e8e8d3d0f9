// The plug-in tests' own set-up: the isolation folder is made in the temporary folder in force, and a fresh copy of
// the program, which may end with _Exit, leaves none behind.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "source/support/PluginTestEnvironment.h"
#include "support/FreshTestProcess.h"
#include "support/TempFolder.h"

namespace plugin_test_environment_test
{

const bool isolated = isolatePluginTestProcess();

std::string variable(const char* name)
{
   const char* value = std::getenv(name);
   return value != nullptr ? value : "(unset)";
}

// Run in a fresh copy by the test below: it uses the folder handed down as the user's folders, writes there as the
// log does, and ends without running anything of the process's end.
TEST(PluginTestEnvironment, DISABLED_AFreshCopyUsesTheFolderHandedDown)
{
   const std::string given = variable(FreshProcessIsolation::folderVariable);
   const bool ok = isolatePluginTestProcess() && pluginTestConfigFolder() == given &&
                   variable("XDG_CONFIG_HOME") == given && variable("HOME") == given;
   if (!ok)
      std::fprintf(stderr, "the copy's folder is %s, not the one handed down\n", pluginTestConfigFolder().c_str());
   TempFolder::WriteFile(pluginTestConfigFolder() + "/written", "a line");
   std::fflush(nullptr);
   std::_Exit(ok ? 0 : 1);
}

TEST(PluginTestEnvironment, TheIsolationFolderIsInTheTemporaryFolderAndAFreshCopyLeavesNone)
{
   REQUIRE_ISOLATED_PLUGIN_PROCESS();
   EXPECT_EQ(std::filesystem::path(pluginTestConfigFolder()).parent_path(), std::filesystem::path(TempFolder::Root()));
   EXPECT_EQ(variable("XDG_CONFIG_HOME"), pluginTestConfigFolder());

   // The copy's temporary folder is one of the test's own: were the copy to make its isolation folder itself, it
   // would be left there.
   const TempFolder temporary;
   std::string handedDown;
   {
      const FreshProcessIsolation isolation;
      handedDown = isolation.folder();
      const int status =
          corvid_test::RunTestInFreshProcess("PluginTestEnvironment.DISABLED_AFreshCopyUsesTheFolderHandedDown",
                                             isolation.environment({"TZ=UTC", "TMPDIR=" + temporary.Path()}));
      ASSERT_TRUE(status != -1 && WIFEXITED(status)) << "status " << status;
      EXPECT_EQ(WEXITSTATUS(status), 0) << "see the copy's output above";
      EXPECT_TRUE(std::filesystem::exists(handedDown + "/written"));
   }
   EXPECT_FALSE(std::filesystem::exists(handedDown)) << "the parent removes the copy's folder";
   EXPECT_TRUE(std::filesystem::is_empty(temporary.Path()));
}

} // namespace plugin_test_environment_test
