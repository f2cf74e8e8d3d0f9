// Ties one host parameter to the plug-in's logic both ways. Host changes (on any thread) are handed over to the
// message thread and reach the owner's callback there, in the parameter's own range; values that the owner sets
// reach the host without coming back to the owner as a host change. While the host is moving the parameter (a
// gesture that someone else opened, or a change of the host's that the system has not yet answered), values the
// owner sets may be older than the host's and do not move the parameter back then; the last of them is kept, and
// once the host has stopped moving it (and made no newer change) it wins: a value the system corrected comes back.
// A host change is judged by the link that was live when the host made it, not by the one live when the message
// thread acts on it: made before the link came up (a host restoring its saved values while a reopened session
// connects), it is a restore, and the owner is not called back, however late the hand-over.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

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
    *  every change reaches it. */
   AudioParameterProxy(juce::RangedAudioParameter& parameter, std::function<void(float)> callback,
                       std::shared_ptr<StepGate> gate = nullptr, const std::atomic<std::uint32_t>* liveLink = nullptr);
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
   /** Message thread: calls the owner back with the last value. */
   void deliverChange() override;
   /** Message thread: whether a value the owner sets (normalised) must wait because the host is moving. */
   bool holdsOwnerValue(float normalised);
   /** Opens or closes a gesture of the owner's, which is not the host moving. */
   void ownGesture(bool begin);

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
   // Last: a host deleting the proxy on its own thread waits here for a recheck running now, with all else intact.
   DetachableTimer heldValueTimer{[this] { recheckHeldValue(); }, getStepGate()};
};
