/*
 * Makes the test's thread the message thread and runs the dispatch loop there in short slices,
 * testing the condition between them.
 */
#include "source/support/JuceMessageLoop.h"

JuceMessageLoop::JuceMessageLoop()
{
   juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

void JuceMessageLoop::pump(int milliseconds)
{
   juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

bool JuceMessageLoop::pumpUntil(const std::function<bool()>& condition, int timeoutMilliseconds)
{
   const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMilliseconds);
   while (!condition())
   {
      // Asks once more, as the condition may have come true since the loop's test.
      if (juce::Time::getMillisecondCounter() >= end) return condition();
      pump(5);
   }
   return true;
}
