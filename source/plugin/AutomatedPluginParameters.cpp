#include "plugin/AutomatedPluginParameters.h"

#include <cmath>
#include <utility>

#include "plugin/DiscreteAudioParameterInt.h"
#include "util/LogRate.h"

namespace
{

/** Nearest integer, halves to even. */
int roundHalfToEven(float v)
{
   return static_cast<int>(std::nearbyint(v));
}

/** The other axis's value as the host has it now, in its own range; the system's while the host's answer to a
 *  report waits for the transport (that answer asked for nothing). */
float currentValue(const AudioParameterProxy* proxy)
{
   if (proxy == nullptr) return 0.0f;
   return proxy->getValueToSend();
}

/** A host value that is no number (a damaged preset or automation lane) is logged and not sent. */
bool isSendable(float value, const char* what, LogRate& rate)
{
   if (std::isfinite(value)) return true;
   TESSERIX_LOG_RATED_WARN(rate, "Not sending host {} that is not a finite number", what);
   return false;
}

/** A whole-number host value outside the range the system takes is logged and not sent. */
bool isWithin(int value, int low, int high, const char* what, LogRate& rate)
{
   if (value >= low && value <= high) return true;
   TESSERIX_LOG_RATED_WARN(rate, "Not sending host {} {}: outside {} to {}", what, value, low, high);
   return false;
}

constexpr int lowestCueId = 900;
constexpr int highestCueId = 3000;

/** A value the system reports that no parameter can hold (NaN or infinite) is logged and goes no further. */
bool isUsable(float value, const char* what, LogRate& rate)
{
   if (std::isfinite(value)) return true;
   TESSERIX_LOG_RATED_WARN(rate, "Ignoring reported {} that is not a finite number", what);
   return false;
}

using Group = juce::AudioProcessorParameterGroup;

std::unique_ptr<Group> makeGroup(const char* id, const char* name)
{
   return std::make_unique<Group>(id, name, " | ");
}

std::unique_ptr<juce::RangedAudioParameter> makeFloat(const juce::Identifier& id, const char* name,
                                                      juce::NormalisableRange<float> range, float defaultValue,
                                                      juce::AudioParameterFloatAttributes attributes = {})
{
   return std::make_unique<juce::AudioParameterFloat>(juce::ParameterID(id.toString()), name, range, defaultValue,
                                                      attributes);
}

std::unique_ptr<juce::RangedAudioParameter> makeSnapshot(const juce::Identifier& id, const char* name)
{
   // The default lies below the range on purpose: a fresh parameter shows the lowest number. Discrete, so that
   // hosts step it: a ramp between two cue numbers would recall every cue on its way.
   return std::make_unique<DiscreteAudioParameterInt>(id.toString(), name, lowestCueId, highestCueId, 0);
}

} // namespace

AutomatedPluginParameters::AutomatedPluginParameters(juce::AudioProcessor& p, ITesseraClient& client,
                                                     std::shared_ptr<StepGate> stepGate)
    : PluginParametersBase(std::move(stepGate)), TesseraSingleChannelSubscriber(client, "Plugin Parameters"),
      processor(p)
{
   setupPluginParameters();
}

AutomatedPluginParameters::~AutomatedPluginParameters()
{
   cancelPostedSteps(); // closes the gate: no step of this object (nor of its proxies) runs from here on
   // Touches still held: their gestures end here, on the deleting thread, for whoever listens to the processor itself
   // (a host that embeds it). A host of the shipped formats is told no end: JUCE's VST3 controller holds the
   // instance until the host terminates it and stops listening then, before the instance can go (it also drops an
   // end off the message thread), and JUCE's LV2 client passes no gestures on at all.
   endTouchGestures(true);
   proxies.clear(); // stop watching the parameters before the subscriber leaves the client
}

// ---- the table ----

double AutomatedPluginParameters::spreadPercentForParameterValue(double v)
{
   return std::pow(10.0, v * log10Of101 / 100.0) - 1.0;
}

double AutomatedPluginParameters::spreadFractionForParameterValue(double v)
{
   return spreadPercentForParameterValue(v) / 100.0;
}

double AutomatedPluginParameters::parameterValueForSpreadPercent(double percent)
{
   return 100.0 * std::log10(percent + 1.0) / log10Of101;
}

