// The shared trajectory watcher and its holder: per control-point gateway one watcher per trajectory, kept in the
// gateway's table, reached by the derived control points through holders.
#ifndef QORVCOMMON_WATCHERS_TRAJECTORYWATCHERHOLDER_H
#define QORVCOMMON_WATCHERS_TRAJECTORYWATCHERHOLDER_H

#include "qorvcommon/gateways/SharedWatcher.h"
#include "qorvcommon/watchers/TrajectoryWatcher.h"

namespace qorvcommon
{

/** A trajectory watcher with a reference count and an abandonment stamp, as the gateway's table keeps it. */
class RefCountableTrajectoryWatcher : public SharedWatcher, public TrajectoryWatcher
{
public:
   RefCountableTrajectoryWatcher(corvid::uint32 trajectoryId, IAutomationUpdateGateway* gateway)
       : TrajectoryWatcher(trajectoryId, gateway)
   {
   }
};

/** Holds at most one shared trajectory watcher at a time and is told when its trajectory changes. */
class TrajectoryWatcherHolder : public IAutomationSubscriber
{
public:
   /** Registers with the automation gateway when one is given; the table (may be null) is the gateway's trajectory
    *  watcher table. Holds nothing. */
   TrajectoryWatcherHolder(IAutomationUpdateGateway* gateway, SharedWatcherTable* table);

   /** Leaves the held watcher. */
   ~TrajectoryWatcherHolder() override;

   TrajectoryWatcherHolder(const TrajectoryWatcherHolder&) = delete;
   TrajectoryWatcherHolder& operator=(const TrajectoryWatcherHolder&) = delete;

   /** Leaves the held watcher and holds the shared watcher of that trajectory (taken from the table or created
    *  there), or nothing for a negative id. The same id again does nothing; taking a watcher tells nobody. */
   void SetTrajectoryID(corvid::int32 id);

   /** The held trajectory's id, or -1 without a watcher. */
   corvid::int32 GetTrajectoryID() const
   {
      return heldWatcher() ? static_cast<corvid::int32>(heldWatcher()->trajectoryID) : -1;
   }

   /** The held watcher, or null. */
   RefCountableTrajectoryWatcher* GetTrajectoryWatcher() const { return heldWatcher(); }

   /** Called by the held watcher at the end of each update batch that changed its trajectory. */
   virtual void WatchedTrajectoryChanged() {}

   /** Where the position and parameter lookups of the holder's owner start their search (0 at first). */
   corvid::int32 lookupHint = 0;

protected:
   corvid::Ref<RefCountableTrajectoryWatcher> heldWatcher;
   SharedWatcherTable* watcherTable;
};

} // namespace qorvcommon

#endif
