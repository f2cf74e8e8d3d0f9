// Points HOME at a fresh temporary folder for one test, so the settings folder lives there; restores it after.
#ifndef QORVCOMMON_TESTS_SETTINGS_TEMPHOME_H
#define QORVCOMMON_TESTS_SETTINGS_TEMPHOME_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "qorvcommon/settings/CoreSettings.h"
#include "support/TempFolder.h"

class TempHomeTest : public testing::Test
{
protected:
   void SetUp() override
   {
      const char* old = getenv("HOME");
      _hadHome = (old != nullptr);
      if (_hadHome) _oldHome = old;
      setenv("HOME", _home.Path().c_str(), 1);
   }
   void TearDown() override
   {
      if (_hadHome)
         setenv("HOME", _oldHome.c_str(), 1);
      else
         unsetenv("HOME");
   }

   /** The settings folder's path (ending in "/"), made when asked for. */
   std::string SettingsFolder(bool create = true) const
   {
      const std::string path = qorvcommon::GetSettingsFolderPath().Cstr();
      if (create) (void)mkdir(path.c_str(), 0777);
      return path;
   }

   TempFolder _home;

private:
   bool _hadHome = false;
   std::string _oldHome;
};

#endif