void AutomatedPluginParameters::setupPluginParameters()
{
   const Identifiers& ids = IDs();
   auto root = std::make_unique<Group>("group", "", "");

   auto position = makeGroup("position", "Position");
   xProxy = addParameter(
       ids.x,
       std::make_unique<juce::AudioParameterFloat>(juce::ParameterID(ids.x.toString()), "X", -1000.0f, 1000.0f, 0.0f),
       [this](float v) { onXPositionUpdated(v); }, *position);
   yProxy = addParameter(
       ids.y,
       std::make_unique<juce::AudioParameterFloat>(juce::ParameterID(ids.y.toString()), "Y", -1000.0f, 1000.0f, 0.0f),
       [this](float v) { onYPositionUpdated(v); }, *position);
   root->addChild(std::move(position));

   auto channel = makeGroup("channel", "Channel");
   crossfadeProxy = addParameter(
       ids.crossfade, makeFloat(ids.crossfade, "Crossfade", {-100.0f, 100.0f, 0.1f, 1.0f}, -100.0f),
       [this](float v) { onCrossfadeUpdated(v); }, *channel);
   const auto spreadText = [](float v, int) { return juce::String(spreadPercentForParameterValue(v), 1); };
   spreadProxy = addParameter(
       ids.spread,
       makeFloat(ids.spread, "Spread", {0.0f, 100.0f, 0.1f, 1.0f}, 0.0f,
                 juce::AudioParameterFloatAttributes().withStringFromValueFunction(spreadText)),
       [this](float v) { onSpreadUpdated(v); }, *channel);
   rateProxy = addParameter(
       ids.rate, makeFloat(ids.rate, "Rate", {-10.0f, 10.0f, 0.1f, 0.6f, true}, 1.0f),
       [this](float v) { onRateUpdated(v); }, *channel);
   trajectoryStateProxy = addParameter(
       ids.trajectoryState,
       std::make_unique<juce::AudioParameterChoice>(juce::ParameterID(ids.trajectoryState.toString()),
                                                    "Trajectory state", juce::StringArray{"Stop", "Pause", "Play"}, 0),
       [this](float v) { onTrajectoryStateUpdated(v); }, *channel);
   root->addChild(std::move(channel));

   auto snapshots = makeGroup("snapshots", "Snapshots");
   // A snapshot value that is no number has no cue to round to.
   mixSnapshotProxy = addParameter(
       ids.mixSnapshots, makeSnapshot(ids.mixSnapshots, "Mix snapshot"),
       [this](float v)
       {
          if (isSendable(v, "mix snapshot", getLogRate())) onMixSnapshotUpdated(roundHalfToEven(v));
       },
       *snapshots);
   channelSnapshotProxy = addParameter(
       ids.channelSnapshots, makeSnapshot(ids.channelSnapshots, "Channel snapshot"),
       [this](float v)
       {
          if (isSendable(v, "channel snapshot", getLogRate())) onChannelSnapshotUpdated(roundHalfToEven(v));
       },
       *snapshots);
   systemSnapshotProxy = addParameter(
       ids.systemSnapshots, makeSnapshot(ids.systemSnapshots, "System snapshot"),
       [this](float v)
       {
          if (isSendable(v, "system snapshot", getLogRate())) onSystemSnapshotUpdated(roundHalfToEven(v));
       },
       *snapshots);
   root->addChild(std::move(snapshots));

   auto system = makeGroup("system", "System");
   mixLevelProxy = addParameter(
       ids.mixLevel, makeFloat(ids.mixLevel, "Mix level", {-90.0f, 10.0f, 0.01f, 2.0f, true}, 0.0f),
       [this](float v) { onMixLevelUpdated(v); }, *system);
   root->addChild(std::move(system));

   processor.addParameterGroup(std::move(root));
}

AudioParameterProxy* AutomatedPluginParameters::addParameter(const juce::Identifier& id,
                                                             std::unique_ptr<juce::RangedAudioParameter>&& parameter,
                                                             std::function<void(float)> callback,
                                                             juce::AudioProcessorParameterGroup& group)
{
   auto proxy = std::make_unique<AudioParameterProxy>(*parameter, std::move(callback), getStepGate(), &getLiveLink(),
                                                      &transport);
   const auto [held, added] = proxies.try_emplace(id, std::move(proxy));
   (void)added;
   group.addChild(std::move(parameter));
   return held->second.get();
}

// ---- host to system ----
// A host value that is no number never goes out (it would reach the system's store as NaN, or, rounded, as Stop or
// cue 0), nor does a state or cue number that the system does not take.

void AutomatedPluginParameters::onXPositionUpdated(float x)
{
   if (!isSendable(x, "X", getLogRate())) return;
   if (getTesseraTrajectoryStatus().isPlaying()) return;
   // The other axis as the host has it: a Y the host never moved is its default, not an edge of the map.
   const float y = currentValue(yProxy);
   if (isSendable(y, "Y", getLogRate())) setTesseraPosition(x, y);
}

void AutomatedPluginParameters::onYPositionUpdated(float y)
{
   if (!isSendable(y, "Y", getLogRate())) return;
   if (getTesseraTrajectoryStatus().isPlaying()) return;
   const float x = currentValue(xProxy);
   if (isSendable(x, "X", getLogRate())) setTesseraPosition(x, y);
}

