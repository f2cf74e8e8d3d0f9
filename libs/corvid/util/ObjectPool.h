// Slab-based pools that hand out RefCountable objects and take them back for reuse.
#ifndef CORVID_UTIL_OBJECTPOOL_H
#define CORVID_UTIL_OBJECTPOOL_H

#include <cstdio>
#include <type_traits>
#include <typeinfo>

#include "corvid/support/Mutex.h"
#include "corvid/util/AbstractObjectRecycler.h"
#include "corvid/util/DefaultObject.h"
#include "corvid/util/RefCount.h"
#include "corvid/util/SysLog.h"

namespace corvid
{

/** Takes over objects still handed out by a pool that is being destroyed: it lives until process exit, keeps their
 *  slabs allocated and does nothing when the objects come back. */
AbstractObjectManager* GetOrphanedObjectManager();

/** Records a slab that a destroyed pool had to leave allocated, so that it stays reachable. */
void KeepOrphanedSlab(void* slab);

/** Counting objects per type is not built in: B_UNIMPLEMENTED, and the table (type name to count) is left as it was. */
template <typename TableType>
status_t GetCountedObjectInfo(TableType& /*results*/)
{
   return B_UNIMPLEMENTED;
}

/** Prints that per-type object counting is not available. */
void PrintCountedObjectInfo();

/** Objects live in slabs of at most SlabSize bytes, built once per slab. A released object is reset to the type's
 *  default object (or, for types that cannot be assigned, by its ResetToDefaultState()) and kept for reuse; empty
 *  slabs are freed once more than the limit of free objects would remain without them. */
template <typename T, uint32 SlabSize = 4096>
class ObjectPool : public AbstractObjectManager
{
private:
   struct SlabNode
   {
      T object;
      uint16 indexInSlab;
      uint16 nextFreeIndex;
   };

   // A slab's fields besides its nodes, to size the node array.
   struct SlabBookkeeping
   {
      void* ownerPool;
      void* prevSlab;
      void* nextSlab;
      uint16 firstFreeIndex;
      uint16 inUseCount;
   };

   static constexpr uint16 NO_INDEX = 0xFFFF;

public:
   /** Nodes per slab: as many as fit into SlabSize with the slab's bookkeeping (at least one). */
   static constexpr uint32 NUM_NODES_PER_SLAB = ((SlabSize - sizeof(SlabBookkeeping)) / sizeof(SlabNode) > 0)
                                                    ? ((SlabSize - sizeof(SlabBookkeeping)) / sizeof(SlabNode))
                                                    : 1;
   static_assert(std::is_base_of_v<RefCountable, T>, "pooled objects must be RefCountable");
   static_assert(NUM_NODES_PER_SLAB < NO_INDEX, "too many nodes per slab");

   explicit ObjectPool(uint32 maxCachedObjects = 100) : _maxCachedObjects(maxCachedObjects) {}

   ~ObjectPool() override
   {
      while (ObjectSlab* slab = _firstSlab)
      {
         Unlink(slab);
         if (slab->inUseCount == 0)
            delete slab;
         else
         {
            // Objects still out: the slab stays allocated, its objects handed over to the orphan manager, rather
            // than end the process. While a set-up object still lives, the process is ending under the library's
            // users (exit() called with it in use, as by a host leaving on a fatal error, destroying a pool that a
            // static object owns): nothing the library's developers must fix, nor news for the host's user, so a
            // line at debug level. With none alive, a Ref was leaked (or no set-up object was declared at the top of
            // main()): reported in full. The process-wide pools are left alone at exit while a set-up object
            // lives (ProcessWide), as the library's threads may hand objects back to them while exit() runs.
            if (GetGlobalCorvidLock() != nullptr)
               LogTime(LOG_LEVEL_DEBUG, "~ObjectPool (%s):  %u objects still in use as the process ends\n",
                       typeid(T).name(), static_cast<unsigned>(slab->inUseCount));
            else
            {
               LogTime(LOG_LEVEL_CRITICAL, "~ObjectPool %p (%s):  slab %p is still in use when we destroy it!\n",
                       static_cast<void*>(this), typeid(T).name(), static_cast<void*>(slab));
               slab->PrintToStream();
               LogTime(LOG_LEVEL_CRITICAL,
                       "ObjectPool destroyed while its objects were still in use (CompleteSetupSystem object not "
                       "declared at the top of main(), or Ref objects were leaked?)\n");
            }
            for (SlabNode& n : slab->nodes)
               if (n.object.GetManager() == this) n.object.SetManager(GetOrphanedObjectManager());
            KeepOrphanedSlab(slab);
         }
      }
   }

