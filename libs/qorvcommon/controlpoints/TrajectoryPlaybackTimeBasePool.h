// Interning of time bases: equal values share one pooled, read-only object. The table keeps the 50 most recently
// used values alive; an evicted object lives on while other references to it exist.
#ifndef QORVCOMMON_CONTROLPOINTS_TRAJECTORYPLAYBACKTIMEBASEPOOL_H
#define QORVCOMMON_CONTROLPOINTS_TRAJECTORYPLAYBACKTIMEBASEPOOL_H

#include "corvid/support/Mutex.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/ObjectPool.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBase.h"

namespace qorvcommon
{

class TrajectoryPlaybackTimeBaseObjectPool : public corvid::ObjectPool<TrajectoryPlaybackTimeBase, 4096>
{
public:
   /** Most values the interning table keeps. */
   static constexpr corvid::uint32 MAX_INTERNED_VALUES = 50;

   TrajectoryPlaybackTimeBaseObjectPool();
   ~TrajectoryPlaybackTimeBaseObjectPool() override;

   /** The shared object holding a value equal to v, made (and the least recently used value dropped) when
    *  absent; null, with the shortage logged, when no object can be had. Safe from any thread. */
   corvid::ConstRef<TrajectoryPlaybackTimeBase>
   GetTrajectoryPlaybackTimeBaseFromPool(const TrajectoryPlaybackTimeBase& v);

   /** Empties the interning table, then frees the spare slabs. */
   corvid::uint32 FlushCachedObjects() override;

   /** Number of values the interning table holds. */
   corvid::uint32 GetNumInternedValues() const;

private:
   corvid::Mutex _internMutex; // taken before the object pool's own mutex, never after it
   corvid::Hashtable<TrajectoryPlaybackTimeBase, corvid::ConstRef<TrajectoryPlaybackTimeBase>> _interned; // LRU first
};

/** The process-wide interning pool, built on first use. */
TrajectoryPlaybackTimeBaseObjectPool& GetTrajectoryPlaybackTimeBasePool();

/** GetTrajectoryPlaybackTimeBaseFromPool() of the process-wide pool. */
corvid::ConstRef<TrajectoryPlaybackTimeBase> GetTrajectoryPlaybackTimeBaseFromPool(const TrajectoryPlaybackTimeBase& v);

} // namespace qorvcommon

#endif
