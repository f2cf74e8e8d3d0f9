// The simulated processor system as a program: runs until interrupted.
#include <net/if.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "corvid/system/SetupSystem.h"
#include "corvid/util/SysLog.h"
#include "simsystem/SimSystem.h"

using namespace simsystem;

namespace
{

std::atomic<bool> _stopRequested{false};
std::atomic<int> _pingToggles{0}, _meterToggles{0}, _cutRequests{0};

void TogglePings(int)
{
   _pingToggles++;
}
void ToggleMeters(int)
{
   _meterToggles++;
}
void RequestCut(int)
{
   _cutRequests++;
}

void RequestStop(int)
{
   _stopRequested = true;
}

void PrintHelp(const char* program)
{
   printf("Usage: %s [options]\n"
          "A simulated processor system: answers discovery pings, name and module queries, serves the automation\n"
          "and control-point links and the ping-checker port, and sends meter streams. Its automation tree holds a\n"
          "trajectory (id 7) and it publishes deck 1 of unit 1 from the start. Runs until interrupted.\n"
          "\n"
          "System:\n"
          "  --system-name NAME      name the system answers to (default SimSystem)\n"
          "  --serial N              serial number of a unit; repeat for several units (default 1000)\n"
          "  --module-name NAME      module name of the units, numbered -1, -2... when there are several\n"
          "  --module-type N         module type the units report (default 1)\n"
          "  --port-delta N          offset added to every base port (default 0)\n"
          "  --port-key N            port key: bits 24-31 UDP bank, 16-23 TCP bank, 0-7 non-zero for bank 255\n"
          "  --interface NAME|INDEX  interface for the multicast groups and meters (default: every suitable one)\n"
          "  --listen ADDRESS        accept the links on this address only (default: every address)\n"
          "\n"
          "Meters:\n"
          "  --meter-streams N       number of meter streams, 0 for none (default 1)\n"
          "  --meter-values N        values per stream (default 16)\n"
          "  --meter-period-us N     packet period in microseconds (default 20000)\n"
          "  --system-key N          system ID that the meter packets carry (default 81)\n"
          "  --meter-port N          base port of the meter streams (default 38000)\n"
          "  --compress-meters       send the data packets zlib-compressed ('Z') instead of plain ('G')\n"
          "  --no-clock-stream       do not send the clock stream (255)\n"
          "  --empty                 serve no show: no names, maps or trajectory\n"
          "  --play                  the show's trajectory of channel 1 plays from the start\n"
          "\n"
          "Faults:\n"
          "  --no-pings              answer no discovery ping, name or module query, nor ping-checker ping\n"
          "  --silent-link KIND      the link (automation or controlpoints) reads and drops everything\n"
          "  --no-meters             send no meter packet\n"
          "\n"
          "While running, signals switch faults: SIGUSR1 toggles answering pings, SIGUSR2 toggles the meters,\n"
          "SIGHUP cuts every link; SIGINT and SIGTERM end the program.\n"
          "\n"
          "Other:\n"
          "  --log-level N           console log level, 0 (none) to 6 (trace) (default 4)\n"
          "  --help                  show this text\n",
          program);
}

bool ParseLinkKind(const char* text, LinkKind& kind)
{
   if (strcmp(text, "automation") == 0)
      kind = LinkKind::Automation;
   else if (strcmp(text, "controlpoints") == 0)
      kind = LinkKind::ControlPoints;
   else
      return false;
   return true;
}

bool ParseNumber(const char* text, long long minimum, long long maximum, long long& ret)
{
   char* end = nullptr;
   ret = strtoll(text, &end, 0);
   return (end != text) && (*end == '\0') && (ret >= minimum) && (ret <= maximum);
}

} // namespace

