// Cases that need a freshly started copy of the test program whose settings folder holds given markers: the
// debug flags read when the library loads. Each case runs as a death test in a new HOME; the child reports its
// failed checks on stderr and exits 0 only when every check held, removing the folders it made itself (it runs the
// test again from its start, so it makes a HOME of its own too).
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "qorvcommon/settings/CoreSettings.h"
#include "support/TempFolder.h"

namespace corvid_test
{

/** Collects the failed checks of a child process and reports them on stderr. */
class ChildChecks
{
public:
   void Expect(bool ok, const std::string& what)
   {
      if (ok) return;
      fprintf(stderr, "child check failed: %s\n", what.c_str());
      _ok = false;
   }
   void Near(float value, float expected, float tolerance, const std::string& what)
   {
      Expect(std::fabs(value - expected) <= tolerance,
             what + ": " + std::to_string(value) + " instead of " + std::to_string(expected));
   }
   [[noreturn]] void Exit() { TempFolder::ExitRemovingOwnFolders(_ok ? 0 : 1); }

private:
   bool _ok = true;
};

/** A file (with its contents) or a folder of that name in the settings folder. */
struct SettingsMarker
{
   SettingsMarker(const char* n, std::string c = "", bool f = false) : name(n), contents(std::move(c)), folder(f) {}

   std::string name;
   std::string contents;
   bool folder;
};

struct SettingsFlagCase
{
   const char* title;
   std::vector<SettingsMarker> markers;
   std::function<void(ChildChecks&)> checks;
};

class FreshSettingsProcessTest : public testing::Test
{
protected:
   void SetUp() override
   {
      const char* old = getenv("HOME");
      _hadHome = (old != nullptr);
      if (_hadHome) _oldHome = old;
   }
   void TearDown() override
   {
      if (_hadHome)
         setenv("HOME", _oldHome.c_str(), 1);
      else
         unsetenv("HOME");
   }

   /** Runs the case's checks in a new copy of the program that starts with its markers in the settings folder. */
   void RunInFreshProcess(const SettingsFlagCase& c)
   {
      SCOPED_TRACE(c.title);
      TempFolder home;
      setenv("HOME", home.Path().c_str(), 1);
      const std::string folder = qorvcommon::GetSettingsFolderPath().Cstr();
      ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
      for (const SettingsMarker& m : c.markers)
      {
         if (m.folder)
            ASSERT_EQ(mkdir((folder + m.name).c_str(), 0777), 0);
         else
            TempFolder::WriteFile(folder + m.name, m.contents);
      }

      GTEST_FLAG_SET(death_test_style, "threadsafe");
      EXPECT_EXIT(
          {
             ChildChecks checks;
             c.checks(checks);
             checks.Exit();
          },
          testing::ExitedWithCode(0), "");
   }

private:
   bool _hadHome = false;
   std::string _oldHome;
};

} // namespace corvid_test
