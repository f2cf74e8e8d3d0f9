/*
 * Moves a holder between shared trajectory watchers: each change, destruction included, goes
 * through SetTrajectoryID(), which leaves the old watcher before it takes the next.
 */
#include "qorvcommon/watchers/TrajectoryWatcherHolder.h"

#include "qorvcommon/watchers/SharedWatcherHolding.h"

namespace qorvcommon
{

using namespace corvid;

TrajectoryWatcherHolder::TrajectoryWatcherHolder(IAutomationUpdateGateway* gateway, SharedWatcherTable* table)
    : IAutomationSubscriber(gateway), watcherTable(table)
{
}

TrajectoryWatcherHolder::~TrajectoryWatcherHolder()
{
   SetTrajectoryID(-1);
}

void TrajectoryWatcherHolder::SetTrajectoryID(int32 id)
{
   IAutomationUpdateGateway* gateway = GetAutomationGateway(); // the dummy one when there is none
   // Negative ids all compare as -1, the id reported without a watcher, so -5 with nothing held
   // returns here.
   if (GetTrajectoryID() == ((id < 0) ? -1 : id)) return;

   (void)LeaveSharedWatcher(heldWatcher, this, true);
   if (id < 0) return;

   const uint32 key = static_cast<uint32>(id);
   TakeSharedWatcher(heldWatcher, watcherTable, key, this,
                     [key, gateway] { return newnothrow RefCountableTrajectoryWatcher(key, gateway); });
}

} // namespace qorvcommon
