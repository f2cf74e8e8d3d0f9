#include "plugin/AudioParameterProxy.h"

#include <cmath>
#include <utility>

namespace
{
/** A reported value this close to the host's last change (normalised) is its answer. */
constexpr float answerTolerance = 1.0e-5f;
} // namespace

AudioParameterProxy::AudioParameterProxy(juce::RangedAudioParameter& p, std::function<void(float)> cb,
                                         std::shared_ptr<StepGate> gate, const std::atomic<std::uint32_t>* link,
                                         const HostTransport* hostTransport)
    : ParameterChangePoller::Receiver(std::move(gate)), parameter(p), lastValue(p.getValue()), callback(std::move(cb)),
      liveLink(link), transport(hostTransport)
{
   // Starting from the parameter's own value (not 0) lets the first host change to the range start through, and
   // makes getValue() tell the parameter's value before any change.
   poller->add(*this);
   parameter.addListener(this);
}

AudioParameterProxy::~AudioParameterProxy()
{
   parameter.removeListener(this);
   poller->remove(*this); // a change still flagged is never delivered
}

void AudioParameterProxy::setValueAsCompleteGesture(float value)
{
   setValue(value, true);
}

void AudioParameterProxy::setValueAsPartOfGesture(float value)
{
   setValue(value, false);
}

void AudioParameterProxy::setValue(float value, bool completeGesture)
{
   offerOwnerValue(parameter.convertTo0to1(value), completeGesture);
}

void AudioParameterProxy::offerOwnerValue(float normalised, bool completeGesture)
{
   // The system's answer to the host's own change is no news to the host: what the host sets next is not an answer
   // to it.
   const bool answersTheHost = hostChangeUnanswered && std::abs(normalised - lastHostValue) <= answerTolerance;
   if (holdsOwnerValue(normalised))
   {
      // Kept rather than dropped: it may be the system's correction of the host's change (a point outside the
      // system's box, say), which nothing would report again.
      held = true;
      heldValue = normalised;
      heldAsCompleteGesture = completeGesture;
      if (!heldValueTimer.isRunning()) heldValueTimer.start(millisecondsUntilRecheck());
      return;
   }
   dropHeldValue(); // this value is newer
   // Stored on every set, also when the parameter holds the value already: the last value then always follows
   // what the owner set, and the notification below comes back equal and is dropped.
   lastValue.exchange(normalised);
   if (normalised == parameter.getValue())
   {
      dropHeldAnswer(); // the system has come to the value the host holds
      return;
   }

   if (!answersTheHost) openAnswerWindow(normalised);
   if (completeGesture) ownGesture(true);
   inOwnReport.store(true);
   parameter.setValueNotifyingHost(normalised);
   if (!answersTheHost) countAnswerWindowFromNow();
   inOwnReport.store(false);
   if (completeGesture) ownGesture(false);
}

void AudioParameterProxy::openAnswerWindow(float normalised)
{
   dropHeldAnswer(); // the host answers this report anew, or it no longer answers (its lane went to Manual)
   reportBeforeAnswer = normalised;
   reportBlock.store(transport != nullptr ? transport->blocksBegun() : 0);
   reportedValue.store(normalised);
   answerPending.store(true);
   windowOpen.store(true);
   // A host whose audio has stopped answers in no block: its changes are its own again after a while.
   answerWindowTimer.start(answerWindowMilliseconds);
}

void AudioParameterProxy::countAnswerWindowFromNow()
{
   // The host has been told only now: the message thread may have been held up inside the report while the host ran
   // blocks not knowing of it. Still inside the report, so that no answer falls between the two.
   reportBlock.store(transport != nullptr ? transport->blocksBegun() : 0);
}

void AudioParameterProxy::closeAnswerWindow()
{
   windowOpen.store(false);
   answerWindowTimer.stop();
}

AudioParameterProxy::HostChange AudioParameterProxy::classify(float normalised) noexcept
{
   if (!windowOpen.load()) return HostChange::move;
   // On the message thread only inside the report itself: a change made there later is the user's (a host's
   // controller passing its lane's value on follows the audio block that carried it, and comes back equal). On
   // another thread, within a few blocks of the report, once the host runs blocks at all.
   bool soon = inOwnReport.load();
   if (!soon && transport != nullptr && transport->blocksBegun() > 0 && !poller->isMessageThread())
      soon = transport->blocksBegun() <= reportBlock.load() + answerWindowBlocks; // the count may lag here
   if (soon && std::abs(normalised - reportedValue.load()) <= answerTolerance) return HostChange::echo;
   if (soon && answerPending.exchange(false)) return HostChange::answer;
   // The host's own move: a later change is no answer to the report, nor its echo.
   windowOpen.store(false);
   return HostChange::move;
}

void AudioParameterProxy::dropHeldAnswer()
{
   answerHeld.store(false);
   rollStarted.store(false);
}

void AudioParameterProxy::transportStarted() noexcept
{
   if (!answerHeld.load()) return;
   rollStarted.store(true);
   poller->flag(*this);
}

void AudioParameterProxy::sendHeldAnswer()
{
   if (!answerHeld.load() || transport == nullptr || !transport->isRolling()) return;
   dropHeldAnswer();
   dropHeldValue();
   callOwner(heldAnswer);
}

float AudioParameterProxy::getValueToSend() const
{
   return parameter.convertFrom0to1(answerHeld.load() ? reportBeforeAnswer : parameter.getValue());
}

bool AudioParameterProxy::isHostMoving() const
{
   if (othersGestures.load() > 0 || hostChangeWaiting.load()) return true;
   return hostChangeUnanswered &&
          juce::Time::getMillisecondCounterHiRes() - lastHostChangeMilliseconds < answerWaitMilliseconds;
}

