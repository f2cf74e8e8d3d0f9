// An instance (its host parameters and its editor) against the simulated system, in a private network, following
// another channel: channel 1 stands away from the centre, channel 9 is on both maps with a crossfade and a spread but
// no position. Switched to channel 9, the pad, the sliders and the host parameters show channel 9 (its position
// unknown: the puck at the centre and X and Y at theirs), nothing of channel 1; switched back, channel 1 again. An
// instance whose session follows channel 9 shows the same as the switched one. Nothing reaches the system meanwhile.
#include <atomic>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "corvid/system/SetupSystem.h"
#include "gui/RootView.h"
#include "plugin/AutomatedPluginParameters.h"
#include "plugin/ParameterChangePoller.h"
#include "qorvcommon/controlpoints/AddressWords.h"
#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/settings/CorePortDelta.h"
#include "simsystem/SimShow.h"
#include "source/support/HostRecordingProcessor.h"
#include "source/support/JuceMessageLoop.h"
#include "source/support/PluginParameterIds.h"
#include "source/support/ShownChannel.h"
#include "support/PrivateNetwork.h"
#include "support/SimSystemFixture.h"
#include "tessera/TesseraClient.h"

namespace
{

using corvid_test::Checks;
namespace tok = qorvcommon::tok;

// The simulated system and the clients must use the same shift of the ports, or they would not
// find each other.
constexpr corvid::int16 switchPortDelta = 184;
// Counted from zero, as the store's rows and the plug-in's state do; the combo box wants this
// number plus one.
constexpr int withoutPosition = 8; // channel 9
// Fractions, as the system stores them. The pane shows them as percent, 50 and 20.
constexpr float withoutPositionCrossfade = 0.5f, withoutPositionSpread = 0.2f;

/** One plug-in instance without its processor: the host parameters, the client and an open editor. */
struct SwitchingInstance
{
   SwitchingInstance() { root->setBounds(0, 0, 800, 512); }
   // The editor goes first, while the client it listens to is still running. The members that
   // remain are then destroyed in reverse order: the parameters before the client and the
   // processor they refer to.
   ~SwitchingInstance()
   {
      root.reset();
      client.stopDiscovery();
   }

   ControlPaneView& pane() { return root->singleChannelView.getControlPaneView(); }

   float host(const juce::Identifier& id)
   {
      // The host keeps a value between 0 and 1; the conversion gives it in the parameter's own
      // range. The id must belong to an existing parameter, since the result is dereferenced
      // unchecked.
      juce::RangedAudioParameter& p = *processor.parameter(id.toString());
      return p.convertFrom0to1(p.getValue());
   }

   /** What the pane and the host parameters show, in one line. */
   std::string shown()
   {
      // Host values are rounded to two decimals, 49.998 to 50, so that two instances can be
      // compared as plain strings. The same line serves as the detail in failure messages.
      std::ostringstream text;
      text << ShownChannel::of(pane());
      for (const juce::Identifier& id :
           {ids().x, ids().y, ids().crossfade, ids().spread, ids().rate, ids().trajectoryState})
         text << ", " << id.toString() << " " << std::round(host(id) * 100.0f) / 100.0f;
      return text.str();
   }

   HostRecordingProcessor processor;
   TesseraClient client;
   AutomatedPluginParameters parameters{processor, client};
   std::unique_ptr<RootView> root = std::make_unique<RootView>(parameters, client);
};

} // namespace

