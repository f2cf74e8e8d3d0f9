// Queue: the library's growable ring-buffer array, with a few inline slots so that short queues never allocate.
#ifndef CORVID_UTIL_QUEUE_H
#define CORVID_UTIL_QUEUE_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "corvid/support/CorvidSupport.h"
#include "corvid/util/DefaultObject.h"

namespace corvid
{

/** Items stored by value in a ring buffer: constant-time adds and removes at both ends, indexed access,
 *  middle inserts and removes that move the shorter side, and a stable in-place sort. Not thread-safe. */
template <typename T>
class Queue
{
public:
   /** Number of slots held inside the object itself. */
   static constexpr uint32 NUM_INLINE_ITEMS = (sizeof(T) == 1) ? 8 : ((sizeof(T) == 2) ? 4 : 3);

   /** Passed as a count or end index: no limit. */
   static constexpr uint32 ALL = 0xFFFFFFFF;

   Queue() noexcept : _queue(nullptr), _queueSize(0), _itemCount(0), _headIndex(0), _tailIndex(0) {}
   Queue(const Queue& rhs) : Queue() { *this = rhs; }
   Queue(Queue&& rhs) : Queue() { SwapContents(rhs); }
   virtual ~Queue()
   {
      if (_queue != _smallQueue) delete[] _queue;
   }

   Queue& operator=(const Queue& rhs)
   {
      if (this == &rhs) return *this;
      if (rhs._itemCount == 0)
         Clear(true);
      else
         (void)CopyFrom(rhs);
      return *this;
   }

   Queue& operator=(Queue&& rhs)
   {
      if (this != &rhs)
      {
         Clear(true);
         SwapContents(rhs);
      }
      return *this;
   }

   /** Becomes a copy of rhs; B_OUT_OF_MEMORY (and the old contents kept) when the room cannot be had. */
   status_t CopyFrom(const Queue& rhs)
   {
      if (this == &rhs) return B_NO_ERROR;
      if (EnsureSizeAux(rhs._itemCount, true, 0, nullptr, false).IsError()) return B_OUT_OF_MEMORY;
      for (uint32 i = 0; i < rhs._itemCount; i++) ItemAt(i) = rhs.ItemAt(i);
      return B_NO_ERROR;
   }

   bool operator==(const Queue& rhs) const
   {
      if (this == &rhs) return true;
      if (_itemCount != rhs._itemCount) return false;
      for (uint32 i = _itemCount; i > 0; i--)
         if (!(ItemAt(i - 1) == rhs.ItemAt(i - 1))) return false;
      return true;
   }
   bool operator!=(const Queue& rhs) const { return !(*this == rhs); }

   T& operator[](uint32 index)
   {
      CORVID_ASSERT(index < _itemCount, "Invalid index to Queue::[]");
      return ItemAt(index);
   }
   const T& operator[](uint32 index) const
   {
      CORVID_ASSERT(index < _itemCount, "Invalid index to Queue::[]");
      return ItemAt(index);
   }

   /** Pointer to the item at index, or null when there is none. */
   T* GetItemAt(uint32 index) { return (index < _itemCount) ? &ItemAt(index) : nullptr; }
   const T* GetItemAt(uint32 index) const { return (index < _itemCount) ? &ItemAt(index) : nullptr; }

   uint32 GetNumItems() const noexcept { return _itemCount; }
   bool IsEmpty() const noexcept { return _itemCount == 0; }
   bool HasItems() const noexcept { return _itemCount > 0; }

   /** Number of slots of the array in use (0 when there is none). */
   uint32 GetCapacity() const noexcept { return _queueSize; }

   /** The items at both ends (an empty queue is a broken invariant). */
   T& Head() { return (*this)[0]; }
   const T& Head() const { return (*this)[0]; }
   T& Tail() { return (*this)[_itemCount - 1]; }
   const T& Tail() const { return (*this)[_itemCount - 1]; }

   /** The items at both ends, or the default object when the queue is empty. */
   const T& HeadWithDefault() const { return _itemCount ? ItemAt(0) : GetDefaultObjectForType<T>(); }
   const T& TailWithDefault() const { return _itemCount ? ItemAt(_itemCount - 1) : GetDefaultObjectForType<T>(); }

   /** Makes room for size items (plus spare slots when it must reallocate); with setCount the count becomes size,
    *  new items holding what their slots hold and surplus items removed from the tail. When oldArrayOut is given,
    *  a replaced heap array goes back through it for the caller to delete[]. With mayShrink a heap array is also
    *  rebuilt when its capacity differs from what is asked (never below the count). */
   status_t EnsureSizeAux(uint32 size, bool setCount, uint32 spare, T** oldArrayOut, bool mayShrink);

