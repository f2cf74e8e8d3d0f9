// The copy of an owner's saved state that saves read, on any thread and without waiting for the message thread.
// The owner publishes its state after every change it makes on the message thread. A restore publishes the
// restored state at once, on the thread that restores, although the owner applies it on the message thread only
// later: from then on saves return what was restored, and changes made before the owner applies it (which the
// restore will overwrite) are not published.
#pragma once

#include <cstdint>
#include <mutex>

#include <juce_data_structures/juce_data_structures.h>

class PublishedState
{
public:
   using Ticket = std::uint64_t;

   explicit PublishedState(const juce::ValueTree& initial);

   PublishedState(const PublishedState&) = delete;
   PublishedState& operator=(const PublishedState&) = delete;

   /** Message thread, after the owner changed its state. Ignored while a restore waits to be applied. */
   void changed(const juce::ValueTree& state);

   /** Any thread: saves return the restored state from now on. The ticket names this restore when it is applied. */
   Ticket restored(const juce::ValueTree& restoredState);

   /** Whether no restore came after the one with this ticket: an older one is not applied any more. */
   bool isLatest(Ticket ticket) const;

   /** Message thread, once the owner has applied the restore with this ticket (and acted on it). */
   void applied(Ticket ticket, const juce::ValueTree& state);

   /** Any thread: replaces the properties and children of the target with the published state. */
   void copyTo(juce::ValueTree& target) const;

private:
   mutable std::mutex mutex;
   juce::ValueTree published;
   Ticket latestRestore = 0;
   Ticket appliedRestore = 0;
};
