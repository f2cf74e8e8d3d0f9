// How fast the simulated system starts: in this process (SimSystem::Start) and as the program in a child process
// (until its control-point port accepts a connection), each several times, inside a private network (a veth pair,
// nothing on the machine's own interfaces). Prints the fastest, the median and the slowest start of each, against
// the figures the system is meant to keep: under half a second in process, under a second as a child (sanitized
// test builds included). The tests check that it starts, not how fast: a busy machine says nothing about that.
//
//   tools_SimSystemStartBench [--runs 20]
//
// Needs root or unprivileged user namespaces (it re-runs itself under `unshare --user --map-root-user`), and `ip`.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "corvid/system/SetupSystem.h"
#include "support/PrivateNetwork.h"
#include "support/SimSystemFixture.h"

namespace
{

using Clock = std::chrono::steady_clock;

struct Figures
{
   double fastest = 0, median = 0, slowest = 0;
};

Figures Summarise(std::vector<double> ms)
{
   std::sort(ms.begin(), ms.end());
   if (ms.empty()) return {};
   return {ms.front(), ms[ms.size() / 2], ms.back()};
}

std::string LoadAverage()
{
   char buf[64] = {};
   FILE* f = std::fopen("/proc/loadavg", "r");
   if (f == nullptr) return "unknown";
   const size_t n = std::fread(buf, 1, sizeof(buf) - 1, f);
   std::fclose(f);
   std::string s(buf, n);
   return s.substr(0, s.find(' '));
}

void PrintRow(const char* what, const Figures& f, double meant)
{
   std::printf("| %s | %.1f | %.1f | %.1f | under %.0f | %s |\n", what, f.fastest, f.median, f.slowest, meant,
               (f.median < meant) ? "kept" : "MISSED");
}

void RunBenchmark(int runs, corvid_test::Checks& checks)
{
   corvid::CompleteSetupSystem css;
   const simsystem::SimSystemConfig config = corvid_test::PrivateNetworkSystemConfig("Bench", 0, 0x00030000, 0, 4001);

   std::vector<double> inProcess, child;
   for (int i = 0; i < runs; i++)
   {
      corvid_test::SimSystemFixture sim;
      const auto start = Clock::now();
      checks.Expect(sim.StartInProcess(config).IsOK(), "in-process start");
      inProcess.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
   }
   for (int i = 0; i < runs; i++)
   {
      corvid_test::SimSystemFixture sim;
      const auto start = Clock::now();
      checks.Expect(sim.StartAsChild(SIMSYSTEM_PROGRAM, config).IsOK(), "child start");
      child.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      (void)sim.Stop(); // how it ends is the tests' matter (it may not have set up its signal handling yet)
   }

   std::printf("Simulated system start, ms over %d runs each (load average %s)\n\n", runs, LoadAverage().c_str());
   std::printf("| start | fastest | median | slowest | meant (median) | |\n|---|---|---|---|---|---|\n");
   PrintRow("in this process", Summarise(inProcess), 500);
   PrintRow("program as a child, until its port accepts", Summarise(child), 1000);
   std::fflush(stdout); // this runs in a child process that ends without flushing
}

} // namespace

int main(int argc, char** argv)
{
   int runs = 20;
   for (int i = 1; i < argc; i++)
   {
      if ((std::strcmp(argv[i], "--runs") == 0) && (i + 1 < argc))
         runs = std::max(1, std::atoi(argv[++i]));
      else
      {
         std::fprintf(stderr, "usage: %s [--runs 20]\n", argv[0]);
         return 2;
      }
   }
   return corvid_test::RunProgramInPrivateNetwork(argc, argv, "bench",
                                                  [&](corvid_test::Checks& checks) { RunBenchmark(runs, checks); });
}
