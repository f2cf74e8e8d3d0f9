// Reads arbitrary bytes as datagrams arriving on a discovery socket, hands every accepted reply to the discovery
// manager and its reports through the module to two targets, and reads each datagram as a module-query reply too.
// Input: [pattern byte] then records [uint16 sender port][uint16 length][datagram]; a length of 0xFFFF takes no
// bytes and lets a day pass, so that every stream expires.
// An accepted discovery reply must be a '!Pr5' message whose first "sernum" is the serial number handed on, whose
// only "source" is the true sender, and whose flat form reads back the same. After each report the targets (one
// attached from the start, one attached part way) must know exactly the systems of the live streams, each with one
// "modinfo" per serial number of that system; the first target is told, at each update, exactly what the earlier
// reduction of every stream reports (the same systems, results and order). A module-query reply must match the patterns
// the pattern byte picks exactly when a shell-style match of its names (and its type, when one is asked for) says so.
#include <fnmatch.h>
#include <map>
#include <set>
#include <string>

#include "FuzzSupport.h"
#include "corvid/regex/StringMatcher.h"
#include "corvid/system/SetupSystem.h"
#include "corvid/util/TimeUtilityFunctions.h"
#include "qorvcommon/glue/CoreDiscoveryManagerSession.h"
#include "qorvcommon/glue/CoreDiscoveryModule.h"
#include "qorvcommon/glue/CoreDiscoverySession.h"
#include "qorvcommon/glue/IDiscoveryNotificationTarget.h"
#include "qorvcommon/glue/ModuleAddressDiscovery.h"
#include "support/EarlierDiscoveryReduction.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

constexpr uint64 PING_INTERVAL = 1000000;
constexpr uint64 ONE_DAY = 24ULL * 3600 * 1000000;
constexpr uint16 TIME_PASSES = 0xFFFF;

/** Dispatches only when the harness says so, on the harness's thread. */
class ManualMechanism : public ICallbackMechanism
{
protected:
   void SignalDispatchThread() override {}
};

/** What a target was told: system name -> the serial numbers of its "modinfo" values. */
class ViewTarget : public IDiscoveryNotificationTarget
{
public:
   void DiscoveryUpdate(const String& systemName, const MessageRef& result) override
   {
      const std::string name(systemName.Cstr());
      calls.emplace_back(name, result);
      if (result() == nullptr)
      {
         FUZZ_CHECK(view.erase(name) == 1); // only a known system can be lost
         return;
      }
      std::set<uint32>& serials = view[name];
      serials.clear();
      MessageRef unit;
      for (uint32 i = 0; result()->FindMessage("modinfo", i, unit).IsOK(); i++)
      {
         int32 serial = 0;
         String unitName;
         FUZZ_CHECK(unit()->FindInt32("sernum", serial).IsOK());
         FUZZ_CHECK(unit()->FindString("systemname", unitName).IsOK() && (unitName == systemName));
         FUZZ_CHECK(serials.insert(static_cast<uint32>(serial)).second); // one value per unit
      }
      FUZZ_CHECK(!serials.empty());
   }

   std::map<std::string, std::set<uint32>> view;
   earlier_discovery::Reports calls; ///< since the harness last cleared them
};

void CheckSameReports(const earlier_discovery::Reports& told, const earlier_discovery::Reports& expected)
{
   FUZZ_CHECK(told.size() == expected.size());
   for (size_t i = 0; i < told.size(); i++)
   {
      FUZZ_CHECK(told[i].first == expected[i].first);
      FUZZ_CHECK(!earlier_discovery::ResultsDiffer(told[i].second, expected[i].second));
   }
}

/** The live streams, as the manager should hold them: (sender port, serial number) -> system name, if any. */
struct Stream
{
   bool named;
   std::string name;
};
using Streams = std::map<std::pair<uint16, uint32>, Stream>;

std::map<std::string, std::set<uint32>> ExpectedView(const Streams& streams)
{
   std::map<std::string, std::set<uint32>> ret;
   for (const auto& [key, stream] : streams)
      if (stream.named) ret[stream.name].insert(key.second);
   return ret;
}

void CheckAcceptedReply(const MessageRef& reply, uint32 serial, const IPAddressAndPort& sender)
{
   FUZZ_CHECK(reply() != nullptr);
   FUZZ_CHECK(reply()->what == DISCOVERY_REPLY_WHAT);
   int32 first = 0;
   FUZZ_CHECK(reply()->FindInt32("sernum", first).IsOK());
   FUZZ_CHECK(static_cast<uint32>(first) == serial);
   uint32 numSources = 0;
   FUZZ_CHECK(reply()->GetInfo("source", nullptr, &numSources).IsOK());
   FUZZ_CHECK(numSources == 1);
   String source;
   FUZZ_CHECK(reply()->FindString("source", source).IsOK());
   FUZZ_CHECK(source == sender.ToString(true, true));
   (void)corvid_fuzz::CheckRoundTrip(*reply());
}

