// The ten host parameters of the plug-in, in four groups, bridged both ways to the followed channel: what the host
// sets goes to the system, what the system reports comes back as a host parameter change (never echoed back), and
// touches of a control become change gestures on its parameters. What the system reports reaches the host as a plain
// change, never as a gesture of the host's user; a host's answer to it while its transport stands does not go back
// (see AudioParameterProxy). Also the plug-in's saved state, through its PluginParametersBase.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/AudioParameterProxy.h"
#include "plugin/PluginParametersBase.h"
#include "tessera/TesseraSingleChannelSubscriber.h"

class AutomatedPluginParameters : public PluginParametersBase, private TesseraSingleChannelSubscriber
{
public:
   /** log10(101): spread moves along log10(percent + 1) / log10(101) on the host's side. */
   static constexpr double log10Of101 = 2.0043213737826426;

   /** Builds the state, follows the client's connections as "Plugin Parameters" and adds the parameter groups to
    *  the processor, which owns the parameters from then on and must outlive this object. Its steps on the message
    *  thread (host changes handed over, kept values, posted restores) run under the gate, the instance's; without
    *  one, under a gate of this object's own. */
   AutomatedPluginParameters(juce::AudioProcessor& processor, ITesseraClient& client,
                             std::shared_ptr<StepGate> gate = nullptr);
   ~AutomatedPluginParameters() override;

   /** Builds the four groups and hands them to the processor. */
   void setupPluginParameters();

   /** Watches the parameter with a proxy kept under the id (a proxy already held there is kept and the new one
    *  dropped), moves the parameter into the group and returns the proxy held under the id. */
   AudioParameterProxy* addParameter(const juce::Identifier& id,
                                     std::unique_ptr<juce::RangedAudioParameter>&& parameter,
                                     std::function<void(float)> callback, juce::AudioProcessorParameterGroup& group);

   /** Spread as the host shows it: the percentage that the parameter's linear value v (0 to 100) stands for. */
   static double spreadPercentForParameterValue(double v);
   /** Spread as sent to the system, a fraction from 0 to 1. */
   static double spreadFractionForParameterValue(double v);
   /** The parameter value for a spread reported in percent. */
   static double parameterValueForSpreadPercent(double percent);

   // ---- host to system, on the message thread ----
   void onXPositionUpdated(float x);
   void onYPositionUpdated(float y);
   void onCrossfadeUpdated(float crossfade);
   void onSpreadUpdated(float spread);
   void onRateUpdated(float rate);
   void onTrajectoryStateUpdated(float state);
   void onMixSnapshotUpdated(int cueId);
   void onChannelSnapshotUpdated(int cueId);
   void onSystemSnapshotUpdated(int cueId);
   void onMixLevelUpdated(float level);

   /** Audio thread, atomic operations only: a block begins, the host's transport rolling or not. Host values held
    *  back while it stood go out once it starts rolling. */
   void hostBlockBegins(bool transportRolling) noexcept;
   const HostTransport& getHostTransport() const noexcept { return transport; }

   // ---- the plug-in state ----
   /** Stores the channel and follows it. */
   void setSelectedChannelIndex(int index, juce::ValueTree::Listener* listenerToExclude) override;
   /** Follows the channel that the restored state names. */
   void stateWasRestored() override;

   using TesseraSingleChannelSubscriber::getCurrentSubscribedChannelIndex;
   /** The clock of the recall buffer and of the rate of the lines that values cause (tests step it by hand). */
   using TesseraSingleChannelSubscriber::setMonotonicClock;

private:
   // ---- system to host ----
   void tesseraPositionUpdated(const juce::Point<float>& position) override;
   void tesseraCrossfadeUpdated(float crossfade) override;
   void tesseraSpreadUpdated(float spreadPercent) override;
   void tesseraRateUpdated(float rate) override;
   void tesseraTrajectoryStatusUpdated(const TrajectoryStatus& status) override;
   void tesseraMixSnapshotUpdated(int cueId) override;
   void tesseraChannelSnapshotUpdated(int cueId) override;
   void tesseraSystemSnapshotUpdated(int cueId) override;
   void tesseraSystemLevelUpdated(float level) override;
   /** The channel's own parameters go back to their defaults, as a fresh instance shows them (nothing is sent). */
   void tesseraChannelValuesUnknown() override;

   // ---- touches to gestures ----
   void tesseraTouchActivated(int channel, TesseraTouch::Subject subject) override;
   void tesseraTouchReleased(int channel, TesseraTouch::Subject subject) override;
   /** Runs the action on the subject's parameters (X, then Y for XY); false for a subject without any. */
   bool forEachTouchedParameter(TesseraTouch::Subject subject, const std::function<void(AudioParameterProxy&)>& action);
   /** Ends the touch gestures still open: those of the channel's controls, and the mix level's too if asked. */
   void endTouchGestures(bool mixLevelToo);
   /** Follows another channel: the gestures begun for the one followed so far end first. */
   void followChannel(int index);

   juce::AudioProcessor& processor;
   HostTransport transport; // before the proxies, which read it
   AudioParameterProxy* xProxy = nullptr;
   AudioParameterProxy* yProxy = nullptr;
   AudioParameterProxy* crossfadeProxy = nullptr;
   AudioParameterProxy* spreadProxy = nullptr;
   AudioParameterProxy* rateProxy = nullptr;
   AudioParameterProxy* trajectoryStateProxy = nullptr;
   AudioParameterProxy* mixLevelProxy = nullptr;
   AudioParameterProxy* mixSnapshotProxy = nullptr;
   AudioParameterProxy* channelSnapshotProxy = nullptr;
   AudioParameterProxy* systemSnapshotProxy = nullptr;
   std::map<juce::Identifier, std::unique_ptr<AudioParameterProxy>> proxies;
   /** The touch gestures open on the host, each with the channel whose touch began it. */
   std::map<TesseraTouch::Subject, int> openTouchGestures;
};
