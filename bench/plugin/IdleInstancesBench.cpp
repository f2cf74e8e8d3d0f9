// What many idle plug-in instances cost, and how fast a host's move reaches the system.
//
// Starts the simulated system and N plug-in instances (made as a host makes them) in this process, inside a
// private network (a veth pair, nothing on the machine's own interfaces), connects every instance by name and lets
// them idle. Over a quiet window it reports, from the scheduler's own per-thread figures: the CPU the process
// spends (the system's threads and the benchmark's own left out) per instance, how often the message thread was woken,
// and the threads and sockets each instance adds. Then the host moves one instance's X parameter at 100 Hz and
// 1 kHz and one change at a time, from the message thread and from another thread (as automation on an audio
// thread), and it reports how long each move took to reach the system's store (p50 and p99). Last, the system moves
// the position right after each host change reached it, and it reports whether and when the host parameter
// followed.
//
//   plugin_IdleInstancesBench [--instances 0,1,16,64] [--seconds 10] [--no-moves] [--one-at-a-time 500]
//                             [--follow 200]
//
// Needs root or unprivileged user namespaces (it re-runs itself under `unshare --user --map-root-user`), and `ip`.
#include <dirent.h>
#include <net/if.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "corvid/system/SetupSystem.h"
#include "plugin/PluginProcessor.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBase.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBasePool.h"
#include "simsystem/SimPlayback.h"
#include "simsystem/SimShow.h"
#include "simsystem/SimSystem.h"
#include "support/PrivateNetwork.h"

namespace
{

using Clock = std::chrono::steady_clock;

constexpr const char* systemName = "Alpha";

struct Options
{
   std::vector<int> instanceCounts{0, 1, 16, 64}; // 0: the message loop and the system alone, the baseline
   int seconds = 10;
   bool moves = true;
   int oneAtATime = 500;   // changes made one at a time
   int followTrials = 200; // system moves right after a host change
};

// ---- what the scheduler says about this process's threads ----

struct TaskTimes
{
   std::uint64_t runNanos = 0;
   std::uint64_t wakes = 0; // times the thread went to sleep by itself, so times it was woken
};

std::set<pid_t> listTasks()
{
   std::set<pid_t> tasks;
   if (DIR* dir = opendir("/proc/self/task"))
   {
      while (const dirent* entry = readdir(dir))
         if (entry->d_name[0] != '.') tasks.insert(static_cast<pid_t>(std::atol(entry->d_name)));
      closedir(dir);
   }
   return tasks;
}

/** Each thread's run time (ns, exact, from .../schedstat) and its voluntary context switches (.../status). */
std::map<pid_t, TaskTimes> readTaskTimes()
{
   std::map<pid_t, TaskTimes> times;
   for (pid_t task : listTasks())
   {
      const std::string folder = "/proc/self/task/" + std::to_string(task);
      TaskTimes t;
      if (FILE* f = std::fopen((folder + "/schedstat").c_str(), "r"))
      {
         unsigned long long run = 0;
         if (std::fscanf(f, "%llu", &run) == 1) t.runNanos = run;
         std::fclose(f);
      }
      if (FILE* f = std::fopen((folder + "/status").c_str(), "r"))
      {
         char line[256];
         unsigned long long n = 0;
         while (std::fgets(line, sizeof(line), f) != nullptr)
            if (std::sscanf(line, "voluntary_ctxt_switches: %llu", &n) == 1) t.wakes = n;
         std::fclose(f);
      }
      times[task] = t;
   }
   return times;
}

int countSockets()
{
   int sockets = 0;
   if (DIR* dir = opendir("/proc/self/fd"))
   {
      while (const dirent* entry = readdir(dir))
      {
         char target[64] = {};
         const std::string path = std::string("/proc/self/fd/") + entry->d_name;
         if (readlink(path.c_str(), target, sizeof(target) - 1) > 0 && std::strncmp(target, "socket:", 7) == 0)
            ++sockets;
      }
      closedir(dir);
   }
   return sockets;
}

// ---- the message thread ----

/** Runs fn on the message thread and waits for it. */
template <typename Fn>
auto onMessageThread(Fn&& fn) -> decltype(fn())
{
   using Result = decltype(fn());
   auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<Fn>(fn));
   std::future<Result> result = task->get_future();
   juce::MessageManager::callAsync([task] { (*task)(); });
   return result.get();
}

