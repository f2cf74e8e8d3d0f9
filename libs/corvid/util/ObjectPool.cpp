#include "corvid/util/ObjectPool.h"

#include <cstdlib>
#include <new>

namespace corvid
{

namespace
{
// Takes back objects of destroyed pools and does nothing with them: their slabs stay allocated.
class OrphanedObjectManager final : public AbstractObjectManager
{
public:
   OrphanedObjectManager() : AbstractObjectManager(false) {}

   void* ObtainObjectGeneric() override { return nullptr; }
   void RecycleObject(void*) override {}
   uint32 FlushCachedObjects() override { return 0; }
   void PrintToStream() const override {}

   void KeepSlab(void* slab)
   {
      // Plain malloc: this runs while pools and statics are being torn down.
      OrphanedSlab* rec = static_cast<OrphanedSlab*>(malloc(sizeof(OrphanedSlab)));
      if (rec == nullptr) return;
      rec->slab = slab;
      MutexGuard mg(_mutex);
      rec->next = _slabs;
      _slabs = rec;
   }

private:
   struct OrphanedSlab
   {
      void* slab;
      OrphanedSlab* next;
   };
   Mutex _mutex;
   OrphanedSlab* _slabs = nullptr;
};

// Built on first use and never destroyed, so that objects may come back to it at any time until exit.
OrphanedObjectManager& GetOrphanage()
{
   alignas(OrphanedObjectManager) static unsigned char storage[sizeof(OrphanedObjectManager)];
   static OrphanedObjectManager* const orphanage = new (storage) OrphanedObjectManager;
   return *orphanage;
}
} // namespace

AbstractObjectManager* GetOrphanedObjectManager()
{
   return &GetOrphanage();
}

void KeepOrphanedSlab(void* slab)
{
   GetOrphanage().KeepSlab(slab);
}

void PrintCountedObjectInfo()
{
   printf("Counted Object Info report not available, because CORVID was compiled without "
          "-DCORVID_ENABLE_OBJECT_COUNTING\n");
}

} // namespace corvid
