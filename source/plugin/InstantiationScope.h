// The rule that a prepare made while a format's client makes an instance is not the instance's first use: JUCE's LV2
// client makes and prepares the processor inside the host's instantiate(), which hosts also call only to ask about
// the plug-in. The entry that calls the client opens a scope on its thread for the call; the processor, when it is
// prepared, asks whether a scope is open, and tells what it made, which the scope keeps for the entry.
#pragma once

class PluginProcessor;

class InstantiationScope
{
public:
   /** Opens the scope on this thread until it is destroyed (an outer one of the thread comes back then). */
   InstantiationScope() noexcept;
   ~InstantiationScope();
   InstantiationScope(const InstantiationScope&) = delete;
   InstantiationScope& operator=(const InstantiationScope&) = delete;

   /** The processor made on this thread while the scope was the open one, if any. */
   PluginProcessor* made() const noexcept { return madeHere; }

   /** Whether a scope is open on this thread: a prepare now is not a use. */
   static bool isOpen() noexcept;

   /** createPluginFilter() tells what it made: the scope open on this thread, if any, keeps it. */
   static void noteMade(PluginProcessor& made) noexcept;

private:
   InstantiationScope* const outer;
   PluginProcessor* madeHere = nullptr;
};