TEST(ChannelSwitchSystemTest, TheChannelShownIsTheChannelFollowed)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          corvid::CompleteSetupSystem setup;
          // Set before the system starts and before the first client exists, so that both work
          // with the shifted ports from the beginning.
          qorvcommon::SetCorePortDelta(switchPortDelta);
          // Atomic because the listener may run on the system's loop while this thread reads the
          // count. Declared before the system, so it outlives the listener that refers to it.
          std::atomic<int> writes{0};
          corvid_test::SimSystemFixture sim;
          if (sim.StartInProcess(corvid_test::PrivateNetworkSystemConfig("Show", switchPortDelta, 0, 0, 5184))
                  .IsError())
             return c.Expect(false, "simulated system starts");
          simsystem::SimSystem& system = *sim.GetSystem();
          (void)system.RunInLoop(
              [&]
              {
                 using qorvcommon::ControlPointAddress;
                 // Channel 9 gets an id for map A and one for map B, and -1, which means no
                 // trajectory. Its position is left out on purpose: that is the value the pane
                 // must show as unknown. The store is filled inside the system's own loop.
                 auto& store = system.GetStore();
                 const corvid::int16 row = withoutPosition;
                 (void)store.SetValue(ControlPointAddress(tok::MatrixRow, tok::Tessera, tok::ID, tok::A, row),
                                      qorvcommon::MakeInt32Value(1));
                 (void)store.SetValue(ControlPointAddress(tok::MatrixRow, tok::Tessera, tok::ID, tok::B, row),
                                      qorvcommon::MakeInt32Value(2));
                 (void)store.SetValue(ControlPointAddress(tok::MatrixRow, tok::Trajectory, tok::ID, row),
                                      qorvcommon::MakeInt32Value(-1));
                 (void)store.SetValue(
                     ControlPointAddress(tok::TimeBase, tok::MatrixRow, tok::Trajectory, tok::Crossfade, row),
                     qorvcommon::MakeFloatValue(withoutPositionCrossfade));
                 (void)store.SetValue(
                     ControlPointAddress(tok::TimeBase, tok::MatrixRow, tok::Trajectory, tok::Spread, row),
                     qorvcommon::MakeFloatValue(withoutPositionSpread));
              });
          // Installed after the store was filled, so the count covers only what happens from here
          // on.
          system.SetWriteListener([&](const qorvcommon::ControlPointAddress&, const qorvcommon::ControlPointValue&)
                                  { ++writes; });

          JuceMessageLoop loop;
          ParameterChangePoller::acquire()->startWatching(); // as the instance's first use does
          // The tolerance is 0.01 of whatever is compared: for the pad's ratio, where 1 stands for
          // 1000, that is 10 units of position, for the host's X and Y it is 0.01 of a unit.
          const auto near = [](float a, float b) { return std::abs(a - b) < 0.01f; };
          const float corner = simsystem::SHOW_WALK_CORNER;
          const auto showsChannel1 = [&](SwitchingInstance& i)
          {
             // Channel 1 stands at (-corner, corner). Pad and host must both say so, as each could
             // lag behind the other.
             const juce::Point<float> puck = i.pane().getPannerView().getBullsEyePositionRatio();
             return near(puck.x, -corner / 1000.0f) && near(puck.y, corner / 1000.0f) &&
                    near(i.host(ids().x), -corner) && near(i.host(ids().y), corner);
          };
          // Channel 9's crossfade and spread have come, to the pane and to the host.
          const auto showsChannel9 = [&](SwitchingInstance& i)
          {
             // Three values are awaited: crossfade 50 and spread 20 in the pane, and crossfade 50
             // at the host. The host's spread has a scale of its own and is checked separately
             // further down.
             return near(static_cast<float>(i.pane().getCrossfadeSliderView().getValue()),
                         withoutPositionCrossfade * 100.0f) &&
                    near(static_cast<float>(ShownChannel::of(i.pane()).spread), withoutPositionSpread * 100.0f) &&
                    near(i.host(ids().crossfade), withoutPositionCrossfade * 100.0f);
          };

          SwitchingInstance a;
          // The channel is chosen before there is a connection, so its values have to come by
          // themselves once the client connects.
          a.parameters.setSelectedChannelIndex(0, nullptr);
          a.client.startDiscovery();
          c.Expect(loop.pumpUntil([&] { return a.client.getKnownSystems().count("Show") == 1; }),
                   "discovery finds the system");
          a.client.connectWithSystemName("Show");
          c.Expect(loop.pumpUntil([&] { return a.client.isConnected() && showsChannel1(a); }),
                   "channel 1 shows, away from the centre: " + a.shown());

          // Goes through the combo box with a synchronous notification, the way a user's choice
          // does. Id 9 is channel index 8.
          a.pane().getChannelSelectorView().getComboBox().setSelectedId(withoutPosition + 1,
                                                                        juce::sendNotificationSync);
          c.Expect(loop.pumpUntil([&] { return showsChannel9(a); }), "channel 9's values come: " + a.shown());
          loop.pump(500); // anything late
          c.Expect(a.pane().getPannerView().getBullsEye().isVisible(), "on its maps, the puck shows");
          // Compared exactly, without the tolerance: no position was ever reported, so the puck
          // must be at the origin itself and not merely near it.
          c.Expect(a.pane().getPannerView().getBullsEyePositionRatio() == juce::Point<float>(),
                   "its position unknown, at the centre: " + a.shown());
          c.Expect(a.host(ids().x) == 0.0f && a.host(ids().y) == 0.0f,
                   "X and Y at their defaults, not channel 1's: " + a.shown());
          // The host's spread parameter is not in percent, so the expected 20 percent is converted
          // to its scale first. With steps of 0.1 rounding moves a value by up to 0.05, which the
          // limit of 0.06 just lets through.
          const double spreadParameter =
              AutomatedPluginParameters::parameterValueForSpreadPercent(withoutPositionSpread * 100.0);
          c.Expect(std::abs(a.host(ids().spread) - static_cast<float>(spreadParameter)) < 0.06f, // in steps of 0.1
                   "the host's spread is channel 9's");
          // Kept before switching back, to be compared with the reopened session at the end.
          const std::string switched = a.shown();

          a.pane().getChannelSelectorView().getComboBox().setSelectedId(1, juce::sendNotificationSync);
          c.Expect(loop.pumpUntil([&] { return showsChannel1(a); }), "back on channel 1, its values: " + a.shown());

          // An instance whose session follows channel 9 of the system.
          juce::ValueTree session("TesseraControllerState");
          // The first instance's client writes its part of the session. The channel is added by
          // hand, because that instance is back on channel 1 by now.
          a.client.getStateInformation(session);
          juce::ValueTree following(ids().pluginParameters);
          following.setProperty(ids().selectedChannelIndex, withoutPosition, nullptr);
          session.appendChild(following, nullptr);
          SwitchingInstance reopened;
          // Both parts of the state are restored before discovery starts. No system is named here
          // as it was for the first instance: the connection has to follow from the session alone.
          reopened.parameters.setStateInformation(session);
          reopened.client.setStateInformation(session);
          reopened.client.startDiscovery();
          c.Expect(loop.pumpUntil([&] { return reopened.client.isConnected() && showsChannel9(reopened); }),
                   "the reopened session shows channel 9: " + reopened.shown());
          // Waits as long as the switched instance did, so late values have had the same chance to
          // change either of them.
          loop.pump(500);
          c.Expect(reopened.shown() == switched,
                   "as the switched instance:\n   " + reopened.shown() + "\nnot\n   " + switched);
          // Covers the whole run: connecting, both switches and the restored session, for the two
          // instances together.
          c.Expect(writes.load() == 0, "nothing was sent to the system: " + std::to_string(writes.load()));
       });
}
