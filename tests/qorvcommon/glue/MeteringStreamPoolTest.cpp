// A connection's pool of meter streams in a private network: a released stream of the same place is taken over by
// the next receiver (with its system key) rather than opened again, those no receiver took over close at the sweep,
// and the streams a connection and the process hold are bounded, the refusals passing a rate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConnectionTestSupport.h"
#include "qorvcommon/glue/MeteringStreamPool.h"
#include "support/LogCapture.h"
#include "support/PrivateNetwork.h"

using namespace connection_test;
using corvid_test::Checks;

namespace metering_stream_pool_test
{

class NullReceiver : public IUDPPacketReceiver
{
public:
   void BeginUDPPacketReceivedBatch() override {}
   void MulticastUDPPacketReceived(const ReceivedMeterData&) override {}
   void EndUDPPacketReceivedBatch() override {}
   void CheckForStaleUDPStreams() override {}
   void SetStreamIsPanicked(uint8, bool) override {}
};

MeterGeometry Geometry(int32 systemKey, uint16 port = 38000)
{
   return MeterGeometry(IPAddressAndPort(IPAddress(0xbeef0000ULL, 0), port), systemKey);
}

uint64 StillClock()
{
   return 5000000;
}

TEST(MeteringStreamPoolTest, ReleasedStreamsAreTakenOverAndStreamsAreBounded)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          SocketCallbackMechanism mechanism;
          int sweeps = 0;
          const auto sweepRequest = [](void* owner) { (*static_cast<int*>(owner))++; };
          const Ref<MeteringStreamPool> a(new MeteringStreamPool(&mechanism, sweepRequest, &sweeps));
          a()->SetLogClock(&StillClock);
          NullReceiver first;
          NullReceiver second;
          const uint32 live = CoreConnectionMeteringSocketObject::GetNumLive();

          // Released, then asked for again at the same place by another receiver with another key: taken over.
          Ref<IMulticastUDPSocketObject> h = a()->Open(&first, Geometry(0x51), 3, DispatchSliceSetting());
          c.Expect(h() != nullptr, "stream 3 opens");
          h.Reset();
          c.Expect(sweeps == 1, "a release asks for a sweep");
          c.Expect(a()->GetNumReleased() == 1, "released, still open");
          h = a()->Open(&second, Geometry(0x52), 3, DispatchSliceSetting());
          c.Expect((h() != nullptr) && (a()->GetNumOpened() == 1) && (a()->GetNumTakenOver() == 1),
                   "taken over, not opened again");
          // Another place (another target port) is another stream.
          Ref<IMulticastUDPSocketObject> other = a()->Open(&first, Geometry(0x52, 39000), 3, DispatchSliceSetting());
          c.Expect((other() != nullptr) && (a()->GetNumOpened() == 2), "another place opens anew");
          other.Reset();
          a()->SweepReleased();
          c.Expect((a()->GetNumOpen() == 1) && (a()->GetNumReleased() == 0), "the sweep closes what was released");
          c.Expect(CoreConnectionMeteringSocketObject::GetNumLive() == live + 1, "one stream alive");
          h.Reset();
          a()->SweepReleased();

          // A connection's bound, then the process's: those past them are refused, at a rate.
          LogCapture log;
          std::vector<Ref<IMulticastUDPSocketObject>> held;
          const auto openAll = [&](MeteringStreamPool& pool, int32 key, uint32 n)
          {
             uint32 opened = 0;
             for (uint32 s = 0; s < n; s++)
             {
                Ref<IMulticastUDPSocketObject> r = pool.Open(&first, Geometry(key), static_cast<uint8>(s), {});
                if (r() == nullptr) continue;
                held.push_back(r);
                opened++;
             }
             return opened;
          };
          c.Expect(openAll(*a(), 0x51, 40) == MAX_METER_STREAMS_PER_CONNECTION, "a connection's bound");
          uint32 total = MAX_METER_STREAMS_PER_CONNECTION;
          std::vector<Ref<MeteringStreamPool>> pools;
          while (total < MAX_METER_STREAMS_PER_PROCESS)
          {
             pools.push_back(Ref<MeteringStreamPool>(new MeteringStreamPool(&mechanism, sweepRequest, &sweeps)));
             pools.back()()->SetLogClock(&StillClock);
             const uint32 n = openAll(*pools.back()(), 0x60 + static_cast<int32>(pools.size()), 40);
             c.Expect(n > 0, "another connection opens streams");
             total += n;
          }
          c.Expect(total == MAX_METER_STREAMS_PER_PROCESS, "the process's bound: " + std::to_string(total));
          c.Expect(CoreConnectionMeteringSocketObject::GetNumLive() == live + MAX_METER_STREAMS_PER_PROCESS,
                   "as many threads");
          size_t lines = 0;
          for (const auto& e : log.events) lines += (e.text.find("is not opened") != std::string::npos) ? 1 : 0;
          c.Expect(lines <= PEER_LOG_BURST * (pools.size() + 1), "refusals at a rate: " + std::to_string(lines));

          // Released streams make room once their owners sweep, at the callback each release asks for.
          const int sweepsBefore = sweeps;
          held.clear();
          c.Expect(sweeps - sweepsBefore == static_cast<int>(MAX_METER_STREAMS_PER_PROCESS), "each release asks");
          for (const Ref<MeteringStreamPool>& p : pools) p()->SweepReleased();
          a()->SweepReleased();
          const Ref<MeteringStreamPool> late(new MeteringStreamPool(&mechanism, sweepRequest, &sweeps));
          Ref<IMulticastUDPSocketObject> r = late()->Open(&first, Geometry(0x70), 0, DispatchSliceSetting());
          c.Expect(r() != nullptr, "room once released");
          r.Reset();
          for (const Ref<MeteringStreamPool>& p : pools) p()->Close();
          a()->Close();
          late()->Close();
          c.Expect(CoreConnectionMeteringSocketObject::GetNumLive() == live, "every stream closed");
       });
}

} // namespace metering_stream_pool_test
