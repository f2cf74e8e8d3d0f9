// A connection meters the simulated system end to end in a private network: the control-point link brings the
// meter geometry, the connection opens the meter streams on its own threads, and their values reach a
// subscriber of the connection's complete gateway; silent streams raise the fault flag and the fallback flags
// move the meter values to the control-point link and back.
#include <gtest/gtest.h>
#include <net/if.h>

#include <chrono>
#include <map>
#include <memory>

#include "ConnectionTestSupport.h"
#include "qorvcommon/gateways/BasicControlPointValueUpdateGateway.h"
#include "qorvcommon/gateways/HubAddresses.h"
#include "qorvcommon/glue/CompleteCoreConnectionGateways.h"
#include "qorvcommon/mcast/UDPMulticastGatewayRegistry.h"
#include "qorvcommon/mcast/UDPPacketReceiver.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "qorvcommon/settings/CorePortDelta.h"
#include "support/PrivateNetwork.h"
#include "support/SimSystemFixture.h"

using namespace connection_test;
using corvid_test::Checks;
using corvid_test::SimSystemFixture;

namespace
{

// The same delta goes to SetCorePortDelta and to the simulated system's config, because the
// connection finds the system only if both sides shift their ports alike.
constexpr int16 METERING_PORT_DELTA = 237;

// Keeps the newest value of each address heard, so a wait can poll it. The maps have no lock: the
// tests read them on the thread that pumps the mechanism and rely on the updates being delivered
// there. A subscriber is detached from its gateway with SetMixerGateway(nullptr, false) before
// that gateway's connection is destroyed.
class Subscriber : public IControlPointValueSubscriber
{
public:
   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override
   {
      last[address] = value;
      counts[address]++;
   }

   // Looks without inserting, unlike last[a], which would create an empty entry and make the
   // address seem heard from then on.
   bool Has(const ControlPointAddress& a) const { return last.count(a) > 0; }

   std::map<ControlPointAddress, ControlPointValue> last;
   std::map<ControlPointAddress, int> counts;
};

// Inputs count from 0 and differ only in the last part of the address, so consecutive n are
// neighbouring inputs.
ControlPointAddress InputMeter(int16 n)
{
   return ControlPointAddress(0x800A, 0x801E, n);
}

/** The two neighbouring inputs carry levels two steps apart (modulo 128) in every packet of the system. */
bool HasStreamedLevels(Subscriber& sub)
{
   // Must come before the indexing below, which would otherwise insert empty values for inputs not
   // heard yet.
   if ((!sub.Has(InputMeter(0))) || (!sub.Has(InputMeter(1)))) return false;
   // 1000 is the fallback for a value that gives no float. It lies outside the range tested below,
   // so such a value in input 0 fails the check.
   const float v0 = sub.last[InputMeter(0)].GetValueFloat(1000.0f);
   const float v1 = sub.last[InputMeter(1)].GetValueFloat(1000.0f);
   // The range -90 to 37 holds 128 whole levels, so the second input wraps to the bottom when the
   // first is near the top. With 10 and 12 the sum is 2 + 128 = 130, and with 36 and -90 it is
   // -126 + 128 = 2; both leave 2 modulo 128. Adding 128 keeps the operand of % from being
   // negative after a wrap.
   return (v0 >= -90.0f) && (v0 <= 37.0f) && (((static_cast<int>(v1 - v0) + 128) % 128) == 2);
}

} // namespace

