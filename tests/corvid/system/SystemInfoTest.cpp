/*
 * Checks the system folder paths and the processor count reported to this process. PathOf turns a
 * failure into the text <error>, so that paths and refusals are compared in the same way. Tests
 * that depend on HOME or USERPROFILE set them through ScopedEnv, which restores the earlier state
 * at the end of its scope.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "corvid/system/SystemInfo.h"

using namespace corvid;

namespace
{

// Sets (or with null, removes) an environment variable for the life of the object.
class ScopedEnv
{
public:
   ScopedEnv(const char* name, const char* value) : _name(name)
   {
      const char* old = getenv(name);
      _hadOld = (old != nullptr);
      // Copied, because the pointer from getenv may not survive the change below. _hadOld keeps an
      // unset variable distinct from an empty one.
      if (old) _old = old;
      if (value)
         setenv(name, value, 1);
      else
         unsetenv(name);
   }
   ~ScopedEnv()
   {
      if (_hadOld)
         setenv(_name.c_str(), _old.c_str(), 1);
      else
         unsetenv(_name.c_str());
   }

private:
   std::string _name, _old;
   bool _hadOld;
};

std::string PathOf(uint32 which)
{
   String s;
   return GetSystemPath(which, s).IsOK() ? std::string(s.Cstr()) : std::string("<error>");
}

} // namespace

TEST(SystemInfoTest, HomeFoldersGetExactlyOneTrailingSlash)
{
   // Removed so that it cannot stand in for HOME in the blocks below.
   ScopedEnv profile("USERPROFILE", nullptr);
   {
      ScopedEnv home("HOME", "/home/test");
      EXPECT_EQ(PathOf(SYSTEM_PATH_USERHOME), "/home/test/");
      EXPECT_EQ(PathOf(SYSTEM_PATH_DESKTOP), "/home/test/Desktop/");
      EXPECT_EQ(PathOf(SYSTEM_PATH_DOCUMENTS), "/home/test/Documents/");
   }
   {
      ScopedEnv home("HOME", "/home/test/");
      EXPECT_EQ(PathOf(SYSTEM_PATH_USERHOME), "/home/test/");
   }
   {
      ScopedEnv home("HOME", nullptr);
      String kept("kept");
      EXPECT_EQ(GetSystemPath(SYSTEM_PATH_USERHOME, kept), B_BAD_ARGUMENT);
      // A failed call must leave the caller's string untouched.
      EXPECT_STREQ(kept.Cstr(), "kept");
      ScopedEnv fallback("USERPROFILE", "/profile");
      EXPECT_EQ(PathOf(SYSTEM_PATH_DOCUMENTS), "/profile/Documents/");
   }
}

TEST(SystemInfoTest, FixedAndProcessFolders)
{
   EXPECT_EQ(PathOf(SYSTEM_PATH_TEMPFILES), "/tmp/");
   EXPECT_EQ(PathOf(SYSTEM_PATH_ROOT), "/");
   EXPECT_EQ(PathOf(NUM_SYSTEM_PATHS), "<error>");

   char cwd[2048];
   ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
   // The root folder already ends in a slash and must not get a second one.
   EXPECT_EQ(PathOf(SYSTEM_PATH_CURRENT), std::string(cwd) + (std::string(cwd) == "/" ? "" : "/"));

   // The executable's folder holds this test program.
   const std::string exeFolder = PathOf(SYSTEM_PATH_EXECUTABLE);
   ASSERT_EQ(exeFolder.back(), '/');
   // The name must match that of the built test executable.
   EXPECT_EQ(access((exeFolder + "corvid_system_tests").c_str(), X_OK), 0) << exeFolder;
}

TEST(SystemInfoTest, ProcessorCount)
{
   uint32 n = 0;
   ASSERT_TRUE(GetNumberOfProcessors(n).IsOK());
   EXPECT_GE(n, 1u);
}
