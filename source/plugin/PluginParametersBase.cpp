/*
 * Keeps the live state in a value tree that the message thread changes, and beside it a published
 * copy that saves read from whatever thread the host uses. Each setter writes the tree, which
 * tells the listeners, and then publishes the result. A restore goes the other way: the cleaned
 * chunk is published first, under a ticket, and reaches the tree later on the message thread,
 * unless a newer restore has taken its place.
 */
#include "plugin/PluginParametersBase.h"

#include <utility>

#include <cmath>

#include "tessera/TesseraSingleChannelSubscriber.h"
#include "util/LogRate.h"
#include "util/PluginLog.h"

namespace
{

// Also false when no message manager exists yet; a restore is then posted instead of touching the
// tree from an unknown thread.
bool onMessageThread()
{
   return juce::MessageManager::existsAndIsCurrentThread();
}

} // namespace

// ---- listener ----

void PluginParametersBase::Listener::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
   const Identifiers& ids = IDs();
   // A value tree's listeners also hear of changes in its subtrees, so anything but the state node
   // itself is passed over.
   if (tree.getType() != ids.pluginParameters) return;

   const juce::var& value = tree[property];
   if (property == ids.selectedChannelIndex)
      pluginStateUpdatedSelectedChannelIndex(channelIndexFromValue(value));
   else if (property == ids.mixLevelEnabled)
      pluginStateMixLevelActiveChanged(static_cast<bool>(value));
   else if (property == ids.systemSnapshotsEnabled)
      pluginStateSystemSnapshotsActiveChanged(static_cast<bool>(value));
   else if (property == ids.channelSnapshotsEnabled)
      pluginStateChannelSnapshotsActiveChanged(static_cast<bool>(value));
   else if (property == ids.mixSnapshotsEnabled)
      pluginStateMixSnapshotsActiveChanged(static_cast<bool>(value));
}

// ---- state ----

PluginParametersBase::PluginParametersBase(std::shared_ptr<StepGate> gate)
    : state(IDs().pluginParameters), aliveToken(gate != nullptr ? std::move(gate) : StepGate::make())
{
}

PluginParametersBase::~PluginParametersBase() = default;

void PluginParametersBase::setSelectedChannelIndex(int index, juce::ValueTree::Listener* listenerToExclude)
{
   state.setPropertyExcludingListener(listenerToExclude, IDs().selectedChannelIndex, index, nullptr);
   // Saves read only the published copy, so a setter without this step would leave them returning
   // the old value. Listeners run inside the tree write above, that is, before the new value is
   // published.
   savedState.changed(state);
}

void PluginParametersBase::setMixLevelEnabled(bool enabled)
{
   state.setProperty(IDs().mixLevelEnabled, enabled, nullptr);
   savedState.changed(state);
}

void PluginParametersBase::setSystemSnapshotsEnabled(bool enabled)
{
   state.setProperty(IDs().systemSnapshotsEnabled, enabled, nullptr);
   savedState.changed(state);
}

void PluginParametersBase::setChannelSnapshotsEnabled(bool enabled)
{
   state.setProperty(IDs().channelSnapshotsEnabled, enabled, nullptr);
   savedState.changed(state);
}

void PluginParametersBase::setMixSnapshotsEnabled(bool enabled)
{
   state.setProperty(IDs().mixSnapshotsEnabled, enabled, nullptr);
   savedState.changed(state);
}

int PluginParametersBase::getSelectedChannelIndex() const
{
   return channelIndexFromValue(state[IDs().selectedChannelIndex]);
}

bool PluginParametersBase::isMixLevelEnabled() const
{
   // A property that was never set reads as a void value, which converts to false, so the switches
   // are off by default.
   return state[IDs().mixLevelEnabled];
}

bool PluginParametersBase::isSystemSnapshotsEnabled() const
{
   return state[IDs().systemSnapshotsEnabled];
}

bool PluginParametersBase::isChannelSnapshotsEnabled() const
{
   return state[IDs().channelSnapshotsEnabled];
}

bool PluginParametersBase::isMixSnapshotsEnabled() const
{
   return state[IDs().mixSnapshotsEnabled];
}

// Doubles lose their fraction, so 31.9 gives 31, while 32.0, -0.5 and NaN fail the range test and
// give -1. Other values are read as 64 bits wide, so that 4294967297 is refused instead of being
// cut down to 1.
int PluginParametersBase::channelIndexFromValue(const juce::var& value)
{
   constexpr int numChannels = TesseraSingleChannelSubscriber::numChannels;
   if (value.isDouble())
   {
      // Range-checked before the conversion: a huge or NaN double does not fit an int.
      const double d = value;
      return (d >= 0.0 && d < numChannels) ? static_cast<int>(d) : -1;
   }
   const juce::int64 index = value;
   return (index >= 0 && index < numChannels) ? static_cast<int>(index) : -1;
}

// ---- saving and restoring ----

void PluginParametersBase::getStateInformation(juce::ValueTree& chunkTree)
{
   // Hosts save on threads of their own; the published state makes that safe, so it is no cause for a warning.
   stateIsAboutToBeSaved();

   // An existing child is reused, so saving twice into one chunk tree leaves a single state node.
   // The hook has run by now, on the saving thread and ahead of the copy.
   juce::ValueTree child = chunkTree.getOrCreateChildWithName(IDs().pluginParameters, nullptr);
   savedState.copyTo(child);
}