void AutomatedPluginParameters::onCrossfadeUpdated(float crossfade)
{
   if (isSendable(crossfade, "crossfade", getLogRate())) setTesseraCrossfade(crossfade / 100.0f);
}

void AutomatedPluginParameters::onSpreadUpdated(float spread)
{
   if (isSendable(spread, "spread", getLogRate()))
      setTesseraSpread(static_cast<float>(spreadFractionForParameterValue(spread)));
}

void AutomatedPluginParameters::onRateUpdated(float rate)
{
   if (isSendable(rate, "rate", getLogRate())) setTesseraRate(rate);
}

void AutomatedPluginParameters::onTrajectoryStateUpdated(float state)
{
   if (!isSendable(state, "trajectory state", getLogRate())) return;
   // Bounded before rounding: a value beyond the int range has no integer to round to.
   const int rounded = state < -1.0f ? -1 : state > 3.0f ? 3 : roundHalfToEven(state);
   if (isWithin(rounded, 0, 2, "trajectory state", getLogRate())) setTesseraTrajectoryStatus(TrajectoryStatus(rounded));
}

void AutomatedPluginParameters::onMixSnapshotUpdated(int cueId)
{
   if (!isWithin(cueId, lowestCueId, highestCueId, "mix snapshot", getLogRate())) return;
   if (isMixSnapshotsEnabled()) setTesseraMixCueId(cueId);
}

void AutomatedPluginParameters::onChannelSnapshotUpdated(int cueId)
{
   if (!isWithin(cueId, lowestCueId, highestCueId, "channel snapshot", getLogRate())) return;
   if (isChannelSnapshotsEnabled() && isMixSnapshotsEnabled()) setTesseraChannelCueId(cueId);
}

void AutomatedPluginParameters::onSystemSnapshotUpdated(int cueId)
{
   if (!isWithin(cueId, lowestCueId, highestCueId, "system snapshot", getLogRate())) return;
   if (isSystemSnapshotsEnabled()) setTesseraSystemCueId(cueId);
}

void AutomatedPluginParameters::onMixLevelUpdated(float level)
{
   if (!isSendable(level, "mix level", getLogRate())) return;
   if (isMixLevelEnabled()) setTesseraSystemLevel(level);
}

void AutomatedPluginParameters::hostBlockBegins(bool transportRolling) noexcept
{
   if (!transport.blockBegins(transportRolling)) return;
   for (AudioParameterProxy* proxy : {xProxy, yProxy, crossfadeProxy, spreadProxy, rateProxy, trajectoryStateProxy,
                                      mixLevelProxy, mixSnapshotProxy, channelSnapshotProxy, systemSnapshotProxy})
      if (proxy != nullptr) proxy->transportStarted();
}

// ---- the plug-in state ----

void AutomatedPluginParameters::setSelectedChannelIndex(int index, juce::ValueTree::Listener* listenerToExclude)
{
   PluginParametersBase::setSelectedChannelIndex(index, listenerToExclude);
   followChannel(index);
}

void AutomatedPluginParameters::stateWasRestored()
{
   // Automation after a session reload must drive the channel the session followed.
   followChannel(getSelectedChannelIndex());
}

void AutomatedPluginParameters::followChannel(int index)
{
   // The channel selector reports the followed channel again whenever the system renames it: the subscriptions
   // are renewed only for another channel.
   if (index == getCurrentSubscribedChannelIndex()) return;
   // A touch of the channel followed so far no longer concerns the host, whether or not its release comes.
   endTouchGestures(false);
   subscribeToChannel(index);
}

// ---- system to host ----
// Plain changes, never gestures: a host takes a gesture for its user's touch (a Touch lane records it and, at its
// end, takes over again and sets its own value back).

void AutomatedPluginParameters::tesseraPositionUpdated(const juce::Point<float>& position)
{
   if (xProxy == nullptr || yProxy == nullptr) return;
   if (!isUsable(position.x, "position", getLogRate()) || !isUsable(position.y, "position", getLogRate())) return;
   xProxy->setValueAsPartOfGesture(position.x);
   yProxy->setValueAsPartOfGesture(position.y);
}

void AutomatedPluginParameters::tesseraCrossfadeUpdated(float crossfade)
{
   if (crossfadeProxy && isUsable(crossfade, "crossfade", getLogRate()))
      crossfadeProxy->setValueAsPartOfGesture(crossfade * 100.0f);
}

void AutomatedPluginParameters::tesseraSpreadUpdated(float spreadPercent)
{
   if (spreadProxy == nullptr || !isUsable(spreadPercent, "spread", getLogRate())) return;
   // Below 0 % the logarithm has no value; the parameter's start stands for it.
   const double percent = spreadPercent < 0.0f ? 0.0 : static_cast<double>(spreadPercent);
   spreadProxy->setValueAsPartOfGesture(static_cast<float>(parameterValueForSpreadPercent(percent)));
}

