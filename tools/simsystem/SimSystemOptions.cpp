/*
 * Turns the command line into a filled SimSystemOptions and a verdict, and supplies the help text
 * and a search for a port delta that avoids ports in use. Parsing walks argv once from left to
 * right: plain switches are set on the spot, while names and options with a value go through one
 * Reader, which writes into the caller's options and message. The first mistake ends the walk.
 * Limits that depend on several options are checked after the walk, because options may come in
 * any order. After a Help or Refused verdict the options may be partly filled, so only Run means
 * they are complete.
 */
#include "simsystem/SimSystemOptions.h"

#include <net/if.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "corvid/util/NetworkUtilityFunctions.h"

namespace simsystem
{

namespace
{

// Inputs whose meters the streams carry are numbered from 0 in a signed 16-bit address field.
constexpr long long NUM_METER_INPUTS = 32768;

// The match is exact and case-sensitive, with no abbreviations and no splitting at '='. So
// "--serial=5" equals no option and is refused as unknown. Neither pointer may be null.
bool Is(const char* a, const char* b)
{
   return strcmp(a, b) == 0;
}

// The options that consume the next argument. Each name here also has a branch in Reader::Valued,
// and a new option needs both: missing here, it is refused as unknown before its branch is
// reached; missing there, its value is consumed and the refusal comes from the end of Valued.
bool IsValuedOption(const char* opt)
{
   for (const char* o :
        {"--system-name", "--module-name", "--serial", "--module-type", "--port-delta", "--port-key", "--interface",
         "--listen", "--meter-streams", "--meter-values", "--meter-period-us", "--system-key", "--meter-port",
         "--silent-link", "--flood-messages", "--flood-addresses", "--log-level"})
      if (Is(opt, o)) return true;
   return false;
}

/** A whole number, decimal or hexadecimal after "0x" (a leading 0 is no octal prefix: serial 0100 is 100). */
bool ReadNumber(const char* text, long long& ret)
{
   // Steps over one sign so that "-0x10" is seen as hexadecimal too and gives -16. strtoll still
   // gets the whole text and applies the sign itself.
   const char* digits = text + (((*text == '-') || (*text == '+')) ? 1 : 0);
   const bool hex = (digits[0] == '0') && ((digits[1] == 'x') || (digits[1] == 'X'));
   char* end = nullptr;
   // strtoll sets errno on overflow but does not clear it on success, so a value left by an
   // earlier call would make a good number look out of range.
   errno = 0;
   ret = strtoll(text, &end, hex ? 16 : 10);
   // Rejects empty text (end == text), anything after the digits, and overflow. "12ms" stops at
   // 'm'; a bare "0x" parses only the 0 and stops at 'x'. ret is written even then, so callers
   // must look at the result first.
   return (end != text) && (*end == '\0') && (errno == 0);
}

// Checks values and stores them in the caller's options. Its bool methods share one contract:
// whenever one returns false, the message has already been set through Refuse, so the parser can
// return Refused without adding text. It holds references and a borrowed program name, so all
// three must outlive it.
class Reader
{
public:
   Reader(const char* program, SimSystemOptions& options, String& message)
       : _program(program), _options(options), _message(message)
   {
   }

   // Returns the verdict so that the parser can end with "return reader.Refuse(...)"; the bool
   // methods discard it and return false instead.
   SimOptionsVerdict Refuse(const String& what)
   {
      // Put together, not through Arg(): the texts come from the command line and may hold placeholders.
      _message = String(_program) + ": " + what + " (see --help)";
      return SimOptionsVerdict::Refused;
   }

   /** A number within its bounds into ret, else the refusal's message. */
   bool Number(const char* opt, const char* val, long long minimum, long long maximum, long long& ret)
   {
      // Both bounds are inclusive. ret may hold an out-of-range number after a failure, so callers
      // copy it into a narrower field only on success. In the message below val is filled in last,
      // so no later Arg() can act on a placeholder typed in it.
      if (ReadNumber(val, ret) && (ret >= minimum) && (ret <= maximum)) return true;
      (void)Refuse(
          String("%1 takes a whole number from %2 to %3, not [%4]").Arg(opt).Arg(minimum).Arg(maximum).Arg(val));
      return false;
   }

