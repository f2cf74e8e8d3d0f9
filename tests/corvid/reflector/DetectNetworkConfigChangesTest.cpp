#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "corvid/reflector/DetectNetworkConfigChangesSession.h"
#include "corvid/reflector/DetectNetworkConfigChangesThread.h"

#include "corvid/system/SetupSystem.h"
#include "support/FreshTestProcess.h"
#include "support/PrivateNetwork.h"
#include "support/WatcherTestSupport.h"

#ifdef CORVID_HAVE_LIBSYSTEMD
#include <systemd/sd-bus.h>
#endif

using namespace corvid;
using namespace corvid_test;

namespace
{

const int64 TEST_DELAY = 500000;
const char* const UNREACHABLE_BUS = "unix:path=/nonexistent/corvid-test-bus";

// Runs the body in a private network (so that no change on the host can reach the watcher) when that can be
// had, otherwise right here.
std::string RunIsolated(const std::function<void(Checks&)>& body)
{
   std::string skipReason;
   const std::string failures = RunInPrivateNetwork(body, skipReason);
   if (skipReason.empty()) return failures;
   Checks checks;
   body(checks);
   return checks.GetFailures();
}

std::vector<Journal::Entry> EntriesOf(const Journal& j, const std::string& what)
{
   std::vector<Journal::Entry> ret;
   for (const Journal::Entry& e : j.Get())
      if (e.what == what) ret.push_back(e);
   return ret;
}

std::string Sequence(const Journal& j)
{
   std::string s;
   for (const Journal::Entry& e : j.Get()) s += e.who + ":" + e.what + " ";
   return s;
}

// Whether a routing socket subscribed to link and address notifications is open in this network namespace.
bool WatcherIsListening()
{
   std::ifstream in("/proc/self/net/netlink");
   std::string line;
   while (std::getline(in, line))
   {
      std::istringstream fields(line);
      std::string sk, eth, pid, groups;
      if ((fields >> sk >> eth >> pid >> groups) && (eth == "0") && (groups == "00000111")) return true;
   }
   return false;
}

// Runs func on a thread; when it has not ended after the time-out the whole test process fails at once, since a
// hung thread cannot be recovered.
void RunWithDeadline(uint64 timeoutMicros, const std::function<void()>& func)
{
   std::mutex lock;
   std::condition_variable cv;
   bool done = false;
   std::thread t(
       [&]
       {
          func();
          std::lock_guard<std::mutex> g(lock);
          done = true;
          cv.notify_all();
       });
   std::unique_lock<std::mutex> g(lock);
   if (!cv.wait_for(g, std::chrono::microseconds(timeoutMicros), [&] { return done; }))
   {
      fprintf(stderr, "HUNG: the operation did not finish in time\n");
      fflush(nullptr);
      _exit(1);
   }
   g.unlock();
   t.join();
}

} // namespace

