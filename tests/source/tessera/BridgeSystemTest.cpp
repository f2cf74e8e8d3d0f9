// The host parameters against the simulated system, in a private network: a position outside the box the system
// keeps for the row comes back to the host parameters that wrote it, corrected, whether the host moved them on the
// message thread or on a thread of its own; the correction is not sent back.
#include <atomic>
#include <cmath>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "corvid/system/SetupSystem.h"
#include "plugin/AutomatedPluginParameters.h"
#include "qorvcommon/controlpoints/AddressWords.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBasePool.h"
#include "qorvcommon/settings/CorePortDelta.h"
#include "simsystem/SimPlayback.h"
#include "source/support/HostRecordingProcessor.h"
#include "source/support/JuceMessageLoop.h"
#include "source/support/PluginParameterIds.h"
#include "support/PrivateNetwork.h"
#include "support/SimSystemFixture.h"
#include "tessera/TesseraClient.h"

using corvid_test::Checks;
using corvid_test::SimSystemFixture;
using qorvcommon::ControlPointAddress;
using qorvcommon::ControlPointValue;

namespace
{

// Goes both to SetCorePortDelta and into the simulated system's configuration: the two must agree
// for the client to reach the system.
constexpr corvid::int16 bridgePortDelta = 191;

namespace tok = qorvcommon::tok;

// Row 0 (channel 1): its playback state and its box.
const ControlPointAddress bridgeRowTimeBase(tok::MatrixRow, tok::Trajectory, tok::TimeBase, 0);
// One bound of the box: maximum picks the upper or lower one and y the axis, so (true, false) is
// the address of the largest X.
ControlPointAddress bridgeRowBox(bool maximum, bool y)
{
   return ControlPointAddress(tok::MatrixRow, tok::Trajectory, maximum ? tok::Maximum : tok::Minimum,
                              y ? tok::Y : tok::X, 0);
}

ControlPointValue bridgeFloat(float v)
{
   ControlPointValue value;
   value.SetValueFloat(v);
   return value;
}

// A playback state that is one explicit point. Its change time is read from SimPlayback's clock,
// so it is stamped in the simulated system's time.
ControlPointValue bridgeHeldPoint(float x, float y)
{
   qorvcommon::TrajectoryPlaybackTimeBase held;
   held.SetExplicitPoint(corvid::Point(x, y));
   held.SetChangeTime(simsystem::SimPlayback::GetSystemClock());
   ControlPointValue value;
   value.SetValueTPTB(qorvcommon::GetTrajectoryPlaybackTimeBaseFromPool(held));
   return value;
}

} // namespace

// Seeds the system's store, waits until the client has carried the seeded position to the host
// parameters, then makes four host moves one after another. Each is followed by a wait for the
// position the system settles on, and the total of writes is checked at the end.
TEST(BridgeSystemTest, APositionTheSystemCorrectsComesBackToTheHostParameters)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          corvid::CompleteSetupSystem setup;
          qorvcommon::SetCorePortDelta(bridgePortDelta);
          std::atomic<int> writes{0}; // every value a client writes (outlives the system, which counts them)
          SimSystemFixture sim;
          // Ends the test body here on failure, since everything below uses the started system.
          if (sim.StartInProcess(corvid_test::PrivateNetworkSystemConfig("Box", bridgePortDelta, 0x00020000, 0, 5160))
                  .IsError())
             return c.Expect(false, "simulated system starts");
          simsystem::SimSystem& sys = *sim.GetSystem();
          // The row held at (10, 20) in a box of ±100, whatever the show says.
          (void)sys.RunInLoop(
              [&]
              {
                 // The four bounds go in before the position: X and Y each get -100, then 100. The
                 // point (10, 20) lies inside them.
                 for (const bool maximum : {false, true})
                    for (const bool y : {false, true})
                       (void)sys.GetStore().SetValue(bridgeRowBox(maximum, y), bridgeFloat(maximum ? 100.0f : -100.0f));
                 (void)sys.GetStore().SetValue(bridgeRowTimeBase, bridgeHeldPoint(10.0f, 20.0f));
                 // Installed after the seeding above, so those five values are not counted as
                 // writes.
                 sys.GetStore().SetWriteObserver([&](const ControlPointAddress&, const ControlPointValue&)
                                                 { ++writes; });
              });

          JuceMessageLoop loop;
          HostRecordingProcessor processor;
          TesseraClient client;
          AutomatedPluginParameters bridge(processor, client);
          bridge.setSelectedChannelIndex(0, nullptr);
          client.startDiscovery();
          ParameterChangePoller::acquire()->startWatching(); // as the instance's first use does
          c.Expect(loop.pumpUntil([&] { return client.getKnownSystems().count("Box") == 1; }, 15000),
                   "discovery finds the system");
          client.connectWithSystemName("Box");
          c.Expect(loop.pumpUntil([&] { return client.isConnected(); }, 15000), "both links connect");
          juce::RangedAudioParameter& x = *processor.parameter(ids().x.toString());
          juce::RangedAudioParameter& y = *processor.parameter(ids().y.toString());
          const auto shows = [](juce::RangedAudioParameter& p, float v)
          { return std::abs(p.convertFrom0to1(p.getValue()) - v) < 0.006f; };
          // The moves must start from the seeded position: the first one expects Y to be still at
          // 20.
          c.Expect(loop.pumpUntil([&] { return shows(x, 10.0f) && shows(y, 20.0f); }, 15000),
                   "the row's position reaches the host");

          // The rows depend on their order, as each starts where the one before ended. X at 300 is
          // brought back to 100 with Y still 20; Y at -300 then becomes -100 while X keeps the 100
          // of the row before.
          const struct
          {
             const char* what;
             juce::RangedAudioParameter& parameter;
             float hostValue;
             bool fromHostThread;
             float systemX, systemY;
          } moves[] = {
              {"X beyond the box, on the message thread", x, 300.0f, false, 100.0f, 20.0f},
              {"X beyond it again, on a host thread", x, 400.0f, true, 100.0f, 20.0f},
              {"Y below the box, on a host thread", y, -300.0f, true, 100.0f, -100.0f},
              {"X inside the box", x, -50.0f, false, -50.0f, -100.0f},
          };
          for (const auto& m : moves)
          {
             const float normalised = m.parameter.convertTo0to1(m.hostValue);
             // The thread is joined before the loop is pumped, so the host's write has returned by
             // then and the captured references stay valid throughout.
             if (m.fromHostThread)
                std::thread([&] { m.parameter.setValueNotifyingHost(normalised); }).join();
             else
                m.parameter.setValueNotifyingHost(normalised);
             c.Expect(loop.pumpUntil([&] { return shows(x, m.systemX) && shows(y, m.systemY); }, 5000),
                      std::string(m.what) + ": the host shows the system's position, (" +
                          std::to_string(x.convertFrom0to1(x.getValue())) + ", " +
                          std::to_string(y.convertFrom0to1(y.getValue())) + ")");
          }
          // The last move expects the very value the host wrote, so its wait can pass before the
          // system has answered. Pumping 100 ms beyond the proxy's answer wait gives a late change
          // of the position, or a late extra write, time to show in the two checks below.
          loop.pump(static_cast<int>(AudioParameterProxy::answerWaitMilliseconds) + 100);
          c.Expect(shows(x, -50.0f) && shows(y, -100.0f), "a position inside the box stays");
          // Three of the four moves are corrected, so sending each correction back once would make
          // this 7.
          c.Expect(writes.load() == 4, "one write per host move, none for the corrections: " + std::to_string(writes));
       });
}
