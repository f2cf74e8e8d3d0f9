// Reference counting: RefCountable objects shared through one-word Ref and ConstRef handles.
#ifndef CORVID_UTIL_REFCOUNT_H
#define CORVID_UTIL_REFCOUNT_H

#include <atomic>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "corvid/support/CorvidSupport.h"
#include "corvid/util/AbstractObjectRecycler.h"
#include "corvid/util/Cloneable.h"
#include "corvid/util/HashParts.h"
#include "corvid/util/PointerAndBool.h"

namespace corvid
{

/** Base of every shared object. The count changes only atomically; the manager is the pool the object came from. */
class RefCountable
{
public:
   RefCountable() noexcept : _refCount(0), _manager(nullptr) {}

   /** A copy starts uncounted and belongs to no pool. */
   RefCountable(const RefCountable&) noexcept : RefCountable() {}

   /** Assignment copies neither the count nor the pool. */
   RefCountable& operator=(const RefCountable&) noexcept { return *this; }

   virtual ~RefCountable() = default;

   void IncrementRefCount() const noexcept { _refCount.fetch_add(1, std::memory_order_relaxed); }

   /** Returns true when this call took the count to zero (the caller then disposes of the object). */
   bool DecrementRefCount() const noexcept { return _refCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }

   /** A snapshot of the count; 1 means the caller's reference is the only one. */
   uint32 GetRefCount() const noexcept { return _refCount.load(std::memory_order_acquire); }

   AbstractObjectManager* GetManager() const noexcept { return _manager; }
   void SetManager(AbstractObjectManager* manager) noexcept { _manager = manager; }

private:
   mutable std::atomic<uint32> _refCount;
   AbstractObjectManager* _manager;
};

template <typename T>
class Ref;

/** A reference to U converts to a reference to T when a U pointer converts to a T pointer. */
template <typename U, typename T>
concept ItemConvertibleTo = std::is_convertible_v<U*, T*>;

/** A read-only handle to a RefCountable: the pointer and, in bit 0, whether this handle holds a count. */
template <typename T>
class ConstRef
{
public:
   using ItemType = T;

   /** Null and counting. */
   ConstRef() noexcept : _item(nullptr, true) {}

   explicit ConstRef(const T* item, bool doRefCount = true) noexcept : ConstRef() { SetRef(item, doRefCount); }

   ConstRef(const ConstRef& rhs) noexcept : ConstRef() { SetRef(rhs.GetItemPointer(), rhs.IsRefCounting()); }

   template <ItemConvertibleTo<const T> U>
   ConstRef(const ConstRef<U>& rhs) noexcept : ConstRef()
   {
      SetRef(rhs.GetItemPointer(), rhs.IsRefCounting());
   }

   /** Takes over the source's word; the source ends null and non-counting, the count is unchanged. */
   ConstRef(ConstRef&& rhs) noexcept : _item(std::exchange(rhs._item, PointerAndBool<T>())) {}

   ~ConstRef() { UnrefItem(); }

   ConstRef& operator=(const ConstRef& rhs) noexcept
   {
      SetRef(rhs.GetItemPointer(), rhs.IsRefCounting());
      return *this;
   }

   ConstRef& operator=(ConstRef&& rhs) noexcept
   {
      if (this != &rhs)
      {
         const ConstRef old(std::move(*this));
         _item = std::exchange(rhs._item, PointerAndBool<T>());
      }
      return *this;
   }

   /** Points this handle at the item. The new item is counted before the old one is released, so an item kept alive
    *  only by the old one survives the switch. */
   void SetRef(const T* item, bool doRefCount = true) noexcept
   {
      const T* const oldItem = GetItemPointer();
      const bool oldCounting = IsRefCounting();
      if (item == oldItem)
      {
         if (doRefCount == oldCounting) return;
         if (doRefCount)
         {
            _item.SetBool(true);
            if (item) item->IncrementRefCount();
         }
         else
         {
            _item.SetPointerAndBool(nullptr, false);
            Release(oldItem, oldCounting);
         }
         return;
      }
      if ((doRefCount) && (item)) item->IncrementRefCount();
      _item.SetPointerAndBool(const_cast<T*>(item), doRefCount);
      Release(oldItem, oldCounting); // last: it may destroy an object that holds this very handle
   }

   /** Releases the item (when counting) and clears the pointer; the counting flag is kept. */
   void UnrefItem() noexcept
   {
      const T* const item = GetItemPointer();
      if (item == nullptr) return;
      const bool counting = IsRefCounting();
      _item.SetPointer(nullptr);
      Release(item, counting);
   }

   /** Same as UnrefItem(). */
   void Reset() noexcept { UnrefItem(); }

   const T* GetItemPointer() const noexcept { return _item.GetPointer(); }
   const T* operator()() const noexcept { return GetItemPointer(); }
   const T* operator->() const noexcept { return GetItemPointer(); }
   const T& operator*() const noexcept { return *GetItemPointer(); }

   bool IsRefCounting() const noexcept { return _item.GetBool(); }
   bool IsNull() const noexcept { return GetItemPointer() == nullptr; }
   bool IsValid() const noexcept { return GetItemPointer() != nullptr; }
   explicit operator bool() const noexcept { return IsValid(); }