bool waitFor(const std::function<bool()>& condition, int timeoutSeconds)
{
   const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
   while (!condition())
   {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
   }
   return true;
}

// ---- host moves and their arrival at the system ----

/** The X values of one run of moves: whole numbers, so an arrival names its move. */
constexpr int firstX = -999;
constexpr int maxMoves = 1999;

struct Arrivals
{
   std::vector<std::atomic<std::int64_t>> at = std::vector<std::atomic<std::int64_t>>(maxMoves);

   void clear()
   {
      for (auto& a : at) a.store(0);
   }

   /** On the system's loop thread: a position written to the store. */
   void written(const qorvcommon::ControlPointValue& value)
   {
      // The plug-in sends a position as a point, or inside a trajectory time base while the row has one.
      float x = 0.0f;
      if (value.GetValueType() == qorvcommon::VALUE_TYPE_POINT)
         x = value.GetValuePoint().x();
      else if (value.GetValueType() == qorvcommon::VALUE_TYPE_TPTB && value.GetValueTPTB()() != nullptr)
         x = value.GetValueTPTB()()->GetPoint().x();
      else
         return;
      const long index = std::lround(x) - firstX;
      if (index < 0 || index >= maxMoves || std::abs(x - std::round(x)) > 1.0e-3f) return;
      std::int64_t expected = 0;
      (void)at[static_cast<std::size_t>(index)].compare_exchange_strong(expected,
                                                                        Clock::now().time_since_epoch().count());
   }
};

juce::RangedAudioParameter* findParameter(juce::AudioProcessor& processor, const juce::String& name)
{
   for (juce::AudioProcessorParameter* p : processor.getParameters())
      if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p); ranged && ranged->getName(32) == name)
         return ranged;
   return nullptr;
}

struct MoveFigures
{
   int moves = 0;
   int reached = 0;
   double p50Ms = 0.0;
   double p99Ms = 0.0;
};

MoveFigures figuresOf(int moves, std::vector<double> latencies)
{
   MoveFigures figures;
   figures.moves = moves;
   figures.reached = static_cast<int>(latencies.size());
   if (!latencies.empty())
   {
      std::sort(latencies.begin(), latencies.end());
      auto at = [&](double q)
      { return latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(q * latencies.size()))]; };
      figures.p50Ms = at(0.50);
      figures.p99Ms = at(0.99);
   }
   return figures;
}

/** The followed row's playback state (channel 1 is row 0), which holds the position the system keeps. */
const qorvcommon::ControlPointAddress rowTimeBase(0x80AA, 0x8025, 0x8034, 0); // [MatrixRow, Trajectory, TimeBase, 0]

/** Moves X count times at the rate, from the message thread or from this (another) thread. */
MoveFigures moveX(juce::RangedAudioParameter& x, Arrivals& arrivals, int rateHz, int count, bool fromMessageThread)
{
   arrivals.clear();
   std::vector<std::int64_t> sentAt(static_cast<std::size_t>(count));
   std::vector<std::atomic<std::int64_t>> sentOnMessageThread(static_cast<std::size_t>(count));
   const auto period = std::chrono::nanoseconds(1000000000 / rateHz);
   auto next = Clock::now();
   for (int i = 0; i < count; ++i)
   {
      std::this_thread::sleep_until(next);
      next += period;
      const float normalised = x.convertTo0to1(static_cast<float>(firstX + i));
      if (fromMessageThread)
         juce::MessageManager::callAsync(
             [&x, &sentOnMessageThread, i, normalised]
             {
                sentOnMessageThread[static_cast<std::size_t>(i)] = Clock::now().time_since_epoch().count();
                x.setValueNotifyingHost(normalised);
             });
      else
      {
         sentAt[static_cast<std::size_t>(i)] = Clock::now().time_since_epoch().count();
         x.setValueNotifyingHost(normalised);
      }
   }
   // Every move posted has run once this does (the queue is in order); the lambdas above refer to locals.
   if (fromMessageThread) onMessageThread([] { return true; });
   std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the last moves settle
   if (fromMessageThread)
      for (int i = 0; i < count; ++i)
         sentAt[static_cast<std::size_t>(i)] = sentOnMessageThread[static_cast<std::size_t>(i)];

   std::vector<double> latencies;
   for (int i = 0; i < count; ++i)
   {
      const std::int64_t arrived = arrivals.at[static_cast<std::size_t>(i)].load();
      const std::int64_t sent = sentAt[static_cast<std::size_t>(i)];
      if (arrived != 0 && sent != 0) latencies.push_back(static_cast<double>(arrived - sent) / 1.0e6);
   }
   return figuresOf(count, latencies);
}

