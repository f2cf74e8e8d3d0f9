// A host switch that stays on for a limited time: the owner turns it on for a window, the host turning it off
// inside the window confirms, and the window running out turns it off and hands the kept value to the owner.
#pragma once

#include <functional>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/AudioParameterProxy.h"

class ConfirmationAudioParameter : private juce::Timer
{
public:
   ConfirmationAudioParameter() = default;
   ~ConfirmationAudioParameter() override;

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
   void timerCallback() override;

   void setOriginalValue(float value) { originalValue = value; }
   float getOriginalValue() const { return originalValue; }

   bool isActive() const;

private:
   std::function<void()> confirmationAction;
   std::function<void(float)> expiryAction;
   std::unique_ptr<AudioParameterProxy> proxy;
   float originalValue = 0.0f;
};