   status_t EnsureSize(uint32 size, bool setCount = false, uint32 spare = 0)
   {
      return EnsureSizeAux(size, setCount, spare, nullptr, false);
   }

   /** Adds one item at the tail or head; returns the stored item, or null when out of memory (queue unchanged). */
   template <typename U>
   T* AddTailAndGet(U&& item)
   {
      return AddAndGet<true>(std::forward<U>(item));
   }
   template <typename U>
   T* AddHeadAndGet(U&& item)
   {
      return AddAndGet<false>(std::forward<U>(item));
   }
   T* AddTailAndGet() { return AddTailAndGet(GetDefaultObjectForType<T>()); }
   T* AddHeadAndGet() { return AddHeadAndGet(GetDefaultObjectForType<T>()); }

   template <typename U>
   status_t AddTail(U&& item)
   {
      return AddTailAndGet(std::forward<U>(item)) ? B_NO_ERROR : B_OUT_OF_MEMORY;
   }
   template <typename U>
   status_t AddHead(U&& item)
   {
      return AddHeadAndGet(std::forward<U>(item)) ? B_NO_ERROR : B_OUT_OF_MEMORY;
   }

   /** Appends up to maxItems items of source from firstIndex on (source may be this queue); all or nothing. */
   status_t AddTailMulti(const Queue& source, uint32 firstIndex = 0, uint32 maxItems = ALL);
   /** Appends numItems items from a plain array. */
   status_t AddTailMulti(const T* items, uint32 numItems);
   /** Prepends up to maxItems items of source from firstIndex on, keeping their order; all or nothing. */
   status_t AddHeadMulti(const Queue& source, uint32 firstIndex = 0, uint32 maxItems = ALL);

   /** Inserts before the item at index (index == count appends); B_BAD_ARGUMENT past the end. */
   template <typename U>
   status_t InsertItemAt(uint32 index, U&& item);

   /** Assigns the item at index; B_BAD_ARGUMENT when there is none. */
   template <typename U>
   status_t ReplaceItemAt(uint32 index, U&& item)
   {
      if (index >= _itemCount) return B_BAD_ARGUMENT;
      ItemAt(index) = std::forward<U>(item);
      return B_NO_ERROR;
   }

   /** Removes one item at an end; B_DATA_NOT_FOUND when empty. */
   status_t RemoveHead();
   status_t RemoveTail();

   /** Moves the end item into item, then removes it; B_DATA_NOT_FOUND (item untouched) when empty. */
   status_t RemoveHead(T& item)
   {
      if (_itemCount == 0) return B_DATA_NOT_FOUND;
      item = std::move(ItemAt(0));
      return RemoveHead();
   }
   status_t RemoveTail(T& item)
   {
      if (_itemCount == 0) return B_DATA_NOT_FOUND;
      item = std::move(ItemAt(_itemCount - 1));
      return RemoveTail();
   }

   /** Removes and returns an end item; the default object when empty. */
   T RemoveHeadWithDefault()
   {
      T ret = GetDefaultObjectForType<T>();
      (void)RemoveHead(ret);
      return ret;
   }
   T RemoveTailWithDefault()
   {
      T ret = GetDefaultObjectForType<T>();
      (void)RemoveTail(ret);
      return ret;
   }

   /** Removes the item at index, moving the shorter side; B_BAD_ARGUMENT when there is none. */
   status_t RemoveItemAt(uint32 index);

   /** Removes up to maxItems items at the tail; returns how many. */
   uint32 RemoveTailMulti(uint32 maxItems);

   /** Removes tail items until at most newLength remain. */
   void TruncateToLength(uint32 newLength)
   {
      if (newLength < _itemCount) (void)RemoveTailMulti(_itemCount - newLength);
   }

   /** Removes the first item equal to item; B_DATA_NOT_FOUND when there is none. */
   status_t RemoveFirstInstanceOf(const T& item)
   {
      const int32 idx = IndexOf(item);
      return (idx >= 0) ? RemoveItemAt(static_cast<uint32>(idx)) : B_DATA_NOT_FOUND;
   }

   /** Removes every item equal to item, keeping the order of the others; returns how many. */
   uint32 RemoveAllInstancesOf(const T& item);

   /** In a sorted queue, keeps the first of each run of equal items; returns how many were removed. */
   uint32 RemoveSortedDuplicateItems();