/** One change at a time, from this (another) thread or the message thread: each is made once the one before
 *  reached the system, after a pause of 0 to 5 ms that varies, so that changes fall anywhere in the hand-over's
 *  period. A change that has not arrived after a second counts as not reached. */
MoveFigures moveXOneAtATime(juce::RangedAudioParameter& x, Arrivals& arrivals, int count, bool fromMessageThread)
{
   arrivals.clear();
   std::minstd_rand pauses(12345);
   std::vector<double> latencies;
   for (int i = 0; i < count; ++i)
   {
      std::this_thread::sleep_for(std::chrono::microseconds(pauses() % 5000));
      const float normalised = x.convertTo0to1(static_cast<float>(firstX + i));
      std::atomic<std::int64_t> sent{0};
      if (fromMessageThread)
         juce::MessageManager::callAsync(
             [&x, &sent, normalised]
             {
                sent = Clock::now().time_since_epoch().count();
                x.setValueNotifyingHost(normalised);
             });
      else
      {
         sent = Clock::now().time_since_epoch().count();
         x.setValueNotifyingHost(normalised);
      }
      const auto deadline = Clock::now() + std::chrono::seconds(1);
      std::atomic<std::int64_t>& arrived = arrivals.at[static_cast<std::size_t>(i)];
      while (arrived.load() == 0 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::microseconds(20));
      if (fromMessageThread) onMessageThread([] { return true; }); // the posted move has run: `sent` is set
      if (arrived.load() != 0) latencies.push_back(static_cast<double>(arrived.load() - sent.load()) / 1.0e6);
   }
   return figuresOf(count, latencies);
}

/** Right after each host change of X (from this thread, as automation) reached the system, the system moves the
 *  row itself (a held point, as another controller would): the host parameter must end at the system's value.
 *  Measured from the system's move to the host parameter showing it, given up after a second. */
MoveFigures systemMovesAfterHost(juce::RangedAudioParameter& x, Arrivals& arrivals, simsystem::SimSystem& sim,
                                 int count)
{
   arrivals.clear();
   std::vector<double> latencies;
   for (int i = 0; i < count; ++i)
   {
      x.setValueNotifyingHost(x.convertTo0to1(static_cast<float>(firstX + i)));
      std::atomic<std::int64_t>& arrived = arrivals.at[static_cast<std::size_t>(i)];
      auto deadline = Clock::now() + std::chrono::seconds(1);
      while (arrived.load() == 0 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::microseconds(20));
      if (arrived.load() == 0) continue;

      // Inside any box the show keeps, and never a whole number the host wrote.
      const float systemX = (i % 2 == 0) ? 0.25f : 0.75f;
      qorvcommon::TrajectoryPlaybackTimeBase held;
      held.SetTrajectoryID(simsystem::SHOW_TRAJECTORY_ID);
      held.SetExplicitPoint(corvid::Point(systemX, 0.0f));
      held.SetChangeTime(simsystem::SimPlayback::GetSystemClock());
      qorvcommon::ControlPointValue timeBase;
      timeBase.SetValueTPTB(qorvcommon::GetTrajectoryPlaybackTimeBaseFromPool(held));
      const auto moved = Clock::now();
      (void)sim.RunInLoop([&] { (void)sim.GetStore().SetValue(rowTimeBase, timeBase); });
      deadline = Clock::now() + std::chrono::seconds(1);
      while (std::abs(x.convertFrom0to1(x.getValue()) - systemX) > 0.006f && Clock::now() < deadline)
         std::this_thread::sleep_for(std::chrono::microseconds(200));
      if (std::abs(x.convertFrom0to1(x.getValue()) - systemX) <= 0.006f)
         latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - moved).count());
   }
   return figuresOf(count, latencies);
}

