/*
 * Checks where the settings folder lies, when it is made and how marker files inside it turn debug
 * flags on. Two calls run while the program loads, before main; the tests themselves take a
 * temporary HOME from TempHomeTest, whose SettingsFolder() gives the path and, unless told not to,
 * makes the folder. The path follows the current HOME, while its base name stays as the first call
 * in the process fixed it, which is why that name is tested in child processes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "TempHome.h"
#include "corvid/system/ArgumentParsing.h"
#include "qorvcommon/settings/CoreSettings.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

// Asked while this program's static objects are built, as other code's file-level statics do.
const bool _flagAnsweredAtLoad = IsDebugFlagEnabled("qorvcommon_test_flag_nobody_sets");
// Built before any SetUp() has run, so it sees the HOME and base name variable that the process
// was started with.
const String _pathAtLoad = GetSettingsFolderPath();

void WriteMarker(const std::string& path, const std::string& content)
{
   // The temporary stream is closed at the end of this statement, so the file is complete before
   // the next query. Binary mode and the string's own length let a NUL byte through.
   std::ofstream(path, std::ios::binary) << content;
}

} // namespace

class SettingsFolderTest : public TempHomeTest
{
};

TEST_F(SettingsFolderTest, AnswersDuringStaticInitialisation)
{
   EXPECT_FALSE(_flagAnsweredAtLoad);
   // Just the ending is compared, because the part before it depends on the environment outside
   // the test.
   EXPECT_TRUE(_pathAtLoad.EndsWith("_Settings/")) << _pathAtLoad.Cstr();
}

// The base name is fixed by the first call in a process, so each case runs in a fresh copy of this program
// that starts with the environment set up here.
TEST_F(SettingsFolderTest, PathFollowsHomeAndBaseNameVariable)
{
   // The threadsafe style starts the program anew, so its static objects are built again with the
   // variable set below. A plain fork would inherit the base name already fixed in this process.
   GTEST_FLAG_SET(death_test_style, "threadsafe");
   struct Case
   {
      const char* baseName; // null: the variable is unset
      const char* expectedFolder;
   };
   // An empty variable counts as set: it gives "/_Settings/", not the default name used when the
   // variable is missing.
   const Case cases[] = {{nullptr, "/Quince_Settings/"}, {"Studio", "/Studio_Settings/"}, {"", "/_Settings/"}};

   const char* old = getenv("CORE_SFBNAME");
   // Copied because setenv() and unsetenv() may invalidate the pointer that getenv() returned.
   const std::string oldValue = old ? old : "";
   for (const Case& c : cases)
   {
      if (c.baseName)
         setenv("CORE_SFBNAME", c.baseName, 1);
      else
         unsetenv("CORE_SFBNAME");
      // The child runs this line too, after its own SetUp(), so it compares against its own
      // temporary HOME.
      const std::string expected = _home.Path() + c.expectedFolder;
      EXPECT_EXIT(
          {
             const String path = GetSettingsFolderPath();
             fprintf(stderr, "[%s]", path.Cstr());
             TempFolder::ExitRemovingOwnFolders((path == expected.c_str()) ? 0 : 1); // the child's own HOME too
          },
          testing::ExitedWithCode(0), "")
          << "base name " << (c.baseName ? c.baseName : "(unset)");
   }
   if (old)
      setenv("CORE_SFBNAME", oldValue.c_str(), 1);
   else
      unsetenv("CORE_SFBNAME");
}

TEST_F(SettingsFolderTest, PerSystemBankAddsSubFolderThatCreateCannotMakeWithoutItsParent)
{
   // Taken before the bank is set, since from then on the path ends in "System_ID3/".
   const std::string base = SettingsFolder(false);
   _perSystemPortBank = 3;
   EXPECT_EQ(std::string(GetSettingsFolderPath().Cstr()), base + "System_ID3/");

   // The base folder is missing: the per-system folder cannot be made, with or without a sub-folder.
   EXPECT_TRUE(GetSettingsFolder("", true).IsNull());
   EXPECT_TRUE(GetSettingsFolder("Sub", true).IsNull());

   ASSERT_EQ(mkdir(base.c_str(), 0777), 0);
   const Ref<Directory> dir = GetSettingsFolder("Sub", true);
   // Put back before the next ASSERT, which would leave the test at once on failure; the variable
   // outlives the test.
   _perSystemPortBank = 0;
   ASSERT_TRUE(dir.IsValid());
   EXPECT_EQ(std::string(dir()->GetPath()), base + "System_ID3/Sub/");
}

TEST_F(SettingsFolderTest, OpensAndCreatesFolders)
{
   const std::string base = SettingsFolder(false);
   EXPECT_TRUE(GetSettingsFolder("", false).IsNull()) << "nothing is made without create";
   EXPECT_TRUE(GetSettingsFolder("A/B", false).IsNull());

   const Ref<Directory> nested = GetSettingsFolder("A/B", true);
   ASSERT_TRUE(nested.IsValid()) << "the settings folder and the sub-folder's parents are made";
   EXPECT_EQ(std::string(nested()->GetPath()), base + "A/B/");

   // Opens without create now, because the nested call above made the settings folder on its way
   // to "A/B/".
   const Ref<Directory> top = GetSettingsFolder("", false);
   ASSERT_TRUE(top.IsValid());
   EXPECT_EQ(std::string(top()->GetPath()), base);
}

// Each marker kind against each form of the flag test.
TEST_F(SettingsFolderTest, FlagFormsAgainstMarkerKinds)
{
   const std::string folder = SettingsFolder();
   WriteMarker(folder + "as_file", " 4 \n");
   // The length 9 counts two spaces, "abc", the NUL and "def"; without it the string would stop at
   // the NUL. The flag's contents end there as well, and are trimmed to "abc".
   WriteMarker(folder + "with_nul", std::string("  abc\0def", 9));
   ASSERT_EQ(mkdir((folder + "as_folder").c_str(), 0777), 0);

   struct Case
   {
      const char* flag;
      bool expectedOn;
      const char* expectedContents; // null: left unchanged
   };
   const Case cases[] = {
       {"as_file", true, "4"},
       {"with_nul", true, "abc"},
       {"as_folder", true, nullptr},
       {"missing", false, nullptr},
   };
   for (const Case& c : cases)
   {
      EXPECT_EQ(IsDebugFlagEnabled(c.flag), c.expectedOn) << c.flag;

      // Filled beforehand so that a form which leaves the string alone, as for a folder or a
      // missing marker, can be told from one that empties it.
      String contents("unchanged");
      EXPECT_EQ(IsDebugFlagEnabled(c.flag, contents), c.expectedOn) << c.flag;
      EXPECT_STREQ(contents.Cstr(), c.expectedContents ? c.expectedContents : "unchanged") << c.flag;

      Message args;
      EXPECT_EQ(IsDebugFlagEnabled(c.flag, args), c.expectedOn) << c.flag;
   }
}

TEST_F(SettingsFolderTest, MessageFormParsesLowerCasedArgumentsAndRefusesUnparsableFile)
{
   const std::string folder = SettingsFolder();
   WriteMarker(folder + "args", "Level=5\nMode=fast\n");
   Message args;
   ASSERT_TRUE(IsDebugFlagEnabled("args", args));
   String level;
   EXPECT_TRUE(args.FindString("level", level).IsOK());
   EXPECT_STREQ(level.Cstr(), "5");
   String mode;
   EXPECT_TRUE(args.FindString("mode", mode).IsOK());
   EXPECT_STREQ(mode.Cstr(), "fast");

   std::string tooDeep;
   // 300 sections are opened and none is closed, a text that the message form refuses even though
   // the marker exists.
   for (int i = 0; i < 300; i++) tooDeep += "begin x\n";
   WriteMarker(folder + "broken", tooDeep);
   Message ignored;
   EXPECT_FALSE(IsDebugFlagEnabled("broken", ignored));
   EXPECT_TRUE(IsDebugFlagEnabled("broken")) << "the plain form only asks whether the marker exists";
}

TEST_F(SettingsFolderTest, FlagsAreReadAgainAtEachCall)
{
   const std::string folder = SettingsFolder();
   EXPECT_FALSE(IsDebugFlagEnabled("late"));
   WriteMarker(folder + "late", "");
   EXPECT_TRUE(IsDebugFlagEnabled("late"));
   ASSERT_EQ(unlink((folder + "late").c_str()), 0);
   EXPECT_FALSE(IsDebugFlagEnabled("late"));
}
