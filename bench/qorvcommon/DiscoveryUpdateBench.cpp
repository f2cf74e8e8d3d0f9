// Times what one changed discovery reply costs the discovery thread: the reply taken in and the update that reports
// its system, with 1, 64 and 4096 streams held (an address's 64 units, then 64 addresses of 64 units; each unit a
// system of its own), and with 4096 held where the changed unit's system holds all 64 units of its address, or every
// stream (64 addresses naming one system: the most a system can cost). As the
// manager does it now (only the systems the reply leaves and joins are reduced again) and as it did before (every
// stream sorted and reduced at each update: the tests' reference, tests/support/EarlierDiscoveryReduction.h).
//   qorvcommon_DiscoveryUpdateBench [--benchmark_repetitions=3]
#include <cstdio>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "corvid/system/SetupSystem.h"
#include "qorvcommon/glue/CoreDiscoveryImplementation.h"
#include "qorvcommon/glue/CoreDiscoveryManagerSession.h"
#include "qorvcommon/glue/CoreDiscoveryModule.h"
#include "support/EarlierDiscoveryReduction.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

using RawDiscoveryKey = CoreDiscoveryManagerSession::RawDiscoveryKey;

constexpr uint64 INTERVAL = 500000;

const IPAddressAndPort GROUP(IPAddress(0xbeadcededeedfeedULL, 0xff12000000000000ULL, 2), 36000);

/** One stream of the table: its key and its reply. */
struct Stream
{
   RawDiscoveryKey key;
   MessageRef reply;
};

MessageRef MakeReply(uint32 serial, const char* systemName, int32 extra)
{
   MessageRef m = GetMessageFromPool(DISCOVERY_REPLY_WHAT);
   (void)m()->AddInt32("sernum", static_cast<int32>(serial));
   (void)m()->AddString("systemname", systemName);
   (void)m()->AddString("mlname", "Engine");
   (void)m()->AddInt32("mltype", 7);
   (void)m()->AddInt32("portkey", 0);
   (void)m()->AddInt32("numunits", 1);
   (void)m()->AddInt32("extra", extra);
   (void)m()->AddString("source", "[fe80::1%2]:36000");
   return m;
}

/** How the units of the streams name their systems. */
enum class Systems
{
   unitEach,
   addressEach,
   one,
};

/** numStreams streams, up to 64 units from each address, naming their systems as told. */
std::vector<Stream> MakeStreams(uint32 numStreams, Systems systems)
{
   std::vector<Stream> ret;
   for (uint32 i = 0; i < numStreams; i++)
   {
      const uint32 address = i / DISCOVERY_MAX_RAW_RESULTS_PER_ADDRESS,
                   unit = i % DISCOVERY_MAX_RAW_RESULTS_PER_ADDRESS;
      const IPAddressAndPort source(IPAddress(0x1000 + address, 0xfe80000000000000ULL, 2), 36000);
      char system[32] = "System";
      if (systems == Systems::addressEach)
         snprintf(system, sizeof(system), "System %u", static_cast<unsigned>(address));
      else if (systems == Systems::unitEach)
         snprintf(system, sizeof(system), "System %u.%u", static_cast<unsigned>(address), static_cast<unsigned>(unit));
      ret.push_back(Stream{RawDiscoveryKey(GROUP, source, 7000 + unit), MakeReply(7000 + unit, system, 0)});
   }
   return ret;
}

/** The changed stream's two replies, taken in turn: each one a change. */
std::vector<MessageRef> Changes(const Stream& s)
{
   String name;
   (void)s.reply()->FindString("systemname", name);
   return {MakeReply(s.key.GetSerialNumber(), name.Cstr(), 1), MakeReply(s.key.GetSerialNumber(), name.Cstr(), 2)};
}

/** The systems that the streams give. */
uint32 NumSystems(uint32 numStreams, Systems systems)
{
   if (systems == Systems::one) return 1;
   return (systems == Systems::addressEach)
              ? (numStreams + DISCOVERY_MAX_RAW_RESULTS_PER_ADDRESS - 1) / DISCOVERY_MAX_RAW_RESULTS_PER_ADDRESS
              : numStreams;
}