   /** A ready object whose manager is this pool, or null (after WarnOutOfMemory) when no memory is left. */
   T* ObtainObject()
   {
      T* ret = nullptr;
      {
         MutexGuard mg(_mutex);
         ObjectSlab* slab = _firstSlab;
         if ((slab == nullptr) || (slab->firstFreeIndex == NO_INDEX))
         {
            slab = newnothrow ObjectSlab(this);
            if (slab)
            {
               PushFront(slab);
               _numCachedObjects += NUM_NODES_PER_SLAB;
            }
         }
         if (slab) ret = TakeNode(slab);
      }
      if (ret == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return nullptr;
      }
      ret->SetManager(this);
      return ret;
   }

   void* ObtainObjectGeneric() override
   {
      T* obj = ObtainObject();
      return obj ? static_cast<void*>(static_cast<RefCountable*>(obj)) : nullptr;
   }

   /** Takes back an object of this pool; anything else is fatal. Null does nothing. */
   void ReleaseObject(T* obj)
   {
      if (obj == nullptr) return;
      if (obj->GetManager() != this)
         CORVID_CRASH("ObjectPool::ReleaseObject was passed an object that it never allocated!");

      if constexpr (std::is_copy_assignable_v<T>)
         *obj = GetDefaultObjectForType<T>();
      else
         obj->ResetToDefaultState();
      obj->SetManager(nullptr);

      ObjectSlab* toFree = nullptr;
      {
         MutexGuard mg(_mutex);
         SlabNode* node = reinterpret_cast<SlabNode*>(obj);
         ObjectSlab* slab = SlabOf(node);
         node->nextFreeIndex = slab->firstFreeIndex;
         slab->firstFreeIndex = node->indexInSlab;
         slab->inUseCount--;
         _numCachedObjects++;
         if ((slab->inUseCount == 0) &&
             (_numCachedObjects > static_cast<uint64>(_maxCachedObjects) + NUM_NODES_PER_SLAB))
         {
            Unlink(slab);
            _numCachedObjects -= NUM_NODES_PER_SLAB;
            toFree = slab;
         }
         else if (slab != _firstSlab)
         {
            Unlink(slab);
            PushFront(slab);
         }
      }
      delete toFree;
   }

   void RecycleObject(void* obj) override { ReleaseObject(static_cast<T*>(static_cast<RefCountable*>(obj))); }

   /** Frees every slab that has no object handed out; stores the number of objects freed when asked. */
   status_t Drain(uint32* optNumObjectsFreed = nullptr)
   {
      ObjectSlab* freeList = nullptr;
      {
         MutexGuard mg(_mutex);
         ObjectSlab* slab = _firstSlab;
         while (slab)
         {
            ObjectSlab* next = slab->nextSlab;
            if (slab->inUseCount == 0)
            {
               Unlink(slab);
               _numCachedObjects -= NUM_NODES_PER_SLAB;
               slab->nextSlab = freeList;
               freeList = slab;
            }
            slab = next;
         }
      }
      uint32 count = 0;
      while (freeList)
      {
         ObjectSlab* next = freeList->nextSlab;
         delete freeList;
         count += NUM_NODES_PER_SLAB;
         freeList = next;
      }
      if (optNumObjectsFreed) *optNumObjectsFreed = count;
      return B_NO_ERROR;
   }

   uint32 FlushCachedObjects() override
   {
      uint32 count = 0;
      (void)Drain(&count);
      return count;
   }

   void PrintToStream() const override
   {
      uint32 numSlabs = 0, inUse = 0, lightest = 0, heaviest = 0;
      {
         MutexGuard mg(_mutex);
         for (const ObjectSlab* s = _firstSlab; s; s = s->nextSlab)
         {
            lightest = (numSlabs == 0) ? s->inUseCount : ((s->inUseCount < lightest) ? s->inUseCount : lightest);
            heaviest = (s->inUseCount > heaviest) ? s->inUseCount : heaviest;
            inUse += s->inUseCount;
            numSlabs++;
         }
      }
      const float loading =
          (numSlabs > 0) ? (100.0f * static_cast<float>(inUse) / static_cast<float>(numSlabs * NUM_NODES_PER_SLAB))
                         : 0.0f;
      printf("ObjectPool<%s> contains %u %u-slot slabs, with %u total items in use (%.1f%% loading, %u total bytes).   "
             "LightestSlab=%u, HeaviestSlab=%u (%u bytes per item)\n",
             typeid(T).name(), numSlabs, NUM_NODES_PER_SLAB, inUse, static_cast<double>(loading),
             numSlabs * static_cast<uint32>(sizeof(ObjectSlab)), lightest, heaviest, static_cast<uint32>(sizeof(T)));
   }