   /** Hash of the item's address (counting flag excluded), for use as a Hashtable key. */
   uint32 HashCode() const noexcept
   {
      const uint64 address = reinterpret_cast<uintptr_t>(GetItemPointer());
      return CalculateHashCode(&address, sizeof(address));
   }
   void AddHashParts(HashParts& parts) const
   {
      parts.BytesOf(static_cast<uint64>(reinterpret_cast<uintptr_t>(GetItemPointer())));
   }

   /** Equal when both point at the same item, whether or not they count. */
   friend bool operator==(const ConstRef& a, const ConstRef& b) noexcept
   {
      return a.GetItemPointer() == b.GetItemPointer();
   }

   /** A new counting handle to a copy of the item: from the item's pool when it has one, else by Cloneable::Clone().
    *  Null for a null handle or when no copy can be made (reported as out of memory). */
   Ref<T> Clone() const;

   /** Points this handle at the source's item when it is a T (B_BAD_ARGUMENT, and nothing changed, when it is not);
    *  a null source nulls this handle. */
   status_t SetFromRefCountableRef(const ConstRef<RefCountable>& source) noexcept
   {
      const RefCountable* rc = source.GetItemPointer();
      if (rc == nullptr)
      {
         UnrefItem();
         return B_NO_ERROR;
      }
      const T* item = dynamic_cast<const T*>(rc);
      if (item == nullptr) return B_BAD_ARGUMENT;
      SetRef(item, source.IsRefCounting());
      return B_NO_ERROR;
   }

   void SwapContents(ConstRef& other) noexcept { _item.SwapContents(other._item); }

protected:
   static void Release(const T* item, bool counting) noexcept
   {
      if ((item == nullptr) || (!counting)) return;
      const RefCountable* rc = item;
      if (!rc->DecrementRefCount()) return;
      RefCountable* mutableItem = const_cast<RefCountable*>(rc);
      if (AbstractObjectManager* manager = rc->GetManager())
         manager->RecycleObject(mutableItem);
      else
         delete mutableItem;
   }

   PointerAndBool<T> _item;
};

/** A writable handle; usable wherever a ConstRef of the same type is wanted. */
template <typename T>
class Ref : public ConstRef<T>
{
public:
   Ref() noexcept = default;
   explicit Ref(T* item, bool doRefCount = true) noexcept : ConstRef<T>(item, doRefCount) {}
   Ref(const Ref&) noexcept = default;
   Ref(Ref&&) noexcept = default;

   template <ItemConvertibleTo<T> U>
   Ref(const Ref<U>& rhs) noexcept : ConstRef<T>(rhs.GetItemPointer(), rhs.IsRefCounting())
   {
   }

   Ref& operator=(const Ref&) noexcept = default;
   Ref& operator=(Ref&&) noexcept = default;

   void SetRef(T* item, bool doRefCount = true) noexcept { ConstRef<T>::SetRef(item, doRefCount); }

   T* GetItemPointer() const noexcept { return const_cast<T*>(ConstRef<T>::GetItemPointer()); }
   T* operator()() const noexcept { return GetItemPointer(); }
   T* operator->() const noexcept { return GetItemPointer(); }
   T& operator*() const noexcept { return *GetItemPointer(); }
};

/** A ConstRef that never counts: for objects that live for the whole process. */
template <typename T>
class DummyConstRef : public ConstRef<T>
{
public:
   DummyConstRef() noexcept = default;
   explicit DummyConstRef(const T& item) noexcept : ConstRef<T>(&item, false) {}
};

/** A Ref that never counts: for objects that live for the whole process. */
template <typename T>
class DummyRef : public Ref<T>
{
public:
   DummyRef() noexcept = default;
   explicit DummyRef(T& item) noexcept : Ref<T>(&item, false) {}
};

using RefCountableRef = Ref<RefCountable>;
using ConstRefCountableRef = ConstRef<RefCountable>;

template <typename T>
Ref<T> ConstRef<T>::Clone() const
{
   const T* item = GetItemPointer();
   if (item == nullptr) return Ref<T>();

   T* copy = nullptr;
   AbstractObjectManager* manager = static_cast<const RefCountable*>(item)->GetManager();
   if constexpr (std::is_copy_assignable_v<T>)
   {
      void* obj = manager ? manager->ObtainObjectGeneric() : nullptr;
      if (obj)
      {
         copy = dynamic_cast<T*>(static_cast<RefCountable*>(obj));
         if (copy)
            *copy = *item;
         else
            manager->RecycleObject(obj); // not a T after all: give it back
      }
   }
   else
      manager = nullptr; // cannot be assigned: copy it through Cloneable instead

   if (manager == nullptr)
   {
      if (const Cloneable* c = dynamic_cast<const Cloneable*>(item))
      {
         Cloneable* cloned = c->Clone();
         copy = dynamic_cast<T*>(cloned);
         if ((copy == nullptr) && (cloned)) delete cloned;
      }
   }
   if (copy == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return Ref<T>();
   }
   return Ref<T>(copy, true);
}

} // namespace corvid

#endif
