// The process set-up of tests that create whole plug-in instances: the instances discover systems and write
// their log, so the process gets a network of its own (only an up loopback interface) and a log folder under
// /tmp before anything else runs. Call isolatePluginTestProcess() from a namespace-scope initialiser, while the
// process has its one thread.
#pragma once

#include <string>

/** Idempotent. False (with the reason) when the process keeps the machine's network. */
bool isolatePluginTestProcess();

/** Why the isolation failed, or "". */
const std::string& pluginTestIsolationFailure();

/** The folder that stands in for the user's configuration folder (and so holds the log folder). */
const std::string& pluginTestConfigFolder();

/** Skips the test when the process could not be isolated. */
#define REQUIRE_ISOLATED_PLUGIN_PROCESS()                                                                              \
   do {                                                                                                                \
      if (!isolatePluginTestProcess()) GTEST_SKIP() << pluginTestIsolationFailure();                                   \
   } while (0)