   uint32 GetNumCachedObjects() const
   {
      MutexGuard mg(_mutex);
      return _numCachedObjects;
   }
   uint32 GetMaxCachedObjects() const { return _maxCachedObjects; }

   /** Number of slabs the pool holds. */
   uint32 GetNumSlabs() const
   {
      MutexGuard mg(_mutex);
      uint32 n = 0;
      for (const ObjectSlab* s = _firstSlab; s; s = s->nextSlab) n++;
      return n;
   }

   static constexpr uint32 GetNodeSize() { return sizeof(SlabNode); }
   static constexpr uint32 GetSlabSize() { return sizeof(ObjectSlab); }

private:
   struct ObjectSlab
   {
      explicit ObjectSlab(ObjectPool* pool) : ownerPool(pool)
      {
         for (uint32 i = 0; i < NUM_NODES_PER_SLAB; i++)
         {
            nodes[i].indexInSlab = static_cast<uint16>(i);
            nodes[i].nextFreeIndex = (i == 0) ? NO_INDEX : static_cast<uint16>(i - 1);
         }
      }

      void PrintToStream() const
      {
         printf("   ObjectSlab %p:  %u nodes in use\n", static_cast<const void*>(this), inUseCount);
         for (uint32 i = 0; i < NUM_NODES_PER_SLAB; i++)
            if (nodes[i].nextFreeIndex == NO_INDEX)
               printf("      %u/%u:   %s %p is possibly still in use?\n", i, NUM_NODES_PER_SLAB, typeid(T).name(),
                      static_cast<const void*>(&nodes[i].object));
      }

      SlabNode nodes[NUM_NODES_PER_SLAB];
      ObjectPool* ownerPool;
      ObjectSlab* prevSlab = nullptr;
      ObjectSlab* nextSlab = nullptr;
      uint16 firstFreeIndex = static_cast<uint16>(NUM_NODES_PER_SLAB - 1);
      uint16 inUseCount = 0;
   };

   static ObjectSlab* SlabOf(SlabNode* node)
   {
      // The nodes come first in a slab, so the slab starts indexInSlab nodes before the node.
      return reinterpret_cast<ObjectSlab*>(node - node->indexInSlab);
   }

   // Takes the slab's first free node; a slab that fills up moves to the end so that slabs with room stay in front.
   T* TakeNode(ObjectSlab* slab)
   {
      SlabNode& node = slab->nodes[slab->firstFreeIndex];
      slab->firstFreeIndex = node.nextFreeIndex;
      node.nextFreeIndex = NO_INDEX;
      slab->inUseCount++;
      _numCachedObjects--;
      if ((slab->firstFreeIndex == NO_INDEX) && (slab != _lastSlab))
      {
         Unlink(slab);
         PushBack(slab);
      }
      return &node.object;
   }

   void Unlink(ObjectSlab* slab)
   {
      if (slab->prevSlab)
         slab->prevSlab->nextSlab = slab->nextSlab;
      else
         _firstSlab = slab->nextSlab;
      if (slab->nextSlab)
         slab->nextSlab->prevSlab = slab->prevSlab;
      else
         _lastSlab = slab->prevSlab;
      slab->prevSlab = slab->nextSlab = nullptr;
   }

   void PushFront(ObjectSlab* slab)
   {
      slab->nextSlab = _firstSlab;
      if (_firstSlab)
         _firstSlab->prevSlab = slab;
      else
         _lastSlab = slab;
      _firstSlab = slab;
   }

   void PushBack(ObjectSlab* slab)
   {
      slab->prevSlab = _lastSlab;
      if (_lastSlab)
         _lastSlab->nextSlab = slab;
      else
         _firstSlab = slab;
      _lastSlab = slab;
   }

   Mutex _mutex;
   uint32 _numCachedObjects = 0;
   const uint32 _maxCachedObjects;
   ObjectSlab* _firstSlab = nullptr;
   ObjectSlab* _lastSlab = nullptr;
};

} // namespace corvid

#endif
