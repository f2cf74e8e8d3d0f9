// The plug-in's own saved state beside the host parameters: the followed channel and whether snapshot recalls and
// the mix level are armed. Kept in one value tree, written into and read back from the host state chunk, and
// reported to the editor's panes through PluginParametersBase::Listener. Also the process-wide table of state and
// parameter identifiers, and six-character abbreviations of parameter names.
#pragma once

#include <map>
#include <memory>

#include <juce_data_structures/juce_data_structures.h>

#include "util/AliveToken.h"
#include "util/PublishedState.h"
#include "util/Subscription.h"

class LogRate;

class PluginParametersBase
{
public:
   /** The names of the state properties, the host parameters and the state tree itself. */
   class Identifiers
   {
   public:
      const juce::Identifier pluginParameters{"QVR_PluginParameters"};
      const juce::Identifier audioProcessorParameters{"QVR_AudioProcessorParameters"};
      const juce::Identifier channel{"QVR_Channel"};
      const juce::Identifier channels{"QVR_Channels"};
      const juce::Identifier channelName{"QVR_ChannelName"};
      const juce::Identifier selectedChannelIndex{"QVR_SelectedChannelIndex"};
      const juce::Identifier x{"QVR_X"};
      const juce::Identifier y{"QVR_Y"};
      const juce::Identifier rate{"QVR_Rate"};
      const juce::Identifier crossfade{"QVR_Crossfade"};
      const juce::Identifier spread{"QVR_Spread"};
      const juce::Identifier trajectoryState{"QVR_TrajectoryState"};
      const juce::Identifier mixSnapshots{"QVR_MixSnapshots"};
      const juce::Identifier mixSnapshot100s{"QVR_MixSnapshot100s"};
      const juce::Identifier mixSnapshot10s{"QVR_MixSnapshot10s"};
      const juce::Identifier mixSnapshot1s{"QVR_MixSnapshot1s"};
      const juce::Identifier mixSnapshotsEnabled{"QVR_MixSnapshotsEnabled"};
      const juce::Identifier mixSnapshotConfirmation{"QVR_MixSnapshotConfirmation"};
      const juce::Identifier channelSnapshots{"QVR_ChannelSnapshots"};
      const juce::Identifier channelSnapshot100s{"QVR_ChannelSnapshot100s"};
      const juce::Identifier channelSnapshot10s{"QVR_ChannelSnapshot10s"};
      const juce::Identifier channelSnapshot1s{"QVR_ChannelSnapshot1s"};
      const juce::Identifier channelSnapshotsEnabled{"QVR_ChannelSnapshotsEnabled"};
      const juce::Identifier channelSnapshotConfirmation{"QVR_ChannelSnapshotConfirmation"};
      const juce::Identifier systemSnapshots{"QVR_SystemSnapshots"};
      const juce::Identifier systemSnapshot100s{"QVR_SystemSnapshot100s"};
      const juce::Identifier systemSnapshot10s{"QVR_SystemSnapshot10s"};
      const juce::Identifier systemSnapshot1s{"QVR_SystemSnapshot1s"};
      const juce::Identifier systemSnapshotsEnabled{"QVR_SystemSnapshotsEnabled"};
      const juce::Identifier systemSnapshotConfirmation{"QVR_SystemSnapshotConfirmation"};
      const juce::Identifier mixLevel{"QVR_MixLevel"};
      const juce::Identifier mixLevelEnabled{"QVR_MixLevelEnabled"};
   };

   /** Told of every change of the state, on the thread that changes it (the message thread). */
   class Listener : public juce::ValueTree::Listener
   {
   public:
      virtual void pluginStateUpdatedSelectedChannelIndex(int index) { (void)index; }
      virtual void pluginStateMixLevelActiveChanged(bool active) { (void)active; }
      virtual void pluginStateSystemSnapshotsActiveChanged(bool active) { (void)active; }
      virtual void pluginStateChannelSnapshotsActiveChanged(bool active) { (void)active; }
      virtual void pluginStateMixSnapshotsActiveChanged(bool active) { (void)active; }

      void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
   };

   /** Restores posted to the message loop run under the gate (the owner's, closed when the owner goes); without
    *  one, under a gate of this object's own. */
   explicit PluginParametersBase(std::shared_ptr<StepGate> gate = nullptr);
   virtual ~PluginParametersBase();

   /** Any thread: restores posted to the message loop and not yet run are dropped (an owner that is being deleted
    *  on another thread calls it first). */
   void cancelPostedSteps() { aliveToken.invalidate(); }

   PluginParametersBase(const PluginParametersBase&) = delete;
   PluginParametersBase& operator=(const PluginParametersBase&) = delete;

   /** Stores the followed channel; the given listener (may be null) is not told. */
   virtual void setSelectedChannelIndex(int index, juce::ValueTree::Listener* listenerToExclude);
   virtual void setMixLevelEnabled(bool enabled);
   virtual void setSystemSnapshotsEnabled(bool enabled);
   virtual void setChannelSnapshotsEnabled(bool enabled);
   virtual void setMixSnapshotsEnabled(bool enabled);
   /** Hooks for subclasses: after every restore of the state, and before every save. */
   virtual void stateWasRestored() {}
   virtual void stateIsAboutToBeSaved() {}

   /** The followed channel, 0 to 31, or -1 for none (also for a stored value outside that range). */
   int getSelectedChannelIndex() const;
   bool isMixLevelEnabled() const;
   bool isSystemSnapshotsEnabled() const;
   bool isChannelSnapshotsEnabled() const;
   bool isMixSnapshotsEnabled() const;

   /** Any thread. Writes the state as the chunk tree's child "QVR_PluginParameters", from the copy published at
    *  the last change or restore (never from the live tree, which only the message thread reads). */
   void getStateInformation(juce::ValueTree& chunkTree);

   /** Any thread. Takes the state from the chunk tree's child; off the message thread the restore is posted to it
    *  (and dropped if this object is gone by then), while saves return the restored state at once. A channel
    *  index outside 0 to 31 is restored as -1. A chunk tree without the child is told in a warning, which passes
    *  the rate when one is given (the instance's rate of refusals). */
   void setStateInformation(const juce::ValueTree& chunkTree, LogRate* refusals = nullptr);

   /** Adds the listener to the state (and reports the current state to it at once when asked); the returned
    *  subscription removes it and must go before this object. A null listener gets an empty subscription. */
   Subscription addListener(Listener* listener, bool reportCurrentState);

   static const Identifiers& IDs();
   static const std::map<juce::Identifier, juce::StringArray>& getParameterNameAbbreviations();

   /** The abbreviation of the id that has exactly the length, else the name's first characters, padded on the left
    *  with blanks to that length. */
   static juce::String getParameterNameAbbreviation(const juce::Identifier& id, int maximumLength,
                                                    const juce::String& name);

   /** The channel index a stored value stands for: 0 to 31, or -1 for anything else. */
   static int channelIndexFromValue(const juce::var& value);

protected:
   /** The gate this object's steps on the message thread run under. */
   const std::shared_ptr<StepGate>& getStepGate() const { return aliveToken.getStepGate(); }

private:
   void restoreOnMessageThread(const juce::ValueTree& child, PublishedState::Ticket ticket);

   juce::ValueTree state;
   PublishedState savedState{state}; // what saves return, published after every change and at every restore
   AliveToken aliveToken;            // last: restores posted to the message loop are dropped once it is gone
};
