// The simulated processor system as a program: runs until interrupted.
#include <net/if.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "corvid/system/SetupSystem.h"
#include "corvid/util/LogCallback.h"
#include "corvid/util/SysLog.h"
#include "simsystem/SimSystem.h"
#include "simsystem/SimSystemOptions.h"

using namespace simsystem;

namespace
{

std::atomic<bool> _stopRequested{false};
std::atomic<int> _pingToggles{0}, _meterToggles{0}, _cutRequests{0}, _floodRequests{0}, _writtenCutRequests{0};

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
void RequestFlood(int)
{
   _floodRequests++;
}
void RequestWrittenCut(int)
{
   _writtenCutRequests++;
}

void RequestStop(int)
{
   _stopRequested = true;
}

/** After the advice of other ports (a delta, when one was found, and the key): the system started so is one of its
 *  own, listed apart from the first, as its serial number follows its ports; one whose --serial was given needs
 *  another one too. */
void ReportAdvisedSerials(const SimSystemConfig& config, bool deltaAdvised, int32 delta)
{
   if (config.serialNumbers.HasItems())
   {
      fprintf(stderr, "Give it another --serial too: clients take systems of one serial number on one host for one.\n");
      return;
   }
   SimSystemConfig keyed = config;
   keyed.portKey = 0x01010000;
   SimSystemConfig moved = config;
   moved.portDelta = delta;
   if (deltaAdvised)
      fprintf(stderr,
              "Either way it is a system of its own, listed apart from the first: its serial number follows its\n"
              "ports (%u with that delta, %u with that key), unless --serial gives one.\n",
              static_cast<unsigned>(GetDefaultSerialNumber(moved)),
              static_cast<unsigned>(GetDefaultSerialNumber(keyed)));
   else
      fprintf(stderr,
              "It is then a system of its own, listed apart from the first: its serial number follows its ports\n"
              "(%u with that key), unless --serial gives one.\n",
              static_cast<unsigned>(GetDefaultSerialNumber(keyed)));
}

/** Says in words why the system could not start, and what to do about it. */
void ReportStartFailure(const char* program, const SimSystemConfig& config, const SimStartFailure& f, status_t ret)
{
   using Kind = SimStartFailure::Kind;
   if (f.kind == Kind::NoMulticastGroup)
   {
      if (config.interfaceIndex == 0)
         fprintf(
             stderr,
             "%s: discovery needs a network interface that can carry multicast, and none here can (loopback\n"
             "cannot). Run it where one can, best in a private network namespace with a veth pair, as `make run`\n"
             "does (scripts/run-plugin):\n"
             "  unshare --user --map-root-user --net   (as root: unshare --net)\n"
             "  ip link set lo up; ip link add cv0 type veth peer name cv1; ip link set cv0 up; ip link set cv1 up\n"
             "  %s --interface cv1 ...\n",
             program, program);
      else
      {
         // Looked up first: the order in which a call's arguments are evaluated is unspecified.
         char name[IF_NAMESIZE] = "";
         const bool named = (if_indextoname(config.interfaceIndex, name) != nullptr);
         fprintf(stderr,
                 "%s: discovery could not join its multicast group on interface %u%s%s%s: it is down, cannot carry\n"
                 "multicast, or is no interface here. Choose one that is UP and MULTICAST in `ip link` with\n"
                 "--interface, or run it in a private network namespace with a veth pair, as `make run` does.\n",
                 program, config.interfaceIndex, named ? " (" : "", named ? name : "", named ? ")" : "");
      }
      return;
   }
   if (f.kind == Kind::PortUnavailable)
   {
      const char* proto = f.tcp ? "TCP" : "UDP";
      int32 delta = 0;
      const bool deltaAdvised = (f.error == EADDRINUSE) && GetClearPortDelta(config, delta);
      if (f.error == EADDRINUSE)
      {
         if (deltaAdvised)
            fprintf(stderr,
                    "%s: port %u (the %s's, %s) is taken by another program,\n"
                    "most likely another simulated system. Stop that one, or choose other ports for this one:\n"
                    "--port-delta %d moves every port of this one clear of the ports it has now (clients then need\n"
                    "the same delta), or --port-key 0x01010000 moves the links and the ping-checker up one bank (by\n"
                    "100), which clients that find the system by name follow.\n",
                    program, f.port, f.what, proto, static_cast<int>(delta));
         else
            fprintf(stderr,
                    "%s: port %u (the %s's, %s) is taken by another program,\n"
                    "most likely another simulated system. Stop that one, or choose other ports for this one with\n"
                    "--port-key 0x01010000, which moves the links and the ping-checker up one bank (by 100).\n",
                    program, f.port, f.what, proto);
         ReportAdvisedSerials(config, deltaAdvised, delta);
      }
      else if ((f.error == EADDRNOTAVAIL) && (config.listenAddress != invalidIP))
         fprintf(stderr, "%s: the --listen address %s is no address of this machine (`ip address` lists them).\n",
                 program, Inet_NtoA(config.listenAddress).Cstr());
      else
         fprintf(stderr, "%s: port %u (the %s's, %s) could not be opened: %s.\n", program, f.port, f.what, proto,
                 strerror(f.error));
      return;
   }
   fprintf(stderr, "%s: could not start [%s]\n", program, ret());
}

/** The console's lines while the system starts, held: after a failed start they go to standard error, before the
 *  message that says why, and after a start to standard output, as every later line does. */
class HeldStartLines : public LogLineCallback
{
public:
   explicit HeldStartLines(int level) : _level(level) {}

