// The metering gateway fed by the simulated system's meter streams inside a private network: decoded levels, the
// clock and the system time, and the fault flag when the streams stop and start again.
#include <gtest/gtest.h>
#include <net/if.h>

#include <chrono>
#include <memory>
#include <thread>

#include "MeteringGatewayTestSupport.h"
#include "qorvcommon/mcast/UDPMulticastGatewayRegistry.h"
#include "qorvcommon/mcast/UDPPacketReceiverSession.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "simsystem/SimSystem.h"
#include "support/EventLoopHarness.h"
#include "support/PrivateNetwork.h"
#include "support/SimSystemFixture.h"

using namespace metering_test;
using corvid_test::Checks;
using corvid_test::ServerThread;

namespace
{

/** Stands between a stream's session and the gateway as the connection's stream threads do: forwards what the
 *  session reads, and reports the stream silent after three seconds without a packet of this system, and alive
 *  again at its next packet. The stream counts as silent until its first packet. */
class SilenceWatch : public IUDPPacketReceiver
{
public:
   SilenceWatch(IUDPPacketReceiver& target, uint8 stream, uint32 systemID)
       : _target(target), _stream(stream), _systemID(systemID)
   {
   }

   void BeginUDPPacketReceivedBatch() override { _target.BeginUDPPacketReceivedBatch(); }
   void MulticastUDPPacketReceived(const ReceivedMeterData& data) override
   {
      if (data.header.systemID == _systemID)
      {
         _lastSeen = GetRunTime64();
         _owed = _owed || _silent;
         _silent = false;
      }
      _target.MulticastUDPPacketReceived(data);
   }
   void EndUDPPacketReceivedBatch() override
   {
      _target.EndUDPPacketReceivedBatch();
      if (_owed) _target.SetStreamIsPanicked(_stream, false);
      _owed = false;
   }
   void CheckForStaleUDPStreams() override
   {
      _target.CheckForStaleUDPStreams();
      if ((!_silent) && (GetRunTime64() >= _lastSeen + 3000000))
      {
         _silent = true;
         _target.SetStreamIsPanicked(_stream, true);
      }
   }
   void SetStreamIsPanicked(uint8 stream, bool panicked) override { _target.SetStreamIsPanicked(stream, panicked); }

private:
   IUDPPacketReceiver& _target;
   const uint8 _stream;
   const uint32 _systemID;
   uint64 _lastSeen = 0;
   bool _silent = true;
   bool _owed = false;
};

/** Serves streams as sessions of the loop it runs in, each through its silence watch. */
class LoopStreams : public IMulticastUDPSocketProvider
{
public:
   Ref<IMulticastUDPSocketObject> CreateUDPSocketObject(IUDPPacketReceiver* receiver, const MeterGeometry& geometry,
                                                        uint8 stream) override
   {
      watches.push_back(
          std::make_unique<SilenceWatch>(*receiver, stream, static_cast<uint32>(geometry.GetSystemKey())));
      Ref<IMulticastUDPSocketObject> handle;
      ConstSocketRef socket;
      const Ref<AbstractReflectSession> session =
          geometry.CreateUDPSocketSessionAndObject(watches.back().get(), stream, handle, socket);
      if ((session() == nullptr) || (server == nullptr) || server->AddNewSession(session, socket).IsError())
         return Ref<IMulticastUDPSocketObject>();
      return handle;
   }