TEST(ConnectionMeteringNetworkTest, MeterStreamsReachTheConnectionsSubscribersAndSilenceRaisesTheFault)
{
   // The body reports through Checks instead of the gtest macros. A failed Expect lets the body go
   // on, so steps whose result is needed later return at once when they fail.
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          SetCorePortDelta(METERING_PORT_DELTA);
          simsystem::SimSystemConfig config =
              corvid_test::PrivateNetworkSystemConfig("Meters", METERING_PORT_DELTA, 0x00030000, 1, 77);
          config.valuesPerStream = 16;
          // In microseconds: a packet every 20 ms, so even a short wait spans many packets and a
          // silence of seconds stands out clearly.
          config.meterPeriodMicros = 20000;
          SimSystemFixture sim;
          if (sim.StartInProcess(config).IsError()) return c.Expect(false, "simulated system starts");
          simsystem::SimSystem& sys = *sim.GetSystem();

          SocketCallbackMechanism mechanism;
          {
             // The module lives in an inner block, so it is destroyed before the registry is
             // checked at the end, while the mechanism it points to outlives it.
             CoreConnectionModule module(&mechanism, IPAddressAndPortKey(String("[::1]:196608"), 0, false),
                                         &MakeCompleteCoreConnectionGateways);
             // The cast proves that the factory passed above built the complete gateway. The
             // pointer is only borrowed from the module and must not be used once the module is
             // gone.
             auto* hub = dynamic_cast<BasicControlPointValueUpdateGateway*>(module.GetMixerGateway());
             if (hub == nullptr) return c.Expect(false, "the complete gateway");

             // Meter values through multicast whatever the system says of its meter fault.
             module.SetTCPFallbackConditionFlags(MakeTCPFallbackConditionFlags(8));
             Subscriber sub;
             sub.SetMixerGateway(hub, false);
             // The fault address is subscribed beside the meters, so the subscriber hears of the
             // silence as an ordinary value update.
             const ControlPointAddress wanted[] = {InputMeter(0), InputMeter(1), SYSTEM_METER_FAULT_ADDRESS};
             c.Expect(hub->AddMixerSubscription(ListAddressSet(wanted, 3), &sub).IsOK(), "subscribe");

             c.Expect(module.Start().IsOK(), "start");
             c.Expect(PumpUntil(
                          mechanism, [&] { return HasStreamedLevels(sub); }, 15000),
                      "streamed levels reach the subscriber");
             // Levels could also have arrived over the control-point link, so the wait above does
             // not by itself prove that multicast carried them.
             c.Expect(!hub->IsUDPMulticastDisabled(), "through multicast");
             c.Expect(GetNumUDPMulticastMeteringReceptionGateways() == 1, "one shared metering gateway");
             c.Expect(!hub->IsUDPPanicked(), "not panicked while streaming");

             // Silent streams: the connection's stream thread reports the silence after about 3 s.
             const auto stopped = std::chrono::steady_clock::now();
             // The clock was read just before this call, so the measured time covers the whole
             // silence. The 2500 ms floor below leaves half a second of slack under the nominal 3
             // s: a panic after 2900 ms passes, one after 400 ms fails.
             sys.SetMetersRunning(false);
             c.Expect(PumpUntil(
                          mechanism, [&] { return hub->IsUDPPanicked(); }, 15000),
                      "silent streams panic the metering gateway");
             const auto waited =
                 std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped);
             c.Expect(waited.count() >= 2500, "not before 3 s of silence: " + std::to_string(waited.count()));
             // A separate wait, since the gateway's own flag can be up before the value has
             // travelled to the subscriber. The fallback of false makes a value not yet heard
             // count as no fault, so the wait goes on.
             c.Expect(PumpUntil(
                          mechanism, [&] { return sub.last[SYSTEM_METER_FAULT_ADDRESS].GetValueBool(false); }, 20000),
                      "the subscriber hears the fault");

             sys.SetMetersRunning(true);
             c.Expect(PumpUntil(
                          mechanism,
                          [&] {
                             // Here the fallback is true, the opposite of the wait above: a
                             // missing or unusable value counts as still faulty, so only a real
                             // false from the gateway ends the wait.
                             return (!hub->IsUDPPanicked()) &&
                                    (!sub.last[SYSTEM_METER_FAULT_ADDRESS].GetValueBool(true));
                          },
                          15000),
                      "the fault falls when the streams resume");

             // The fallback flags move the meter values to the control-point link and back.
             module.SetTCPFallbackConditionFlags(MakeTCPFallbackConditionFlags(4));
             c.Expect(PumpUntil(
                          mechanism, [&] { return hub->IsUDPMulticastDisabled(); }, 20000),
                      "always the control-point link");
             module.SetTCPFallbackConditionFlags(MakeTCPFallbackConditionFlags(8));
             // Forgets the old level, so HasStreamedLevels can pass again only after a new update
             // for input 0. Without this the levels kept from before the switch would satisfy the
             // wait at once.
             sub.last.erase(InputMeter(0));
             c.Expect(PumpUntil(
                          mechanism, [&] { return (!hub->IsUDPMulticastDisabled()) && HasStreamedLevels(sub); }, 20000),
                      "multicast again");

             // Stopping leaves the module and its gateway alive, and the shared metering gateway
             // may be let go only while the mechanism is pumped, hence a wait instead of a direct
             // check.
             module.Stop();
             c.Expect(PumpUntil(
                          mechanism, [&] { return GetNumUDPMulticastMeteringReceptionGateways() == 0; }, 20000),
                      "a stopped connection leaves the shared metering gateway");
             // Detaches while the gateway still exists; the module is destroyed at the end of this
             // block.
             sub.SetMixerGateway(nullptr, false);
          } // destruction joins every thread
          c.Expect(GetNumUDPMulticastMeteringReceptionGateways() == 0, "nothing left in the registry");
       });
}