void AutomatedPluginParameters::tesseraRateUpdated(float rate)
{
   if (rateProxy && isUsable(rate, "rate", getLogRate())) rateProxy->setValueAsPartOfGesture(rate);
}

void AutomatedPluginParameters::tesseraTrajectoryStatusUpdated(const TrajectoryStatus& status)
{
   if (trajectoryStateProxy)
      trajectoryStateProxy->setValueAsPartOfGesture(static_cast<float>(status.getIntegerValue()));
}

void AutomatedPluginParameters::tesseraMixSnapshotUpdated(int cueId)
{
   if (mixSnapshotProxy) mixSnapshotProxy->setValueAsPartOfGesture(static_cast<float>(cueId));
}

void AutomatedPluginParameters::tesseraChannelSnapshotUpdated(int cueId)
{
   if (channelSnapshotProxy) channelSnapshotProxy->setValueAsPartOfGesture(static_cast<float>(cueId));
}

void AutomatedPluginParameters::tesseraSystemSnapshotUpdated(int cueId)
{
   if (systemSnapshotProxy) systemSnapshotProxy->setValueAsPartOfGesture(static_cast<float>(cueId));
}

void AutomatedPluginParameters::tesseraSystemLevelUpdated(float level)
{
   if (mixLevelProxy && isUsable(level, "mix level", getLogRate())) mixLevelProxy->setValueAsPartOfGesture(level);
}

void AutomatedPluginParameters::tesseraChannelValuesUnknown()
{
   // The trajectory state follows the status, reported unknown (Stop); the snapshots and the mix level are the
   // system's, not the channel's.
   for (AudioParameterProxy* proxy : {xProxy, yProxy, crossfadeProxy, spreadProxy, rateProxy})
   {
      if (proxy == nullptr) continue;
      const juce::RangedAudioParameter& parameter = proxy->getParameter();
      proxy->setValueAsPartOfGesture(parameter.convertFrom0to1(parameter.getDefaultValue()));
   }
}

// ---- touches to gestures ----

bool AutomatedPluginParameters::forEachTouchedParameter(TesseraTouch::Subject subject,
                                                        const std::function<void(AudioParameterProxy&)>& action)
{
   using TesseraTouch::Subject;
   AudioParameterProxy* proxy = nullptr;
   switch (subject)
   {
   case Subject::XY:
      if (xProxy == nullptr || yProxy == nullptr) return false;
      action(*xProxy);
      action(*yProxy);
      return true;
   case Subject::CROSSFADE:
      proxy = crossfadeProxy;
      break;
   case Subject::SPREAD:
      proxy = spreadProxy;
      break;
   case Subject::RATE:
      proxy = rateProxy;
      break;
   case Subject::MIXLEVEL:
      proxy = mixLevelProxy;
      break;
   case Subject::INVALID:
      break;
   }
   if (proxy == nullptr) return false;
   action(*proxy);
   return true;
}

void AutomatedPluginParameters::tesseraTouchActivated(int channel, TesseraTouch::Subject subject)
{
   using TesseraTouch::Subject;
   // The mix level belongs to no channel: its touch is counted on channel 0 whatever channel is followed. Every
   // other control is gestured only for the followed channel, never while none is followed.
   const bool followed = channel >= 0 && channel == getCurrentSubscribedChannelIndex();
   if (subject != Subject::MIXLEVEL && !followed) return;
   if (openTouchGestures.count(subject) != 0) return;
   if (forEachTouchedParameter(subject, [](AudioParameterProxy& proxy) { proxy.beginGesture(); }))
      openTouchGestures.emplace(subject, channel);
}

void AutomatedPluginParameters::tesseraTouchReleased(int channel, TesseraTouch::Subject subject)
{
   // Whatever channel is followed by now: the release ends the gesture that this channel's touch began.
   const auto open = openTouchGestures.find(subject);
   if (open == openTouchGestures.end() || open->second != channel) return;
   openTouchGestures.erase(open);
   forEachTouchedParameter(subject, [](AudioParameterProxy& proxy) { proxy.endGesture(); });
}

void AutomatedPluginParameters::endTouchGestures(bool mixLevelToo)
{
   for (auto it = openTouchGestures.begin(); it != openTouchGestures.end();)
   {
      const TesseraTouch::Subject subject = it->first;
      if (subject == TesseraTouch::Subject::MIXLEVEL && !mixLevelToo)
      {
         ++it;
         continue;
      }
      it = openTouchGestures.erase(it);
      forEachTouchedParameter(subject, [](AudioParameterProxy& proxy) { proxy.endGesture(); });
   }
}