// ---- one round: N instances ----

struct IdleFigures
{
   double cpuPercent = 0.0;
   double messageThreadWakesPerSecond = 0.0;
   double threadsPerInstance = 0.0;
   double socketsPerInstance = 0.0;
   double systemCpuPercent = 0.0;
};

struct Round
{
   int instances = 0;
   bool connected = false;
   IdleFigures idle;
   std::vector<std::pair<std::string, MoveFigures>> moves;
   MoveFigures followed; // the system's moves right after the host's
};

void measureIdle(Round& round, const Options& options, const std::set<pid_t>& systemTasks, pid_t ownTask,
                 std::size_t tasksBefore, int socketsBefore);

/** Makes and connects the instances, then measures them idle or moves the first one's X. */
Round runRound(int instanceCount, bool moves, const Options& options, const std::set<pid_t>& systemTasks, pid_t ownTask,
               Arrivals& arrivals, simsystem::SimSystem& sim)
{
   Round round;
   round.instances = instanceCount;
   const std::size_t tasksBefore = listTasks().size();
   const int socketsBefore = countSockets();

   std::vector<std::unique_ptr<PluginProcessor>> processors;
   onMessageThread(
       [&]
       {
          for (int i = 0; i < instanceCount; ++i)
          {
             auto* made = dynamic_cast<PluginProcessor*>(createPluginFilter());
             if (made == nullptr) return;
             processors.emplace_back(made);
             made->prepareToPlay(48000.0, 512);
             made->getClient().connectWithSystemName(systemName);
          }
       });
   round.connected = waitFor(
       [&]
       {
          return onMessageThread(
              [&]
              {
                 return static_cast<int>(processors.size()) == instanceCount &&
                        std::all_of(processors.begin(), processors.end(),
                                    [](const auto& p) { return p->getClient().isConnected(); });
              });
       },
       60);
   if (!round.connected) std::fprintf(stderr, "bench: not every instance connected to \"%s\"\n", systemName);
   std::this_thread::sleep_for(std::chrono::seconds(3)); // subscriptions answered, start-up work done

   if (!moves)
      measureIdle(round, options, systemTasks, ownTask, tasksBefore, socketsBefore);
   else if (round.connected && !processors.empty())
   {
      juce::RangedAudioParameter* x = findParameter(*processors.front(), "X");
      if (x == nullptr)
         std::fprintf(stderr, "bench: the processor has no parameter \"X\"\n");
      else
      {
         for (const bool fromMessageThread : {true, false})
         {
            const std::string from = fromMessageThread ? "message thread" : "other thread";
            for (const int rate : {100, 1000})
            {
               const int count = rate == 100 ? 300 : maxMoves;
               const MoveFigures f = moveX(*x, arrivals, rate, count, fromMessageThread);
               round.moves.emplace_back(from + ", " + std::to_string(rate) + " Hz", f);
            }
            round.moves.emplace_back(from + ", one at a time",
                                     moveXOneAtATime(*x, arrivals, options.oneAtATime, fromMessageThread));
         }
         round.followed = systemMovesAfterHost(*x, arrivals, sim, options.followTrials);
      }
   }

   onMessageThread([&] { processors.clear(); });
   std::this_thread::sleep_for(std::chrono::seconds(1)); // the instances' threads end
   return round;
}

