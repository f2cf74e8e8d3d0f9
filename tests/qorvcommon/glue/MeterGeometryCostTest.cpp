// What the geometries a system sends cost the process, end to end through a connection with its real gateways in a
// private network: each a table row changed 50 times, the threads, descriptors, memory and owner's thread time per
// change stay within the row's bounds; geometries past what one may hold are refused and the one held stays with its
// streams; a change that only re-keys a geometry, or changes its blocks, keeps the streams open.
#include <dirent.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ConnectionTestSupport.h"
#include "corvid/util/CpuCeiling.h"
#include "qorvcommon/gateways/BasicControlPointValueUpdateGateway.h"
#include "qorvcommon/gateways/HubAddresses.h"
#include "qorvcommon/glue/CompleteCoreConnectionGateways.h"
#include "qorvcommon/glue/MeteringStreamPool.h"
#include "qorvcommon/mcast/UDPMulticastUpdateGateway.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "qorvcommon/settings/CorePortDelta.h"
#include "support/LogCapture.h"
#include "support/PrivateNetwork.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GEOMETRY_COST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define GEOMETRY_COST_ASAN 1
#endif
#ifdef GEOMETRY_COST_ASAN
#include <sanitizer/allocator_interface.h>
#endif

using namespace connection_test;
using corvid_test::Checks;

namespace geometry_cost_test
{

const ControlPointAddress GEOMETRY_ADDRESS(static_cast<int16>(0x8009), static_cast<int16>(0x801E),
                                           static_cast<int16>(0x8017));

ControlPointAddress InputMeter(int16 n)
{
   return ControlPointAddress(0x800A, 0x801E, n);
}

uint32 CountEntries(const char* dir)
{
   uint32 n = 0;
   if (DIR* d = opendir(dir))
   {
      while (const dirent* e = readdir(d)) n += (e->d_name[0] != '.') ? 1 : 0;
      closedir(d);
   }
   return n;
}

uint64 HeapBytes()
{
#ifdef GEOMETRY_COST_ASAN
   return __sanitizer_get_current_allocated_bytes();
#else
   return mallinfo2().uordblks;
#endif
}

/** numStreams streams, blocksPerStream blocks each; the first block of each stream holds the followed meters
 *  (inputs 0 to 15) or, with fault, every block holds the fault flag and nothing else that is followed. */
MessageRef GeometryArchive(uint32 numStreams, uint32 blocksPerStream, bool fault)
{
   MeterGeometry g(IPAddressAndPort(IPAddress(0xbeef0000ULL, 0), 38000), 0x51);
   for (uint32 s = 0; s < numStreams; s++)
      for (uint32 b = 0; b < blocksPerStream; b++)
      {
         const uint32 i = s * blocksPerStream + b;
         ControlPointAddress at = InputMeter(static_cast<int16>(16 + i % 30000));
         at.SetToken(3, static_cast<int16>(i / 30000));
         ControlPointAddress followedEnd = InputMeter(15);
         followedEnd.SetToken(3, static_cast<int16>(s)); // each stream's first block its own
         BlockAddressSet block = (b == 0) ? BlockAddressSet(InputMeter(0), followedEnd) : BlockAddressSet(at, at);
         if (fault)
         {
            ControlPointAddress end = SYSTEM_METER_FAULT_ADDRESS;
            end.SetToken(3, static_cast<int16>(1 + i % 30000));
            end.SetToken(4, static_cast<int16>(i / 30000));
            block = BlockAddressSet(SYSTEM_METER_FAULT_ADDRESS, end);
         }
         (void)g.PutChunk(block, MeterDataLocation(static_cast<uint8>(s), 1, 22, 16, 2));
      }
   MessageRef m = GetMessageFromPool();
   EXPECT_TRUE(g.SaveToArchive(*m()).IsOK());
   return m;
}

MessageRef ConnectedNotice(const IPAddress& ip, uint16 port)
{
   MessageRef m = GetMessageFromPool(CONNECTION_COMMAND_CONNECTED);
   EXPECT_TRUE(m()->AddFlat(CCS_NAME_DEST, IPAddressAndPort(ip, port)).IsOK());
   return m;
}

/** The clock of the connection's line rate: it stands still, so that the burst is all a sender gets. */
uint64 StillLogClock()
{
   return 1000000;
}

class Subscriber : public IControlPointValueSubscriber
{
public:
   void ControlPointValueUpdated(const ControlPointAddress&, const ControlPointValue&) override {}
};

TEST(MeterGeometryCostTest, GeometriesChangedFiftyTimesCostWhatASystemsGeometryCosts)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          SetCorePortDelta(0);
          SocketCallbackMechanism mechanism;
          CoreConnectionModule module(&mechanism, IPAddressAndPortKey(localhostIP, 0),
                                      &MakeCompleteCoreConnectionGateways);
          CoreConnectionImplementation& impl = *module.GetImplementation();
          auto* hub = dynamic_cast<BasicControlPointValueUpdateGateway*>(module.GetMixerGateway());
          if (hub == nullptr) return c.Expect(false, "the complete gateway");
          module.SetReceivedSetCpuCeiling(MESSAGE_THREAD_CPU_CEILING_NANOS);
          impl.SetLogClock(&StillLogClock);
          LogCapture log;
          module.SetTCPFallbackConditionFlags(MakeTCPFallbackConditionFlags(8)); // meters by multicast
          Subscriber sub;
          sub.SetMixerGateway(hub, false);
          const ControlPointAddress followed[] = {InputMeter(0), InputMeter(1), SYSTEM_METER_FAULT_ADDRESS};
          c.Expect(hub->AddMixerSubscription(ListAddressSet(followed, 3), &sub).IsOK(), "subscribe");
          const IPAddress system(0x0a000002ULL);
          impl.EnqueueReplyMessage(false, ConnectedNotice(system, 38002));
          impl.EnqueueReplyMessage(true, ConnectedNotice(system, 38001));