   /** Index of the first (or last) item equal to item within [startIndex, endIndex), or -1. */
   int32 IndexOf(const T& item, uint32 startIndex = 0, uint32 endIndex = ALL) const
   {
      if (endIndex > _itemCount) endIndex = _itemCount;
      for (uint32 i = startIndex; i < endIndex; i++)
         if (ItemAt(i) == item) return static_cast<int32>(i);
      return -1;
   }
   int32 LastIndexOf(const T& item, uint32 startIndex = 0, uint32 endIndex = ALL) const
   {
      if (endIndex > _itemCount) endIndex = _itemCount;
      for (uint32 i = endIndex; i > startIndex; i--)
         if (ItemAt(i - 1) == item) return static_cast<int32>(i - 1);
      return -1;
   }
   bool Contains(const T& item) const { return IndexOf(item) >= 0; }

   /** Removes every item; with releaseArray a heap array is given up too. */
   void Clear(bool releaseArray = false);

   /** Makes the items occupy one unbroken run of slots, order unchanged. */
   void Normalize();

   /** The items as at most two contiguous runs: run 0 starts at the head, run 1 (if wrapped) at slot 0.
    *  Returns null (and a length of 0) for a run that does not exist. */
   T* GetArrayPointer(uint32 whichRun, uint32& retLength)
   {
      return const_cast<T*>(static_cast<const Queue*>(this)->GetArrayPointer(whichRun, retLength));
   }
   const T* GetArrayPointer(uint32 whichRun, uint32& retLength) const;

   /** Exchanges two items (bad indices are a broken invariant). */
   void Swap(uint32 a, uint32 b)
   {
      T& ia = (*this)[a];
      T& ib = (*this)[b];
      if (&ia != &ib) SwapItems(ia, ib);
   }

   /** Exchanges the whole contents of two queues without copying items where it can. */
   void SwapContents(Queue& other);

   /** Stable in-place sort of [from, to) (to clipped to the count) by functor.Compare(a, b, cookie). */
   template <typename Functor>
   void Sort(const Functor& functor, uint32 from = 0, uint32 to = ALL, void* cookie = nullptr);
   void Sort() { Sort(CompareFunctor<T>()); }

   // Range-for support, head to tail.
   template <typename QueueType, typename ItemType>
   class IteratorT
   {
   public:
      IteratorT(QueueType* q, uint32 index) noexcept : _q(q), _index(index) {}
      ItemType& operator*() const { return _q->ItemAt(_index); }
      ItemType* operator->() const { return &_q->ItemAt(_index); }
      IteratorT& operator++() noexcept
      {
         ++_index;
         return *this;
      }
      bool operator==(const IteratorT& rhs) const noexcept { return (_index == rhs._index) && (_q == rhs._q); }

   private:
      QueueType* _q;
      uint32 _index;
   };
   using iterator = IteratorT<Queue, T>;
   using const_iterator = IteratorT<const Queue, const T>;
   iterator begin() noexcept { return iterator(this, 0); }
   iterator end() noexcept { return iterator(this, _itemCount); }
   const_iterator begin() const noexcept { return const_iterator(this, 0); }
   const_iterator end() const noexcept { return const_iterator(this, _itemCount); }

private:
   static constexpr bool IS_CLASS = std::is_class_v<T>;

   template <bool AtTail, typename U>
   T* AddAndGet(U&& item)
   {
      if (_itemCount < _queueSize) [[likely]]
      {
         // Room left: nothing moves, wherever the item lives.
         T* slot = &_queue[ClaimEndSlot<AtTail>()];
         *slot = std::forward<U>(item);
         return slot;
      }
      return GrowAndAdd<AtTail>(std::forward<U>(item));
   }

   /** The full-queue path of AddAndGet: grows the array, then adds. */
   template <bool AtTail, typename U>
   [[gnu::noinline]] T* GrowAndAdd(U&& item);

   /** Counts one more item and returns the slot just past the given end (slot 0 in an empty queue). */
   template <bool AtTail>
   uint32 ClaimEndSlot() noexcept
   {
      uint32 slot;
      if constexpr (AtTail)
         slot = _tailIndex = (_itemCount == 0) ? (_headIndex = 0) : NextSlot(_tailIndex);
      else
         slot = _headIndex = (_itemCount == 0) ? (_tailIndex = 0) : PrevSlot(_headIndex);
      _itemCount++;
      return slot;
   }