TEST(DetectNetworkConfigChangesTest, ChangesAreReportedOnceAfterTheyHaveBeenQuietForTheDelay)
{
   EXPECT_EQ(RunIsolated(
                 [](Checks& outer)
                 {
                    setenv("DBUS_SYSTEM_BUS_ADDRESS", UNREACHABLE_BUS, 1);
                    CompleteSetupSystem css;
                    // The changes of a round come well inside the delay, unless a busy machine held this thread for
                    // longer than it between two of them: by the watcher's own rule those are two changes, so such
                    // a round is run again with a fresh loop.
                    for (int attempt = 0;; attempt++)
                    {
                       Checks checks;
                       bool inTime = true;
                       WatcherLoop loop(false, TEST_DELAY);
                       checks.Expect(loop.ok, "loop set-up");
                       loop.Start();

                       // en0, en1, en0 well inside the delay: one report naming both, a delay after the last.
                       const uint64 first = GetRunTime64();
                       loop.Inject(MakeChangeMessage({"en0"}));
                       Snooze64(50000);
                       loop.Inject(MakeChangeMessage({"en1"}));
                       Snooze64(50000);
                       const uint64 last = GetRunTime64();
                       loop.Inject(MakeChangeMessage({"en0"}));
                       inTime = (GetRunTime64() - first < static_cast<uint64>(TEST_DELAY) - 100000);
                       checks.Expect(loop.journal.WaitFor("changed", 3), "first report");
                       Snooze64(2 * TEST_DELAY);

                       auto changes = EntriesOf(loop.journal, "changed");
                       checks.Expect(Sequence(loop.journal) == "s1:changed s2:changed factory:changed ",
                                     "one report per target, sessions first: " + Sequence(loop.journal));
                       for (const auto& e : changes)
                       {
                          checks.Expect(e.names == std::vector<std::string>({"en0", "en1"}), "names of " + e.who);
                          checks.Expect(e.when >= last + TEST_DELAY, "reported before the quiet time");
                       }

                       // A change without names, then a named one: one report that all may have changed.
                       const uint64 second = GetRunTime64();
                       loop.Inject(MakeChangeMessage({}));
                       loop.Inject(MakeChangeMessage({"en2"}));
                       inTime = inTime && (GetRunTime64() - second < static_cast<uint64>(TEST_DELAY) - 100000);
                       checks.Expect(loop.journal.WaitFor("changed", 6), "second report");
                       Snooze64(2 * TEST_DELAY);
                       changes = EntriesOf(loop.journal, "changed");
                       checks.Expect(changes.size() == 6, "one more report per target");
                       for (size_t i = 3; i < changes.size(); i++)
                          checks.Expect(changes[i].names.empty(), "all-changed report has no names");
                       loop.Stop();
                       if ((!inTime) && (attempt < 5)) continue;
                       outer.Expect(checks.GetFailures().empty(), checks.GetFailures());
                       break;
                    }
                 }),
             "");
}

TEST(DetectNetworkConfigChangesTest, SleepAndWakeReachTheServerAndTheTargetsAtOnceInOrder)
{
   EXPECT_EQ(RunIsolated(
                 [](Checks& checks)
                 {
                    setenv("DBUS_SYSTEM_BUS_ADDRESS", UNREACHABLE_BUS, 1);
                    CompleteSetupSystem css;
                    WatcherLoop loop(true, TEST_DELAY);
                    checks.Expect(loop.ok, "loop set-up");
                    loop.Start();
                    loop.Inject(GetMessageFromPool(DNCCS_MESSAGE_ABOUT_TO_SLEEP));
                    loop.Inject(GetMessageFromPool(DNCCS_MESSAGE_JUST_WOKE_UP));
                    checks.Expect(loop.journal.WaitFor("wake", 4), "wake reported");
                    loop.Stop();
                    checks.Expect(Sequence(loop.journal) == "server:sleep factory:sleep s1:sleep s2:sleep s1:wake "
                                                            "s2:wake factory:wake server:wake ",
                                  "order: " + Sequence(loop.journal));
                 }),
             "");
}

TEST(DetectNetworkConfigChangesTest, ADisabledSessionConsumesReportsWithoutCallingTargets)
{
   EXPECT_EQ(RunIsolated(
                 [](Checks& checks)
                 {
                    setenv("DBUS_SYSTEM_BUS_ADDRESS", UNREACHABLE_BUS, 1);
                    CompleteSetupSystem css;
                    WatcherLoop loop(true, 100000);
                    loop.watcher()->SetEnabled(false);
                    loop.Start();
                    loop.Inject(MakeChangeMessage({"en0"}));
                    loop.Inject(GetMessageFromPool(DNCCS_MESSAGE_ABOUT_TO_SLEEP));
                    Snooze64(400000);
                    loop.Stop();
                    checks.Expect(loop.journal.Get().empty(), "calls while disabled: " + Sequence(loop.journal));
                    checks.Expect(loop.watcher()->GetReportTime() == CORVID_TIME_NEVER, "the report was dropped");
                 }),
             "");
}

