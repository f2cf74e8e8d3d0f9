// Runs test code inside a private network namespace, so multicast and interface tests behave the same on
// every machine and send nothing outside it.
#ifndef TESTS_SUPPORT_PRIVATENETWORK_H
#define TESTS_SUPPORT_PRIVATENETWORK_H

#include <functional>
#include <string>

namespace corvid_test
{

/** Collects failed checks inside the private network (gtest's assertions do not cross the process border). */
class Checks
{
public:
   void Expect(bool condition, const std::string& what)
   {
      if (!condition) _failures += what + "\n";
   }
   const std::string& GetFailures() const { return _failures; }

private:
   std::string _failures;
};

/** Runs body in a forked child inside a fresh network and mount namespace with its own /sys, holding "lo" and a
 *  veth pair "cv0"/"cv1", all up, with duplicate address detection off so link-local addresses exist at once.
 *  Returns the failures the body recorded, or the set-up failure. skipReason is set (and nothing run) when the
 *  caller is not root or the ip tool is missing. */
std::string RunInPrivateNetwork(const std::function<void(Checks&)>& body, std::string& skipReason);

/** For a program's main() (the benchmarks): runs body in a private network as RunInPrivateNetwork() does, first
 *  running the program again under `unshare --user --map-root-user` when it is not root, so the network can be made.
 *  Prints the reason it could not run or the failures the body recorded (prefixed with name) and returns the
 *  program's exit status: 0 when the body ran with no failure. */
int RunProgramInPrivateNetwork(int argc, char** argv, const char* name, const std::function<void(Checks&)>& body);

/** Inside RunInPrivateNetwork(): runs a shell command; true when it succeeded. */
bool RunCommand(const std::string& command);

/** Inside RunInPrivateNetwork(): replaces what /etc/hosts says (the change is private to the namespace). */
bool SetHostsFile(const std::string& content);

} // namespace corvid_test

/** Runs the callable (taking Checks&) in a private network; skips when that cannot be had. */
#define RUN_IN_PRIVATE_NETWORK(...)                                                                                    \
   do {                                                                                                                \
      std::string skipReason_;                                                                                         \
      const std::string failures_ = corvid_test::RunInPrivateNetwork(__VA_ARGS__, skipReason_);                        \
      if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;                                                           \
      EXPECT_EQ(failures_, "");                                                                                        \
   } while (0)

#endif
