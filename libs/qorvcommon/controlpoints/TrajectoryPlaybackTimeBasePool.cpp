#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBasePool.h"
#include "corvid/util/ProcessWide.h"

namespace qorvcommon
{

using namespace corvid;

TrajectoryPlaybackTimeBaseObjectPool::TrajectoryPlaybackTimeBaseObjectPool()
{
   // Recycling and the table's free slots copy from these shared default objects; made now, they outlive a pool
   // that is itself a static object, whose destructor still recycles what the table held.
   (void)GetDefaultObjectForType<TrajectoryPlaybackTimeBase>();
   (void)GetDefaultObjectForType<ConstRef<TrajectoryPlaybackTimeBase>>();
}

TrajectoryPlaybackTimeBaseObjectPool::~TrajectoryPlaybackTimeBaseObjectPool()
{
   // The interned objects go back to the slabs while the object pool still exists.
   MutexGuard mg(_internMutex);
   _interned.Clear(true);
}

ConstRef<TrajectoryPlaybackTimeBase>
TrajectoryPlaybackTimeBaseObjectPool::GetTrajectoryPlaybackTimeBaseFromPool(const TrajectoryPlaybackTimeBase& v)
{
   MutexGuard mg(_internMutex);
   if (const ConstRef<TrajectoryPlaybackTimeBase>* found = _interned.Get(v))
   {
      const ConstRef<TrajectoryPlaybackTimeBase> ret = *found;
      const TrajectoryPlaybackTimeBase* last = _interned.GetLastKey();
      if ((last == nullptr) || (!(*last == v))) (void)_interned.MoveToBack(v);
      return ret;
   }

   TrajectoryPlaybackTimeBase* obj = ObtainObject(); // reports the shortage itself
   if (obj == nullptr) return ConstRef<TrajectoryPlaybackTimeBase>();
   *obj = v;
   const ConstRef<TrajectoryPlaybackTimeBase> ret(obj);

   while (_interned.GetNumItems() >= MAX_INTERNED_VALUES) (void)_interned.RemoveFirstEntry();
   // Without room in the table the caller still gets its object; the value is just not shared.
   if (_interned.Put(v, ret).IsError()) CORVID_WARN_OUT_OF_MEMORY;
   return ret;
}

uint32 TrajectoryPlaybackTimeBaseObjectPool::FlushCachedObjects()
{
   {
      MutexGuard mg(_internMutex);
      _interned.Clear();
   }
   return ObjectPool<TrajectoryPlaybackTimeBase, 4096>::FlushCachedObjects();
}

uint32 TrajectoryPlaybackTimeBaseObjectPool::GetNumInternedValues() const
{
   MutexGuard mg(_internMutex);
   return _interned.GetNumItems();
}

TrajectoryPlaybackTimeBaseObjectPool& GetTrajectoryPlaybackTimeBasePool()
{
   // Function-local, so that start-up code of any other file finds it built.
   static ProcessWide<TrajectoryPlaybackTimeBaseObjectPool> _tptbPool;
   return _tptbPool.Get();
}

ConstRef<TrajectoryPlaybackTimeBase> GetTrajectoryPlaybackTimeBaseFromPool(const TrajectoryPlaybackTimeBase& v)
{
   return GetTrajectoryPlaybackTimeBasePool().GetTrajectoryPlaybackTimeBaseFromPool(v);
}

} // namespace qorvcommon