   bool Name(const char* opt, const char* val, String& ret)
   {
      // An empty argument such as "" does not start with '-', so the parser treats it as a name
      // given alone, and it ends here with opt null. That is why there are two wordings.
      if (*val == '\0')
      {
         (void)Refuse((opt != nullptr) ? String("%1 takes a name that is not empty").Arg(opt)
                                       : String("the system name must not be empty"));
         return false;
      }
      ret = val;
      return true;
   }

   /** The system's name, after --system-name (opt) or alone (opt null). */
   bool SystemName(const char* opt, const char* val)
   {
      // A flag is needed because systemName may already hold a default, which would look like a
      // name the user gave. Both spellings share it, so "Alpha --system-name Beta" is refused, and
      // so is the same name given twice.
      if (_nameGiven)
      {
         (void)Refuse(String("the system name is given twice, [") + _options.config.systemName + "] and [" + val +
                      "]: give it once, either alone or after --system-name");
         return false;
      }
      _nameGiven = true;
      return Name(opt, val, _options.config.systemName);
   }

   /** The option with its value; false (with the message) for a mistake. */
   bool Valued(const char* opt, const char* val)
   {
      SimSystemConfig& config = _options.config;
      // Shared by the numeric branches, which read "Number(...) && ((field = n), true)": the
      // narrowing assignment runs only once the bounds have passed, and the comma makes the result
      // true even when the stored value is 0. For most options a repeat overwrites the earlier
      // value; --system-name, --serial and --silent-link differ.
      long long n = 0;
      if (Is(opt, "--system-name")) return SystemName(opt, val);
      if (Is(opt, "--module-name")) return Name(opt, val, config.moduleName);
      if (Is(opt, "--serial"))
      {
         if (!Number(opt, val, 0, UINT32_MAX, n)) return false;
         // Each --serial appends, so the list keeps the order of the command line: "--serial 7
         // --serial 9" gives 7, then 9.
         if (config.serialNumbers.AddTail(static_cast<uint32>(n)).IsOK()) return true;
         (void)Refuse("out of memory");
         return false;
      }
      if (Is(opt, "--module-type"))
         return Number(opt, val, INT32_MIN, INT32_MAX, n) && ((config.moduleType = static_cast<int32>(n)), true);
      if (Is(opt, "--port-delta"))
      {
         // The clients' delta is a signed 16-bit number.
         return Number(opt, val, INT16_MIN, INT16_MAX, n) && ((config.portDelta = static_cast<int32>(n)), true);
      }
      if (Is(opt, "--port-key"))
         return Number(opt, val, 0, UINT32_MAX, n) && ((config.portKey = static_cast<uint32>(n)), true);
      if (Is(opt, "--interface"))
      {
         const unsigned idx = if_nametoindex(val);
         // The name is tried first, so an interface whose name is made of digits wins over the
         // index those digits spell. Only when no interface has that name (idx 0) is the text read
         // as a number from 1, and then nothing here checks that an interface has that index.
         if ((idx == 0) && !(ReadNumber(val, n) && (n >= 1) && (n <= UINT32_MAX)))
         {
            (void)Refuse(String("--interface takes the name or the index of an interface here (`ip link` lists "
                                "them), not [%1]")
                             .Arg(val));
            return false;
         }
         config.interfaceIndex = (idx != 0) ? idx : static_cast<uint32>(n);
         return true;
      }
      if (Is(opt, "--listen"))
      {
         // Stores and tests in one step: invalidIP is the mark of text that is no address, and a
         // refusal follows it.
         if ((config.listenAddress = Inet_AtoN(val)) != invalidIP) return true;
         (void)Refuse(String("--listen takes an IP address of this machine, not [%1]").Arg(val));
         return false;
      }
      if (Is(opt, "--meter-streams"))
         return Number(opt, val, 0, 254, n) && ((config.meterStreams = static_cast<uint8>(n)), true);
      if (Is(opt, "--meter-values"))
         return Number(opt, val, 1, 255, n) && ((config.valuesPerStream = static_cast<uint8>(n)), true);
      if (Is(opt, "--meter-period-us"))
         return Number(opt, val, 1000, 10000000, n) && ((config.meterPeriodMicros = static_cast<uint64>(n)), true);
      // Accepts both the signed and the unsigned way to write 32 bits, hence bounds wider than
      // either type. The cast folds the upper half down: 4294967215 becomes -81.
      if (Is(opt, "--system-key"))
         return Number(opt, val, INT32_MIN, UINT32_MAX, n) && ((config.systemKey = static_cast<int32>(n)), true);
      if (Is(opt, "--meter-port"))
         return Number(opt, val, 1, 65535, n) && ((config.meterBasePort = static_cast<uint16>(n)), true);
      if (Is(opt, "--flood-messages"))
         return Number(opt, val, 1, 20000, n) && ((_options.floodMessages = static_cast<uint32>(n)), true);
      if (Is(opt, "--flood-addresses"))
         return Number(opt, val, 1, 16384, n) && ((_options.floodAddresses = static_cast<uint32>(n)), true);
      if (Is(opt, "--silent-link"))
      {
         // Only sets, never clears, so giving the option once for each kind silences both links.
         if (Is(val, "automation"))
            _options.silentLink[0] = true;
         else if (Is(val, "controlpoints"))
            _options.silentLink[1] = true;
         else
         {
            (void)Refuse(String("--silent-link takes automation or controlpoints, not [%1]").Arg(val));
            return false;
         }
         return true;
      }
      if (Is(opt, "--log-level")) return Number(opt, val, 0, 6, n) && ((_options.logLevel = static_cast<int>(n)), true);
      (void)Refuse(String("unknown option %1").Arg(opt));
      return false;
   }