/** The idle window: what the instances' threads spent, how often the message thread woke, what they hold. */
void measureIdle(Round& round, const Options& options, const std::set<pid_t>& systemTasks, pid_t ownTask,
                 std::size_t tasksBefore, int socketsBefore)
{
   const int instanceCount = round.instances;
   const pid_t messageTask = getpid();
   const auto start = readTaskTimes();
   const auto startTime = Clock::now();
   std::this_thread::sleep_for(std::chrono::seconds(options.seconds));
   const auto end = readTaskTimes();
   const double seconds = std::chrono::duration<double>(Clock::now() - startTime).count();

   std::uint64_t instanceNanos = 0, systemNanos = 0;
   for (const auto& [task, times] : end)
   {
      if (task == ownTask) continue;
      const auto before = start.find(task);
      const std::uint64_t run = times.runNanos - (before != start.end() ? before->second.runNanos : 0);
      (systemTasks.count(task) != 0 ? systemNanos : instanceNanos) += run;
   }
   const auto messageStart = start.find(messageTask), messageEnd = end.find(messageTask);
   const std::uint64_t messageRuns = (messageStart != start.end() && messageEnd != end.end())
                                         ? messageEnd->second.wakes - messageStart->second.wakes
                                         : 0;
   round.idle.cpuPercent = 100.0 * static_cast<double>(instanceNanos) / 1.0e9 / seconds;
   round.idle.systemCpuPercent = 100.0 * static_cast<double>(systemNanos) / 1.0e9 / seconds;
   round.idle.messageThreadWakesPerSecond = static_cast<double>(messageRuns) / seconds;
   const double perInstance = instanceCount > 0 ? 1.0 / instanceCount : 0.0;
   round.idle.threadsPerInstance = static_cast<double>(listTasks().size() - tasksBefore) * perInstance;
   round.idle.socketsPerInstance = static_cast<double>(countSockets() - socketsBefore) * perInstance;
}

/** Where the tables go: the process's standard output as it was before the instances' console log took it. */
FILE* report = stdout;

void printRounds(const std::vector<Round>& rounds, const Options& options)
{
   std::fprintf(report,
                "\nIdle, connected instances (%d s window; CPU from the scheduler's run time, %% of one core):\n\n",
                options.seconds);
   std::fprintf(report,
                "| instances | CPU, all instances | CPU per instance | message-thread wakes/s | threads per instance | "
                "sockets per instance | system's CPU |\n");
   std::fprintf(report, "|---|---|---|---|---|---|---|\n");
   for (const Round& r : rounds)
      std::fprintf(report, "| %d%s | %.2f %% | %.3f %% | %.1f | %.2f | %.2f | %.2f %% |\n", r.instances,
                   r.connected ? "" : " (not all connected)", r.idle.cpuPercent,
                   r.instances > 0 ? r.idle.cpuPercent / r.instances : 0.0, r.idle.messageThreadWakesPerSecond,
                   r.idle.threadsPerInstance, r.idle.socketsPerInstance, r.idle.systemCpuPercent);
   if (!options.moves) return;
   std::fprintf(report, "\nHost moves of X on the first instance -> the system's store:\n\n");
   std::fprintf(report, "| instances | moved from, rate | moves | reached the system | p50 | p99 |\n");
   std::fprintf(report, "|---|---|---|---|---|---|\n");
   for (const Round& r : rounds)
      for (const auto& [what, f] : r.moves)
         std::fprintf(report, "| %d | %s | %d | %d | %.3f ms | %.3f ms |\n", r.instances, what.c_str(), f.moves,
                      f.reached, f.p50Ms, f.p99Ms);
   std::fprintf(report,
                "\nThe system moves the position right after each host change of X reached it -> the host's X:\n\n");
   std::fprintf(report, "| instances | system moves | reached the host parameter | p50 | p99 |\n");
   std::fprintf(report, "|---|---|---|---|---|\n");
   for (const Round& r : rounds)
      if (r.instances > 0)
         std::fprintf(report, "| %d | %d | %d | %.1f ms | %.1f ms |\n", r.instances, r.followed.moves,
                      r.followed.reached, r.followed.p50Ms, r.followed.p99Ms);
   std::fflush(report);
}