TEST(DetectNetworkConfigChangesTest, TheDefaultDelayIsThreeSeconds)
{
   CompleteSetupSystem css;
   DetectNetworkConfigChangesSession s;
   const uint64 before = GetRunTime64();
   s.ScheduleSendReport();
   EXPECT_GE(s.GetReportTime(), before + 3000000);
   EXPECT_LT(s.GetReportTime(), GetRunTime64() + 3000000 + 1);
}

TEST(DetectNetworkConfigChangesTest, ALongDelayNeverMakesTheReportDueAtOnce)
{
   CompleteSetupSystem css;
   const int64 oldOffset = GetPerProcessRunTime64Offset();
   struct
   {
      int64 delay;
      int64 clockOffset; // moves the run-time clock past half its range, where a long delay would wrap
   } cases[] = {{3000000, 0}, {INT64_MAX, 0}, {INT64_MAX, INT64_MIN}, {INT64_MAX - 1, INT64_MIN + 1}};
   for (const auto& c : cases)
   {
      SetPerProcessRunTime64Offset(c.clockOffset);
      DetectNetworkConfigChangesSession s;
      s.SetExplicitDelayMicros(c.delay);
      const uint64 before = GetRunTime64();
      s.ScheduleSendReport();
      const uint64 after = GetRunTime64();
      SetPerProcessRunTime64Offset(oldOffset);

      EXPECT_GE(s.GetReportTime(), AddTimeSaturated(before, static_cast<uint64>(c.delay))) << c.delay;
      EXPECT_LE(s.GetReportTime(), AddTimeSaturated(after, static_cast<uint64>(c.delay))) << c.delay;
      EXPECT_GT(s.GetReportTime(), after) << "due at once with delay " << c.delay << ", offset " << c.clockOffset;
   }
}

TEST(DetectNetworkConfigChangesTest, AnInterfaceAddedAndRemovedGivesOneBatchedReport)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& checks)
       {
          setenv("DBUS_SYSTEM_BUS_ADDRESS", UNREACHABLE_BUS, 1);
          CompleteSetupSystem css;
          LineCollector* lines = new LineCollector;
          const LogCallbackRef linesRef(lines);
          (void)PutLogCallback(linesRef);

          // Added, brought up and removed in one go: several kernel notifications, one report. A busy machine
          // may take longer than the delay between the three commands, which makes them two changes by the
          // watcher's own rule: such a round is run again.
          for (int attempt = 0;; attempt++)
          {
             Checks round;
             WatcherLoop loop(false, TEST_DELAY);
             round.Expect(loop.ok, "loop set-up");
             loop.Start();
             const uint64 until = GetRunTime64() + 20000000;
             while ((!WatcherIsListening()) && (GetRunTime64() < until)) Snooze64(2000);
             round.Expect(WatcherIsListening(), "the watcher listens");

             const uint64 firstChange = GetRunTime64();
             round.Expect(
                 RunCommand("ip link add dm0 type veth peer name dm1 && ip link set dm0 up && ip link del dm0"),
                 "add, up and delete");
             const bool inTime = (GetRunTime64() - firstChange < static_cast<uint64>(TEST_DELAY) - 100000);
             round.Expect(loop.journal.WaitFor("changed", 3), "report");
             Snooze64(2 * TEST_DELAY);
             loop.Stop();

             const auto changes = EntriesOf(loop.journal, "changed");
             round.Expect(changes.size() == 3, "one report per target: " + Sequence(loop.journal));
             for (const auto& e : changes)
             {
                round.Expect(e.names == std::vector<std::string>({"dm1", "dm0"}) ||
                                 e.names == std::vector<std::string>({"dm0", "dm1"}),
                             "names reported to " + e.who);
                round.Expect(e.when >= firstChange + TEST_DELAY, "reported before the quiet time");
             }
             if ((!inTime) && (attempt < 5)) continue;
             checks.Expect(round.GetFailures().empty(), round.GetFailures());
             break;
          }

          // Without a system bus the watcher says so and carries on without power events.
          checks.Expect(lines->HasLineContaining("Unable to watch for sleep and wake"), "bus warning");
          (void)RemoveLogCallback(linesRef);
       });
}