int main(int argc, char** argv)
{
   CompleteSetupSystem css;
   SimSystemConfig config;
   bool answerPings = true, metersRunning = true;
   bool silent[2] = {false, false};
   int logLevel = LOG_LEVEL_INFO;

   for (int i = 1; i < argc; i++)
   {
      const char* opt = argv[i];
      if (strcmp(opt, "--help") == 0)
      {
         PrintHelp(argv[0]);
         return 0;
      }
      const bool flag = (strcmp(opt, "--compress-meters") == 0) || (strcmp(opt, "--no-clock-stream") == 0) ||
                        (strcmp(opt, "--no-pings") == 0) || (strcmp(opt, "--no-meters") == 0) ||
                        (strcmp(opt, "--empty") == 0) || (strcmp(opt, "--play") == 0);
      if (flag)
      {
         if (strcmp(opt, "--compress-meters") == 0) config.compressMeters = true;
         if (strcmp(opt, "--no-clock-stream") == 0) config.clockStream = false;
         if (strcmp(opt, "--no-pings") == 0) answerPings = false;
         if (strcmp(opt, "--no-meters") == 0) metersRunning = false;
         if (strcmp(opt, "--empty") == 0) config.smallShow = false;
         if (strcmp(opt, "--play") == 0) config.playShow = true;
         continue;
      }
      if (i + 1 >= argc)
      {
         fprintf(stderr, "%s: option %s needs a value (see --help)\n", argv[0], opt);
         return 2;
      }
      const char* val = argv[++i];
      long long n = 0;
      bool ok = true;
      if (strcmp(opt, "--system-name") == 0)
         config.systemName = val;
      else if (strcmp(opt, "--module-name") == 0)
         config.moduleName = val;
      else if (strcmp(opt, "--serial") == 0)
         ok = ParseNumber(val, 0, 0xFFFFFFFFLL, n) && config.serialNumbers.AddTail(static_cast<uint32>(n)).IsOK();
      else if (strcmp(opt, "--module-type") == 0)
         ok = ParseNumber(val, INT32_MIN, INT32_MAX, n) && ((config.moduleType = static_cast<int32>(n)), true);
      else if (strcmp(opt, "--port-delta") == 0)
         ok = ParseNumber(val, -65535, 65535, n) && ((config.portDelta = static_cast<int32>(n)), true);
      else if (strcmp(opt, "--port-key") == 0)
         ok = ParseNumber(val, 0, 0xFFFFFFFFLL, n) && ((config.portKey = static_cast<uint32>(n)), true);
      else if (strcmp(opt, "--interface") == 0)
      {
         const unsigned idx = if_nametoindex(val);
         ok = (idx != 0) || ParseNumber(val, 1, 0xFFFFFFFFLL, n);
         config.interfaceIndex = (idx != 0) ? idx : static_cast<uint32>(n);
      }
      else if (strcmp(opt, "--listen") == 0)
         ok = ((config.listenAddress = Inet_AtoN(val)) != invalidIP);
      else if (strcmp(opt, "--meter-streams") == 0)
         ok = ParseNumber(val, 0, 254, n) && ((config.meterStreams = static_cast<uint8>(n)), true);
      else if (strcmp(opt, "--meter-values") == 0)
         ok = ParseNumber(val, 1, 700, n) && ((config.valuesPerStream = static_cast<uint8>(n > 255 ? 255 : n)), true);
      else if (strcmp(opt, "--meter-period-us") == 0)
         ok = ParseNumber(val, 1000, 10000000, n) && ((config.meterPeriodMicros = static_cast<uint64>(n)), true);
      else if (strcmp(opt, "--system-key") == 0)
         ok = ParseNumber(val, INT32_MIN, 0xFFFFFFFFLL, n) && ((config.systemKey = static_cast<int32>(n)), true);
      else if (strcmp(opt, "--meter-port") == 0)
         ok = ParseNumber(val, 1, 65535, n) && ((config.meterBasePort = static_cast<uint16>(n)), true);
      else if (strcmp(opt, "--silent-link") == 0)
      {
         LinkKind kind;
         ok = ParseLinkKind(val, kind);
         if (ok) silent[(kind == LinkKind::Automation) ? 0 : 1] = true;
      }
      else if (strcmp(opt, "--log-level") == 0)
         ok = ParseNumber(val, 0, 6, n) && ((logLevel = static_cast<int>(n)), true);
      else
      {
         fprintf(stderr, "%s: unknown option %s (see --help)\n", argv[0], opt);
         return 2;
      }
      if (!ok)
      {
         fprintf(stderr, "%s: bad value [%s] for %s (see --help)\n", argv[0], val, opt);
         return 2;
      }
   }

   (void)SetConsoleLogLevel(logLevel);
   SimSystem system(config);
   system.SetAnswerPings(answerPings);
   system.SetMetersRunning(metersRunning);
   system.SetLinkSilent(LinkKind::Automation, silent[0]);
   system.SetLinkSilent(LinkKind::ControlPoints, silent[1]);
   const status_t ret = system.Start();
   if (ret.IsError())
   {
      LogTime(LOG_LEVEL_CRITICAL, "SimSystem:  Could not start [%s]\n", ret());
      return 1;
   }
   (void)signal(SIGINT, RequestStop);
   (void)signal(SIGTERM, RequestStop);
   (void)signal(SIGUSR1, TogglePings);
   (void)signal(SIGUSR2, ToggleMeters);
   (void)signal(SIGHUP, RequestCut);
   int pingToggles = 0, meterToggles = 0, cuts = 0;
   while (!_stopRequested)
   {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      for (; pingToggles < _pingToggles; pingToggles++) system.SetAnswerPings(!system.IsAnsweringPings());
      for (; meterToggles < _meterToggles; meterToggles++) system.SetMetersRunning(!system.AreMetersRunning());
      for (; cuts < _cutRequests; cuts++)
      {
         (void)system.CutLink(LinkKind::Automation);
         (void)system.CutLink(LinkKind::ControlPoints);
      }
   }
   system.Stop();
   return 0;
}
