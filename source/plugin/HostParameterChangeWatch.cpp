/*
 * Turns the first change of any parameter into a single callback, latched by `told`, which stop()
 * sets too.
 */
#include "plugin/HostParameterChangeWatch.h"

#include <utility>

HostParameterChangeWatch::HostParameterChangeWatch(juce::AudioProcessor& p, std::function<void()> callback,
                                                   std::shared_ptr<StepGate> gate)
    : ParameterChangePoller::Receiver(std::move(gate)), processor(p), onFirstChange(std::move(callback))
{
   // Joins the poller before listening: a poll clears anyPending even when the flagged slot is not
   // listed yet, which would strand that change.
   poller->add(*this);
   for (juce::AudioProcessorParameter* parameter : processor.getParameters()) parameter->addListener(this);
}

HostParameterChangeWatch::~HostParameterChangeWatch()
{
   for (juce::AudioProcessorParameter* parameter : processor.getParameters()) parameter->removeListener(this);
   poller->remove(*this);
}

void HostParameterChangeWatch::parameterValueChanged(int, float)
{
   if (told.load(std::memory_order_relaxed)) return;
   if (poller->isMessageThread())
   {
      ParameterChangePoller::unflag(*this);
      deliverChange();
   }
   else
      poller->flag(*this);
}

void HostParameterChangeWatch::deliverChange()
{
   // The exchange settles a race with stop(): whichever sets it first wins.
   if (told.exchange(true)) return;
   if (onFirstChange) onFirstChange();
}