// The levels of the lines that say the watcher cannot hear the system bus.
class BusLines : public LogLineCallback
{
public:
   void LogLine(const LogCallbackArgs& args) override
   {
      if (strstr(args.text, "Unable to watch for sleep and wake") == nullptr) return;
      std::lock_guard<std::mutex> g(_lock);
      _levels.push_back(args.logLevel);
   }
   std::vector<int> Levels() const
   {
      std::lock_guard<std::mutex> g(_lock);
      return _levels;
   }

private:
   mutable std::mutex _lock;
   std::vector<int> _levels;
};

// Run by the test below in a fresh copy of the program (what is said once is said once for the library's life), with
// the bus address and the level expected of the first line in the environment: the watcher, started three times,
// says it at that level once, and at the debug level afterwards.
TEST(DetectNetworkConfigChangesTest, DISABLED_TheBusLineOfAFreshProcess)
{
   const char* expected = getenv("CORVID_TEST_BUS_LINE_LEVEL");
   ASSERT_NE(expected, nullptr);
   CompleteSetupSystem css;
   BusLines* lines = new BusLines;
   const LogCallbackRef linesRef(lines);
   ASSERT_TRUE(PutLogCallback(linesRef).IsOK());
   for (size_t round = 1; round <= 3; round++)
   {
      DetectNetworkConfigChangesSession session;
      ASSERT_TRUE(RegisterWithSingletonThread(&session).IsOK());
      const uint64 until = GetRunTime64() + 20000000;
      while ((lines->Levels().size() < round) && (GetRunTime64() < until)) Snooze64(2000);
      EXPECT_TRUE(UnRegisterFromSingletonThread(&session).IsOK());
      ASSERT_EQ(lines->Levels().size(), round) << "the watcher's start number " << round << " said nothing of the bus";
   }
   EXPECT_EQ(lines->Levels(), std::vector<int>({atoi(expected), LOG_LEVEL_DEBUG, LOG_LEVEL_DEBUG}));
   (void)RemoveLogCallback(linesRef);
}

// A machine without a system bus (no socket at its address, or nobody listening there) is a debug line, which nobody
// can act on: no log or console shows it. A bus that cannot be used otherwise (here: an address that the bus library
// refuses) is a warning, said once.
TEST(DetectNetworkConfigChangesTest, TheBusLineIsSaidOnceAndIsAWarningOnlyForABusThatRefuses)
{
   struct BusCase
   {
      const char* title;
      std::string address;
      int level;
   };
   std::vector<BusCase> cases = {{"no socket", UNREACHABLE_BUS, LOG_LEVEL_DEBUG},
                                 {"nobody listening (not a socket)", "unix:path=/dev/null", LOG_LEVEL_DEBUG}};
#ifdef CORVID_HAVE_LIBSYSTEMD
   cases.push_back({"an address that the bus library refuses", "unix:bogus=1", LOG_LEVEL_WARNINGS});
#endif
   for (const BusCase& c : cases)
   {
      SCOPED_TRACE(c.title);
      // The child runs the one test whole: no sharding of the parent's, nor a bus address of its own.
      std::vector<std::string> environment;
      for (char** e = environ; *e != nullptr; e++)
         if ((strncmp(*e, "GTEST_", 6) != 0) && (strncmp(*e, "DBUS_SYSTEM_BUS_ADDRESS=", 24) != 0))
            environment.push_back(*e);
      environment.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + c.address);
      environment.push_back("CORVID_TEST_BUS_LINE_LEVEL=" + std::to_string(c.level));
      const int status = corvid_test::RunTestInFreshProcess(
          "DetectNetworkConfigChangesTest.DISABLED_TheBusLineOfAFreshProcess", environment);
      EXPECT_TRUE((status != -1) && WIFEXITED(status) && (WEXITSTATUS(status) == 0))
          << "status " << status << ": see the fresh process's output above";
   }
}