bool AudioParameterProxy::holdsOwnerValue(float normalised)
{
   if (othersGestures.load() > 0 || hostChangeWaiting.load()) return true;
   if (!hostChangeUnanswered) return false;
   // The answer to the host's last change, or the wait for it is over: the owner's values pass again.
   if (std::abs(normalised - lastHostValue) <= answerTolerance || !isHostMoving())
   {
      hostChangeUnanswered = false;
      return false;
   }
   return true;
}

int AudioParameterProxy::millisecondsUntilRecheck() const
{
   // Nothing tells when a gesture ends or a change is handed over; the end of the wait for an answer is known.
   if (othersGestures.load() > 0 || hostChangeWaiting.load() || !hostChangeUnanswered)
      return heldValueRecheckMilliseconds;
   const double left = answerWaitMilliseconds - (juce::Time::getMillisecondCounterHiRes() - lastHostChangeMilliseconds);
   return juce::jlimit(1, static_cast<int>(answerWaitMilliseconds), static_cast<int>(std::ceil(left)) + 1);
}

void AudioParameterProxy::dropHeldValue()
{
   if (!held) return; // the timer runs only while a value is kept
   held = false;
   heldValueTimer.stop();
}

void AudioParameterProxy::recheckHeldValue()
{
   if (isHostMoving())
   {
      heldValueTimer.start(millisecondsUntilRecheck());
      return;
   }
   offerOwnerValue(heldValue, heldAsCompleteGesture); // the host has stopped: sets it and drops it as kept
}

void AudioParameterProxy::ownGesture(bool begin)
{
   // At the end of a gesture of the owner's a host's Touch lane takes over again, and sets its value back.
   if (!begin) openAnswerWindow(lastValue.load());
   inOwnGesture.store(true);
   inOwnReport.store(!begin);
   if (begin)
      parameter.beginChangeGesture();
   else
      parameter.endChangeGesture();
   if (!begin) countAnswerWindowFromNow();
   inOwnReport.store(false);
   inOwnGesture.store(false);
}

void AudioParameterProxy::beginGesture()
{
   ownGesture(true);
}

void AudioParameterProxy::endGesture()
{
   ownGesture(false);
}

float AudioParameterProxy::getValue() const
{
   return parameter.convertFrom0to1(lastValue.load());
}

const juce::String& AudioParameterProxy::getParamId() const
{
   return parameter.paramID;
}

void AudioParameterProxy::parameterValueChanged(int, float newValue)
{
   if (newValue == lastValue.load()) return;
   if (liveLink != nullptr) linkOfHostChange.store(liveLink->load());
   kindOfHostChange.store(classify(newValue));
   rolledAtHostChange.store(transport != nullptr && transport->isRolling());
   lastValue.exchange(newValue);

   if (poller->isMessageThread())
   {
      ParameterChangePoller::unflag(*this); // this change is newer than one flagged from another thread
      hostChangeWaiting.store(false);
      takeHostChange();
   }
   else
   {
      hostChangeWaiting.store(true);
      poller->flag(*this);
   }
}

void AudioParameterProxy::parameterGestureChanged(int, bool gestureIsStarting)
{
   if (inOwnGesture.load()) return;
   if (gestureIsStarting)
      othersGestures.fetch_add(1);
   else
   {
      // An end without its begin (opened before this proxy watched) leaves the count at 0.
      int open = othersGestures.load();
      while (open > 0 && !othersGestures.compare_exchange_weak(open, open - 1))
      {
      }
   }
}

void AudioParameterProxy::deliverChange()
{
   if (hostChangeWaiting.exchange(false)) takeHostChange();
   if (rollStarted.exchange(false)) sendHeldAnswer();
}

void AudioParameterProxy::takeHostChange()
{
   if (liveLink != nullptr && linkOfHostChange.load() != liveLink->load())
   {
      // Made before the link live now came up, acted on only now: a restore, not a move. The parameter comes to
      // mirror the system: a value the owner set meanwhile is kept and set (see recheckHeldValue()), and the
      // system's report of a value comes once the link subscribes it.
      return;
   }
   const HostChange kind = kindOfHostChange.load();
   if (kind == HostChange::echo) return; // the system has it: the owner reported it
   const float value = lastValue.load();
   if (kind == HostChange::answer && !rolledAtHostChange.load())
   {
      // Nobody asked for it while the transport stands: kept for the transport's start, which may have come since.
      heldAnswer = value;
      answerHeld.store(true);
      sendHeldAnswer();
      return;
   }
   // Rolling, a lane that sets back the value it sent last asks nothing new: a change made on the system meanwhile
   // stays until the lane's next value (two lanes on one channel, or a system that corrects the value, would
   // otherwise go back and forth for as long as the transport rolls).
   if (kind == HostChange::answer && sentToLink && std::abs(value - lastHostValue) <= answerTolerance &&
       (liveLink == nullptr || liveLink->load() == linkOfLastSend))
      return;
   dropHeldAnswer();
   // From here on the host's change is on its way to the system; older values that come back meanwhile wait, and
   // one kept from before is older than this change.
   dropHeldValue();
   callOwner(value);
}

void AudioParameterProxy::callOwner(float value)
{
   sentToLink = true;
   linkOfLastSend = liveLink != nullptr ? liveLink->load() : 0;
   hostChangeUnanswered = true;
   lastHostValue = value;
   lastHostChangeMilliseconds = juce::Time::getMillisecondCounterHiRes();
   if (!callback) return;
   // A value that is no number has no place in the range (a choice or a whole number would turn it into 0,
   // the first choice or cue 0): the owner gets it as it came and decides.
   callback(std::isfinite(value) ? parameter.convertFrom0to1(value) : value);
}
