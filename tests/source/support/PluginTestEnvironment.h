// The process set-up of tests that create whole plug-in instances: the instances discover systems and write
// their log, so the process gets a network of its own (only an up loopback interface) and a log folder in the
// temporary folder (TMPDIR, else /tmp) before anything else runs. Call isolatePluginTestProcess() from a
// namespace-scope initialiser, while the process has its one thread.
// A process removes the folder it made when it exits. A fresh copy of the program that a test starts (which may end
// with _Exit, or be killed) makes none: its parent makes one for it (FreshProcessIsolation), hands it down and
// removes it once the copy has ended, however it ended.
#pragma once

#include <string>
#include <vector>

#include "support/TempFolder.h"

/** Idempotent. False (with the reason) when the process keeps the machine's network. */
bool isolatePluginTestProcess();

/** Why the isolation failed, or "". */
const std::string& pluginTestIsolationFailure();

/** The folder that stands in for the user's configuration folder (and so holds the log folder). */
const std::string& pluginTestConfigFolder();

/** The isolation folder of a fresh copy of this program, made by the test that starts the copy and removed with this
 *  object. */
class FreshProcessIsolation
{
public:
   /** The copy's environment: the one given, the folder, and what the given one does not name of TMPDIR and the
    *  sanitizers' options of this process. */
   std::vector<std::string> environment(std::vector<std::string> given) const;

   const std::string& folder() const { return made.Path(); }

   /** The variable that hands the folder down. */
   static constexpr const char* folderVariable = "TESSERIX_TEST_ISOLATION_FOLDER";

private:
   TempFolder made;
};

/** Runs the test in a fresh copy of this program (corvid_test::RunTestInFreshProcess) with the environment given and
 *  an isolation folder of its own that is gone when this returns; the copy's wait status, or -1. */
int runPluginTestInFreshProcess(const std::string& test, std::vector<std::string> environment);

/** Skips the test when the process could not be isolated. */
#define REQUIRE_ISOLATED_PLUGIN_PROCESS()                                                                              \
   do {                                                                                                                \
      if (!isolatePluginTestProcess()) GTEST_SKIP() << pluginTestIsolationFailure();                                   \
   } while (0)
