// Follows one matrix input channel of the connected system: subscribes to its control points and to the database
// nodes that name its maps and trajectory, decodes every update into one typed callback, sends the user's and the
// host's changes back, holds snapshot recalls while the link is down, and turns the system's touch flags into
// counted touches. Whatever changes its subscriptions (following a channel, a new connection, its end) runs under
// the steps' lock (StepGate): the connection's gateways take the system's meter streams and clock together
// with other instances' connections, which a host may take apart on a thread of its own meanwhile.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include <juce_core/juce_core.h>
// The position type of the plug-in is juce::Point. Its module header is included whole: the module's own headers
// have no include guards of their own, so a file that also sees the module (through the audio processors or the
// GUI) would meet them twice.
#include <juce_graphics/juce_graphics.h>

#include "qorvcommon/gateways/IAutomationUpdateGateway.h"
#include "qorvcommon/gateways/IControlPointValueUpdateGateway.h"
#include "tessera/HeldNames.h"
#include "tessera/ITesseraClient.h"
#include "util/LogRate.h"
#include "util/Subscription.h"

class TesseraSingleChannelSubscriber : public qorvcommon::IControlPointValueSubscriber,
                                       public qorvcommon::IAutomationSubscriber,
                                       public ITesseraClientSubscriber
{
public:
   using TrajectoryStatus = ITesseraClient::TrajectoryStatus;

   enum TesseraAB
   {
      A = 0,
      B = 1,
   };

   /** Channels the system offers to a plug-in; anything else selects no channel. */
   static constexpr int numChannels = 32;

   /** How long a snapshot recall made while disconnected stays worth sending. */
   static constexpr std::int64_t bufferedUpdateLifetimeMillis = 10000;

   /** One snapshot recall waiting for the control-point link. */
   struct BufferedControlPointUpdate
   {
      std::int64_t timeMillis; // monotonic
      qorvcommon::ControlPointAddress address;
      qorvcommon::ControlPointValue value;
      qorvcommon::IControlPointValueSubscriber* originator;
   };

   TesseraSingleChannelSubscriber(ITesseraClient& client, juce::StringRef name);
   ~TesseraSingleChannelSubscriber() override;

   TesseraSingleChannelSubscriber(const TesseraSingleChannelSubscriber&) = delete;
   TesseraSingleChannelSubscriber& operator=(const TesseraSingleChannelSubscriber&) = delete;

   /** Follows the channel (0 to 31; -1 for none) and renews the subscriptions. */
   void subscribeToChannel(int channel);
   int getCurrentSubscribedChannelIndex() const { return channelIndex; }
   const TrajectoryStatus& getTesseraTrajectoryStatus() const { return trajectoryStatus; }
   bool isTesseraActive(TesseraAB which) const;

   // Setters: each sends one value to the followed channel's control point, or does nothing when its gate is shut.
   void setTesseraPosition(float x, float y);
   void setTesseraCrossfade(float crossfade);
   void setTesseraSpread(float spread);
   void setTesseraRate(float rate);
   void setTesseraTrajectoryStatus(TrajectoryStatus status);
   void setTesseraSystemLevel(float level);
   void setTesseraMixCueId(int cueId);
   void setTesseraChannelCueId(int cueId);
   void setTesseraSystemCueId(int cueId);

   /** Sends at once while the control-point link is up; while a link that has been up is down, keeps the latest
    *  value per address and originator until it comes back. A recall made before the connection's link was ever up
    *  (a session being reopened, its host bringing back its saved values) is dropped, with a log line: it would
    *  recall a snapshot on the system by itself once the link came up. */
   void sendOrBufferControlPointValueUpdate(const qorvcommon::ControlPointAddress& address,
                                            const qorvcommon::ControlPointValue& value,
                                            qorvcommon::IControlPointValueSubscriber* originator);

   const std::vector<BufferedControlPointUpdate>& getBufferedUpdates() const { return bufferedUpdates; }

   /** Any thread (atomic): 0 while the connection held now has never had its control-point link up; from its first
    *  link-up on, a number of that connection's own, and a new one each time another channel is followed. A host
    *  change is a move only on the link it was made on: one made before (a session being reopened, or for the channel
    *  followed before) is not sent, however late the message thread acts on it. */
   const std::atomic<std::uint32_t>& getLiveLink() const { return liveLink; }

   /** Replaces the monotonic millisecond clock of the recall buffer and of the log rate (tests step it by hand). */
   void setMonotonicClock(std::function<std::int64_t()> clock);

   // ---- the typed callbacks; empty here ----
   virtual void tesseraPositionUpdated(const juce::Point<float>& position) { (void)position; }
   virtual void tesseraNameUpdated(bool isTesseraA, const juce::String& name)
   {
      (void)isTesseraA;
      (void)name;
   }
   virtual void tesseraIdUpdated(int tesseraAId, int tesseraBId)
   {
      (void)tesseraAId;
      (void)tesseraBId;
   }
   virtual void tesseraCrossfadeUpdated(float crossfade) { (void)crossfade; }
   virtual void tesseraSpreadUpdated(float spreadPercent) { (void)spreadPercent; }
   virtual void tesseraRateUpdated(float rate) { (void)rate; }
   virtual void tesseraTrajectoryNameUpdated(const juce::String& name) { (void)name; }
   virtual void tesseraTrajectoryIdUpdated(int trajectoryId) { (void)trajectoryId; }
   virtual void tesseraTrajectoryStatusUpdated(const TrajectoryStatus& status) { (void)status; }
   virtual void tesseraMixSnapshotUpdated(int cueId) { (void)cueId; }
   virtual void tesseraChannelSnapshotUpdated(int cueId) { (void)cueId; }
   virtual void tesseraSystemSnapshotUpdated(int cueId) { (void)cueId; }
   virtual void tesseraSystemLevelUpdated(float level) { (void)level; }
   /** Another channel is followed now (or none), and values of the one followed so far were reported: after the map
    *  and trajectory ids, names and status have been reported unknown, the position, crossfade, spread and rate,
    *  which have no value that says unknown, are to be shown as values not yet received, never the other
    *  channel's. */
   virtual void tesseraChannelValuesUnknown() {}

   // ---- from the client and the gateways ----
   void coreConnectionModuleCreated(ITesseraConnectionModule& module) override;
   void ControlPointValueUpdated(const qorvcommon::ControlPointAddress& address,
                                 const qorvcommon::ControlPointValue& value) override;
   void MixerGatewayConnectionStateChanged() override;
   void AutomationGatewayConnectionStateChanged() override;
   void AutomationEntryUpdated(const corvid::String& path, const corvid::MessageRef& entry) override;

protected:
   /** The rate of the lines that the system's updates and the host's values cause, this one's and its subclass's. */
   LogRate& getLogRate() { return logRate; }

private:
   /** valuesUnknown: the channel left had reported values, which are now unknown (tesseraChannelValuesUnknown()). */
   void resetToNoChannelSelectedState(bool valuesUnknown);
   /** Reports the map and trajectory ids, their names and the trajectory status as unknown. */
   void reportMapsAndTrajectoryUnknown();
   /** Another channel is followed: reports every value of the one left as unknown. */
   void forgetChannelValues();
   /** Gives back the touches held on the channel's own controls; the mix level's stays. */
   void releaseChannelTouches();
   bool hasChannel() const { return channelIndex >= 0; }
   void sendControlPointValue(const qorvcommon::ControlPointAddress& address,
                              const qorvcommon::ControlPointValue& value,
                              qorvcommon::IControlPointValueSubscriber* originator);
   void sendBufferedUpdates();
   /** The link of the connection held now is up: it has been live from now on, if it had not been yet. */
   void noteLinkUp();
   /** Gives the live link a number of its own. */
   void numberNewLiveLink();
   void addMixerSubscription(qorvcommon::IControlPointValueUpdateGateway& gateway,
                             const qorvcommon::ControlPointAddress& address, const char* callText);
   void touchFlagUpdated(const qorvcommon::ControlPointAddress& address, bool touched);
   /** The name held for the followed record, or an empty one, having asked the system for the record again. */
   juce::String followedName(const HeldNames& names, const char* folder, int id);

   ITesseraClient& client;
   juce::String name;
   std::int16_t channelIndex = 0;
   HeldNames mapNames;        // of the records under default/maps
   HeldNames trajectoryNames; // of the records under default/traj
   int tesseraAId = -1;
   int tesseraBId = -1;
   int trajectoryId = -1;
   Subscription xyTouch;
   Subscription crossfadeTouch;
   Subscription spreadTouch;
   Subscription rateTouch;
   Subscription mixLevelTouch;
   TrajectoryStatus trajectoryStatus{-1};
   bool channelValuesReported = false; // a value of the channel followed now has been reported
   std::vector<BufferedControlPointUpdate> bufferedUpdates;
   std::function<std::int64_t()> monotonicMillis;
   LogRate logRate;                        // on monotonicMillis
   bool hasMixerSubscriptions = false;     // on the gateway held now
   std::atomic<std::uint32_t> liveLink{0}; // see getLiveLink(); written on the message thread
   std::uint32_t liveLinks = 0;            // the number the last live link was given

   static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
};