void PluginParametersBase::setStateInformation(const juce::ValueTree& chunkTree, LogRate* refusals)
{
   const juce::ValueTree child = chunkTree.getChildWithName(IDs().pluginParameters);
   if (!child.isValid())
   {
      if (refusals == nullptr || refusals->allow(PluginLog::Level::warn, __FILE__, __LINE__))
         TESSERIX_LOG_WARN("No state information for PluginParameters available");
      // The current state stays as it is: nothing is published and the restore hook does not run.
      return;
   }

   // Value trees are handles to shared data, so without a deep copy the correction below would
   // alter the caller's chunk, and a posted restore would depend on a tree that the caller may
   // still change.
   juce::ValueTree restored = child.createCopy();
   const juce::Identifier& indexId = IDs().selectedChannelIndex;
   if (restored.hasProperty(indexId))
   {
      // Only a followed channel or -1 is ever stored; anything else that a chunk holds means no channel.
      const juce::var& stored = restored[indexId];
      const int index = channelIndexFromValue(stored);
      // Rewritten also when only the type differs: the text "7" becomes the integer 7, and 40
      // becomes -1. The tree and the published copy then hold the same form that the setter
      // stores.
      if (!stored.isInt() || static_cast<int>(stored) != index) restored.setProperty(indexId, index, nullptr);
   }

   // Published before the tree is touched, so a save that follows at once returns the restored
   // state even while the message thread is busy. The ticket tells this restore from later ones.
   const PublishedState::Ticket ticket = savedState.restored(restored);
   if (onMessageThread())
   {
      restoreOnMessageThread(restored, ticket);
      return;
   }
   // The step holds a bare pointer to this object; running it through the token is what drops it
   // once the object is gone or its posted steps are cancelled.
   aliveToken.callAsync([this, restored, ticket] { restoreOnMessageThread(restored, ticket); });
}

void PluginParametersBase::restoreOnMessageThread(const juce::ValueTree& restored, PublishedState::Ticket ticket)
{
   // Suppose restore A is posted from a host thread and restore B then runs directly on the
   // message thread: A's step comes last, and without this test it would put the older state over
   // B's.
   if (!savedState.isLatest(ticket)) return; // a later restore replaces this one
   // Copied into the existing tree, so the listeners stay attached and hear of the properties that
   // change.
   state.copyPropertiesAndChildrenFrom(restored, nullptr);
   stateWasRestored();
   // Comes after the hook, so the tree handed over includes whatever a subclass adjusted there.
   savedState.applied(ticket, state);
}

// ---- listeners ----

Subscription PluginParametersBase::addListener(Listener* listener, bool reportCurrentState)
{
   if (listener == nullptr) return {};

   state.addListener(listener);
   if (reportCurrentState)
   {
      // These calls run before the subscription is returned, so a listener cannot yet release it
      // from inside them.
      listener->pluginStateUpdatedSelectedChannelIndex(getSelectedChannelIndex());
      listener->pluginStateMixSnapshotsActiveChanged(isMixSnapshotsEnabled());
      listener->pluginStateChannelSnapshotsActiveChanged(isChannelSnapshotsEnabled());
      listener->pluginStateSystemSnapshotsActiveChanged(isSystemSnapshotsEnabled());
      listener->pluginStateMixLevelActiveChanged(isMixLevelEnabled());
   }
   // A subscription released after this object is gone has nothing left to remove.
   return Subscription(
       [this, listener, alive = aliveToken.getWeakReference()]
       {
          // The listener is held as a plain pointer and has to outlive its subscription.
          if (alive.lock()) state.removeListener(listener);
       });
}

// ---- identifiers ----

const PluginParametersBase::Identifiers& PluginParametersBase::IDs()
{
   static const Identifiers* const ids = new Identifiers(); // shared by every instance, never destroyed
   return *ids;
}

const std::map<juce::Identifier, juce::StringArray>& PluginParametersBase::getParameterNameAbbreviations()
{
   static const std::map<juce::Identifier, juce::StringArray> abbreviations = []
   {
      const Identifiers& ids = IDs();
      std::map<juce::Identifier, juce::StringArray> table;
      // One id may hold several abbreviations of different lengths. The lookup wants an exact
      // length, which is why short texts carry trailing blanks up to six characters.
      const auto add = [&table](const juce::Identifier& id, const char* text) { table[id].add(text); };
      add(ids.selectedChannelIndex, "Sel ch");
      add(ids.x, "X     ");
      add(ids.y, "Y     ");
      add(ids.trajectoryState, "Trajec");
      add(ids.mixSnapshot100s, "Mix   ");
      add(ids.mixSnapshot10s, "snap  ");
      add(ids.mixSnapshot1s, "shot  ");
      add(ids.mixSnapshotsEnabled, "In    ");
      add(ids.channelSnapshot100s, "Channl");
      add(ids.channelSnapshot10s, "snap  ");
      add(ids.channelSnapshot1s, "shot  ");
      add(ids.channelSnapshotsEnabled, "In    ");
      add(ids.systemSnapshot100s, "System");
      add(ids.systemSnapshot10s, "snap  ");
      add(ids.systemSnapshot1s, "shot  ");
      add(ids.systemSnapshotsEnabled, "In    ");
      add(ids.mixLevel, "Mixlvl");
      add(ids.mixLevelEnabled, "In    ");
      return table;
   }();
   return abbreviations;
}

juce::String PluginParametersBase::getParameterNameAbbreviation(const juce::Identifier& id, int maximumLength,
                                                                const juce::String& name)
{
   const auto& table = getParameterNameAbbreviations();
   if (const auto found = table.find(id); found != table.end())
   {
      for (const juce::String& abbreviation : found->second)
         if (abbreviation.length() == maximumLength) return abbreviation;
   }
   // Without an abbreviation of that length, "Rate" at 6 becomes "  Rate", and a longer name is
   // simply cut.
   return name.substring(0, maximumLength).paddedLeft(' ', maximumLength);
}
