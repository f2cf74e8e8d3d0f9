// A host switch that stays on for a limited time: the owner turns it on for a window, the host turning it off
// inside the window confirms, and the window running out turns it off and hands the kept value to the owner. The
// window's end and the host's changes run under one gate (the owner's, or its own): a host may delete it on a
// thread of its own while the message thread runs either.
#pragma once

#include <functional>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/AudioParameterProxy.h"
#include "util/DetachableTimer.h"
#include "util/StepGate.h"

class ConfirmationAudioParameter
{
public:
   /** Without a gate, it has one of its own. */
   explicit ConfirmationAudioParameter(std::shared_ptr<StepGate> gate = nullptr);
   /** Any thread: the window's end running now on the message thread is waited for first, then the proxy goes
    *  (waiting likewise for a host change it delivers), then the actions. */
   ~ConfirmationAudioParameter() = default;

   ConfirmationAudioParameter(const ConfirmationAudioParameter&) = delete;
   ConfirmationAudioParameter& operator=(const ConfirmationAudioParameter&) = delete;

   /** Creates the switch (off by default), watches it and appends it to the group; a proxy held before is
    *  replaced. */
   void addAsBoolParameterToGroup(juce::AudioProcessorParameterGroup& group, const juce::Identifier& id,
                                  const juce::String& name);

   /** Run when the host sets the switch to off. */
   void setConfirmationAction(std::function<void()> action) { confirmationAction = std::move(action); }
   /** Run with the kept value when a window runs out. */
   void setExpiryAction(std::function<void(float)> action) { expiryAction = std::move(action); }

   /** Turns the switch on as one gesture and (re)starts a window of the given length. */
   void activate(int seconds);

   /** The window ran out: the switch goes off as one gesture, then the expiry action runs. */
   void timerCallback();

   void setOriginalValue(float value) { originalValue = value; }
   float getOriginalValue() const { return originalValue; }

   bool isActive() const;

private:
   const std::shared_ptr<StepGate> gate;
   std::function<void()> confirmationAction;
   std::function<void(float)> expiryAction;
   std::unique_ptr<AudioParameterProxy> proxy;
   float originalValue = 0.0f;
   // Last: a host deleting the switch on its own thread waits here for a window's end running now, with all else
   // intact.
   DetachableTimer window{[this] { timerCallback(); }, gate};
};
