// The shared Tessera watcher and its holder: per control-point gateway one watcher per map, kept in the gateway's
// table, reached by the derived control points through holders.
#ifndef QORVCOMMON_WATCHERS_TESSERAWATCHERHOLDER_H
#define QORVCOMMON_WATCHERS_TESSERAWATCHERHOLDER_H

#include "qorvcommon/gateways/SharedWatcher.h"
#include "qorvcommon/watchers/TesseraWatcher.h"

namespace qorvcommon
{

/** A Tessera watcher with a reference count and an abandonment stamp, as the gateway's table keeps it. */
class RefCountableTesseraWatcher : public SharedWatcher, public TesseraWatcher
{
public:
   RefCountableTesseraWatcher(corvid::uint32 mapId, IAutomationUpdateGateway* gateway) : TesseraWatcher(mapId, gateway)
   {
   }
};

/** Holds at most one shared map watcher at a time and is told when its map changes (WatchedTesseraChanged(), which
 *  each concrete holder implements). */
class TesseraWatcherHolder : public IAutomationSubscriber, public ITesseraChangeWatcher
{
public:
   /** Registers with the automation gateway when one is given; the table (may be null) is the gateway's map
    *  watcher table. Holds nothing. */
   TesseraWatcherHolder(IAutomationUpdateGateway* gateway, SharedWatcherTable* table);

   /** Leaves the held watcher. */
   ~TesseraWatcherHolder() override;

   TesseraWatcherHolder(const TesseraWatcherHolder&) = delete;
   TesseraWatcherHolder& operator=(const TesseraWatcherHolder&) = delete;

   /** Leaves the held watcher and holds the shared watcher of that map (taken from the table or created there),
    *  or nothing for a negative id. The same id again does nothing; taking a watcher tells nobody. */
   void SetTesseraID(corvid::int32 id);

   /** The held map's id, or -1 without a watcher. */
   corvid::int32 GetTesseraID() const { return heldWatcher() ? static_cast<corvid::int32>(heldWatcher()->mapID) : -1; }

   /** The held watcher, or null. */
   RefCountableTesseraWatcher* GetTesseraWatcher() const { return heldWatcher(); }

   /** The held map's triset name at the position (see TesseraWatcher); "none", with the hint untouched, without a
    *  watcher. */
   const corvid::String& GetTrisetNameForPosition(const corvid::Point& position, corvid::int16 rowKey,
                                                  corvid::int32& trisetHint) const;

protected:
   corvid::Ref<RefCountableTesseraWatcher> heldWatcher;
   SharedWatcherTable* watcherTable;
};

} // namespace qorvcommon

#endif
