// Ties one host parameter to the plug-in's logic both ways. Host changes (on any thread) are handed over to the
// message thread and reach the owner's callback there, in the parameter's own range; values that the owner sets
// reach the host without coming back to the owner as a host change. While the host is moving the parameter (a
// gesture that someone else opened, or a change of the host's that the system has not yet answered), values the
// owner sets may be older than the host's and do not move the parameter back then; the last of them is kept, and
// once the host has stopped moving it (and made no newer change) it wins: a value the system corrected comes back.
// A host change is judged by the link that was live when the host made it, not by the one live when the message
// thread acts on it: made before the link came up (a host restoring its saved values while a reopened session
// connects), it is a restore, and the owner is not called back, however late the hand-over.
//
// A value the owner sets is the plug-in's own report, which some hosts answer at once by setting their automation
// lane's value back (Ardour, with a lane in Play, or in Touch or Latch once untouched, does so whether or not its
// transport rolls). That answer is no request: made while the transport stands, it does not reach the owner, and a
// value the host sets back equal to the report never does. The answer is kept, and reaches the owner when the
// transport starts rolling, when automation plays. While it rolls an answer reaches the owner unless it is the value
// the host last sent on the same link (nothing new asked). What counts as the answer: the host's first other value soon
// after the report (within answerWindowBlocks audio blocks from the end of the report, and answerWindowMilliseconds at
// most, on a thread other than the message thread, or inside the report itself); the end of a gesture of the owner's is
// a report too (a host's Touch lane takes over again there). A change on the message thread made after the report is
// the user's, and so is one on another thread while the host has run no audio block yet.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/HostTransport.h"
#include "plugin/ParameterChangePoller.h"
#include "util/DetachableTimer.h"

class AudioParameterProxy : private juce::AudioProcessorParameter::Listener, private ParameterChangePoller::Receiver
{
public:
   /** Starts listening at once. The parameter is not owned and must outlive the proxy. Host changes handed over and
    *  kept values set later reach the parameter and the callback under the gate (the owner's, closed when the owner
    *  goes, see StepGate); without one, under a gate of the proxy's own. The live link (see
    *  TesseraSingleChannelSubscriber::getLiveLink(); it must outlive the proxy) is read when the host makes a change:
    *  a change handed over once another link is live is a restore and does not reach the callback. Without one,
    *  every change reaches it. The transport (it must outlive the proxy) tells whether the host's answer to a report
    *  comes while it rolls; without one, the transport never rolls and answers are told apart on the message thread
    *  alone. */
   AudioParameterProxy(juce::RangedAudioParameter& parameter, std::function<void(float)> callback,
                       std::shared_ptr<StepGate> gate = nullptr, const std::atomic<std::uint32_t>* liveLink = nullptr,
                       const HostTransport* transport = nullptr);
   ~AudioParameterProxy() override;

   AudioParameterProxy(const AudioParameterProxy&) = delete;
   AudioParameterProxy& operator=(const AudioParameterProxy&) = delete;

   /** Sets the parameter to the value (in its range) inside one begin/end gesture pair. */
   void setValueAsCompleteGesture(float value);
   /** Sets the parameter to the value (in its range) without opening or closing a gesture. */
   void setValueAsPartOfGesture(float value);

   void beginGesture();
   void endGesture();

   /** How long a host change waits for the system's answer: until then, other values the owner sets are taken for
    *  answers to older changes and do not reach the host; the last of them reaches it when the wait is over. */
   static constexpr double answerWaitMilliseconds = 250.0;
   /** How often a kept value looks again whether the host still moves the parameter while a gesture is open or a
    *  change waits to be handed over, which no callback tells when it stops (the end of the wait is known). */
   static constexpr int heldValueRecheckMilliseconds = 20;

   /** How soon after a report the host's answer comes on another thread: within this many audio blocks begun (a
    *  host applies its lane in the next block). */
   static constexpr std::uint64_t answerWindowBlocks = 8;
   /** However few blocks have begun (a host whose audio stopped), the answer is looked for this long at most. */
   static constexpr int answerWindowMilliseconds = 1000;

   /** Audio thread, atomic operations only: the host's transport has started rolling; a kept answer reaches the owner
    *  on the message thread. */
   void transportStarted() noexcept;

   /** Message thread: the host's answer to a report waits for the transport to roll. */
   bool hasHeldAnswer() const { return answerHeld.load(); }
   /** Message thread: the value to send beside another parameter's: the parameter's, or, while the host's answer
    *  waits, the value the owner last reported (the system's, which the answer did not change). */
   float getValueToSend() const;

   /** Message thread: the host is moving the parameter (see above), so a value from the owner would move it back. */
   bool isHostMoving() const;
   /** Message thread: a value the owner set waits for the host to stop moving the parameter. */
   bool hasHeldValue() const { return held; }

   /** The value last seen or set, in the parameter's range. */
   float getValue() const;
   const juce::String& getParamId() const;
   juce::RangedAudioParameter& getParameter() const { return parameter; }