          const auto settle = [&]
          {
             pollfd p = {mechanism.GetDispatchSocket().GetFileDescriptor(), POLLIN, 0};
             while (poll(&p, 1, 0) > 0) mechanism.DispatchCallbacks();
          };
          const auto send = [&](const MessageRef& archive)
          {
             ControlPointValue v;
             v.SetValueMessage(archive);
             impl.ControlPointValueUpdated(GEOMETRY_ADDRESS, v);
             settle();
          };
          const MeteringStreamPool* pool = impl.GetMeteringStreams();
          if (pool == nullptr) return c.Expect(false, "the stream pool");

          // The geometry a system sends: two streams of 16 meters.
          const MessageRef ordinary = GeometryArchive(2, 1, false);
          send(ordinary);
          c.Expect(PumpUntil(
                       mechanism, [&] { return pool->GetNumOpen() == 2; }, 10000),
                   "the ordinary geometry's two streams open: " + std::to_string(pool->GetNumOpen()));
          const uint32 baseThreads = CountEntries("/proc/self/task");
          const uint32 baseDescriptors = CountEntries("/proc/self/fd");

          const struct
          {
             const char* name;
             MessageRef archive;
             bool refused;
             uint32 streams;           // open while the row's geometry is held
             uint64 maxHeapGrowth;     // over the 50 changes, after the first
             uint64 maxCpuFirstChange; // nanoseconds of the owner's thread
             uint64 maxCpuPerChange;   // the costliest change after the first
          } rows[] = {
              {"ordinary, re-keyed", ordinary, false, 2, 1 << 20, 60000000, 60000000},
              {"16 streams of 64 blocks, re-keyed", GeometryArchive(MAX_METER_GEOMETRY_STREAMS, 64, false), false,
               MAX_METER_GEOMETRY_STREAMS, 1 << 20, 1000000000, 300000000},
              {"254 fault-holding groups", GeometryArchive(254, 1, true), true, 2, 1 << 20, 20000000, 20000000},
              {"100 000 blocks", GeometryArchive(1, 100000, false), true, 2, 1 << 20, 20000000, 20000000},
          };
          for (const auto& row : rows)
          {
             const std::string name = row.name;
             (void)ordinary()->ReplaceInt32(false, "mg_sk", 0, 0x51);
             send(ordinary);
             const uint64 openedBefore = pool->GetNumOpened();
             uint32 maxThreads = 0;
             uint32 maxDescriptors = 0;
             uint64 maxCpu = 0; // of the changes after the first, which opens the row's streams
             uint64 firstCpu = 0;
             uint64 heapAfterFirst = 0;
             uint64 maxHeap = 0;
             for (int32 change = 0; change < 50; change++)
             {
                // Each change a new system key: a new metering gateway, the same streams.
                (void)row.archive()->ReplaceInt32(false, "mg_sk", 0, 0x100 + change);
                const uint64 before = GetThreadCpuTime64();
                send(row.archive);
                const uint64 spent = GetThreadCpuTime64() - before;
                if (change == 0)
                   firstCpu = spent;
                else
                   maxCpu = std::max(maxCpu, spent);
                maxThreads = std::max(maxThreads, CountEntries("/proc/self/task"));
                maxDescriptors = std::max(maxDescriptors, CountEntries("/proc/self/fd"));
                const uint64 heap = HeapBytes();
                if (change == 0) heapAfterFirst = heap;
                maxHeap = std::max(maxHeap, heap);
             }
             PumpFor(mechanism, 50); // the streams released meanwhile are closed
             const uint32 extra = (row.streams > 2) ? (row.streams - 2) : 0;
             c.Expect(pool->GetNumOpen() == row.streams, name + ": streams open " + std::to_string(pool->GetNumOpen()));
             c.Expect(pool->GetNumOpened() - openedBefore == extra,
                      name + ": streams opened " + std::to_string(pool->GetNumOpened() - openedBefore));
             c.Expect((impl.GetMeterGeometry().GetSystemKey() == 0x51) == row.refused,
                      name + ": the geometry held before stays only when refused");
             c.Expect(maxThreads <= baseThreads + extra + 1,
                      name + ": threads " + std::to_string(maxThreads) + " of " + std::to_string(baseThreads));
             c.Expect(maxDescriptors <= baseDescriptors + 3 * extra + 2, name + ": descriptors " +
                                                                             std::to_string(maxDescriptors) + " of " +
                                                                             std::to_string(baseDescriptors));
             c.Expect(maxHeap <= heapAfterFirst + row.maxHeapGrowth,
                      name + ": heap grew " + std::to_string(maxHeap - heapAfterFirst));
             c.Expect(maxCpu <= row.maxCpuPerChange, name + ": costliest change " + std::to_string(maxCpu) + " ns");
             c.Expect(firstCpu <= row.maxCpuFirstChange, name + ": first change " + std::to_string(firstCpu) + " ns");
             printf("%s: threads %u (base %u), descriptors %u (base %u), heap +%llu, first change %.3f ms, costliest "
                    "after it %.3f ms\n",
                    row.name, static_cast<unsigned>(maxThreads), static_cast<unsigned>(baseThreads),
                    static_cast<unsigned>(maxDescriptors), static_cast<unsigned>(baseDescriptors),
                    static_cast<unsigned long long>(maxHeap - heapAfterFirst), static_cast<double>(firstCpu) / 1e6,
                    static_cast<double>(maxCpu) / 1e6);
          }
          // 100 refusals from one system, its lines at one rate: the burst alone on a clock that stands still.
          size_t refusalLines = 0;
          for (const auto& e : log.events)
             refusalLines += (e.text.find("Refused a meter geometry") != std::string::npos) ? 1 : 0;
          c.Expect(refusalLines == PEER_LOG_BURST, "refusal lines: " + std::to_string(refusalLines));
          sub.SetMixerGateway(nullptr, false);
       });
}

} // namespace geometry_cost_test
