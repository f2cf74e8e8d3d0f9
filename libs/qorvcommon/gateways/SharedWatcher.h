// The common base of the watchers that derived records share through the hub's tables: a watcher carries the time
// at which its last holder left, so that the hub can drop watchers nobody has taken up again.
#ifndef QORVCOMMON_GATEWAYS_SHAREDWATCHER_H
#define QORVCOMMON_GATEWAYS_SHAREDWATCHER_H

#include "corvid/util/Hashtable.h"
#include "corvid/util/RefCount.h"

namespace qorvcommon
{

/** Stamp of a watcher that at least one holder uses. */
inline constexpr corvid::uint64 WATCHER_HELD = ~static_cast<corvid::uint64>(0);

class SharedWatcher : public corvid::RefCountable
{
public:
   /** WATCHER_HELD while held; otherwise the GetRunTime64() at which the last holder left. */
   corvid::uint64 GetAbandonedSinceTime() const { return _abandonedSince; }
   void SetAbandonedSinceTime(corvid::uint64 when) { _abandonedSince = when; }

private:
   corvid::uint64 _abandonedSince = WATCHER_HELD;
};

/** Shared watchers by id (trajectory id, map id or deck key). */
using SharedWatcherTable = corvid::Hashtable<corvid::uint32, corvid::Ref<SharedWatcher>>;

} // namespace qorvcommon

#endif
