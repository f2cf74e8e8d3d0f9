/*
 * Keeps a deep copy of a state tree behind a mutex, with two counters deciding who may replace it.
 * They differ while a restore is pending: restored() raises latestRestore, and applied() lets
 * appliedRestore catch up.
 */
#include "util/PublishedState.h"

#include <utility>

PublishedState::PublishedState(const juce::ValueTree& initial) : published(initial.createCopy()) {}

void PublishedState::changed(const juce::ValueTree& state)
{
   juce::ValueTree copy = state.createCopy(); // made before the lock is taken
   const std::lock_guard<std::mutex> lock(mutex);
   if (appliedRestore != latestRestore) return; // the restore on its way replaces this state
   std::swap(published, copy);                  // the old copy goes after the lock is released
}

PublishedState::Ticket PublishedState::restored(const juce::ValueTree& restoredState)
{
   juce::ValueTree copy = restoredState.createCopy();
   const std::lock_guard<std::mutex> lock(mutex);
   std::swap(published, copy);
   return ++latestRestore;
}

bool PublishedState::isLatest(Ticket ticket) const
{
   const std::lock_guard<std::mutex> lock(mutex);
   return ticket == latestRestore;
}

void PublishedState::applied(Ticket ticket, const juce::ValueTree& state)
{
   juce::ValueTree copy = state.createCopy();
   const std::lock_guard<std::mutex> lock(mutex);
   // With tickets 1 and 2 given out, applied(1) leaves the counters at 1 and 2, so restore 2's
   // tree stays published until applied(2).
   if (ticket > appliedRestore) appliedRestore = ticket;
   if (appliedRestore == latestRestore) std::swap(published, copy);
}

void PublishedState::copyTo(juce::ValueTree& target) const
{
   juce::ValueTree copy;
   {
      const std::lock_guard<std::mutex> lock(mutex);
      copy = published.createCopy();
   }
   // Written after the lock is released, so the target's listeners run without the mutex held.
   target.copyPropertiesAndChildrenFrom(copy, nullptr);
}