TEST(ConnectionMeteringNetworkTest, WithTheDefaultFlagsAMeterFaultFallsBackToTheLink)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          SetCorePortDelta(METERING_PORT_DELTA);
          simsystem::SimSystemConfig config =
              corvid_test::PrivateNetworkSystemConfig("Meters", METERING_PORT_DELTA, 0x00030000, 1, 77);
          SimSystemFixture sim;
          if (sim.StartInProcess(config).IsError()) return c.Expect(false, "simulated system starts");
          simsystem::SimSystem& sys = *sim.GetSystem();

          SocketCallbackMechanism mechanism;
          CoreConnectionModule module(&mechanism, IPAddressAndPortKey(String("[::1]:196608"), 0, false),
                                      &MakeCompleteCoreConnectionGateways);
          auto* hub = dynamic_cast<BasicControlPointValueUpdateGateway*>(module.GetMixerGateway());
          if (hub == nullptr) return c.Expect(false, "the complete gateway");
          // This test leaves the flags untouched until the fault has been seen to cause a
          // fallback, so the default must be pinned down first for that result to mean anything.
          c.Expect(module.GetTCPFallbackConditionFlags() == MakeTCPFallbackConditionFlags(3), "default flags");
          Subscriber sub;
          sub.SetMixerGateway(hub, false);
          const ControlPointAddress wanted[] = {InputMeter(0), InputMeter(1), SYSTEM_METER_FAULT_ADDRESS};
          c.Expect(hub->AddMixerSubscription(ListAddressSet(wanted, 3), &sub).IsOK(), "subscribe");

          c.Expect(module.Start().IsOK(), "start");
          // Both conditions are tested in the same pass: levels alone might have come over the
          // link, and enabled multicast alone does not show that packets arrive.
          c.Expect(PumpUntil(
                       mechanism, [&] { return HasStreamedLevels(sub) && !hub->IsUDPMulticastDisabled(); }, 15000),
                   "multicast levels on a wired link without a fault");

          sys.SetMetersRunning(false);
          c.Expect(PumpUntil(
                       mechanism,
                       [&] {
                          return sub.last[SYSTEM_METER_FAULT_ADDRESS].GetValueBool(false) &&
                                 hub->IsUDPMulticastDisabled();
                       },
                       15000),
                   "the fault moves the meter values to the control-point link");

          // Off multicast no stream is joined, so nothing clears the fault by itself; flags that never fall back
          // join the streams again, and their packets clear it.
          sys.SetMetersRunning(true);
          module.SetTCPFallbackConditionFlags(MakeTCPFallbackConditionFlags(8));
          // Drops the level heard before or during the fallback, so the wait below needs a fresh
          // one.
          sub.last.erase(InputMeter(0));
          c.Expect(PumpUntil(
                       mechanism,
                       [&]
                       {
                          return (!sub.last[SYSTEM_METER_FAULT_ADDRESS].GetValueBool(true)) &&
                                 (!hub->IsUDPMulticastDisabled()) && HasStreamedLevels(sub);
                       },
                       15000),
                   "multicast and no fault again");
          sub.SetMixerGateway(nullptr, false);
       });
}