   /** The values that work together; false (with the message) when they do not. */
   bool Together()
   {
      // Runs once after the whole command line is read. Checked inside Valued, a --port-delta
      // would be judged without a --port-key that follows it.
      const SimSystemConfig& config = _options.config;
      // Every port after the delta must be one: the clients would take it modulo 65536 and look elsewhere. The
      // delta's own bounds keep the lowest (the discovery port) above 3000, so only the highest can leave.
      const struct
      {
         const char* what;
         int32 base;
      } ports[] = {
          {"ping-checker", GetPingPortBase(config)},
          {"automation link's", GetLinkPortBase(config, LinkKind::Automation)},
          {"control-point link's", GetLinkPortBase(config, LinkKind::ControlPoints)},
      };
      // The highest base must be searched for, since the key moves UDP and TCP ports separately.
      // By the help text's figures, UDP bank 20 puts the ping-checker at 37000 + 2000 = 39000,
      // above the control-point link's 38002. On a tie the earlier entry is kept.
      const auto* highest = &ports[0];
      for (const auto& p : ports) highest = (p.base > highest->base) ? &p : highest;
      // With the help text's 38002 as the highest base, a delta of 28000 gives 66002 and is
      // refused, and the message offers 65535 - 38002 = 27533 as the largest.
      const long long top = static_cast<long long>(config.portDelta) + highest->base;
      if (top > 65535)
      {
         // The key is mentioned only when it is set, as it then explains why the limit differs
         // from that of the default ports.
         const String key = (config.portKey != 0) ? String(" and --port-key 0x%1").Arg(config.portKey, "%x") : "";
         (void)Refuse(String("--port-delta %1 puts the %2 port at %3, past 65535: with these ports%4 the delta can "
                             "be at most %5")
                          .Arg(config.portDelta)
                          .Arg(highest->what)
                          .Arg(top)
                          .Arg(key)
                          .Arg(65535 - highest->base));
         return false;
      }
      // For example, 128 streams of 255 values make 32640 and pass; 129 make 32895 and are
      // refused, with 32768 / 255 = 128 as the limit offered. The division cannot be by zero: zero
      // values or zero streams give a product of 0, which never enters the branch.
      const long long meterValues = static_cast<long long>(config.meterStreams) * config.valuesPerStream;
      if (meterValues > NUM_METER_INPUTS)
      {
         (void)Refuse(String("--meter-streams %1 with --meter-values %2 makes %3 meters, past the %4 inputs they "
                             "belong to: with %2 values a stream, --meter-streams can be at most %5")
                          .Arg(static_cast<unsigned>(config.meterStreams))
                          .Arg(static_cast<unsigned>(config.valuesPerStream))
                          .Arg(meterValues)
                          .Arg(NUM_METER_INPUTS)
                          .Arg(NUM_METER_INPUTS / config.valuesPerStream));
         return false;
      }
      return true;
   }

private:
   // Borrowed, not copied: it points into argv[0] or at a literal.
   const char* _program;
   SimSystemOptions& _options;
   String& _message;
   bool _nameGiven = false;
};

} // namespace

// Returns a pointer into path rather than a copy, so it lives only as long as path does. Without a
// slash the whole path comes back; a path ending in a slash gives an empty string.
const char* GetProgramName(const char* path)
{
   const char* slash = strrchr(path, '/');
   return slash ? (slash + 1) : path;
}

// Writes over whatever retOptions already holds, so defaults come from the caller's object.
// retMessage is set only with Refused and is left alone for Run and Help.
SimOptionsVerdict ParseSimSystemOptions(int argc, const char* const* argv, SimSystemOptions& retOptions,
                                        String& retMessage)
{
   // argc can be 0, and then argv[0] names no program; the literal stands in so that messages
   // still start with a name.
   Reader reader(GetProgramName((argc > 0) ? argv[0] : "simsystem"), retOptions, retMessage);
   for (int i = 1; i < argc; i++)
   {
      const char* opt = argv[i];
      // Takes effect only when the walk reaches it: a mistake before it is refused first, while
      // one after it is never seen. Following an option that takes a value, "--help" is that
      // value, because the last branch below consumes the next argument whatever it looks like.
      // That is also how "--port-delta -5" works.
      if (Is(opt, "--help")) return SimOptionsVerdict::Help;
      if (Is(opt, "--compress-meters"))
         retOptions.config.compressMeters = true;
      else if (Is(opt, "--no-clock-stream"))
         retOptions.config.clockStream = false;
      else if (Is(opt, "--no-pings"))
         retOptions.answerPings = false;
      else if (Is(opt, "--no-meters"))
         retOptions.metersRunning = false;
      else if (Is(opt, "--empty"))
         retOptions.config.smallShow = false;
      else if (Is(opt, "--play"))
         retOptions.config.playShow = true;
      else if (opt[0] != '-')
      {
         // Not an option: the system's name, as a user who types `simsystem Alpha` means.
         if (!reader.SystemName(nullptr, opt)) return SimOptionsVerdict::Refused;
      }
      else if (!IsValuedOption(opt))
         return reader.Refuse(String("unknown option %1").Arg(opt));
      else if (i + 1 >= argc)
         return reader.Refuse(String("option %1 needs a value").Arg(opt));
      else if (!reader.Valued(opt, argv[++i]))
         return SimOptionsVerdict::Refused;
   }
   return reader.Together() ? SimOptionsVerdict::Run : SimOptionsVerdict::Refused;
}

// Tries deltas upward from the configuration's own. retDelta is written only on success.
bool GetClearPortDelta(const SimSystemConfig& config, int32& retDelta)
{
   // These are the ports with the current delta already applied, so adding a step to each gives
   // its port under the new delta.
   const int32 ports[] = {static_cast<int32>(ComputeDiscoveryPort(config)), static_cast<int32>(ComputePingPort(config)),
                          static_cast<int32>(ComputeLinkPort(config, LinkKind::Automation)),
                          static_cast<int32>(ComputeLinkPort(config, LinkKind::ControlPoints))};
   int32 highest = 0;
   for (const int32 p : ports) highest = (p > highest) ? p : highest;
   // Stops when the highest port would pass 65535 or the delta would leave the signed 16-bit range
   // that --port-delta accepts. A delta already at 32767 therefore fails at once.
   for (int32 step = 1; (highest + step <= 65535) && (config.portDelta + step <= INT16_MAX); step++)
   {
      // Compares every moved port with every present one, UDP and TCP alike. With 36000, 37000,
      // 38001 and 38002, step 1 fails because 38001 + 1 is 38002; step 2 gives 36002, 37002, 38003
      // and 38004, all free of the old four, so a delta of 0 becomes 2.
      bool clear = true;
      for (const int32 moved : ports)
         for (const int32 p : ports) clear = clear && (moved + step != p);
      if (clear)
      {
         retDelta = config.portDelta + step;
         return true;
      }
   }
   return false;
}

String GetSimSystemHelp(const char* program)
{
   // The bounds and defaults in this text are written by hand, so a change to a limit in Reader,
   // to a default or to an option's name has to be repeated here. %1 in the usage line is the only
   // placeholder, filled with the file name of the program's path.
   return String(
              "Usage: %1 [NAME] [options]\n"
              "A simulated processor system named NAME (default SimSystem): answers discovery pings, name and module\n"
              "queries, serves the automation and control-point links and the ping-checker port, and sends meter\n"
              "streams. Its automation tree holds a trajectory (id 7) and it publishes deck 1 of unit 1 from the "
              "start.\n"
              "Runs until interrupted.\n"
              "\n"
              "Discovery and the meters are multicast: run it where an interface can carry multicast, best inside a\n"
              "private network namespace with a veth pair, as `make run` does (scripts/run-plugin), never on the\n"
              "machine's own interfaces. Its ports: discovery 36000 (UDP), ping-checker 37000 (UDP), automation link\n"
              "38001 and control-point link 38002 (TCP), each moved by --port-delta, all but discovery also by the\n"
              "banks of --port-key.\n"
              "\n"
              "A number N is decimal, or hexadecimal after 0x (a leading 0 is no octal prefix).\n"
              "\n"
              "System:\n"
              "  NAME                    name the system answers to, not empty (default SimSystem)\n"
              "  --system-name NAME      the same, also for a name that starts with '-'\n"
              "  --serial N              serial number of a unit, 0 to 4294967295; repeat for several units (default\n"
              "                          1000 plus how far --port-delta and --port-key move the automation link's\n"
              "                          port, modulo 65536: systems on one host each have their own)\n"
              "  --module-name NAME      module name of the units, numbered -1, -2... when there are several\n"
              "  --module-type N         module type the units report, -2147483648 to 2147483647 (default 1)\n"
              "  --port-delta N          added to every port, -32768 to 32767 as the clients' delta, the highest\n"
              "                          port staying at or below 65535 (default 0); a client finds the system\n"
              "                          only with the same delta\n"
              "  --port-key N            port key: bits 24-31 UDP bank, 16-23 TCP bank (each bank adds 100 to the\n"
              "                          ports), 0-7 non-zero for bank 255; clients that find the system by name\n"
              "                          follow it (default 0)\n"
              "  --interface NAME|INDEX  interface for the multicast groups and meters (default: every suitable one)\n"
              "  --listen ADDRESS        accept the links on this address only (default: every address)\n"
              "\n"
              "Meters:\n"
              "  --meter-streams N       number of meter streams, 0 to 254 (0: none) (default 1)\n"
              "  --meter-values N        values per stream, 1 to 255 (default 16); the streams carry the meters of\n"
              "                          inputs 0 to 32767, so streams times values is at most 32768\n"
              "  --meter-period-us N     packet period in microseconds, 1000 to 10000000 (default 20000)\n"
              "  --system-key N          system ID that the meter packets carry, -2147483648 to 4294967295 (taken as\n"
              "                          32 bits: 4294967295 is -1) (default 81)\n"
              "  --meter-port N          the streams' target port, 1 to 65535 (default 38000): stream n goes to port\n"
              "                          ((N + n) modulo 45536) + 20000, as the clients compute it, so 58000 for\n"
              "                          stream 0 by default\n"
              "  --compress-meters       send the data packets zlib-compressed ('Z') instead of plain ('G')\n"
              "  --no-clock-stream       do not send the clock stream (255)\n"
              "  --empty                 serve no show: no names, maps or trajectory\n"
              "  --play                  the show's trajectory of channel 1 plays from the start\n"
              "\n"
              "Faults:\n"
              "  --no-pings              answer no discovery ping, name or module query, nor ping-checker ping\n"
              "  --silent-link KIND      the link (automation or controlpoints) reads and drops everything\n"
              "  --no-meters             send no meter packet\n"
              "  --flood-messages N      the list messages a flood sends each control-point link, 1 to 20000\n"
              "                          (default 10000)\n"
              "  --flood-addresses N     the addresses each of them lists, 1 to 16384 (default 4000): every address\n"
              "                          the link follows, then the same points of other instances\n"
              "\n"
              "While running, signals switch faults: SIGUSR1 toggles answering pings, SIGUSR2 toggles the meters,\n"
              "SIGHUP cuts every link, SIGRTMIN floods the control-point links (--flood-messages) and SIGRTMIN+1 cuts\n"
              "them once they have written all they hold; SIGINT and SIGTERM end the program.\n"
              "\n"
              "Other:\n"
              "  --log-level N           console log level, 0 to 6 (0: none, 6: trace) (default 4)\n"
              "  --help                  show this text\n"
              "\n"
              "A mistake in the options ends it with status 2, a failure to start with status 1.\n")
       .Arg(GetProgramName(program));
}

} // namespace simsystem
