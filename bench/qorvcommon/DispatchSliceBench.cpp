// How long a turn of the owner's thread a connection's backlog of replies takes: a backlog of costly replies (each
// keeps the thread busy for a set time, as a costly message of the system does in the gateways) handed on by the
// connection's callbacks until none waits, each callback timed; "now" is the connection as it is (a slice of 4 ms
// per callback, then another callback), "before" the whole backlog in one callback, as it was (a slice that is never
// spent). And what the slice costs an ordinary reply: a values-updated message of one address through the real
// gateway chains, and the clock read the slice adds to each reply.
#include <algorithm>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "ReceiverGateways.h"
#include "corvid/system/DispatchSlice.h"
#include "qorvcommon/gateways/NetworkControlPointValueUpdateGateway.h"
#include "qorvcommon/glue/CompleteCoreConnectionGateways.h"
#include "qorvcommon/glue/CoreConnectionImplementation.h"
#include "qorvcommon/glue/CoreConnectionModule.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "qorvcommon/sets/SetsCommand.h"
#include "qorvcommon/sets/SingleValueSet.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

/** Dispatches nothing by itself: the program calls the connection's callbacks. */
class ManualMechanism : public ICallbackMechanism
{
protected:
   void SignalDispatchThread() override {}
};

/** Keeps the thread busy for costMicros per reply. */
class CostlyReceiver : public INetworkReceiver
{
public:
   void BeginNetworkReceiveBatch(void*) override {}
   status_t MessageReceivedFromNetwork(const MessageRef&, void*) override
   {
      const uint64 end = GetRunTime64() + costMicros;
      while (GetRunTime64() < end)
      {
      }
      received++;
      return B_NO_ERROR;
   }
   void EndNetworkReceiveBatch(void*) override {}
   void ConnectedToNetwork(void*) override {}
   void DisconnectedFromNetwork(void*) override {}

   uint64 costMicros = 0;
   uint64 received = 0;
};

using CostlyGateways = ReceiverGateways<CostlyReceiver>;

struct BacklogCase
{
   const char* name;
   uint32 replies;
   uint64 costMicros;
};

const BacklogCase backlogCases[] = {
    {"2000 replies of 1 ms", 2000, 1000},
    {"20000 replies of 50 us", 20000, 50},
    {"20 replies of 100 ms", 20, 100000},
};

/** Hands a backlog on in callbacks until none waits: the number of callbacks, the longest, the 99th percentile and
 *  the median (wall time: on a busy machine a callback also counts the time the thread was not running). */
void HandOnBacklog(benchmark::State& state, bool sliced)
{
   const BacklogCase& c = backlogCases[state.range(0)];
   std::vector<uint64> turns;
   uint64 total = 0;
   for (auto _ : state)
   {
      ManualMechanism mechanism;
      CoreConnectionModule module(&mechanism, IPAddressAndPortKey(localhostIP, 0x00030000), &CostlyGateways::Make);
      CoreConnectionImplementation& impl = *module.GetImplementation();
      static_cast<CostlyGateways*>(impl.GetGateways())->receiver.costMicros = c.costMicros;
      if (!sliced) impl.SetDispatchSlice(DispatchSliceSetting{CORVID_TIME_NEVER, nullptr});
      for (uint32 i = 0; i < c.replies; i++) impl.EnqueueReplyMessage(false, GetMessageFromPool(i));
      turns.clear();
      const uint64 start = GetRunTime64();
      while (impl.GetNumQueuedReplyBytes(false) > 0)
      {
         const uint64 before = GetRunTime64();
         impl.DispatchCallbacks(CORE_CONNECTION_BIT_REPLIES);
         turns.push_back(GetRunTime64() - before);
      }
      total = GetRunTime64() - start;
   }
   std::sort(turns.begin(), turns.end());
   const auto ms = [](uint64 micros) { return static_cast<double>(micros) / 1000.0; };
   state.counters["callbacks"] = static_cast<double>(turns.size());
   state.counters["longest_ms"] = ms(turns.back());
   state.counters["p99_ms"] = ms(turns[turns.size() * 99 / 100]);
   state.counters["median_ms"] = ms(turns[turns.size() / 2]);
   state.counters["total_ms"] = ms(total);
}

void BM_Backlog_now(benchmark::State& state)
{
   HandOnBacklog(state, true);
}
void BM_Backlog_before(benchmark::State& state)
{
   HandOnBacklog(state, false);
}
BENCHMARK(BM_Backlog_now)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Backlog_before)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

class CountingSubscriber : public IControlPointValueSubscriber
{
public:
   void ControlPointValueUpdated(const ControlPointAddress&, const ControlPointValue&) override { callbacks++; }
   uint64 callbacks = 0;
};

