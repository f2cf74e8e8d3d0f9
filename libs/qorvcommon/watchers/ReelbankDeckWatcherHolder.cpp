/*
 * Moves a holder from one shared deck watcher to another: it leaves the old one, drops that from
 * the table when no holder remains, then takes or creates the watcher of the new id.
 */
#include "qorvcommon/watchers/ReelbankDeckWatcherHolder.h"

#include "qorvcommon/watchers/SharedWatcherHolding.h"

namespace qorvcommon
{

using namespace corvid;

ReelbankDeckWatcherHolder::~ReelbankDeckWatcherHolder()
{
   SetReelbankDeckID(-1, -1, nullptr);
}

void ReelbankDeckWatcherHolder::SetReelbankDeckID(int16 unit, int16 deck, IControlPointValueUpdateGateway* gateway)
{
   const RefCountableReelbankDeckWatcher* w = heldWatcher();
   // -1 stands for holding nothing, so clearing an empty holder with -1, -1 returns at once.
   const int32 heldUnit = w ? static_cast<int32>(w->unit) : -1;
   const int32 heldDeck = w ? static_cast<int32>(w->deck) : -1;
   if ((heldUnit == unit) && (heldDeck == deck)) return;

   // Deck watchers are not kept for later: the last holder to leave takes its watcher out of the table at once.
   if (w)
   {
      const uint32 oldKey = MakeReelbankDeckWatcherKey(w->unit, w->deck);
      // heldWatcher still owns a reference here, so w stays valid while its table entry is
      // removed.
      if (heldWatcher()->holders.Remove(this).IsOK() && w->holders.IsEmpty())
         RemoveSharedWatcherEntry(watcherTable, oldKey, w);
      heldWatcher.Reset();
   }
   if ((unit < 0) || (deck < 0)) return;

   const uint16 u = static_cast<uint16>(unit);
   const uint16 d = static_cast<uint16>(deck);
   TakeSharedWatcher(heldWatcher, watcherTable, MakeReelbankDeckWatcherKey(u, d), this,
                     [u, d, gateway] { return newnothrow RefCountableReelbankDeckWatcher(u, d, gateway); });
}

} // namespace qorvcommon