   uint32 NextSlot(uint32 slot) const noexcept { return (slot + 1 < _queueSize) ? slot + 1 : 0; }
   uint32 PrevSlot(uint32 slot) const noexcept { return (slot > 0) ? slot - 1 : _queueSize - 1; }
   uint32 SlotOf(uint32 index) const noexcept
   {
      return (index < _queueSize - _headIndex) ? _headIndex + index : index - (_queueSize - _headIndex);
   }
   T& ItemAt(uint32 index) noexcept { return _queue[SlotOf(index)]; }
   const T& ItemAt(uint32 index) const noexcept { return _queue[SlotOf(index)]; }

   /** A vacated slot of a class type gives up what it held at once; scalar slots keep stale values. */
   static void ResetSlot(T& slot)
   {
      if constexpr (IS_CLASS)
         slot = GetDefaultObjectForType<T>();
      else
         (void)slot;
   }

   static void SwapItems(T& a, T& b)
   {
      using std::swap;
      swap(a, b);
   }

   bool IsInArray(const void* p) const noexcept
   {
      const uintptr_t a = reinterpret_cast<uintptr_t>(p);
      const uintptr_t start = reinterpret_cast<uintptr_t>(_queue);
      return (_queue != nullptr) && (a >= start) && (a < start + (static_cast<uintptr_t>(_queueSize) * sizeof(T)));
   }

   void SwapContentsAux(Queue& other);
   void RotateRange(uint32 first, uint32 middle, uint32 last);
   template <typename Functor>
   void Merge(const Functor& functor, uint32 from, uint32 pivot, uint32 to, uint32 len1, uint32 len2, void* cookie);
   template <typename Functor>
   uint32 Lower(const Functor& functor, uint32 from, uint32 to, const T& value, void* cookie) const;
   template <typename Functor>
   uint32 Upper(const Functor& functor, uint32 from, uint32 to, const T& value, void* cookie) const;