   ReflectServer* server = nullptr;
   std::vector<std::unique_ptr<SilenceWatch>> watches;
};

ControlPointAddress InputMeter(int16 n)
{
   return ControlPointAddress(0x800A, 0x801E, n);
}

/** Polls cond inside the loop until it holds or the time is up. */
bool WaitInLoop(ServerThread& loop, const std::function<bool()>& cond, int seconds)
{
   const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
   while (std::chrono::steady_clock::now() < deadline)
   {
      bool done = false;
      (void)loop.Run([&](ReflectServer&) { done = cond(); });
      if (done) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
   }
   return false;
}

void MeterTheSystem(Checks& c)
{
   simsystem::SimSystemConfig config;
   config.interfaceIndex = if_nametoindex("cv0");
   config.meterStreams = 2;
   config.valuesPerStream = 16;
   config.meterPeriodMicros = 20000;
   config.portDelta = 310;
   corvid_test::SimSystemFixture sim;
   c.Expect(sim.StartInProcess(config).IsOK(), "start the system");
   if (sim.GetSystem() == nullptr) return;

   Message archive;
   MeterGeometry geometry;
   c.Expect(sim.GetSystem()->GetMeterGeometry().SaveToArchive(archive).IsOK() &&
                geometry.SetFromArchive(archive).IsOK(),
            "the system's geometry");

   ServerThread loop;
   LoopStreams streams;
   RecordingSubscriber sub;
   Ref<IControlPointValueUpdateGateway> gw;
   c.Expect(loop.Run(
                [&](ReflectServer& s)
                {
                   streams.server = &s;
                   gw = GetUDPMulticastMeteringReceptionGateway(geometry, streams);
                   if (gw() == nullptr) return;
                   sub.SetMixerGateway(gw(), true);
                   const ControlPointAddress wanted[] = {InputMeter(0), InputMeter(1), InputMeter(17),
                                                         MCAST_SYSTEM_CLOCK_ADDRESS, MCAST_METER_FAULT_ADDRESS};
                   (void)gw()->AddMixerSubscription(ListAddressSet(wanted, 5), &sub);
                }),
            "subscribe in the loop");
   c.Expect(gw() != nullptr, "a gateway");
   if (gw() == nullptr) return;

   // Levels of both streams and the clock arrive; the block's values ramp two steps per input.
   const bool arrived = WaitInLoop(
       loop,
       [&]()
       {
          return sub.Has(InputMeter(0)) && sub.Has(InputMeter(1)) && sub.Has(InputMeter(17)) &&
                 sub.Has(MCAST_SYSTEM_CLOCK_ADDRESS) && (sub.batches > 3);
       },
       30);
   c.Expect(arrived, "levels, clock and batches arrived");
   (void)loop.Run(
       [&](ReflectServer&)
       {
          // The last packet of a kind carries both inputs: their levels differ by two steps, modulo 128.
          const float v0 = sub.Last(InputMeter(0)).GetValueFloat();
          const float v1 = sub.Last(InputMeter(1)).GetValueFloat();
          c.Expect((v0 >= -90.0f) && (v0 <= 37.0f), "a level in range: " + std::to_string(v0));
          const int step = (static_cast<int>(v1 - v0) + 128) % 128;
          c.Expect(step == 2, "neighbouring levels two steps apart: " + std::to_string(step));
          c.Expect(sub.CountFor(InputMeter(2)) == 0, "an unsubscribed input is not delivered");

          // The clock is the system's run time in nanoseconds (the system runs in this process).
          const int64 now = static_cast<int64>(GetRunTime64() * 1000);
          const int64 st = gw()->GetSystemTime();
          c.Expect((st != INT64_MAX) && (std::llabs(st - now) < 2000000000LL),
                   "system time follows the clock: " + std::to_string(st - now));
          c.Expect(!dynamic_cast<UDPMulticastUpdateGateway*>(gw())->IsPanicked(), "not panicked while streaming");
       });

   // The streams stop: the fault flag rises after about three seconds of silence, and falls when they resume.
   const auto stopped = std::chrono::steady_clock::now();
   sim.GetSystem()->SetMetersRunning(false);
   const bool fault = WaitInLoop(
       loop, [&]() { return sub.Has(MCAST_METER_FAULT_ADDRESS) && sub.Last(MCAST_METER_FAULT_ADDRESS).GetValueBool(); },
       15);
   const auto waited =
       std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped);
   c.Expect(fault, "fault flag true after the streams stopped");
   c.Expect(waited.count() >= 1500, "not before the silence: " + std::to_string(waited.count()) + " ms");

   sim.GetSystem()->SetMetersRunning(true);
   c.Expect(WaitInLoop(
                loop, [&]() { return !sub.Last(MCAST_METER_FAULT_ADDRESS).GetValueBool(true); }, 15),
            "fault flag false again when the streams resume");

   (void)loop.Run(
       [&](ReflectServer&)
       {
          sub.SetMixerGateway(nullptr, false);
          gw.Reset();
          FlushUnusedUDPMulticastMeteringReceptionGateways();
          c.Expect(GetNumUDPMulticastMeteringReceptionGateways() == 0, "the registry is empty again");
       });
   loop.Stop();
}

} // namespace

TEST(UDPMulticastGatewayNetworkTest, SimulatedSystemStreamsBecomeValuesClockAndFaultFlag)
{
   RUN_IN_PRIVATE_NETWORK([](Checks& c) { MeterTheSystem(c); });
}