TEST(ConnectionMeteringNetworkTest, TwoConnectionsShareTheStreamsAndEitherMayGoFirst)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          SetCorePortDelta(METERING_PORT_DELTA);
          simsystem::SimSystemConfig config =
              corvid_test::PrivateNetworkSystemConfig("Meters", METERING_PORT_DELTA, 0x00030000, 2, 77);
          SimSystemFixture sim;
          if (sim.StartInProcess(config).IsError()) return c.Expect(false, "simulated system starts");

          SocketCallbackMechanism mechanism;
          // Members are destroyed in reverse order, so on an early return the subscriber goes
          // before its module. hub borrows the module's gateway and is not to be used after
          // module.reset().
          struct Instance
          {
             std::unique_ptr<CoreConnectionModule> module;
             BasicControlPointValueUpdateGateway* hub = nullptr;
             Subscriber sub;
          };
          Instance instances[2];
          // Both connections use the one mechanism, so a single PumpUntil serves them both.
          for (Instance& in : instances)
          {
             in.module = std::make_unique<CoreConnectionModule>(&mechanism,
                                                                IPAddressAndPortKey(String("[::1]:196608"), 0, false),
                                                                &MakeCompleteCoreConnectionGateways);
             in.hub = dynamic_cast<BasicControlPointValueUpdateGateway*>(in.module->GetMixerGateway());
             if (in.hub == nullptr) return c.Expect(false, "the complete gateway");
             in.module->SetTCPFallbackConditionFlags(MakeTCPFallbackConditionFlags(8));
             in.sub.SetMixerGateway(in.hub, false);
             const ControlPointAddress wanted[] = {InputMeter(0), InputMeter(1)};
             c.Expect(in.hub->AddMixerSubscription(ListAddressSet(wanted, 2), &in.sub).IsOK(), "subscribe");
             c.Expect(in.module->Start().IsOK(), "start");
          }
          c.Expect(PumpUntil(
                       mechanism,
                       [&] { return HasStreamedLevels(instances[0].sub) && HasStreamedLevels(instances[1].sub); },
                       15000),
                   "both connections meter");
          c.Expect(instances[0].hub->GetMixerGatewayPointer() == instances[1].hub->GetMixerGatewayPointer(),
                   "through one shared metering gateway");
          auto* shared = dynamic_cast<UDPPacketReceiver*>(instances[0].hub->GetMixerGatewayPointer());
          if (shared == nullptr) return c.Expect(false, "a metering gateway");

          // The connection whose streams the shared gateway opened goes first.
          const size_t first = (&shared->GetSocketProvider() ==
                                static_cast<IMulticastUDPSocketProvider*>(instances[0].module->GetImplementation()))
                                   ? 0
                                   : 1;
          Instance& stays = instances[1 - first];
          instances[first].sub.SetMixerGateway(nullptr, false);
          instances[first].module.reset();
          // Nothing is pumped between the reset and this check, so the shared gateway must have
          // changed its provider by the time the first connection's destructor returns.
          c.Expect(&shared->GetSocketProvider() ==
                       static_cast<IMulticastUDPSocketProvider*>(stays.module->GetImplementation()),
                   "the streams are opened through the connection that stays");

          // A new metered address makes the shared gateway open the second stream; the old streams go on.
          const int16 secondStreamInput = static_cast<int16>(config.valuesPerStream);
          c.Expect(stays.hub->AddMixerSubscription(ListAddressSet(InputMeter(secondStreamInput)), &stays.sub).IsOK(),
                   "subscribe an input of the second stream");
          // Cleared after subscribing, so the wait needs new updates for inputs 0 and 1 as well,
          // which shows that the first stream still runs beside the second.
          stays.sub.last.clear();
          c.Expect(PumpUntil(
                       mechanism,
                       [&]
                       {
                          // Hearing the address is not enough: the value must also be a float, as
                          // a metered level is.
                          return HasStreamedLevels(stays.sub) && stays.sub.Has(InputMeter(secondStreamInput)) &&
                                 (stays.sub.last[InputMeter(secondStreamInput)].GetValueType() == VALUE_TYPE_FLOAT);
                       },
                       15000),
                   "both streams deliver to the connection that stays");
          stays.sub.SetMixerGateway(nullptr, false);
          // Unlike after Stop in the first test, the registry is checked without pumping, so
          // destroying the last connection must itself release the shared gateway.
          stays.module.reset();
          c.Expect(GetNumUDPMulticastMeteringReceptionGateways() == 0, "nothing left in the registry");
       });
}