   T* _queue;         // null, _smallQueue or a heap array
   uint32 _queueSize; // slots in _queue
   uint32 _itemCount; // items held
   uint32 _headIndex; // slot of the first item
   uint32 _tailIndex; // slot of the last item
   T _smallQueue[NUM_INLINE_ITEMS];
};

template <typename T>
status_t Queue<T>::EnsureSizeAux(uint32 size, bool setCount, uint32 spare, T** oldArrayOut, bool mayShrink)
{
   if (oldArrayOut) *oldArrayOut = nullptr;

   if ((mayShrink) && (setCount) && (size < _itemCount)) TruncateToLength(size);

   uint64 want = static_cast<uint64>(size) + spare;
   if (want < _itemCount) want = _itemCount;
   if (want > ALL) want = ALL;

   bool needNew = (_queue == nullptr) || (_queueSize < size);
   if ((mayShrink) && (_queue != nullptr) && (_queue != _smallQueue))
      needNew = needNew || (_queueSize != ((want <= NUM_INLINE_ITEMS) ? NUM_INLINE_ITEMS : want));

   if (needNew)
   {
      T* newQueue;
      uint32 newSize;
      if ((want <= NUM_INLINE_ITEMS) && (_queue != _smallQueue))
      {
         newQueue = _smallQueue;
         newSize = NUM_INLINE_ITEMS;
      }
      else
      {
         newSize = static_cast<uint32>((want > NUM_INLINE_ITEMS) ? want : NUM_INLINE_ITEMS);
         newQueue = newnothrow T[newSize];
         if (newQueue == nullptr)
         {
            CORVID_WARN_OUT_OF_MEMORY;
            return B_OUT_OF_MEMORY;
         }
      }

      if constexpr (std::is_trivially_copyable_v<T>)
      {
         // The items lie in at most two runs: the head's up to the array's end, then the wrapped rest.
         const uint32 firstRun = std::min(_itemCount, _queueSize - _headIndex);
         if (firstRun > 0) memcpy(static_cast<void*>(newQueue), &_queue[_headIndex], firstRun * sizeof(T));
         if (_itemCount > firstRun)
            memcpy(static_cast<void*>(newQueue + firstRun), _queue, (_itemCount - firstRun) * sizeof(T));
      }
      else
         for (uint32 i = 0; i < _itemCount; i++) newQueue[i] = std::move(ItemAt(i));
      if (setCount) _itemCount = size;
      _headIndex = 0;
      _tailIndex = (_itemCount > 0) ? _itemCount - 1 : 0;

      if (_queue == _smallQueue)
      {
         if constexpr (IS_CLASS)
            for (uint32 i = 0; i < NUM_INLINE_ITEMS; i++) ResetSlot(_smallQueue[i]);
      }
      else if (oldArrayOut)
         *oldArrayOut = _queue;
      else
         delete[] _queue;

      _queue = newQueue;
      _queueSize = newSize;
   }

   if ((setCount) && (_itemCount != size))
   {
      if (size == 0)
         Clear(false);
      else if (_itemCount < size)
      {
         if (_itemCount == 0) _headIndex = 0;
         _itemCount = size;
         _tailIndex = SlotOf(size - 1);
      }
      else
         (void)RemoveTailMulti(_itemCount - size);
   }
   return B_NO_ERROR;
}

template <typename T>
template <bool AtTail, typename U>
T* Queue<T>::GrowAndAdd(U&& item)
{
   if constexpr (std::is_same_v<std::remove_cvref_t<U>, T>)
   {
      // A full queue is about to move its items: take the item out of the way first.
      if ((_itemCount > 0) && (IsInArray(&item)))
      {
         T temp(std::forward<U>(item));
         return GrowAndAdd<AtTail>(std::move(temp));
      }
   }

   T* oldArray = nullptr;
   if (EnsureSizeAux(_itemCount + 1, false, _itemCount + 1, &oldArray, false).IsError()) return nullptr;
   T* slot = &_queue[ClaimEndSlot<AtTail>()];
   *slot = std::forward<U>(item);
   delete[] oldArray;
   return slot;
}

template <typename T>
status_t Queue<T>::AddTailMulti(const Queue& source, uint32 firstIndex, uint32 maxItems)
{
   const uint32 avail = (firstIndex < source._itemCount) ? source._itemCount - firstIndex : 0;
   const uint32 n = (maxItems < avail) ? maxItems : avail;
   if (n == 0) return B_NO_ERROR;
   if (n > ALL - _itemCount) return B_OUT_OF_MEMORY;

   if ((&source == this) && (_queueSize < _itemCount + n))
   {
      // Growing moves our items, so copy the slice out first.
      Queue temp;
      status_t ret = temp.AddTailMulti(source, firstIndex, n);
      return ret.IsError() ? ret : AddTailMulti(temp);
   }

   const uint32 oldCount = _itemCount;
   if (EnsureSizeAux(oldCount + n, true, 0, nullptr, false).IsError()) return B_OUT_OF_MEMORY;
   for (uint32 i = 0; i < n; i++) ItemAt(oldCount + i) = source.ItemAt(firstIndex + i);
   return B_NO_ERROR;
}

template <typename T>
status_t Queue<T>::AddTailMulti(const T* items, uint32 numItems)
{
   if (numItems == 0) return B_NO_ERROR;
   if (numItems > ALL - _itemCount) return B_OUT_OF_MEMORY;

   if ((_queueSize < _itemCount + numItems) && (IsInArray(items)))
   {
      Queue temp;
      status_t ret = temp.AddTailMulti(items, numItems);
      return ret.IsError() ? ret : AddTailMulti(temp);
   }

   const uint32 oldCount = _itemCount;
   T* oldArray;
   if (EnsureSizeAux(oldCount + numItems, true, 0, &oldArray, false).IsError()) return B_OUT_OF_MEMORY;
   // The new items fill at most two contiguous runs of slots: copy run by run.
   for (uint32 done = 0; done < numItems;)
   {
      const uint32 slot = SlotOf(oldCount + done);
      const uint32 run = std::min(numItems - done, _queueSize - slot);
      if constexpr (std::is_trivially_copyable_v<T>)
         memcpy(static_cast<void*>(&_queue[slot]), &items[done], run * sizeof(T));
      else
         for (uint32 i = 0; i < run; i++) _queue[slot + i] = items[done + i];
      done += run;
   }
   delete[] oldArray;
   return B_NO_ERROR;
}

template <typename T>
status_t Queue<T>::AddHeadMulti(const Queue& source, uint32 firstIndex, uint32 maxItems)
{
   const uint32 avail = (firstIndex < source._itemCount) ? source._itemCount - firstIndex : 0;
   const uint32 n = (maxItems < avail) ? maxItems : avail;
   if (n == 0) return B_NO_ERROR;
   if (n > ALL - _itemCount) return B_OUT_OF_MEMORY;

   const bool fromSelf = (&source == this);
   if ((fromSelf) && (_queueSize - _itemCount < n))
   {
      Queue temp;
      status_t ret = temp.AddTailMulti(source, firstIndex, n);
      return ret.IsError() ? ret : AddHeadMulti(temp);
   }

   if (EnsureSizeAux(_itemCount + n, false, 0, nullptr, false).IsError()) return B_OUT_OF_MEMORY;
   for (uint32 k = 0; k < n; k++)
   {
      // Each head addition shifts our own indices by one, so a self-copy reads further along.
      const uint32 idx = firstIndex + (n - 1 - k) + (fromSelf ? k : 0);
      (void)AddHeadAndGet(source.ItemAt(idx));
   }
   return B_NO_ERROR;
}

template <typename T>
template <typename U>
status_t Queue<T>::InsertItemAt(uint32 index, U&& item)
{
   if constexpr (std::is_same_v<std::remove_cvref_t<U>, T>)
   {
      // Shifting or growing would move the item under us: insert a copy instead.
      if ((_itemCount > 0) && (IsInArray(&item)))
      {
         T temp(std::forward<U>(item));
         return InsertItemAt(index, std::move(temp));
      }
   }

   if (index > _itemCount) return B_BAD_ARGUMENT;
   if (index == _itemCount) return AddTailAndGet(std::forward<U>(item)) ? B_NO_ERROR : B_OUT_OF_MEMORY;
   if (index == 0) return AddHeadAndGet(std::forward<U>(item)) ? B_NO_ERROR : B_OUT_OF_MEMORY;

   if (index < _itemCount / 2)
   {
      if (AddHeadAndGet(GetDefaultObjectForType<T>()) == nullptr) return B_OUT_OF_MEMORY;
      for (uint32 j = 0; j < index; j++) ItemAt(j) = std::move(ItemAt(j + 1));
   }
   else
   {
      if (AddTailAndGet(GetDefaultObjectForType<T>()) == nullptr) return B_OUT_OF_MEMORY;
      for (uint32 j = _itemCount - 1; j > index; j--) ItemAt(j) = std::move(ItemAt(j - 1));
   }
   ItemAt(index) = std::forward<U>(item);
   return B_NO_ERROR;
}

template <typename T>
status_t Queue<T>::RemoveHead()
{
   if (_itemCount == 0) return B_DATA_NOT_FOUND;
   const uint32 oldHead = _headIndex;
   _headIndex = NextSlot(_headIndex);
   _itemCount--;
   ResetSlot(_queue[oldHead]);
   return B_NO_ERROR;
}

template <typename T>
status_t Queue<T>::RemoveTail()
{
   if (_itemCount == 0) return B_DATA_NOT_FOUND;
   const uint32 oldTail = _tailIndex;
   _tailIndex = PrevSlot(_tailIndex);
   _itemCount--;
   ResetSlot(_queue[oldTail]);
   return B_NO_ERROR;
}

template <typename T>
status_t Queue<T>::RemoveItemAt(uint32 index)
{
   if (index >= _itemCount) return B_BAD_ARGUMENT;

   uint32 s = SlotOf(index);
   if (index < _itemCount / 2)
   {
      while (s != _headIndex)
      {
         const uint32 prev = PrevSlot(s);
         _queue[s] = std::move(_queue[prev]);
         s = prev;
      }
      _headIndex = NextSlot(_headIndex);
   }
   else
   {
      while (s != _tailIndex)
      {
         const uint32 next = NextSlot(s);
         _queue[s] = std::move(_queue[next]);
         s = next;
      }
      _tailIndex = PrevSlot(_tailIndex);
   }
   _itemCount--;
   ResetSlot(_queue[s]);
   return B_NO_ERROR;
}

template <typename T>
uint32 Queue<T>::RemoveTailMulti(uint32 maxItems)
{
   if (maxItems >= _itemCount)
   {
      const uint32 ret = _itemCount;
      Clear(false);
      return ret;
   }
   for (uint32 i = 0; i < maxItems; i++) (void)RemoveTail();
   return maxItems;
}

template <typename T>
uint32 Queue<T>::RemoveAllInstancesOf(const T& item)
{
   if (_itemCount == 0) return 0;
   if (IsInArray(&item))
   {
      const T temp(item);
      return RemoveAllInstancesOf(temp);
   }

   uint32 kept = 0;
   for (uint32 i = 0; i < _itemCount; i++)
   {
      if (ItemAt(i) == item) continue;
      if (kept != i) ItemAt(kept) = std::move(ItemAt(i));
      kept++;
   }
   const uint32 removed = _itemCount - kept;
   TruncateToLength(kept);
   return removed;
}

template <typename T>
uint32 Queue<T>::RemoveSortedDuplicateItems()
{
   if (_itemCount == 0) return 0;

   uint32 kept = 1;
   for (uint32 i = 1; i < _itemCount; i++)
   {
      if (ItemAt(i) == ItemAt(kept - 1)) continue;
      if (kept != i) ItemAt(kept) = std::move(ItemAt(i));
      kept++;
   }
   const uint32 removed = _itemCount - kept;
   TruncateToLength(kept);
   return removed;
}

template <typename T>
void Queue<T>::Clear(bool releaseArray)
{
   if ((releaseArray) && (_queue != nullptr) && (_queue != _smallQueue))
   {
      delete[] _queue;
      _queue = nullptr;
      _queueSize = _itemCount = _headIndex = _tailIndex = 0;
      return;
   }
   if (_itemCount == 0) return;

   if constexpr (IS_CLASS)
   {
      if (_tailIndex >= _headIndex)
         for (uint32 i = _headIndex; i <= _tailIndex; i++) ResetSlot(_queue[i]);
      else
      {
         for (uint32 i = _headIndex; i < _queueSize; i++) ResetSlot(_queue[i]);
         for (uint32 i = 0; i <= _tailIndex; i++) ResetSlot(_queue[i]);
      }
   }
   _headIndex = _tailIndex = _itemCount = 0;
}

template <typename T>
void Queue<T>::Normalize()
{
   if ((_itemCount == 0) || (_tailIndex >= _headIndex)) return;

   if (_queueSize < 2 * static_cast<uint64>(_itemCount))
   {
      // Rotate the whole array left by the head index, one cycle at a time.
      uint32 moves = 0;
      for (uint32 start = 0; moves < _queueSize; start++)
      {
         T temp = std::move(_queue[start]);
         uint32 cur = start;
         while (true)
         {
            uint32 next = cur + _headIndex;
            if (next >= _queueSize) next -= _queueSize;
            if (next == start) break;
            _queue[cur] = std::move(_queue[next]);
            cur = next;
            moves++;
         }
         _queue[cur] = std::move(temp);
         moves++;
      }
      _headIndex = 0;
      _tailIndex = _itemCount - 1;
   }
   else
   {
      // Enough free slots after the tail to take every item without overlap.
      const uint32 oldTail = _tailIndex;
      for (uint32 j = 0; j < _itemCount; j++)
      {
         T& src = ItemAt(j);
         _queue[oldTail + 1 + j] = std::move(src);
         ResetSlot(src);
      }
      _headIndex = oldTail + 1;
      _tailIndex = oldTail + _itemCount;
   }
}

template <typename T>
const T* Queue<T>::GetArrayPointer(uint32 whichRun, uint32& retLength) const
{
   retLength = 0;
   if (_itemCount == 0) return nullptr;
   const bool wrapped = (_tailIndex < _headIndex);
   if (whichRun == 0)
   {
      retLength = wrapped ? (_queueSize - _headIndex) : _itemCount;
      return &_queue[_headIndex];
   }
   if ((whichRun == 1) && (wrapped))
   {
      retLength = _tailIndex + 1;
      return _queue;
   }
   return nullptr;
}

template <typename T>
void Queue<T>::SwapContents(Queue& other)
{
   if (&other == this) return;

   const bool thisInline = (_queue == _smallQueue);
   const bool otherInline = (other._queue == other._smallQueue);
   if ((thisInline) && (otherInline))
   {
      // Both counts are at most NUM_INLINE_ITEMS, so nothing here allocates.
      Queue& fuller = (_itemCount > other._itemCount) ? *this : other;
      Queue& lesser = (&fuller == this) ? other : *this;
      const uint32 m = lesser._itemCount;
      (void)lesser.AddTailMulti(fuller, m);
      (void)fuller.EnsureSizeAux(m, true, 0, nullptr, false);
      for (uint32 i = 0; i < m; i++) SwapItems(ItemAt(i), other.ItemAt(i));
   }
   else if (thisInline)
      SwapContentsAux(other);
   else if (otherInline)
      other.SwapContentsAux(*this);
   else
   {
      std::swap(_queue, other._queue);
      std::swap(_queueSize, other._queueSize);
      std::swap(_itemCount, other._itemCount);
      std::swap(_headIndex, other._headIndex);
      std::swap(_tailIndex, other._tailIndex);
   }
}

template <typename T>
void Queue<T>::SwapContentsAux(Queue& other)
{
   // Called on the queue whose inline array is in use; the other one has a heap array or none.
   const uint32 c = _itemCount;
   for (uint32 i = 0; i < c; i++)
   {
      T& src = ItemAt(i);
      other._smallQueue[i] = std::move(src);
      ResetSlot(src);
   }

   _queue = other._queue;
   _queueSize = other._queueSize;
   _headIndex = (_queueSize > 0) ? other._headIndex : 0;
   _tailIndex = (_queueSize > 0) ? other._tailIndex : 0;

   if (c > 0)
   {
      other._queue = other._smallQueue;
      other._queueSize = NUM_INLINE_ITEMS;
      other._tailIndex = c - 1;
   }
   else
   {
      other._queue = nullptr;
      other._queueSize = 0;
      other._tailIndex = 0;
   }
   other._headIndex = 0;
   std::swap(_itemCount, other._itemCount);
}

template <typename T>
template <typename Functor>
void Queue<T>::Sort(const Functor& functor, uint32 from, uint32 to, void* cookie)
{
   if (to > _itemCount) to = _itemCount;
   if (from >= to) return;

   if (to - from >= 12)
   {
      const uint32 mid = from + (to - from) / 2;
      Sort(functor, from, mid, cookie);
      Sort(functor, mid, to, cookie);
      Merge(functor, from, mid, to, mid - from, to - mid, cookie);
   }
   else
   {
      for (uint32 i = from + 1; i < to; i++)
         for (uint32 j = i; (j > from) && (functor.Compare(ItemAt(j), ItemAt(j - 1), cookie) < 0); j--)
            SwapItems(ItemAt(j), ItemAt(j - 1));
   }
}

template <typename T>
template <typename Functor>
void Queue<T>::Merge(const Functor& functor, uint32 from, uint32 pivot, uint32 to, uint32 len1, uint32 len2,
                     void* cookie)
{
   if ((len1 == 0) || (len2 == 0)) return;
   if (len1 + len2 == 2)
   {
      if (functor.Compare(ItemAt(pivot), ItemAt(from), cookie) < 0) SwapItems(ItemAt(pivot), ItemAt(from));
      return;
   }

   uint32 cut1, cut2;
   if (len1 > len2)
   {
      cut1 = from + len1 / 2;
      cut2 = Lower(functor, pivot, to, ItemAt(cut1), cookie);
   }
   else
   {
      cut2 = pivot + len2 / 2;
      cut1 = Upper(functor, from, pivot, ItemAt(cut2), cookie);
   }
   const uint32 a = cut1 - from;
   const uint32 b = cut2 - pivot;

   RotateRange(cut1, pivot, cut2);
   const uint32 newMid = cut1 + b;
   Merge(functor, from, cut1, newMid, a, b, cookie);
   Merge(functor, newMid, cut2, to, len1 - a, len2 - b, cookie);
}

template <typename T>
template <typename Functor>
uint32 Queue<T>::Lower(const Functor& functor, uint32 from, uint32 to, const T& value, void* cookie) const
{
   // First index whose item does not sort before value.
   uint32 len = to - from;
   while (len > 0)
   {
      const uint32 half = len / 2;
      const uint32 mid = from + half;
      if (functor.Compare(ItemAt(mid), value, cookie) < 0)
      {
         from = mid + 1;
         len -= half + 1;
      }
      else
         len = half;
   }
   return from;
}

template <typename T>
template <typename Functor>
uint32 Queue<T>::Upper(const Functor& functor, uint32 from, uint32 to, const T& value, void* cookie) const
{
   // First index whose item sorts after value.
   uint32 len = to - from;
   while (len > 0)
   {
      const uint32 half = len / 2;
      const uint32 mid = from + half;
      if (functor.Compare(value, ItemAt(mid), cookie) < 0)
         len = half;
      else
      {
         from = mid + 1;
         len -= half + 1;
      }
   }
   return from;
}

template <typename T>
void Queue<T>::RotateRange(uint32 first, uint32 middle, uint32 last)
{
   // Brings [middle, last) in front of [first, middle), one cycle per common divisor of the two lengths.
   if ((first == middle) || (middle == last)) return;
   const uint32 n = last - first;
   const uint32 k = middle - first;
   uint32 cycles = n, r = k;
   while (r != 0)
   {
      const uint32 t = cycles % r;
      cycles = r;
      r = t;
   }
   for (uint32 c = 0; c < cycles; c++)
   {
      T temp = std::move(ItemAt(first + c));
      uint32 cur = c;
      while (true)
      {
         uint32 next = cur + k;
         if (next >= n) next -= n;
         if (next == c) break;
         ItemAt(first + cur) = std::move(ItemAt(first + next));
         cur = next;
      }
      ItemAt(first + cur) = std::move(temp);
   }
}

} // namespace corvid

#endif