   /** The poller that all proxies of the process share. */
   ParameterChangePoller& getPoller() const { return *poller; }

   static_assert(std::atomic<float>::is_always_lock_free);
   static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

private:
   void setValue(float value, bool completeGesture);
   /** Message thread: sets the parameter to the owner's value (normalised), or keeps it while the host moves. */
   void offerOwnerValue(float normalised, bool completeGesture);
   /** Message thread: drops a kept value, which a newer one replaces. */
   void dropHeldValue();
   /** Message thread: sets a kept value once the host has stopped moving the parameter, or looks again later. */
   void recheckHeldValue();
   /** Message thread: when to look again whether the host still moves the parameter. */
   int millisecondsUntilRecheck() const;
   /** Any thread. Off the message thread only atomic operations: no lock, allocation or system call. */
   void parameterValueChanged(int parameterIndex, float newValue) override;
   void parameterGestureChanged(int parameterIndex, bool gestureIsStarting) override;
   /** Message thread: takes the host change handed over, and sends a kept answer once the transport rolls. */
   void deliverChange() override;
   /** Message thread: whether a value the owner sets (normalised) must wait because the host is moving. */
   bool holdsOwnerValue(float normalised);
   /** Opens or closes a gesture of the owner's, which is not the host moving. */
   void ownGesture(bool begin);

   /** What a host change is, told when the host makes it. */
   enum class HostChange
   {
      move,   // the host's own: the user's, or its automation's
      echo,   // the owner's report set back as it was
      answer, // the host's first other value soon after a report
   };
   /** Any thread, atomic operations only. */
   HostChange classify(float normalised) noexcept;
   /** Message thread: the owner reports the (normalised) value to the host; its answer is looked for from now on. */
   void openAnswerWindow(float normalised);
   /** Message thread, at the end of a report: its answer's blocks are counted from here, when the host knows of it. */
   void countAnswerWindowFromNow();
   /** Message thread: no answer to the last report is looked for any more. */
   void closeAnswerWindow();
   /** Message thread: takes the host's change handed over. */
   void takeHostChange();
   /** Message thread: a kept answer reaches the owner if the transport rolls now. */
   void sendHeldAnswer();
   void dropHeldAnswer();
   /** Calls the owner back with the (normalised) host value: it is on its way to the system. */
   void callOwner(float value);

   juce::RangedAudioParameter& parameter;
   std::atomic<float> lastValue; // normalised; shared with host threads
   std::function<void(float)> callback;
   const std::shared_ptr<ParameterChangePoller> poller = ParameterChangePoller::acquire();

   std::atomic<int> othersGestures{0};         // gestures open that this proxy did not open
   std::atomic<bool> inOwnGesture{false};      // this proxy is opening or closing a gesture now
   std::atomic<bool> hostChangeWaiting{false}; // a host change from another thread not yet handed over
   const std::atomic<std::uint32_t>* const liveLink;
   std::atomic<std::uint32_t> linkOfHostChange{0}; // the live link when the host made its last change
   bool hostChangeUnanswered = false;              // message thread: the last host change handed over is not answered
   float lastHostValue = 0.0f;                     // message thread: that change, normalised
   double lastHostChangeMilliseconds = 0.0;        // message thread: when it was handed over
   bool held = false;                              // message thread: an owner value waits for the host to stop
   float heldValue = 0.0f;                         // message thread: that value, normalised
   bool heldAsCompleteGesture = false;             // message thread: and how it was set

   const HostTransport* const transport;
   std::atomic<bool> windowOpen{false};                        // a report's answer and echo are looked for
   std::atomic<bool> answerPending{false};                     // its answer has not come
   std::atomic<bool> inOwnReport{false};                       // the owner reports now (on the message thread)
   std::atomic<float> reportedValue{0.0f};                     // the report, normalised
   std::atomic<std::uint64_t> reportBlock{0};                  // the blocks begun when it was made
   std::atomic<HostChange> kindOfHostChange{HostChange::move}; // the host's last change
   std::atomic<bool> rolledAtHostChange{false};                // the transport rolled when the host made it
   std::atomic<bool> answerHeld{false};  // an answer waits for the transport to roll (written on the message thread)
   float heldAnswer = 0.0f;              // message thread: that answer, normalised
   float reportBeforeAnswer = 0.0f;      // message thread: the report it answered, normalised
   std::atomic<bool> rollStarted{false}; // the transport started rolling while an answer waited
   bool sentToLink = false;              // message thread: the owner was called back with a host value ...
   std::uint32_t linkOfLastSend = 0;     // ... on this link (lastHostValue is that value)
   DetachableTimer answerWindowTimer{[this] { closeAnswerWindow(); }, getStepGate()}; // started by a recheck too
   // Last: a host deleting the proxy on its own thread waits here for a recheck running now, with all else intact.
   DetachableTimer heldValueTimer{[this] { recheckHeldValue(); }, getStepGate()};
};