TEST(DetectNetworkConfigChangesTest, RegisteringAndUnregisteringWhileTheWatcherDeliversNeverHangs)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& checks)
       {
          setenv("DBUS_SYSTEM_BUS_ADDRESS", UNREACHABLE_BUS, 1);
          CompleteSetupSystem css;

          // Interfaces come and go all the time, so the watcher keeps taking its lock to deliver.
          const pid_t churn = fork();
          if (churn == 0)
          {
             execl("/bin/sh", "sh", "-c",
                   "while :; do ip link add dx0 type veth peer name dx1; ip link del dx0; done >/dev/null 2>&1",
                   static_cast<char*>(nullptr));
             _exit(1);
          }
          checks.Expect(churn > 0, "fork");

          uint32 rounds = 0;
          RunWithDeadline(60000000,
                          [&]
                          {
                             DetectNetworkConfigChangesSession a, b;
                             // At least a second and a half, and (however slow a busy machine is) enough rounds.
                             const uint64 until = GetRunTime64() + 1500000;
                             while ((GetRunTime64() < until) || (rounds <= 10))
                             {
                                checks.Expect(RegisterWithSingletonThread(&a).IsOK(), "register a");
                                if (rounds % 2) checks.Expect(RegisterWithSingletonThread(&b).IsOK(), "register b");
                                Snooze64(rounds % 3 * 1000);
                                (void)UnRegisterFromSingletonThread(&b);
                                checks.Expect(UnRegisterFromSingletonThread(&a).IsOK(), "unregister a");
                                checks.Expect(UnRegisterFromSingletonThread(&a) == B_DATA_NOT_FOUND, "twice");
                                rounds++;
                             }
                          });
          checks.Expect(rounds > 10, "rounds");
          kill(churn, SIGKILL);
          (void)waitpid(churn, nullptr, 0);
       });
}

TEST(DetectNetworkConfigChangesTest, StartingAndStoppingTheWatcherInATightLoopNeverHangs)
{
   setenv("DBUS_SYSTEM_BUS_ADDRESS", UNREACHABLE_BUS, 1);
   CompleteSetupSystem css;
   RunWithDeadline(60000000,
                   []
                   {
                      DetectNetworkConfigChangesThread t;
                      for (int i = 0; i < 200; i++)
                      {
                         EXPECT_TRUE(t.StartInternalThread().IsOK());
                         if (i % 4 == 1) Snooze64(200); // sometimes inside the loop, mostly before it
                         if (i % 2)
                            t.ShutdownInternalThread(true);
                         else
                         {
                            t.ShutdownInternalThread(false);
                            EXPECT_TRUE(t.WaitForInternalThreadToExit().IsOK());
                         }
                      }
                   });

   // The same through registration, with power events fed in from another thread all along.
   std::atomic<bool> stop{false};
   std::thread feeder(
       [&]
       {
          for (bool b = true; !stop; b = !b) DetectNetworkConfigChangesThread::ReportSleepState(b);
       });
   RunWithDeadline(60000000,
                   []
                   {
                      DetectNetworkConfigChangesSession s;
                      for (int i = 0; i < 200; i++)
                      {
                         EXPECT_TRUE(RegisterWithSingletonThread(&s).IsOK());
                         EXPECT_TRUE(UnRegisterFromSingletonThread(&s).IsOK());
                      }
                   });
   stop = true;
   feeder.join();
}

#ifdef CORVID_HAVE_LIBSYSTEMD