// Patterns of plain wildcards only, whose meaning fnmatch() shares.
const char* const SYSTEM_PATTERNS[] = {"*", "Studio", "Stu*", "*o", "?tudio", "S*d*o", "Hall?", "*"};
const char* const MODULE_PATTERNS[] = {"*", "Engine", "Eng*", "*ne", "E?gine", "*"};

void CheckModuleReply(const Message& reply, uint8 patternByte)
{
   const char* systemPattern = SYSTEM_PATTERNS[patternByte % 8];
   const char* modulePattern = MODULE_PATTERNS[(patternByte >> 3) % 6];
   String systemName, moduleName;
   (void)reply.FindString("systemname", systemName);
   (void)reply.FindString("mlname", moduleName);
   int32 type = 0;
   (void)reply.FindInt32("mltype", type);
   uint32 askedType = 0; // any type
   switch (patternByte >> 6)
   {
   case 1:
      askedType = static_cast<uint32>(type);
      break;
   case 2:
      askedType = static_cast<uint32>(type) + 1;
      break;
   case 3:
      askedType = 7;
      break;
   default:
      break;
   }
   const bool expected = (fnmatch(systemPattern, systemName.Cstr(), 0) == 0) &&
                         (fnmatch(modulePattern, moduleName.Cstr(), 0) == 0) &&
                         ((askedType == 0) || (askedType == static_cast<uint32>(type)));
   FUZZ_CHECK(ModuleReplyMatches(reply, StringMatcher(systemPattern), StringMatcher(modulePattern), askedType) ==
              expected);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
   corvid_fuzz::UsePlainSchedule(argc, argv);
   static CompleteSetupSystem* const setup = new CompleteSetupSystem; // sessions need it; kept for the process
   (void)setup;
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   if ((size < 1) || (size > 65536)) return 0;
   const uint8 patternByte = data[0];
   const IPAddressAndPort group(IPAddress(0x123, 0xff12000000000000ULL, 3), 36000);

   ManualMechanism mechanism;
   CoreDiscoveryModule module(&mechanism);
   FUZZ_CHECK(module.GetImplementation() != nullptr);
   module.SetDispatchSlice(DispatchSliceSetting{CORVID_TIME_NEVER}); // each dispatch tells all, however slow the build
   CoreDiscoveryManagerSession manager(module.GetImplementation(), PING_INTERVAL);
   ViewTarget early, late;
   early.SetDiscoveryModule(&module);

   Streams streams;
   Hashtable<String, MessageRef> earlierReported;
   uint64 clock = GetRunTime64();
   uint32 numReports = 0;
   const auto report = [&](bool timePasses)
   {
      if (timePasses)
      {
         clock += ONE_DAY;
         manager.Pulse(AbstractReflectSession::PulseArgs(clock, clock));
         streams.clear();
      }
      else
         manager.UpdateResultSet();
      early.calls.clear();
      mechanism.DispatchCallbacks();
      CheckSameReports(early.calls, earlier_discovery::UpdateFrom(manager.GetRawResults(), earlierReported));
      if (++numReports == 2) late.SetDiscoveryModule(&module);
      const std::map<std::string, std::set<uint32>> expected = ExpectedView(streams);
      FUZZ_CHECK(early.view == expected);
      if (numReports >= 2)
      {
         mechanism.DispatchCallbacks(); // the late target is given the known systems
         FUZZ_CHECK(late.view == expected);
      }
   };

   for (size_t at = 1; at + 4 <= size;)
   {
      const uint16 port = LoadLittleEndian<uint16>(data + at);
      const uint16 length = LoadLittleEndian<uint16>(data + at + 2);
      at += 4;
      if (length == TIME_PASSES)
      {
         report(true);
         continue;
      }
      const uint32 numBytes = static_cast<uint32>(std::min<size_t>(length, size - at));
      const uint8* bytes = data + at;
      at += numBytes;
      if (numBytes > DISCOVERY_RECEIVE_BUFFER_SIZE) continue; // a socket hands out no more

      const IPAddressAndPort sender(IPAddress(0x1234, 0xfe80000000000000ULL, 3), port);
      MessageRef reply;
      uint32 serial = 0;
      if (ParseDiscoveryReply(bytes, numBytes, sender, reply, serial).IsOK())
      {
         CheckAcceptedReply(reply, serial, sender);
         manager.RawDiscoveryResultReceived(group, sender, serial, reply);
         const std::pair<uint16, uint32> key(port, serial);
         if ((streams.size() < DISCOVERY_MAX_RAW_RESULTS) || (streams.count(key) > 0))
         {
            String name;
            const bool named = reply()->FindString("systemname", name).IsOK();
            streams[key] = Stream{named, std::string(named ? name.Cstr() : "")};
         }
         report(false);
      }

      Message asModuleReply;
      if (asModuleReply.Unflatten(bytes, numBytes).IsOK()) CheckModuleReply(asModuleReply, patternByte);
   }
   report(false);
   return 0;
}
