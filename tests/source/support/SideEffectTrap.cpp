/*
 * Builds a seccomp filter instruction by instruction, loads it for the whole process, and lets the
 * kernel turn each refused system call into a SIGSYS. The signal's handler notes the call's number
 * and makes the call return an error, so the thread carries on. install() sets the handler before
 * the filter, because a trapped call without a handler would end the process. Handler and readers
 * share only atomics of fixed size, so nothing in the signal handler locks or allocates.
 */
#include "source/support/SideEffectTrap.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

namespace SideEffectTrap
{

namespace
{

// Calls beyond this are still counted but their numbers are not kept: after 70 calls describe()
// says 70 and lists 64.
constexpr int maxRecorded = 64;
std::atomic<int> caught{0};
std::array<std::atomic<long>, maxRecorded> recorded{};

#if defined(__x86_64__)

struct Named
{
   long number;
   const char* name;
};

// Refused whatever their arguments.
const Named alwaysCaught[] = {
    {__NR_socket, "socket"},     {__NR_socketpair, "socketpair"}, {__NR_connect, "connect"},
    {__NR_bind, "bind"},         {__NR_listen, "listen"},         {__NR_sendto, "sendto"},
    {__NR_sendmsg, "sendmsg"},   {__NR_sendmmsg, "sendmmsg"},     {__NR_creat, "creat"},
    {__NR_mkdir, "mkdir"},       {__NR_mkdirat, "mkdirat"},       {__NR_rename, "rename"},
    {__NR_renameat, "renameat"}, {__NR_renameat2, "renameat2"},   {__NR_unlink, "unlink"},
    {__NR_unlinkat, "unlinkat"}, {__NR_rmdir, "rmdir"},           {__NR_link, "link"},
    {__NR_linkat, "linkat"},     {__NR_symlink, "symlink"},       {__NR_symlinkat, "symlinkat"},
    {__NR_truncate, "truncate"}, {437 /* openat2 */, "openat2"},
};
// Refused when their flags (the argument at the index) ask to write, create, truncate or append.
const Named openCalls[] = {{__NR_open, "open"}, {__NR_openat, "openat"}};
// O_RDONLY is 0 on Linux, so a plain read shares no bit with this mask, while one matching bit is
// enough to refuse the call.
constexpr unsigned writeFlags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;

void onCaughtCall(int, siginfo_t* info, void* context)
{
   // The atomic increment gives each caught call an index of its own, even when several threads
   // are trapped at once.
   const int index = caught.fetch_add(1);
   if (index < maxRecorded) recorded[static_cast<std::size_t>(index)].store(info->si_syscall);
   // RAX carries a system call's result, and a negative error number is how the kernel reports
   // failure; the C library turns it into -1 with errno set to EPERM.
   static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RAX] = -EPERM; // the kernel did not make the call
}

sock_filter statement(unsigned short code, unsigned k)
{
   return BPF_STMT(code, k);
}

sock_filter jump(unsigned short code, unsigned k, unsigned char ifTrue, unsigned char ifFalse)
{
   return BPF_JUMP(code, k, ifTrue, ifFalse);
}

std::vector<sock_filter> makeProgram()
{
   constexpr unsigned nrOffset = offsetof(seccomp_data, nr);
   constexpr unsigned archOffset = offsetof(seccomp_data, arch);
   std::vector<sock_filter> program;
   program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, archOffset));
   // A match skips the ALLOW below and goes on to the checks. Numbers of another architecture mean
   // other calls, so they are not compared with this table.
   program.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0));
   program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
   for (const Named& call : alwaysCaught)
   {
      program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, nrOffset));
      // The last two values are how many instructions to skip: 0 falls into the TRAP, 1 steps over
      // it to the next check.
      program.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call.number), 0, 1));
      program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_TRAP));
   }
   for (const Named& call : openCalls)
   {
      // open(path, flags) has its flags at index 1, openat(folder, path, flags) at index 2. The
      // arguments start at byte 16 and take 8 bytes each, so the loads read at 24 and 32.
      const unsigned flagsIndex = call.number == __NR_open ? 1 : 2;
      program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, nrOffset));
      // Another call skips the three instructions that follow (load, test, trap), so this 3 must
      // change with the length of the block.
      program.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call.number), 0, 3));
      // The low half of the 64-bit argument (little-endian) holds the flags.
      program.push_back(statement(BPF_LD | BPF_W | BPF_ABS,
                                  static_cast<unsigned>(offsetof(seccomp_data, args) + flagsIndex * sizeof(__u64))));
      program.push_back(jump(BPF_JMP | BPF_JSET | BPF_K, writeFlags, 0, 1));
      program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_TRAP));
   }
   // Reached when no check has refused the call; a filter has to end with a return.
   program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
   return program;
}

const char* nameOf(long number)
{
   for (const Named& call : alwaysCaught)
      if (call.number == number) return call.name;
   for (const Named& call : openCalls)
      if (call.number == number) return call.name;
   return nullptr;
}

#endif

} // namespace

bool isSupported()
{
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
   return true;
#else
   return false; // ThreadSanitizer holds signals back until a safe point, so a caught call would never return
#endif
}

bool install(std::string& failure)
{
#if defined(__x86_64__)
   if (!isSupported())
   {
      failure = "not under ThreadSanitizer";
      return false;
   }
   struct sigaction action = {};
   action.sa_sigaction = onCaughtCall;
   // SA_NODEFER leaves SIGSYS unblocked inside the handler; a call trapped while the signal is
   // blocked would end the process.
   action.sa_flags = SA_SIGINFO | SA_NODEFER;
   sigemptyset(&action.sa_mask);
   if (sigaction(SIGSYS, &action, nullptr) != 0)
   {
      failure = std::string("sigaction: ") + std::strerror(errno);
      return false;
   }
   std::vector<sock_filter> program = makeProgram();
   // Only points into the vector, which therefore has to live until the seccomp call has copied
   // the program.
   const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
   // The kernel asks for this before it accepts a filter from a process without administrator
   // rights.
   if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
   {
      failure = std::string("no_new_privs: ") + std::strerror(errno);
      return false;
   }
   if (syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filter) != 0)
   {
      failure = std::string("seccomp: ") + std::strerror(errno);
      return false;
   }
   return true;
#else
   failure = "only on Linux x86-64";
   return false;
#endif
}

int count()
{
   return caught.load();
}

std::string describe()
{
   // Read once, so that the number in the text and the length of the list agree while other
   // threads are still being caught.
   const int n = caught.load();
   std::string text = std::to_string(n) + " calls caught";
   for (int i = 0; i < n && i < maxRecorded; ++i)
   {
      const long number = recorded[static_cast<std::size_t>(i)].load();
      text += i == 0 ? ": " : ", ";
#if defined(__x86_64__)
      const char* name = nameOf(number);
      text += name != nullptr ? std::string(name) : std::to_string(number);
#else
      text += std::to_string(number);
#endif
   }
   return text;
}

} // namespace SideEffectTrap
