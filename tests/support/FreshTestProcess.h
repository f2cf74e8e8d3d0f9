// Runs one test of this very program in a freshly started copy of it: for what a process does once (its first
// set-up, a line said once per load) or must not see of its parent. The test is usually a DISABLED_ one, which the
// ordinary run skips.
#pragma once

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace corvid_test
{

/** Starts this program with "--gtest_filter=<test>" (disabled tests included) and exactly the given environment (with
 *  this process's TMPDIR when it names none: the copy's temporary folder is its parent's), waits for it, and returns
 *  its wait status; -1 when it could not be started or waited for. The child's pid goes to *optChild. */
inline int RunTestInFreshProcess(const std::string& test, std::vector<std::string> environment,
                                 pid_t* optChild = nullptr)
{
   const char* temporaryFolder = std::getenv("TMPDIR");
   if (temporaryFolder != nullptr && std::none_of(environment.begin(), environment.end(),
                                                  [](const std::string& e) { return e.rfind("TMPDIR=", 0) == 0; }))
      environment.push_back(std::string("TMPDIR=") + temporaryFolder);
   std::error_code error;
   const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
   if (error) return -1;
   std::string filter = "--gtest_filter=" + test;
   std::string alsoDisabled = "--gtest_also_run_disabled_tests";
   std::vector<char*> argv = {const_cast<char*>(self.c_str()), filter.data(), alsoDisabled.data(), nullptr};
   std::vector<char*> envp;
   for (std::string& each : environment) envp.push_back(each.data());
   envp.push_back(nullptr);
   pid_t child = -1;
   if (posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
   if (optChild != nullptr) *optChild = child;
   int status = 0;
   pid_t waited = -1;
   do // again after a signal handler of the test's own ran
   {
      waited = waitpid(child, &status, 0);
   } while (waited == -1 && errno == EINTR);
   return (waited == child) ? status : -1;
}

} // namespace corvid_test