namespace
{

// A private message bus on a socket of its own; Address() is empty when it could not be started.
class PrivateBus
{
public:
   PrivateBus()
   {
      const std::string path = "/tmp/corvid-test-bus-" + std::to_string(getpid());
      int fds[2];
      if (pipe(fds) != 0) return;
      fflush(nullptr);
      _pid = fork();
      if (_pid == 0)
      {
         dup2(fds[1], 1);
         close(fds[0]);
         execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
                ("--address=unix:path=" + path).c_str(), static_cast<char*>(nullptr));
         _exit(1);
      }
      close(fds[1]);
      char buf[512];
      const ssize_t n = (_pid > 0) ? read(fds[0], buf, sizeof(buf) - 1) : -1;
      close(fds[0]);
      if (n > 0)
      {
         _address.assign(buf, static_cast<size_t>(n));
         while ((!_address.empty()) && (_address.back() == '\n')) _address.pop_back();
      }
   }
   ~PrivateBus()
   {
      if (_pid > 0)
      {
         kill(_pid, SIGTERM);
         (void)waitpid(_pid, nullptr, 0);
      }
   }
   const std::string& Address() const { return _address; }

private:
   pid_t _pid = -1;
   std::string _address;
};

// A client connection to the private bus, optionally owning a name.
sd_bus* Connect(const std::string& address, const char* name)
{
   sd_bus* bus = nullptr;
   if ((sd_bus_new(&bus) < 0) || (sd_bus_set_address(bus, address.c_str()) < 0) ||
       (sd_bus_set_bus_client(bus, 1) < 0) || (sd_bus_start(bus) < 0) ||
       ((name) && (sd_bus_request_name(bus, name, 0) < 0)))
   {
      if (bus) sd_bus_unref(bus);
      return nullptr;
   }
   return bus;
}

void AnnounceSleep(sd_bus* bus, bool goingToSleep)
{
   (void)sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                            static_cast<int>(goingToSleep));
   (void)sd_bus_flush(bus);
}

} // namespace

TEST(DetectNetworkConfigChangesTest, TheLoginManagersAnnouncementsBecomeOneSleepAndOneWake)
{
   if (system("command -v dbus-daemon >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs dbus-daemon";
   EXPECT_EQ(RunIsolated(
                 [](Checks& checks)
                 {
                    PrivateBus bus;
                    checks.Expect(!bus.Address().empty(), "private bus started");
                    if (bus.Address().empty()) return;
                    setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.Address().c_str(), 1);
                    sd_bus* logind = Connect(bus.Address(), "org.freedesktop.login1");
                    sd_bus* impostor = Connect(bus.Address(), nullptr);
                    checks.Expect((logind != nullptr) && (impostor != nullptr), "bus clients");
                    if ((logind == nullptr) || (impostor == nullptr)) return;

                    CompleteSetupSystem css;
                    WatcherLoop loop(true, TEST_DELAY);
                    loop.Start();

                    // Repeated until the watcher's subscription is in place; repeats of one state count once.
                    const uint64 until = GetRunTime64() + 10000000;
                    while ((loop.journal.Count("sleep") == 0) && (GetRunTime64() < until))
                    {
                       AnnounceSleep(logind, true);
                       Snooze64(20000);
                    }
                    AnnounceSleep(logind, true);
                    while ((loop.journal.Count("wake") == 0) && (GetRunTime64() < until))
                    {
                       AnnounceSleep(logind, false);
                       Snooze64(20000);
                    }

                    // Only the login manager itself is listened to.
                    AnnounceSleep(impostor, true);
                    Snooze64(300000);
                    loop.Stop();

                    checks.Expect(Sequence(loop.journal) == "server:sleep factory:sleep s1:sleep s2:sleep s1:wake "
                                                            "s2:wake factory:wake server:wake ",
                                  "calls: " + Sequence(loop.journal));
                    sd_bus_unref(impostor);
                    sd_bus_unref(logind);
                 }),
             "");
}

#endif
