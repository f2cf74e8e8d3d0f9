// The shared deck watcher and its holder: per control-point gateway one watcher per unit and deck, kept in the
// gateway's table while at least one holder holds it.
#ifndef QORVCOMMON_WATCHERS_REELBANKDECKWATCHERHOLDER_H
#define QORVCOMMON_WATCHERS_REELBANKDECKWATCHERHOLDER_H

#include "qorvcommon/gateways/SharedWatcher.h"
#include "qorvcommon/watchers/ReelbankDeckWatcher.h"

namespace qorvcommon
{

/** A deck watcher with a reference count, as the gateway's table keeps it. */
class RefCountableReelbankDeckWatcher : public SharedWatcher, public ReelbankDeckWatcher
{
public:
   RefCountableReelbankDeckWatcher(corvid::uint16 unitNumber, corvid::uint16 deckNumber,
                                   IControlPointValueUpdateGateway* gateway)
       : ReelbankDeckWatcher(unitNumber, deckNumber, gateway)
   {
   }
};

/** The key of a deck in the gateway's table: the unit in the upper 16 bits, the deck in the lower 16 bits. */
constexpr corvid::uint32 MakeReelbankDeckWatcherKey(corvid::uint16 unit, corvid::uint16 deck)
{
   return (static_cast<corvid::uint32>(unit) << 16) | deck;
}

/** Holds at most one shared deck watcher at a time and is told after each value of its deck. */
class ReelbankDeckWatcherHolder
{
public:
   /** The table (may be null) is the gateway's deck watcher table. Holds nothing. */
   explicit ReelbankDeckWatcherHolder(SharedWatcherTable* table) : watcherTable(table) {}

   /** Leaves the held watcher. */
   virtual ~ReelbankDeckWatcherHolder();

   ReelbankDeckWatcherHolder(const ReelbankDeckWatcherHolder&) = delete;
   ReelbankDeckWatcherHolder& operator=(const ReelbankDeckWatcherHolder&) = delete;

   /** Leaves the held watcher (the last holder to leave takes it out of the table, which destroys it) and holds
    *  the shared watcher of that unit and deck, created on the gateway when the table has none, or nothing when
    *  either is negative. The same unit and deck again do nothing, whatever the gateway. */
   void SetReelbankDeckID(corvid::int16 unit, corvid::int16 deck, IControlPointValueUpdateGateway* gateway);

   /** Called by the held watcher after each value of its deck. */
   virtual void WatchedReelbankDeckChanged() {}

   /** The held watcher, or null. */
   RefCountableReelbankDeckWatcher* GetReelbankDeckWatcher() const { return heldWatcher(); }

protected:
   corvid::Ref<RefCountableReelbankDeckWatcher> heldWatcher;
   SharedWatcherTable* watcherTable;
};

} // namespace qorvcommon

#endif
