/*
 * Checks that messages saved under a key come back equal, can be replaced and deleted, and that
 * bad keys and failed saves are reported. Each test starts with an empty temporary HOME, so no key
 * exists until the test saves it, and the files can be looked up directly below the settings
 * folder.
 */
#include <gtest/gtest.h>

#include <string>

#include "TempHome.h"
#include "qorvcommon/settings/SettingsRegistry.h"
#include "support/LogCapture.h"

using namespace corvid;
using namespace qorvcommon;

class SettingsRegistryTest : public TempHomeTest
{
};

TEST_F(SettingsRegistryTest, SaveLoadAndDelete)
{
   Message saved(0x72656731); // 'reg1'
   ASSERT_TRUE(saved.AddString("who", "desk").IsOK());
   ASSERT_TRUE(SaveMessageToRegistry("layout", saved).IsOK());
   EXPECT_TRUE(TempFolder::ReadFile(SettingsFolder(false) + "Core_Registry/key_layout").size() > 0);
   EXPECT_FALSE(std::filesystem::exists(SettingsFolder(false) + "Core_Backups")) << "registry saves make no backup";

   Message loaded;
   ASSERT_TRUE(LoadMessageFromRegistry("layout", loaded).IsOK());
   EXPECT_TRUE(loaded == saved);

   // Has another what code and no fields, so the comparison below fails if the load left the old
   // "who" field in the reused message.
   Message replacement(0x72656732);
   ASSERT_TRUE(SaveMessageToRegistry("layout", replacement).IsOK());
   ASSERT_TRUE(LoadMessageFromRegistry("layout", loaded).IsOK());
   EXPECT_TRUE(loaded == replacement);

   ASSERT_TRUE(DeleteMessageFromRegistry("layout").IsOK());
   // A failed load must leave the caller's message as it was, so a default put there beforehand
   // survives.
   Message untouched(0x1234);
   EXPECT_STREQ(LoadMessageFromRegistry("layout", untouched)(), strerror(ENOENT));
   EXPECT_EQ(untouched.what, 0x1234u);
   EXPECT_STREQ(DeleteMessageFromRegistry("layout")(), strerror(ENOENT));
}

TEST_F(SettingsRegistryTest, KeysNameOneFileInsideTheRegistryOnly)
{
   LogCapture log;
   Message m(1);
   // An empty key and keys with a slash are refused as bad arguments by all three calls, not
   // reported as missing files.
   for (const char* key : {"", "../escape", "a/b"})
   {
      EXPECT_EQ(SaveMessageToRegistry(key, m), B_BAD_ARGUMENT) << key;
      EXPECT_EQ(LoadMessageFromRegistry(key, m), B_BAD_ARGUMENT) << key;
      EXPECT_EQ(DeleteMessageFromRegistry(key), B_BAD_ARGUMENT) << key;
   }
   EXPECT_FALSE(std::filesystem::exists(SettingsFolder(false) + "escape"));
}

TEST_F(SettingsRegistryTest, SaveFailureIsLoggedWithTheFailedStep)
{
   // A file where the registry folder should be: the folder cannot be opened.
   TempFolder::WriteFile(SettingsFolder() + "Core_Registry", "");
   LogCapture log;
   EXPECT_EQ(SaveMessageToRegistry("k", Message(1)), B_IO_ERROR);
   EXPECT_TRUE(log.Contains("SaveMessageToRegistry:  Could not save registry key [key_k], function GetSettingsFolder "
                            "failed! [I/O Error]"))
       << log.text;
}

TEST_F(SettingsRegistryTest, DiffDisplayModeDefaultsToOne)
{
   EXPECT_EQ(GetDiffDisplayMode(), 1);
   ASSERT_TRUE(SaveDiffsDisplayMode(3).IsOK());
   EXPECT_EQ(GetDiffDisplayMode(), 3);
   // A saved 0 is a value of its own and must not fall back to the 1 given when nothing was saved.
   ASSERT_TRUE(SaveDiffsDisplayMode(0).IsOK());
   EXPECT_EQ(GetDiffDisplayMode(), 0);
}
