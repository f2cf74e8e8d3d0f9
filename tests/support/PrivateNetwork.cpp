/*
 * Forks a child that moves into its own network and mount namespaces, runs the test body there and
 * sends the recorded failures back as text through a pipe, where empty text means success. The
 * parent reads to end of file, reaps the child and adds a line if it did not exit with status 0.
 * Set-up order matters: mounts become private before anything is mounted, and address detection
 * goes off before the veth pair exists. A program without root first re-executes itself under
 * unshare.
 */
#include "support/PrivateNetwork.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace corvid_test
{

namespace
{

// Per process, so that tests running side by side do not share it.
std::string HostsPath()
{
   return "/tmp/corvid-private-hosts-" + std::to_string(getpid());
}

bool WriteFile(const char* path, const std::string& content)
{
   FILE* f = fopen(path, "w");
   if (f == nullptr) return false;
   // The result is kept rather than returned at once so that the file is closed after a short
   // write too. Small writes stay buffered until fclose(), so a refusal by /proc shows up there.
   const bool ok = (fwrite(content.data(), 1, content.size(), f) == content.size());
   return (fclose(f) == 0) && ok;
}

bool HasLinkLocalAddress(const char* ifName)
{
   struct ifaddrs* addrs;
   if (getifaddrs(&addrs) != 0) return false;
   bool found = false;
   for (struct ifaddrs* a = addrs; a; a = a->ifa_next)
      if (a->ifa_addr && (a->ifa_addr->sa_family == AF_INET6) && (strcmp(a->ifa_name, ifName) == 0)) found = true;
   freeifaddrs(addrs);
   return found;
}

// Builds the private network; returns the failure text or "".
std::string SetUp()
{
   if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) return std::string("unshare() failed: ") + strerror(errno);
   // A new mount namespace can inherit shared propagation; without this step the mounts below
   // could spread back to the host.
   if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("making mounts private failed: ") + strerror(errno);
   // sysfs shows the interfaces of the namespace that mounts it.
   if (mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0)
      return std::string("mounting sysfs failed: ") + strerror(errno);
   // An interface takes the "default" value when it is created, so this has to come before the
   // veth pair is added.
   if (!WriteFile("/proc/sys/net/ipv6/conf/default/accept_dad", "0") ||
       !WriteFile("/proc/sys/net/ipv6/conf/all/accept_dad", "0"))
      return "cannot switch off duplicate address detection (no IPv6?)";
   if (!RunCommand("ip link set lo up && ip link add cv0 type veth peer name cv1 && ip link set cv0 up && "
                   "ip link set cv1 up"))
      return "creating the veth pair failed";
   // Addresses appear some time after the links come up, so this polls every 10 ms, 300 times at
   // most, which is about 3 seconds.
   for (int i = 0; (i < 300) && !(HasLinkLocalAddress("cv0") && HasLinkLocalAddress("cv1")); i++) usleep(10000);
   if (!(HasLinkLocalAddress("cv0") && HasLinkLocalAddress("cv1"))) return "no link-local addresses on cv0/cv1";
   return "";
}

} // namespace

bool RunCommand(const std::string& command)
{
   // The parentheses make the redirection cover a whole "a && b" chain instead of its last
   // command.
   const std::string quiet = "(" + command + ") >/dev/null 2>&1";
   const int r = system(quiet.c_str());
   return (r != -1) && WIFEXITED(r) && (WEXITSTATUS(r) == 0);
}

bool SetHostsFile(const std::string& content)
{
   // Rewriting the bound file in place keeps the bind mount pointing at it.
   const std::string path = HostsPath();
   if (!WriteFile(path.c_str(), content)) return false;
   static bool bound = false;
   // The mount is made once per process; a failed attempt leaves bound false, so the next call
   // tries again.
   if (!bound) bound = (mount(path.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0);
   return bound;
}

std::string RunInPrivateNetwork(const std::function<void(Checks&)>& body, std::string& skipReason)
{
   if (geteuid() != 0)
   {
      skipReason = "needs root to build a private network namespace";
      return "";
   }
   if (system("command -v ip >/dev/null 2>&1") != 0)
   {
      skipReason = "needs the ip tool (iproute2) to build a private network";
      return "";
   }

   int fds[2];
   if (pipe(fds) != 0) return "pipe() failed";
   // Output still buffered here would be copied into the child and could be printed twice.
   fflush(nullptr);
   const pid_t pid = fork();
   if (pid < 0) return "fork() failed";
   if (pid == 0)
   {
      close(fds[0]);
      std::string failures = SetUp();
      if (failures.empty())
      {
         Checks checks;
         body(checks);
         failures = checks.GetFailures();
      }
      else
         failures = "private network set-up: " + failures;
      (void)unlink(HostsPath().c_str());
      (void)!write(fds[1], failures.data(), failures.size());
      close(fds[1]);
      // Leaves without running the exit handlers and static destructors inherited from the parent
      // program.
      _exit(0);
   }

   // While the parent holds a write end, read() cannot report end of file. Reading comes before
   // waitpid() because a child blocked on a full pipe would not exit.
   close(fds[1]);
   std::string result;
   char buf[512];
   ssize_t n;
   while ((n = read(fds[0], buf, sizeof(buf))) > 0) result.append(buf, static_cast<size_t>(n));
   close(fds[0]);
   int status = 0;
   if ((waitpid(pid, &status, 0) != pid) || !WIFEXITED(status) || (WEXITSTATUS(status) != 0))
      result += "the private network's process did not end normally\n";
   return result;
}

int RunProgramInPrivateNetwork(int argc, char** argv, const char* name, const std::function<void(Checks&)>& body)
{
   // Marks the re-executed program, so that one still without root goes on to the skip message
   // instead of executing itself forever.
   static const char* const reRun = "CORVID_TEST_IN_USER_NAMESPACE";
   if (geteuid() != 0 && std::getenv(reRun) == nullptr)
   {
      // A user namespace in which we are root, so the private network can be made.
      setenv(reRun, "1", 1);
      std::vector<char*> args{const_cast<char*>("unshare"), const_cast<char*>("--user"),
                              const_cast<char*>("--map-root-user")};
      for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
      args.push_back(nullptr);
      // Arguments {"bench", "-x"} become "unshare --user --map-root-user bench -x"; execvp()
      // returns only when it fails.
      execvp("unshare", args.data());
      std::fprintf(stderr, "%s: unshare: %s\n", name, std::strerror(errno));
      return 1;
   }
   std::string skipReason;
   const std::string failures = RunInPrivateNetwork(body, skipReason);
   // Unlike in the gtest macro, a skip counts as a failure here.
   if (!skipReason.empty())
   {
      std::fprintf(stderr, "%s: %s\n", name, skipReason.c_str());
      return 1;
   }
   if (!failures.empty())
   {
      std::fprintf(stderr, "%s failed:\n%s", name, failures.c_str());
      return 1;
   }
   return 0;
}

} // namespace corvid_test