   void LogLine(const LogCallbackArgs& args) override
   {
      if (args.logLevel > _level) return;
      char preamble[128];
      GetStandardLogLinePreamble(preamble, args);
      _lines += preamble;
      _lines += args.text;
      _lines += "\n";
   }

   void WriteTo(FILE* out) const
   {
      fputs(_lines.Cstr(), out);
      fflush(out);
   }

private:
   const int _level;
   String _lines;
};

} // namespace

int main(int argc, char** argv)
{
   CompleteSetupSystem css;
   SimSystemOptions options;
   String message;
   const char* program = GetProgramName((argc > 0) ? argv[0] : "simsystem"); // argv[0] is null for argc 0
   switch (ParseSimSystemOptions(argc, argv, options, message))
   {
   case SimOptionsVerdict::Help:
      fputs(GetSimSystemHelp(program).Cstr(), stdout);
      return 0;
   case SimOptionsVerdict::Refused:
      fprintf(stderr, "%s\n", message.Cstr());
      return 2;
   case SimOptionsVerdict::Run:
      break;
   }

   // Before the start: a signal that comes once the ports are open (a client may see them at once) is taken, not
   // left to its default, which would end the program without its stop.
   (void)signal(SIGINT, RequestStop);
   (void)signal(SIGTERM, RequestStop);
   (void)signal(SIGUSR1, TogglePings);
   (void)signal(SIGUSR2, ToggleMeters);
   (void)signal(SIGHUP, RequestCut);
   (void)signal(SIGRTMIN, RequestFlood);
   (void)signal(SIGRTMIN + 1, RequestWrittenCut);
   // The console is held from here until the system has started (or failed to).
   (void)SetConsoleLogLevel(LOG_LEVEL_NONE);
   HeldStartLines* held = new HeldStartLines(options.logLevel);
   const LogCallbackRef heldRef(held);
   (void)PutLogCallback(heldRef);
   SimSystem system(options.config);
   system.SetAnswerPings(options.answerPings);
   system.SetMetersRunning(options.metersRunning);
   system.SetLinkSilent(LinkKind::Automation, options.silentLink[0]);
   system.SetLinkSilent(LinkKind::ControlPoints, options.silentLink[1]);
   const status_t ret = system.Start();
   (void)RemoveLogCallback(heldRef);
   held->WriteTo(ret.IsError() ? stderr : stdout);
   (void)SetConsoleLogLevel(options.logLevel);
   if (ret.IsError())
   {
      ReportStartFailure(program, options.config, system.GetStartFailure(), ret);
      return 1;
   }
   int pingToggles = 0, meterToggles = 0, cuts = 0, floods = 0, writtenCuts = 0;
   bool cutOnceWritten = false;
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
      for (; floods < _floodRequests; floods++)
         (void)system.FloodControlPointLinks(options.floodMessages, options.floodAddresses);
      for (; writtenCuts < _writtenCutRequests; writtenCuts++) cutOnceWritten = true;
      if (cutOnceWritten && system.CutLinkOnceWritten(LinkKind::ControlPoints)) cutOnceWritten = false;
   }
   system.Stop();
   return 0;
}