void Now(benchmark::State& state, uint32 numStreams, Systems systems)
{
   const std::vector<Stream> streams = MakeStreams(numStreams, systems);
   CoreDiscoveryModule module(nullptr);
   CoreDiscoveryManagerSession manager(module.GetImplementation(), INTERVAL);
   for (const Stream& s : streams)
      manager.RawDiscoveryResultReceived(s.key.GetGroup(), s.key.GetSource(), s.key.GetSerialNumber(), s.reply);
   manager.UpdateResultSet();

   const Stream& changed = streams.back(); // the last of its unit's streams: its reply is the one shown
   const std::vector<MessageRef> changes = Changes(changed);
   const uint64 reducedBefore = manager.GetNumStreamsReduced();
   uint32 i = 0;
   for (auto _ : state)
   {
      manager.RawDiscoveryResultReceived(changed.key.GetGroup(), changed.key.GetSource(), changed.key.GetSerialNumber(),
                                         changes[(i++) & 1]);
      manager.UpdateResultSet();
   }
   state.counters["streams read"] =
       static_cast<double>(manager.GetNumStreamsReduced() - reducedBefore) / static_cast<double>(i);
   if (manager.GetReportedResults().GetNumItems() != NumSystems(numStreams, systems))
      state.SkipWithError("lost systems");
}

void Before(benchmark::State& state, uint32 numStreams, Systems systems)
{
   const std::vector<Stream> streams = MakeStreams(numStreams, systems);
   earlier_discovery::RawResults raw;
   for (const Stream& s : streams)
   {
      CoreDiscoveryManagerSession::RawDiscoveryResult r;
      r._reply = s.reply;
      (void)raw.Put(s.key, r);
   }
   Hashtable<String, MessageRef> reported;
   (void)earlier_discovery::Update(raw, reported);

   const Stream& changed = streams.back(); // the last of its unit's streams: its reply is the one shown
   const std::vector<MessageRef> changes = Changes(changed);
   uint32 i = 0;
   size_t numReports = 0;
   for (auto _ : state)
   {
      CoreDiscoveryManagerSession::RawDiscoveryResult* r = raw.Get(changed.key);
      const MessageRef& reply = changes[(i++) & 1];
      if (earlier_discovery::ResultsDiffer(r->_reply, reply)) r->_reply = reply;
      numReports += earlier_discovery::Update(raw, reported).size();
   }
   state.counters["streams read"] = static_cast<double>(numStreams);
   if (numReports != i) state.SkipWithError("lost reports");
}

struct Shape
{
   const char* label;
   uint32 numStreams;
   Systems systems;
};

const Shape SHAPES[] = {
    {"1 stream", 1, Systems::unitEach},
    {"64 streams", 64, Systems::unitEach},
    {"4096 streams", DISCOVERY_MAX_RAW_RESULTS, Systems::unitEach},
    {"4096 streams, the system of 64", DISCOVERY_MAX_RAW_RESULTS, Systems::addressEach},
    {"4096 streams, one system", DISCOVERY_MAX_RAW_RESULTS, Systems::one},
};

} // namespace

int main(int argc, char** argv)
{
   CompleteSetupSystem setup; // sessions need it
   for (const Shape& shape : SHAPES)
   {
      const std::string name = std::string("changed reply/") + shape.label;
      benchmark::RegisterBenchmark((name + "/before").c_str(),
                                   [shape](benchmark::State& s) { Before(s, shape.numStreams, shape.systems); })
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark((name + "/now").c_str(),
                                   [shape](benchmark::State& s) { Now(s, shape.numStreams, shape.systems); })
          ->Unit(benchmark::kMicrosecond);
   }
   corvid_bench::RecordingReporter reporter;
   if (!corvid_bench::RunAll(argc, argv, reporter)) return 1;

   printf("\nus per changed reply (the least CPU time of the repetitions), streams read per update\n");
   printf("| streams held | before, us | now, us | before / now | streams read now |\n|---|--:|--:|--:|--:|\n");
   for (const Shape& shape : SHAPES)
   {
      const std::string name = std::string("changed reply/") + shape.label;
      printf("| %s | %.2f | %.2f | %.0f | %.0f |\n", shape.label, reporter.Time(name + "/before"),
             reporter.Time(name + "/now"), reporter.Ratio(name + "/before", name + "/now"),
             reporter.Counter(name + "/now", "streams read"));
   }
   return 0;
}