void runBenchmark(const Options& options, corvid_test::Checks& checks)
{
   // The instances' settings and log go to a folder of their own, removed at the end.
   char folderPattern[] = "/tmp/tesserix-bench-XXXXXX";
   const char* folder = mkdtemp(folderPattern);
   if (folder == nullptr) return checks.Expect(false, "a temporary folder");
   setenv("XDG_CONFIG_HOME", folder, 1);
   setenv("HOME", folder, 1);
   // Every instance logs to the console too: that goes to a file there, the tables to the real output.
   std::fflush(stdout);
   const int realOutput = dup(STDOUT_FILENO);
   report = realOutput >= 0 ? fdopen(realOutput, "w") : stderr;
   const std::string consoleLog = std::string(folder) + "/console.log";
   if (std::freopen(consoleLog.c_str(), "w", stdout) == nullptr) return checks.Expect(false, "the console log");

   corvid::CompleteSetupSystem setup;
   const std::set<pid_t> tasksBeforeSystem = listTasks();
   simsystem::SimSystemConfig config;
   config.systemName = systemName;
   config.interfaceIndex = if_nametoindex("cv1");
   (void)config.serialNumbers.AddTail(1001);
   simsystem::SimSystem sim(config);
   if (sim.Start().IsError()) return checks.Expect(false, "the simulated system starts");
   std::set<pid_t> systemTasks;
   for (pid_t task : listTasks())
      if (tasksBeforeSystem.count(task) == 0) systemTasks.insert(task);

   // The moves are timed where the store takes them. The system's own observer drives trajectory playback, which
   // nothing here starts.
   Arrivals arrivals;
   (void)sim.RunInLoop(
       [&]
       {
          sim.GetStore().SetWriteObserver(
              [&arrivals](const qorvcommon::ControlPointAddress&, const qorvcommon::ControlPointValue& value)
              { arrivals.written(value); });
       });

   std::vector<Round> rounds;
   {
      juce::ScopedJuceInitialiser_GUI juce;
      juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
      std::thread controller(
          [&]
          {
             const pid_t ownTask = static_cast<pid_t>(gettid());
             // Every idle window first: moves leave the system's store changed.
             for (const int n : options.instanceCounts)
             {
                std::fprintf(stderr, "bench: %d idle instance(s)...\n", n);
                rounds.push_back(runRound(n, false, options, systemTasks, ownTask, arrivals, sim));
                if (!rounds.back().connected) checks.Expect(false, std::to_string(n) + " instances connect");
             }
             for (std::size_t i = 0; options.moves && i < rounds.size(); ++i)
             {
                std::fprintf(stderr, "bench: moves with %d instance(s)...\n", rounds[i].instances);
                Round moved = runRound(rounds[i].instances, true, options, systemTasks, ownTask, arrivals, sim);
                rounds[i].moves = moved.moves;
                rounds[i].followed = moved.followed;
             }
             juce::MessageManager::getInstance()->stopDispatchLoop();
          });
      // A host's message loop: asleep until something is posted (JUCE's own loop looks every 2 s).
      juce::MessageManager::getInstance()->runDispatchLoop();
      controller.join();
   }
   sim.Stop();
   printRounds(rounds, options);
   if (report != stderr) std::fclose(report);
   std::error_code ignored;
   std::filesystem::remove_all(folder, ignored);
}

bool parseOptions(int argc, char** argv, Options& options)
{
   for (int i = 1; i < argc; ++i)
   {
      const std::string arg = argv[i];
      const bool hasValue = i + 1 < argc;
      if (arg == "--instances" && hasValue)
      {
         options.instanceCounts.clear();
         const std::string list = argv[++i];
         for (std::size_t at = 0; at < list.size();)
         {
            const std::size_t comma = std::min(list.find(',', at), list.size());
            const int n = std::atoi(list.substr(at, comma - at).c_str());
            if (n < 0 || n > 512) return false;
            options.instanceCounts.push_back(n);
            at = comma + 1;
         }
      }
      else if (arg == "--seconds" && hasValue)
      {
         options.seconds = std::atoi(argv[++i]);
         if (options.seconds < 1 || options.seconds > 3600) return false;
      }
      else if (arg == "--no-moves")
         options.moves = false;
      else if (arg == "--one-at-a-time" && hasValue)
      {
         options.oneAtATime = std::atoi(argv[++i]);
         if (options.oneAtATime < 1 || options.oneAtATime > maxMoves) return false;
      }
      else if (arg == "--follow" && hasValue)
      {
         options.followTrials = std::atoi(argv[++i]);
         if (options.followTrials < 1 || options.followTrials > maxMoves) return false;
      }
      else
         return false;
   }
   return !options.instanceCounts.empty();
}

} // namespace

int main(int argc, char** argv)
{
   Options options;
   if (!parseOptions(argc, argv, options))
   {
      std::fprintf(stderr,
                   "usage: %s [--instances 0,1,16,64] [--seconds 10] [--no-moves] [--one-at-a-time 500] "
                   "[--follow 200]\n",
                   argv[0]);
      return 2;
   }
   return corvid_test::RunProgramInPrivateNetwork(argc, argv, "bench",
                                                  [&](corvid_test::Checks& checks) { runBenchmark(options, checks); });
}