/** Ordinary replies through the real chains: values-updated messages of one followed address, 4096 a callback
 *  (the slice is never spent by them), µs per reply. */
void OrdinaryReplies(benchmark::State& state, uint64 sliceMicros)
{
   ManualMechanism mechanism;
   CoreConnectionModule module(&mechanism, IPAddressAndPortKey(localhostIP, 0x00030000),
                               &MakeCompleteCoreConnectionGateways);
   CoreConnectionImplementation& impl = *module.GetImplementation();
   impl.SetDispatchSlice(DispatchSliceSetting{sliceMicros, nullptr});
   const ControlPointAddress followed(1, 2, 3, 4);
   CountingSubscriber subscriber;
   subscriber.SetMixerGateway(module.GetMixerGateway(), true);
   (void)module.GetMixerGateway()->AddMixerSubscription(ListAddressSet(followed), &subscriber);
   ControlPointValue value;
   value.SetValueInt32(1);
   const ListAddressSet addresses(followed);
   const SingleValueSet values(value);
   const MessageRef msg = MakeSetsCommand(CP_REPLY_VALUES_UPDATED, &addresses, &values);
   constexpr uint32 PER_CALLBACK = 4096;
   for (auto _ : state)
   {
      state.PauseTiming();
      for (uint32 i = 0; i < PER_CALLBACK; i++) impl.EnqueueReplyMessage(false, msg);
      state.ResumeTiming();
      impl.DispatchCallbacks(CORE_CONNECTION_BIT_REPLIES);
   }
   state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * PER_CALLBACK);
   state.counters["callbacks_per_reply"] = benchmark::Counter(static_cast<double>(subscriber.callbacks) /
                                                              (static_cast<double>(state.iterations()) * PER_CALLBACK));
   subscriber.SetMixerGateway(nullptr, true);
}

// now: the default slice; a slice of a minute reads the clock after each reply as the default does, and is never
// spent even under valgrind (so that callgrind counts the same replies per callback as unsliced); unsliced: a
// slice that is never spent reads no clock, the earlier work.
void BM_OrdinaryReply_now(benchmark::State& state)
{
   OrdinaryReplies(state, DEFAULT_DISPATCH_SLICE_MICROS);
}
void BM_OrdinaryReply_minute(benchmark::State& state)
{
   OrdinaryReplies(state, SecondsToMicros(60));
}
void BM_OrdinaryReply_unsliced(benchmark::State& state)
{
   OrdinaryReplies(state, CORVID_TIME_NEVER);
}
BENCHMARK(BM_OrdinaryReply_now);
BENCHMARK(BM_OrdinaryReply_minute);
BENCHMARK(BM_OrdinaryReply_unsliced);

/** What the slice adds to each reply: one look at it, a read of the clock. */
void BM_SliceLook(benchmark::State& state)
{
   const DispatchSlice slice{DispatchSliceSetting()};
   uint64 spent = 0;
   for (auto _ : state) spent += slice.IsSpent() ? 1 : 0;
   benchmark::DoNotOptimize(spent);
}
BENCHMARK(BM_SliceLook);

} // namespace

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   corvid_bench::RecordingReporter reporter(true);
   benchmark::RunSpecifiedBenchmarks(&reporter);
   std::printf(
       "\n| backlog | before: callbacks | longest, ms | now: callbacks | median, ms | 99th pct., ms | longest, ms "
       "| all, ms |\n|---|--:|--:|--:|--:|--:|--:|--:|\n");
   for (int i = 0; i < 3; i++)
   {
      const std::string now = "BM_Backlog_now/" + std::to_string(i);
      const std::string before = "BM_Backlog_before/" + std::to_string(i);
      std::printf("| %s | %.0f | %.0f | %.0f | %.2f | %.2f | %.2f | %.0f |\n", backlogCases[i].name,
                  reporter.Counter(before, "callbacks"), reporter.Counter(before, "longest_ms"),
                  reporter.Counter(now, "callbacks"), reporter.Counter(now, "median_ms"),
                  reporter.Counter(now, "p99_ms"), reporter.Counter(now, "longest_ms"),
                  reporter.Counter(now, "total_ms"));
   }
   std::printf("\n| ordinary reply (one address, real chains) | µs |\n|---|--:|\n");
   std::printf("| now (a slice of 4 ms) | %.3f |\n", reporter.Time("BM_OrdinaryReply_now") / 1000.0 / 4096.0);
   std::printf("| before (no slice, no clock read) | %.3f |\n",
               reporter.Time("BM_OrdinaryReply_unsliced") / 1000.0 / 4096.0);
   std::printf("| one look at the slice (ns) | %.1f |\n", reporter.Time("BM_SliceLook"));
   benchmark::Shutdown();
   return 0;
}
