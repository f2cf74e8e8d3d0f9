// Storage, lookup, iteration order, removal and order sorting shared by every hash table.
//
// All entries live in one array of `capacity` slots. Each slot carries its chain links, its iteration links
// and one pair of the bucket map (bucket b is served by slot entries[b].bucketSlot; slotBucket is the inverse),
// so there is no separate bucket array. Links are slot indices of the narrowest width the capacity allows.
//
// Keys are placed by their hash functor's hash. Keys that share that hash are easy to make when the hash is a
// public one (MurmurHash for strings) or a sum of parts that a peer chooses (ports, serial numbers), and each would
// make every look-up walk their whole chain; so once a key joins a chain of CROWDED_CHAIN_LENGTH entries, the table
// places every key by the keyed hash instead (the functor's KeyedHash(): every part of the key through SipHash under
// a key of the process), relinking its chains in place. Entries stay in their slots and nothing the table answers
// changes; only the chains get short again. Every path that fills a table switches as soon as a chain crowds, and a
// table filled from a keyed one turns keyed before it takes the first key.
#ifndef CORVID_UTIL_HASHTABLEBASE_H
#define CORVID_UTIL_HASHTABLEBASE_H

#include <atomic>
#include <cstdint>
#include <thread>
#include <type_traits>
#include <utility>

#include "corvid/support/CorvidSupport.h"
#include "corvid/support/Void.h"
#include "corvid/util/DefaultObject.h"
#include "corvid/util/HashFunctors.h"
#include "corvid/util/HashtableIterator.h"
#include "corvid/util/HashtableOrderTree.h"

#ifndef CORVID_HASHTABLE_DEFAULT_CAPACITY
#define CORVID_HASHTABLE_DEFAULT_CAPACITY 7
#endif

namespace corvid
{

template <typename KeyType, typename ValueType, typename HashFunctorType, typename SubclassType>
class HashtableMid;

/** Compares two entries by their keys through a compare functor of the key type. */
template <typename KeyCompareFunctorType>
class ByKeyEntryCompareFunctor
{
public:
   explicit ByKeyEntryCompareFunctor(const KeyCompareFunctorType& compare) : _compare(&compare) {}

   template <typename EntryType>
   int Compare(const EntryType* a, const EntryType* b, void* cookie) const
   {
      return _compare->Compare(a->GetKey(), b->GetKey(), cookie);
   }

private:
   const KeyCompareFunctorType* _compare;
};

/** Compares two entries by their values through a compare functor of the value type. */
template <typename ValueCompareFunctorType>
class ByValueEntryCompareFunctor
{
public:
   explicit ByValueEntryCompareFunctor(const ValueCompareFunctorType& compare) : _compare(&compare) {}

   template <typename EntryType>
   int Compare(const EntryType* a, const EntryType* b, void* cookie) const
   {
      return _compare->Compare(a->GetValue(), b->GetValue(), cookie);
   }

private:
   const ValueCompareFunctorType* _compare;
};

template <typename KeyType, typename ValueType, typename HashFunctorType>
class HashtableBase
{
public:
   using IteratorType = HashtableIterator<KeyType, ValueType, HashFunctorType>;

   /** What every entry holds whatever its link width. The fields are the table's; use the accessors. */
   class HashtableEntryBase
   {
   public:
      /** The hash functor's hash of the key (mapped away from 0xFFFFFFFF), whichever hash places it. */
      uint32 GetHash() const { return HashtableBase::ComputeHash(_key); }
      const KeyType& GetKey() const { return _key; }
      ValueType& GetValue() { return _value; }
      const ValueType& GetValue() const { return _value; }

      uint32 _hash; // the hash that places the entry; 0xFFFFFFFF marks a free slot
      KeyType _key;
      [[no_unique_address]] ValueType _value;
   };

   /** An entry with its links (slot indices; all ones means none). */
   template <typename LinkType>
   class HashtableEntry : public HashtableEntryBase
   {
   public:
      static constexpr LinkType NONE_LINK = static_cast<LinkType>(~static_cast<LinkType>(0));

      LinkType _chainPrev; // bucket chain, or the free list in a free slot
      LinkType _chainNext;
      LinkType _orderPrev; // iteration order
      LinkType _orderNext;
      LinkType _bucketSlot; // the slot that serves the bucket numbered like this slot
      LinkType _slotBucket; // the bucket whose _bucketSlot names this slot

      /** Allocates a fresh array: every slot free, chained in index order, bucket map the identity. */
      static HashtableEntry* CreateEntriesArray(uint32 size)
      {
         HashtableEntry* ret = newnothrow HashtableEntry[size];
         if (ret == nullptr)
         {
            const uint64 bytes = (uint64)size * sizeof(HashtableEntry);
            SetFailedMemoryRequestSize((bytes > 0xFFFFFFFF) ? 0xFFFFFFFF : (uint32)bytes);
            CORVID_WARN_OUT_OF_MEMORY;
            return nullptr;
         }
         for (uint32 i = 0; i < size; i++)
         {
            HashtableEntry& e = ret[i];
            e._hash = FREE_HASH;
            e._chainPrev = static_cast<LinkType>(i - 1); // slot 0 gets all ones: none
            e._chainNext = static_cast<LinkType>((i + 1 < size) ? (i + 1) : NONE);
            e._orderPrev = e._orderNext = NONE_LINK;
            e._bucketSlot = e._slotBucket = static_cast<LinkType>(i);
         }
         return ret;
      }

      /** Returns this (removed) slot to the head of the free list and gives back what its key and value held. */
      void PushToFreeList(const KeyType& defaultKey, const ValueType& defaultValue, uint32& freeHead,
                          HashtableEntry* table)
      {
         const uint32 idx = (uint32)(this - table);
         _chainPrev = NONE_LINK;
         _chainNext = static_cast<LinkType>(freeHead);
         _orderPrev = _orderNext = NONE_LINK;
         if (freeHead != NONE) table[freeHead]._chainPrev = static_cast<LinkType>(idx);
         freeHead = idx;
         this->_hash = FREE_HASH; // marked free first, so code run by the assignments below cannot find it
         if constexpr (std::is_class_v<KeyType>) this->_key = defaultKey;
         if constexpr (std::is_class_v<ValueType>) this->_value = defaultValue;
      }
   };

   /** Index value meaning "no slot" in the table's own fields. */
   static constexpr uint32 NONE = 0xFFFFFFFF;
   /** Hash stored in free slots; a key whose functor hash is this value is stored with hash 0. */
   static constexpr uint32 FREE_HASH = 0xFFFFFFFF;

   /** A chain this long makes the table place its keys by the keyed hash. */
   static constexpr uint32 CROWDED_CHAIN_LENGTH = 16;

   /** The hash a key is given to the table with: its functor's hash, mapped away from FREE_HASH. */
   static uint32 ComputeHash(const KeyType& key)
   {
      const uint32 h = HashFunctorType()(key);
      return (h == FREE_HASH) ? 0 : h;
   }

   /** The keyed form of ComputeHash(): the functor's KeyedHash(), mapped away from FREE_HASH. Out of line: look-ups
    *  of tables that never crowded stay as small as they were. */
   [[gnu::noinline]] static uint32 ComputeKeyedHash(const KeyType& key)
   {
      static_assert(HashFunctorFor<HashFunctorType, KeyType>,
                    "a hash functor gives operator()(key), KeyedHash(key) and AreKeysEqual(a, b)");
      const uint32 h = HashFunctorType().KeyedHash(key);
      return (h == FREE_HASH) ? 0 : h;
   }

   /** True once the table places its keys by the keyed hash. */
   bool IsHashKeyed() const { return _keyedHash; }

   /** Link width for a capacity: 0 = 8-bit links (up to 254 slots), 1 = 16-bit (up to 65534), 2 = 32-bit. */
   static constexpr uint32 GetLinkWidthForCapacity(uint32 capacity)
   {
      return (uint32)(capacity > 254) + (uint32)(capacity > 65534);
   }

   // Size and state
   uint32 GetNumItems() const { return _count; }
   bool IsEmpty() const { return _count == 0; }
   bool HasItems() const { return _count > 0; }
   uint32 GetNumAllocatedItemSlots() const { return _capacity; }
   uint32 GetLinkWidth() const { return _linkWidth; }
   /** The most keys one look-up can compare: the length of the longest bucket chain (walks every chain). */
   uint32 GetLongestChainLength() const
   {
      if (_count == 0) return 0;
      return Dispatch(
          [&](auto* arr)
          {
             using EntryType = std::remove_pointer_t<decltype(arr)>;
             uint32 longest = 0;
             for (uint32 i = 0; i < _capacity; i++)
             {
                if ((arr[i]._hash == FREE_HASH) || (arr[i]._chainPrev != EntryType::NONE_LINK)) continue;
                uint32 length = 1;
                for (uint32 j = ToIndex(arr[i]._chainNext); j != NONE; j = ToIndex(arr[j]._chainNext)) length++;
                if (length > longest) longest = length;
             }
             return longest;
          });
   }

   // Lookup
   /** The entry of a key, given its hash (already mapped away from 0xFFFFFFFF); null when absent. */
   HashtableEntryBase* GetEntry(uint32 hash, const KeyType& key) { return FindEntry(hash, key); }
   const HashtableEntryBase* GetEntry(uint32 hash, const KeyType& key) const { return FindEntry(hash, key); }
   HashtableEntryBase* GetEntry(const KeyType& key) { return FindPlacedEntry(PlacementHashOf(key), key); }
   const HashtableEntryBase* GetEntry(const KeyType& key) const { return FindPlacedEntry(PlacementHashOf(key), key); }

   ValueType* GetValue(const KeyType& key)
   {
      HashtableEntryBase* e = GetEntry(key);
      return e ? &e->_value : nullptr;
   }
   const ValueType* GetValue(const KeyType& key) const
   {
      const HashtableEntryBase* e = GetEntry(key);
      return e ? &e->_value : nullptr;
   }
   ValueType* Get(const KeyType& key) { return GetValue(key); }
   const ValueType* Get(const KeyType& key) const { return GetValue(key); }

   /** Copies the key's value into the caller's object; B_DATA_NOT_FOUND (object untouched) when absent. */
   status_t Get(const KeyType& key, ValueType& setValue) const
   {
      const HashtableEntryBase* e = GetEntry(key);
      if (e == nullptr) return B_DATA_NOT_FOUND;
      setValue = e->_value;
      return B_NO_ERROR;
   }

   /** The key's value, or the value type's default object when the key is absent. */
   const ValueType& GetWithDefault(const KeyType& key) const
   {
      const HashtableEntryBase* e = GetEntry(key);
      return e ? e->_value : GetDefaultObjectForType<ValueType>();
   }

   bool ContainsKey(const KeyType& key) const { return GetEntry(key) != nullptr; }

   // The two ends of the iteration order (null when the table is empty)
   const KeyType* GetFirstKey() const { return KeyOf(EntryAt(_orderHead)); }
   const KeyType* GetLastKey() const { return KeyOf(EntryAt(_orderTail)); }
   ValueType* GetFirstValue() { return ValueOf(EntryAt(_orderHead)); }
   ValueType* GetLastValue() { return ValueOf(EntryAt(_orderTail)); }
   const ValueType* GetFirstValue() const { return ValueOf(EntryAt(_orderHead)); }
   const ValueType* GetLastValue() const { return ValueOf(EntryAt(_orderTail)); }

   /** Allocates the entry array when there is none. */
   status_t EnsureTableAllocated()
   {
      if (_entries) return B_NO_ERROR;
      return Dispatch(
          [&](auto* arr) -> status_t
          {
             using EntryType = std::remove_pointer_t<decltype(arr)>;
             EntryType* fresh = EntryType::CreateEntriesArray(_capacity);
             if (fresh == nullptr) return B_OUT_OF_MEMORY;
             _entries = fresh;
             _freeHead = 0;
             return B_NO_ERROR;
          });
   }

   /** Resizes to hold at least the requested number of entries (exactly that many, but never fewer than the
    *  entries present, with the exact flag). Keeps the order; registered iterators follow their entries. */
   status_t EnsureSize(uint32 requested, bool exact = false);

   /** Detaches every registered iterator and removes every entry; with the flag the array is freed too. */
   void Clear(bool releaseCachedBuffers = false);

   /** Same entries (and, when asked, in the same order) with equal values. */
   bool IsEqualTo(const HashtableBase& other, bool considerOrdering = false) const;

   // Removal
   /** Removes an entry in use, optionally handing its value out. Always B_NO_ERROR. */
   status_t RemoveEntry(HashtableEntryBase* entry, ValueType* optRemovedValue = nullptr)
   {
      Dispatch([&](auto* arr) { RemoveEntryAux(arr, ToEntry(arr, entry), optRemovedValue); });
      return B_NO_ERROR;
   }

   status_t Remove(const KeyType& key)
   {
      HashtableEntryBase* e = GetEntry(key);
      return e ? RemoveEntry(e) : B_DATA_NOT_FOUND;
   }

   /** Removes the key and moves its value into the caller's object (untouched when the key is absent). */
   status_t Remove(const KeyType& key, ValueType& removedValue)
   {
      HashtableEntryBase* e = GetEntry(key);
      return e ? RemoveEntry(e, &removedValue) : B_DATA_NOT_FOUND;
   }

   /** Removes the key and returns its value, or the default object when the key is absent. */
   ValueType RemoveWithDefault(const KeyType& key)
   {
      HashtableEntryBase* e = GetEntry(key);
      if (e == nullptr) return GetDefaultObjectForType<ValueType>();
      ValueType ret;
      (void)RemoveEntry(e, &ret);
      return ret;
   }

   /** Removes every key that the other table holds; given this table itself, empties it. Returns the count. */
   uint32 Remove(const HashtableBase& other);

   status_t RemoveFirstEntry()
   {
      HashtableEntryBase* e = EntryAt(_orderHead);
      return e ? RemoveEntry(e) : B_DATA_NOT_FOUND;
   }
   status_t RemoveLastEntry()
   {
      HashtableEntryBase* e = EntryAt(_orderTail);
      return e ? RemoveEntry(e) : B_DATA_NOT_FOUND;
   }

   // Moves within the iteration order (a registered iterator on the moved entry reacts as to a removal)
   /** Makes the key's entry the first; B_DATA_NOT_FOUND when absent. */
   status_t MoveToFront(const KeyType& key)
   {
      HashtableEntryBase* e = GetEntry(key);
      if (e == nullptr) return B_DATA_NOT_FOUND;
      Dispatch(
          [&](auto* arr)
          {
             auto* ee = ToEntry(arr, e);
             if (ee->_orderPrev != ee->NONE_LINK)
             {
                RemoveIterationEntryAux(arr, ee);
                InsertIterationEntryAux(arr, ee, nullptr);
             }
          });
      return B_NO_ERROR;
   }

   /** Makes the key's entry the last; B_DATA_NOT_FOUND when absent. */
   status_t MoveToBack(const KeyType& key)
   {
      HashtableEntryBase* e = GetEntry(key);
      if (e == nullptr) return B_DATA_NOT_FOUND;
      Dispatch(
          [&](auto* arr)
          {
             auto* ee = ToEntry(arr, e);
             if (ee->_orderNext != ee->NONE_LINK)
             {
                RemoveIterationEntryAux(arr, ee);
                InsertIterationEntryAux(arr, ee, &arr[_orderTail]);
             }
          });
      return B_NO_ERROR;
   }

   /** Moves an entry to just before another entry in use. */
   void MoveToBeforeAux(HashtableEntryBase* entry, HashtableEntryBase* before)
   {
      Dispatch([&](auto* arr) { MoveToBeforeAuxAux(arr, ToEntry(arr, entry), ToEntry(arr, before)); });
   }

   // Sorting of the iteration order (stable; relinks only, entries stay in their slots)
   template <typename EntryCompareFunctorType>
   void SortByEntry(const EntryCompareFunctorType& compare, void* cookie = nullptr)
   {
      Dispatch([&](auto* arr) { SortByEntryAux(arr, compare, cookie); });
   }

   template <typename KeyCompareFunctorType = CompareFunctor<KeyType>>
   void SortEntriesByKey(const KeyCompareFunctorType& compare = KeyCompareFunctorType(), void* cookie = nullptr)
   {
      SortByEntry(ByKeyEntryCompareFunctor<KeyCompareFunctorType>(compare), cookie);
   }

   template <typename ValueCompareFunctorType = CompareFunctor<ValueType>>
   void SortEntriesByValue(const ValueCompareFunctorType& compare = ValueCompareFunctorType(), void* cookie = nullptr)
   {
      SortByEntry(ByValueEntryCompareFunctor<ValueCompareFunctorType>(compare), cookie);
   }

   // Walking
   /** A registered iterator standing on the first entry (the last with ITERATE_BACKWARDS). */
   IteratorType GetIterator(uint32 flags = 0) const { return IteratorType(*this, flags); }
   /** An iterator standing on the key's entry (at the end when the key is absent). */
   IteratorType GetIteratorAt(const KeyType& key, uint32 flags = 0) const { return IteratorType(*this, key, flags); }

   /** Range-for: `for (auto [key, value] : table)`; the walk is a registered iterator. */
   class ConstRangeIterator;
   IteratorType begin() { return IteratorType(*this, 0); }
   ConstRangeIterator begin() const { return ConstRangeIterator(*this); }
   HashtableRangeEnd end() const { return HashtableRangeEnd(); }

protected:
   HashtableBase() = default;

   /** Same capacity as the source (the default one for an empty source of a larger capacity), same entries in
    *  the same order; an allocation failure leaves the copy empty. */
   HashtableBase(const HashtableBase& rhs)
   {
      SetCapacity(((rhs._count == 0) && (rhs._capacity > CORVID_HASHTABLE_DEFAULT_CAPACITY))
                      ? CORVID_HASHTABLE_DEFAULT_CAPACITY
                      : rhs._capacity);
      _linkWidth = GetLinkWidthForCapacity(_capacity);
      _keyedHash = rhs._keyedHash;
      if ((rhs._count > 0) && EnsureTableAllocated().IsOK()) CopyFromAux(rhs);
   }

   HashtableBase& operator=(const HashtableBase&) = delete;

   ~HashtableBase() { Clear(true); }

   /** Places a key that is not present into a free slot (one must exist), given the hash that places it in this
    *  table; the caller links it into the iteration order and counts it. */
   template <typename KeyArg, typename ValueArg>
   HashtableEntryBase* PutPlacedAux(uint32 placement, KeyArg&& key, ValueArg&& value)
   {
      return Dispatch(
          [&](auto* arr) -> HashtableEntryBase*
          { return PutAuxAuxAux(arr, placement, std::forward<KeyArg>(key), std::forward<ValueArg>(value)); });
   }

   /** Copies the source's entries in its order: present keys take the source's value in place, new keys are
    *  appended. The caller has made room for all of them. */
   void CopyFromAux(const HashtableBase& source);

   /** Links an entry that is in no iteration list right behind another one (first when behind is null). */
   void InsertIterationEntry(HashtableEntryBase* entry, HashtableEntryBase* behind)
   {
      Dispatch([&](auto* arr) { InsertIterationEntryAux(arr, ToEntry(arr, entry), ToEntry(arr, behind)); });
   }

   /** Links an entry in at its sorted position: behind every entry not greater than it. */
   template <typename EntryCompareFunctorType>
   void InsertIterationEntryInOrder(const EntryCompareFunctorType& compare, HashtableEntryBase* entry, void* cookie);

   /** Moves an entry whose key or value changed the shortest way that restores the sorted order. */
   template <typename EntryCompareFunctorType>
   void MoveIterationEntryToCorrectPosition(const EntryCompareFunctorType& compare, HashtableEntryBase* entry,
                                            void* cookie);

   /** Exchanges everything but the hash-functor-independent identity with another table in constant time;
    *  registered iterators go along with their entries. */
   void SwapContentsAux(HashtableBase& other);

   /** True when the object at p lies inside the entry array (it would move if the table grew). */
   bool IsInEntryArray(const void* p) const
   {
      if (_entries == nullptr) return false;
      return Dispatch(
          [&](auto* arr)
          {
             const uintptr_t start = reinterpret_cast<uintptr_t>(arr), x = reinterpret_cast<uintptr_t>(p);
             return (x >= start) && (x < start + (uintptr_t)_capacity * sizeof(*arr));
          });
   }

   /** Lookup behind GetEntry(hash, key) and an iterator that starts at a key, given ComputeHash(key); non-const because
    * iterators of a const table may write values. */
   HashtableEntryBase* FindEntry(uint32 hash, const KeyType& key) const
   {
      return FindPlacedEntry(PlacementHash(hash, key), key);
   }

   /** Lookup by the hash that places the key in this table. */
   HashtableEntryBase* FindPlacedEntry(uint32 placement, const KeyType& key) const
   {
      return Dispatch([&](auto* arr) -> HashtableEntryBase* { return GetEntryAux(arr, placement, key); });
   }

   /** The hash that places a key in this table, given ComputeHash(key). */
   uint32 PlacementHash(uint32 hash, const KeyType& key) const
   {
      if (_keyedHash) [[unlikely]]
         return ComputeKeyedHash(key);
      return hash;
   }

   /** The hash that places a key in this table, computing only that one. */
   uint32 PlacementHashOf(const KeyType& key) const
   {
      if (_keyedHash) [[unlikely]]
         return ComputeKeyedHash(key);
      return ComputeHash(key);
   }

   /** The hash that places a key of another table's entry in this table, given the hash that places it there. */
   uint32 PlacementHashFrom(const HashtableBase& other, uint32 otherPlacement, const KeyType& key) const
   {
      if (other._keyedHash == _keyedHash) return otherPlacement;
      return PlacementHashOf(key);
   }

   HashtableEntryBase* EntryAt(uint32 idx) const
   {
      if (idx == NONE) return nullptr;
      return Dispatch([&](auto* arr) -> HashtableEntryBase* { return &arr[idx]; });
   }

   /** The entry after (before, when walking backwards) the given one, or null. */
   HashtableEntryBase* GetNeighbourEntry(const HashtableEntryBase* e, bool backwards) const
   {
      return Dispatch(
          [&](auto* arr) -> HashtableEntryBase*
          {
             const auto* ee = ToEntry(arr, e);
             return ToPointer(arr, backwards ? ee->_orderPrev : ee->_orderNext);
          });
   }

   /** Sets the capacity and the reciprocal that BucketOf() divides with. */
   void SetCapacity(uint32 capacity)
   {
      _capacity = capacity;
      _capacityReciprocal = ReciprocalOf(capacity);
   }

   static constexpr uint64 ReciprocalOf(uint32 d) { return (d > 0) ? (UINT64_MAX / d + 1) : 0; }

   /** hash % _capacity by two multiplications (exact for every 32-bit hash); the division it replaces would
    *  be the slowest step of a lookup. */
   uint32 BucketOf(uint32 hash) const
   {
      const uint64 lowBits = _capacityReciprocal * hash;
      return static_cast<uint32>((static_cast<__uint128_t>(lowBits) * _capacity) >> 64);
   }

   uint32 _count = 0;
   uint32 _capacity = CORVID_HASHTABLE_DEFAULT_CAPACITY;
   uint64 _capacityReciprocal = ReciprocalOf(CORVID_HASHTABLE_DEFAULT_CAPACITY);
   uint32 _linkWidth = 0;
   uint32 _orderHead = NONE;
   uint32 _orderTail = NONE;
   uint32 _freeHead = NONE;
   HashtableEntryBase* _entries = nullptr;
   bool _keyedHash = false;      // keys are placed by the keyed hash
   bool _crowded = false;        // a key joined a chain of CROWDED_CHAIN_LENGTH: DefendIfCrowded() switches the hash
   uint32* _orderTree = nullptr; // links of a HashtableOrderTree over the order, once a sorted insertion needed one

   // Registry of the iterators standing on this table (changed by iterators even on a const table).
   mutable IteratorType* _firstIterator = nullptr;
   mutable std::atomic<std::thread::id> _iteratorThread{};
   mutable std::atomic<int32> _iteratorCount{0};

   /** After an insertion: when it met a crowded chain, places every key by the keyed hash from now on. */
   void DefendIfCrowded()
   {
      if (!_crowded) return;
      _crowded = false;
      SwitchToKeyedHash();
   }

   /** Places every key by the keyed hash from now on. Entries stay in their slots, so pointers to them and
    *  iterators on them stay good. */
   void SwitchToKeyedHash()
   {
      if (_keyedHash) return;
      _keyedHash = true;
      if (_entries) Dispatch([&](auto* arr) { RelinkChainsAux(arr); });
   }

   /** Orders this short are walked rather than searched by a tree. */
   static constexpr uint32 SHORT_ORDER = 16;

   /** The tree over the order, built from the order when there is none; null when memory ran out. */
   template <typename EntryType>
   uint32* GetOrderTreeAux(EntryType* arr)
   {
      if ((_orderTree == nullptr) && ((_orderTree = HashtableOrderTree::Allocate(_capacity)) != nullptr))
         HashtableOrderTree(_orderTree)
             .Build(_orderHead, _count, [arr](uint32 i) { return ToIndex(arr[i]._orderNext); });
      return _orderTree;
   }

   /** Forgets the tree over the order (before the order is rebuilt, or the array changes). */
   void DropOrderTree()
   {
      HashtableOrderTree::Free(_orderTree);
      _orderTree = nullptr;
   }

   /** Runs fn with the entry array as a pointer of the current link width's entry type. */
   template <typename Fn>
   decltype(auto) Dispatch(Fn&& fn) const
   {
      switch (_linkWidth)
      {
      case 0:
         return fn(static_cast<HashtableEntry<uint8>*>(_entries));
      case 1:
         return fn(static_cast<HashtableEntry<uint16>*>(_entries));
      default:
         return fn(static_cast<HashtableEntry<uint32>*>(_entries));
      }
   }

private:
   friend class HashtableIterator<KeyType, ValueType, HashFunctorType>;
   template <typename, typename, typename, typename>
   friend class HashtableMid;

   template <typename EntryType>
   static EntryType* ToEntry(EntryType*, HashtableEntryBase* e)
   {
      return static_cast<EntryType*>(e);
   }
   template <typename EntryType>
   static const EntryType* ToEntry(EntryType*, const HashtableEntryBase* e)
   {
      return static_cast<const EntryType*>(e);
   }
   /** The entry a link names, or null. */
   template <typename EntryType>
   static EntryType* ToPointer(EntryType* arr, decltype(EntryType::_chainPrev) link)
   {
      return (link == EntryType::NONE_LINK) ? nullptr : &arr[link];
   }
   /** The entry at a table index (head, tail, free head), or null for NONE. */
   template <typename EntryType>
   static EntryType* IndexToPointer(EntryType* arr, uint32 idx)
   {
      return (idx == NONE) ? nullptr : &arr[idx];
   }
   template <typename LinkType>
   static uint32 ToIndex(LinkType link)
   {
      return (link == static_cast<LinkType>(~static_cast<LinkType>(0))) ? NONE : (uint32)link;
   }

   static const KeyType* KeyOf(const HashtableEntryBase* e) { return e ? &e->_key : nullptr; }
   static ValueType* ValueOf(HashtableEntryBase* e) { return e ? &e->_value : nullptr; }

   /** Frees the array without removing entries one by one (they are already gone or moved from). */
   void FreeEntriesArray()
   {
      DropOrderTree();
      HashtableEntryBase* old = _entries;
      const uint32 oldWidth = _linkWidth;
      _entries = nullptr;
      _freeHead = _orderHead = _orderTail = NONE;
      _count = 0;
      if (old == nullptr) return;
      switch (oldWidth)
      {
      case 0:
         delete[] static_cast<HashtableEntry<uint8>*>(old);
         break;
      case 1:
         delete[] static_cast<HashtableEntry<uint16>*>(old);
         break;
      default:
         delete[] static_cast<HashtableEntry<uint32>*>(old);
         break;
      }
   }

   template <typename EntryType>
   EntryType* GetEntryAux(EntryType* arr, uint32 hash, const KeyType& key) const
   {
      if (_count == 0) return nullptr;
      EntryType* e = &arr[arr[BucketOf(hash)]._bucketSlot];
      // The bucket is empty unless its slot holds the head of its own chain; heads, and only heads, have no
      // chain predecessor, and a head always sits in the slot its bucket maps to.
      if ((e->_hash == FREE_HASH) || (e->_chainPrev != EntryType::NONE_LINK)) return nullptr;
      const HashFunctorType functor;
      while (true)
      {
         if ((e->_hash == hash) && functor.AreKeysEqual(e->_key, key)) return e;
         if (e->_chainNext == EntryType::NONE_LINK) return nullptr;
         e = &arr[e->_chainNext];
      }
   }

   /** Takes the given slot off the free list; returns the new head. */
   template <typename EntryType>
   static uint32 PopFromFreeList(EntryType* arr, EntryType* e, uint32 head)
   {
      if (e->_chainPrev != EntryType::NONE_LINK) arr[e->_chainPrev]._chainNext = e->_chainNext;
      if (e->_chainNext != EntryType::NONE_LINK) arr[e->_chainNext]._chainPrev = e->_chainPrev;
      const uint32 newHead = ((uint32)(e - arr) == head) ? ToIndex(e->_chainNext) : head;
      e->_chainPrev = e->_chainNext = EntryType::NONE_LINK;
      return newHead;
   }

   template <typename EntryType>
   static void SwapEntryMapsAux(EntryType* arr, uint32 bucketA, uint32 bucketB)
   {
      std::swap(arr[bucketA]._bucketSlot, arr[bucketB]._bucketSlot);
      arr[arr[bucketA]._bucketSlot]._slotBucket = static_cast<decltype(EntryType::_slotBucket)>(bucketA);
      arr[arr[bucketB]._bucketSlot]._slotBucket = static_cast<decltype(EntryType::_slotBucket)>(bucketB);
   }

   template <typename EntryType, typename KeyArg, typename ValueArg>
   EntryType* PutAuxAuxAux(EntryType* arr, uint32 hash, KeyArg&& key, ValueArg&& value)
   {
      using LinkType = decltype(EntryType::_chainPrev);
      const uint32 bucket = BucketOf(hash);
      const uint32 slot = arr[bucket]._bucketSlot;
      EntryType* mapped = &arr[slot];
      EntryType* e;
      if (mapped->_hash == FREE_HASH)
      {
         // The bucket's own slot is free: the entry takes it as the bucket's only member.
         _freeHead = PopFromFreeList(arr, mapped, _freeHead);
         e = mapped;
      }
      else if (mapped->_chainPrev == EntryType::NONE_LINK)
      {
         // The slot holds this bucket's head: take the first free slot as the chain's second entry.
         if (!_keyedHash && !_crowded)
         {
            uint32 length = 1;
            for (LinkType j = mapped->_chainNext; (j != EntryType::NONE_LINK) && (length < CROWDED_CHAIN_LENGTH);
                 j = arr[j]._chainNext)
               length++;
            _crowded = (length >= CROWDED_CHAIN_LENGTH);
         }
         e = &arr[_freeHead];
         _freeHead = PopFromFreeList(arr, e, _freeHead);
         const LinkType eIdx = static_cast<LinkType>(e - arr);
         e->_chainPrev = static_cast<LinkType>(slot);
         e->_chainNext = mapped->_chainNext;
         if (mapped->_chainNext != EntryType::NONE_LINK) arr[mapped->_chainNext]._chainPrev = eIdx;
         mapped->_chainNext = eIdx;
      }
      else
      {
         // The slot holds a chain member of another bucket, so this bucket is empty: map it to the first
         // free slot instead (that slot's bucket is empty too and stays so) and start the chain there.
         const uint32 freeSlot = _freeHead;
         SwapEntryMapsAux(arr, bucket, arr[freeSlot]._slotBucket);
         e = &arr[freeSlot];
         _freeHead = PopFromFreeList(arr, e, _freeHead);
      }
      e->_hash = hash;
      e->_key = std::forward<KeyArg>(key);
      e->_value = std::forward<ValueArg>(value);
      return e;
   }

   /** Hashes every key anew and rebuilds the chains and the bucket map around the entries where they are; the
    *  free list is left as it is. */
   template <typename EntryType>
   void RelinkChainsAux(EntryType* arr)
   {
      using LinkType = decltype(EntryType::_chainPrev);
      constexpr LinkType none = EntryType::NONE_LINK;
      for (uint32 i = 0; i < _capacity; i++) arr[i]._bucketSlot = arr[i]._slotBucket = none;
      for (uint32 i = 0; i < _capacity; i++)
      {
         EntryType& e = arr[i];
         if (e._hash == FREE_HASH) continue;
         e._hash = ComputeKeyedHash(e._key);
         EntryType& mapper = arr[BucketOf(e._hash)];
         if (mapper._bucketSlot == none)
         {
            // The bucket's first entry heads its chain, in the slot the bucket maps to.
            mapper._bucketSlot = static_cast<LinkType>(i);
            e._slotBucket = static_cast<LinkType>(&mapper - arr);
            e._chainPrev = e._chainNext = none;
         }
         else
         {
            EntryType& head = arr[mapper._bucketSlot];
            e._chainPrev = mapper._bucketSlot;
            e._chainNext = head._chainNext;
            if (head._chainNext != none) arr[head._chainNext]._chainPrev = static_cast<LinkType>(i);
            head._chainNext = static_cast<LinkType>(i);
         }
      }
      // Each empty bucket maps to a slot no bucket took: a free slot or a chain member, both of which read as empty.
      uint32 s = 0;
      for (uint32 b = 0; b < _capacity; b++)
      {
         if (arr[b]._bucketSlot != none) continue;
         while (arr[s]._slotBucket != none) s++;
         arr[b]._bucketSlot = static_cast<LinkType>(s);
         arr[s]._slotBucket = static_cast<LinkType>(b);
      }
   }

   template <typename EntryType>
   void InsertIterationEntryAux(EntryType* arr, EntryType* e, std::type_identity_t<EntryType>* behind)
   {
      using LinkType = decltype(EntryType::_chainPrev);
      const LinkType eIdx = static_cast<LinkType>(e - arr);
      e->_orderPrev = behind ? static_cast<LinkType>(behind - arr) : EntryType::NONE_LINK;
      e->_orderNext = behind ? behind->_orderNext : static_cast<LinkType>(_orderHead);
      if (e->_orderPrev != EntryType::NONE_LINK)
         arr[e->_orderPrev]._orderNext = eIdx;
      else
         _orderHead = eIdx;
      if (e->_orderNext != EntryType::NONE_LINK)
         arr[e->_orderNext]._orderPrev = eIdx;
      else
         _orderTail = eIdx;
      if (_orderTree) [[unlikely]]
         HashtableOrderTree(_orderTree).InsertBehind(eIdx, ToIndex(e->_orderPrev));
   }

   template <typename EntryType>
   void RemoveIterationEntryAux(EntryType* arr, EntryType* e);

   /** In an order longer than SHORT_ORDER, links e (first taking it out, when inOrder) in behind the last entry less
    *  than it, or not greater with behindEquals, as the tree finds it; the same place as a walk finds in a sorted
    *  order. False, with nothing done, for a short order or when no tree could be made: the caller walks. */
   template <typename EntryType, typename EntryCompareFunctorType>
   bool InsertInOrderBySearchAux(EntryType* arr, const EntryCompareFunctorType& compare, EntryType* e, bool inOrder,
                                 bool behindEquals, void* cookie);

   template <typename EntryType>
   void RemoveEntryAux(EntryType* arr, EntryType* e, ValueType* optRemovedValue);

   template <typename EntryType>
   void MoveToBeforeAuxAux(EntryType* arr, EntryType* e, EntryType* before)
   {
      if (ToPointer(arr, e->_orderNext) == before) return;
      RemoveIterationEntryAux(arr, e);
      InsertIterationEntryAux(arr, e, ToPointer(arr, before->_orderPrev));
   }

   template <typename EntryType, typename EntryCompareFunctorType>
   void SortByEntryAux(EntryType* arr, const EntryCompareFunctorType& compare, void* cookie);

   void RegisterIterator(IteratorType* iter) const;
   void UnregisterIterator(IteratorType* iter) const;
   void DetachIterators();
};

/** Range-for over a const table: yields const values. */
template <typename KeyType, typename ValueType, typename HashFunctorType>
class HashtableBase<KeyType, ValueType, HashFunctorType>::ConstRangeIterator
{
public:
   explicit ConstRangeIterator(const HashtableBase& table) : _iter(table, 0) {}
   std::pair<const KeyType&, const ValueType&> operator*() const { return {_iter.CurrentKey(), _iter.CurrentValue()}; }
   ConstRangeIterator& operator++()
   {
      _iter++;
      return *this;
   }
   bool operator==(HashtableRangeEnd) const { return !_iter.HasCurrent(); }

private:
   IteratorType _iter;
};

// ---------------------------------------------------------------------------------------------------------------
// Iterator registry

template <typename K, typename V, typename H>
void HashtableBase<K, V, H>::RegisterIterator(IteratorType* iter) const
{
   iter->_prevRegistered = iter->_nextRegistered = nullptr;
   if (iter->_flags & ITERATE_UNREGISTERED) return;

   const std::thread::id self = std::this_thread::get_id();
   if (_iteratorCount.fetch_add(1) == 0)
   {
      _iteratorThread.store(self, std::memory_order_relaxed);
      iter->_recordedThread = true;
   }
   else if (_iteratorThread.load(std::memory_order_relaxed) != self)
   {
      // Another thread owns the registry (or is just taking it): walk unregistered.
      iter->_flags |= ITERATE_UNREGISTERED;
      _iteratorCount.fetch_sub(1);
      return;
   }

   iter->_nextRegistered = _firstIterator;
   if (_firstIterator) _firstIterator->_prevRegistered = iter;
#pragma GCC diagnostic push
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wdangling-pointer" // the iterator unlinks itself before it goes out of scope
#endif
   _firstIterator = iter;
#pragma GCC diagnostic pop
}

template <typename K, typename V, typename H>
void HashtableBase<K, V, H>::UnregisterIterator(IteratorType* iter) const
{
   if (iter->_flags & ITERATE_UNREGISTERED)
   {
      iter->_prevRegistered = iter->_nextRegistered = nullptr;
      return;
   }

   if (iter->_prevRegistered)
      iter->_prevRegistered->_nextRegistered = iter->_nextRegistered;
   else
      _firstIterator = iter->_nextRegistered;
   if (iter->_nextRegistered) iter->_nextRegistered->_prevRegistered = iter->_prevRegistered;
   iter->_prevRegistered = iter->_nextRegistered = nullptr;

   if (iter->_recordedThread)
   {
      iter->_recordedThread = false;
      // Every registered iterator belongs to the owner thread, so while any remain the record is handed on
      // rather than cleared; otherwise further iterators of the owner thread would walk unregistered.
      if (_firstIterator)
         _firstIterator->_recordedThread = true;
      else
         _iteratorThread.store(std::thread::id(), std::memory_order_relaxed);
   }
   _iteratorCount.fetch_sub(1);
}

template <typename K, typename V, typename H>
void HashtableBase<K, V, H>::DetachIterators()
{
   while (IteratorType* iter = _firstIterator)
   {
      UnregisterIterator(iter);
      iter->_entry = nullptr;
      iter->_keyPtr = nullptr;
      iter->_valuePtr = nullptr;
      iter->_ownerTable = nullptr;
   }
}

// ---------------------------------------------------------------------------------------------------------------
// Removal

template <typename K, typename V, typename H>
template <typename EntryType>
void HashtableBase<K, V, H>::RemoveIterationEntryAux(EntryType* arr, EntryType* e)
{
   for (IteratorType* iter = _firstIterator; iter; iter = iter->_nextRegistered)
   {
      if (iter->_entry != e) continue;
      // An iterator that already holds a copy keeps it: it goes on showing the entry it stood on.
      if (!iter->_removedCopy.IsObjectConstructed()) iter->SetScratchValues(e->_key, e->_value);
      iter->_entry = ToPointer(arr, iter->IsBackwards() ? e->_orderPrev : e->_orderNext);
      iter->UpdateKeyAndValuePointers();
   }

   if (_orderTree) [[unlikely]]
      HashtableOrderTree(_orderTree).Remove((uint32)(e - arr));
   if (_orderHead == (uint32)(e - arr)) _orderHead = ToIndex(e->_orderNext);
   if (_orderTail == (uint32)(e - arr)) _orderTail = ToIndex(e->_orderPrev);
   if (e->_orderPrev != EntryType::NONE_LINK) arr[e->_orderPrev]._orderNext = e->_orderNext;
   if (e->_orderNext != EntryType::NONE_LINK) arr[e->_orderNext]._orderPrev = e->_orderPrev;
   e->_orderPrev = e->_orderNext = EntryType::NONE_LINK;
}

template <typename K, typename V, typename H>
template <typename EntryType>
void HashtableBase<K, V, H>::RemoveEntryAux(EntryType* arr, EntryType* e, V* optRemovedValue)
{
   RemoveIterationEntryAux(arr, e);
   if (optRemovedValue && (optRemovedValue != &e->_value)) *optRemovedValue = std::move(e->_value);

   const auto p = e->_chainPrev, q = e->_chainNext;
   if (p != EntryType::NONE_LINK)
   {
      arr[p]._chainNext = q;
      if (q != EntryType::NONE_LINK) arr[q]._chainPrev = p;
   }
   else if (q != EntryType::NONE_LINK)
   {
      // e headed its chain: its successor becomes the head, and the bucket is remapped to the successor's slot.
      arr[q]._chainPrev = EntryType::NONE_LINK;
      SwapEntryMapsAux(arr, e->_slotBucket, arr[q]._slotBucket);
   }
   _count--;
   e->PushToFreeList(GetDefaultObjectForType<K>(), GetDefaultObjectForType<V>(), _freeHead, arr);
}

template <typename K, typename V, typename H>
uint32 HashtableBase<K, V, H>::Remove(const HashtableBase& other)
{
   if (&other == this)
   {
      const uint32 ret = _count;
      DetachIterators();
      DropOrderTree();
      while (_orderHead != NONE) (void)RemoveEntry(EntryAt(_orderHead));
      return ret;
   }

   uint32 ret = 0;
   if (_count == 0) return 0;
   other.Dispatch(
       [&](auto* oarr)
       {
          for (uint32 i = other._orderHead; i != NONE; i = ToIndex(oarr[i]._orderNext))
          {
             HashtableEntryBase* e =
                 FindPlacedEntry(PlacementHashFrom(other, oarr[i]._hash, oarr[i]._key), oarr[i]._key);
             if (e)
             {
                (void)RemoveEntry(e);
                ret++;
             }
          }
       });
   return ret;
}

template <typename K, typename V, typename H>
void HashtableBase<K, V, H>::Clear(bool releaseCachedBuffers)
{
   DetachIterators();
   DropOrderTree();
   while (_orderHead != NONE) (void)RemoveEntry(EntryAt(_orderHead));
   if (releaseCachedBuffers)
   {
      FreeEntriesArray();
      SetCapacity(CORVID_HASHTABLE_DEFAULT_CAPACITY);
      _linkWidth = 0;
      _keyedHash = _crowded = false;
   }
}

// ---------------------------------------------------------------------------------------------------------------
// Resizing, copying, comparing, swapping

template <typename K, typename V, typename H>
status_t HashtableBase<K, V, H>::EnsureSize(uint32 requested, bool exact)
{
   if (requested > NONE - 1) requested = NONE - 1; // a slot index must never read as "none"
   uint32 target = (exact || (requested > _capacity)) ? requested : _capacity;
   if (target < _count) target = _count;
   if (target == _capacity) return B_NO_ERROR;
   if (target == 0)
   {
      Clear(true);
      return B_NO_ERROR;
   }

   for (IteratorType* iter = _firstIterator; iter; iter = iter->_nextRegistered) iter->_rehashEntry = nullptr;
   DropOrderTree(); // its links name slots of this array; the next sorted insertion builds one anew

   if (_count == 0)
   {
      FreeEntriesArray(); // the next insertion allocates at the new size
      SetCapacity(target);
      _linkWidth = GetLinkWidthForCapacity(target);
      return B_NO_ERROR;
   }

   HashtableBase temp;
   temp.SetCapacity(target);
   temp._linkWidth = GetLinkWidthForCapacity(target);
   temp._keyedHash = _keyedHash;                                      // the stored hashes move along
   if (temp.EnsureTableAllocated().IsError()) return B_OUT_OF_MEMORY; // nothing changed

   // Move every entry over in iteration order; registered iterators note where their entry went. The new capacity
   // can gather keys of several buckets into one chain: the new array turns keyed as soon as one crowds. The walk
   // prefetches two entries ahead, and the bucket of the next one, since both arrays are read at random.
   Dispatch(
       [&](auto* arr)
       {
          temp.Dispatch(
              [&](auto* newArr)
              {
                 uint32 next = (_orderHead == NONE) ? NONE : ToIndex(arr[_orderHead]._orderNext);
                 for (uint32 i = _orderHead; i != NONE;)
                 {
                    if (next != NONE)
                    {
                       const uint32 afterNext = ToIndex(arr[next]._orderNext);
                       if (afterNext != NONE) __builtin_prefetch(&arr[afterNext]);
                       __builtin_prefetch(&newArr[temp.BucketOf(arr[next]._hash)]);
                    }
                    auto& old = arr[i];
                    const uint32 hash = (temp._keyedHash == _keyedHash) ? old._hash : ComputeKeyedHash(old._key);
                    auto* moved = temp.PutAuxAuxAux(newArr, hash, std::move(old._key), std::move(old._value));
                    temp.InsertIterationEntryAux(newArr, moved, IndexToPointer(newArr, temp._orderTail));
                    temp._count++;
                    temp.DefendIfCrowded();
                    for (IteratorType* iter = _firstIterator; iter; iter = iter->_nextRegistered)
                       if (iter->_entry == &old) iter->_rehashEntry = moved;
                    i = next;
                    if (next != NONE) next = ToIndex(arr[next]._orderNext);
                 }
              });
       });

   std::swap(_count, temp._count);
   std::swap(_capacity, temp._capacity);
   std::swap(_capacityReciprocal, temp._capacityReciprocal);
   std::swap(_linkWidth, temp._linkWidth);
   std::swap(_orderHead, temp._orderHead);
   std::swap(_orderTail, temp._orderTail);
   std::swap(_freeHead, temp._freeHead);
   std::swap(_entries, temp._entries);
   _keyedHash = temp._keyedHash;

   for (IteratorType* iter = _firstIterator; iter; iter = iter->_nextRegistered)
   {
      iter->_entry = iter->_rehashEntry;
      iter->_rehashEntry = nullptr;
      iter->UpdateKeyAndValuePointers();
   }

   temp.FreeEntriesArray(); // the old array, holding only moved-from entries
   temp.SetCapacity(CORVID_HASHTABLE_DEFAULT_CAPACITY);
   temp._linkWidth = 0;
   return B_NO_ERROR;
}

template <typename K, typename V, typename H>
void HashtableBase<K, V, H>::CopyFromAux(const HashtableBase& source)
{
   const bool wasEmpty = (_count == 0);
   source.Dispatch(
       [&](auto* sarr)
       {
          for (uint32 i = source._orderHead; i != NONE; i = ToIndex(sarr[i]._orderNext))
          {
             const auto& se = sarr[i];
             const uint32 placement = PlacementHashFrom(source, se._hash, se._key);
             if (!wasEmpty)
             {
                if (HashtableEntryBase* present = FindPlacedEntry(placement, se._key))
                {
                   present->_value = se._value;
                   continue;
                }
             }
             HashtableEntryBase* e = PutPlacedAux(placement, se._key, se._value);
             InsertIterationEntry(e, EntryAt(_orderTail));
             _count++;
             DefendIfCrowded(); // the keys still to come are placed by the keyed hash
          }
       });
}

template <typename K, typename V, typename H>
bool HashtableBase<K, V, H>::IsEqualTo(const HashtableBase& other, bool considerOrdering) const
{
   if (&other == this) return true;
   if (other._count != _count) return false;

   const H functor;
   return Dispatch(
       [&](auto* arr)
       {
          if (considerOrdering)
          {
             const HashtableEntryBase* b = other.EntryAt(other._orderHead);
             for (uint32 i = _orderHead; i != NONE; i = ToIndex(arr[i]._orderNext))
             {
                if ((b == nullptr) || !functor.AreKeysEqual(arr[i]._key, b->_key) || !(arr[i]._value == b->_value))
                   return false;
                b = other.GetNeighbourEntry(b, false);
             }
             return true;
          }
          for (uint32 i = _orderHead; i != NONE; i = ToIndex(arr[i]._orderNext))
          {
             const HashtableEntryBase* b =
                 other.FindPlacedEntry(other.PlacementHashFrom(*this, arr[i]._hash, arr[i]._key), arr[i]._key);
             if ((b == nullptr) || !(arr[i]._value == b->_value)) return false;
          }
          return true;
       });
}

template <typename K, typename V, typename H>
void HashtableBase<K, V, H>::SwapContentsAux(HashtableBase& other)
{
   if (&other == this) return;
   std::swap(_count, other._count);
   std::swap(_capacity, other._capacity);
   std::swap(_capacityReciprocal, other._capacityReciprocal);
   std::swap(_linkWidth, other._linkWidth);
   std::swap(_orderHead, other._orderHead);
   std::swap(_orderTail, other._orderTail);
   std::swap(_freeHead, other._freeHead);
   std::swap(_entries, other._entries);
   std::swap(_keyedHash, other._keyedHash);
   std::swap(_crowded, other._crowded);
   std::swap(_orderTree, other._orderTree);

   // The registries travel with the entries their iterators stand on.
   std::swap(_firstIterator, other._firstIterator);
   const std::thread::id t = _iteratorThread.load();
   _iteratorThread.store(other._iteratorThread.load());
   other._iteratorThread.store(t);
   const int32 c = _iteratorCount.load();
   _iteratorCount.store(other._iteratorCount.load());
   other._iteratorCount.store(c);
   for (IteratorType* iter = _firstIterator; iter; iter = iter->_nextRegistered) iter->_ownerTable = this;
   for (IteratorType* iter = other._firstIterator; iter; iter = iter->_nextRegistered) iter->_ownerTable = &other;
}

// ---------------------------------------------------------------------------------------------------------------
// Ordering and sorting

template <typename K, typename V, typename H>
template <typename EntryCompareFunctorType>
void HashtableBase<K, V, H>::InsertIterationEntryInOrder(const EntryCompareFunctorType& compare,
                                                         HashtableEntryBase* entry, void* cookie)
{
   Dispatch(
       [&](auto* arr)
       {
          auto* e = ToEntry(arr, entry);
          auto* tail = IndexToPointer(arr, _orderTail);
          if (tail == nullptr) return InsertIterationEntryAux(arr, e, nullptr);

          auto* head = &arr[_orderHead];
          if (compare.Compare(head, e, cookie) > 0) return InsertIterationEntryAux(arr, e, nullptr);
          if (compare.Compare(tail, e, cookie) <= 0) return InsertIterationEntryAux(arr, e, tail);

          // Somewhere inside: behind the last entry not greater than e, found by the tree in a long order.
          if (InsertInOrderBySearchAux(arr, compare, e, false, true, cookie)) return;
          // Otherwise before the first entry greater than e (the tail is one, so the walk ends).
          auto* x = ToPointer(arr, head->_orderNext);
          while (compare.Compare(x, e, cookie) <= 0) x = ToPointer(arr, x->_orderNext);
          InsertIterationEntryAux(arr, e, ToPointer(arr, x->_orderPrev));
       });
}

template <typename K, typename V, typename H>
template <typename EntryType, typename EntryCompareFunctorType>
bool HashtableBase<K, V, H>::InsertInOrderBySearchAux(EntryType* arr, const EntryCompareFunctorType& compare,
                                                      EntryType* e, bool inOrder, bool behindEquals, void* cookie)
{
   if (_count <= SHORT_ORDER) return false;
   uint32* tree = GetOrderTreeAux(arr);
   if (tree == nullptr) return false; // the walk does without
   if (inOrder) RemoveIterationEntryAux(arr, e);
   const uint32 behind = HashtableOrderTree(tree).FindPlace(
       [&](uint32 i)
       {
          const int c = compare.Compare(&arr[i], e, cookie);
          return behindEquals ? (c <= 0) : (c < 0);
       });
   InsertIterationEntryAux(arr, e, IndexToPointer(arr, behind));
   return true;
}

template <typename K, typename V, typename H>
template <typename EntryCompareFunctorType>
void HashtableBase<K, V, H>::MoveIterationEntryToCorrectPosition(const EntryCompareFunctorType& compare,
                                                                 HashtableEntryBase* entry, void* cookie)
{
   Dispatch(
       [&](auto* arr)
       {
          auto* e = ToEntry(arr, entry);
          auto* p = ToPointer(arr, e->_orderPrev);
          if (p && (compare.Compare(p, e, cookie) > 0))
          {
             // Towards the head: right behind the nearest earlier entry that is not greater than e.
             auto* head = &arr[_orderHead];
             if (compare.Compare(head, e, cookie) > 0)
             {
                RemoveIterationEntryAux(arr, e);
                InsertIterationEntryAux(arr, e, nullptr);
             }
             else if (!InsertInOrderBySearchAux(arr, compare, e, true, true, cookie))
             {
                for (auto* pp = ToPointer(arr, p->_orderPrev); pp && (compare.Compare(pp, e, cookie) > 0);
                     pp = ToPointer(arr, p->_orderPrev))
                   p = pp;
                MoveToBeforeAuxAux(arr, e, p);
             }
             return;
          }

          auto* q = ToPointer(arr, e->_orderNext);
          if (q && (compare.Compare(q, e, cookie) < 0))
          {
             // Towards the tail: right before the nearest later entry that is not less than e.
             auto* tail = &arr[_orderTail];
             if (compare.Compare(tail, e, cookie) < 0)
             {
                RemoveIterationEntryAux(arr, e);
                InsertIterationEntryAux(arr, e, &arr[_orderTail]);
             }
             else if (!InsertInOrderBySearchAux(arr, compare, e, true, false, cookie))
             {
                for (auto* qq = ToPointer(arr, q->_orderNext); qq && (compare.Compare(qq, e, cookie) < 0);
                     qq = ToPointer(arr, q->_orderNext))
                   q = qq;
                RemoveIterationEntryAux(arr, e);
                InsertIterationEntryAux(arr, e, q);
             }
          }
       });
}

template <typename K, typename V, typename H>
template <typename EntryType, typename EntryCompareFunctorType>
void HashtableBase<K, V, H>::SortByEntryAux(EntryType* arr, const EntryCompareFunctorType& compare, void* cookie)
{
   // Bottom-up merge sort of the linked order: runs of 1, 2, 4, ... merged pairwise until one pass merges once.
   if (_orderHead == NONE) return;
   DropOrderTree();
   using LinkType = decltype(EntryType::_chainPrev);

   auto next = [arr](uint32 i) { return ToIndex(arr[i]._orderNext); };
   auto append = [&](uint32 i)
   {
      if (_orderTail == NONE)
      {
         _orderHead = i;
         arr[i]._orderPrev = EntryType::NONE_LINK;
      }
      else
      {
         arr[_orderTail]._orderNext = static_cast<LinkType>(i);
         arr[i]._orderPrev = static_cast<LinkType>(_orderTail);
      }
      _orderTail = i;
   };

   for (uint32 run = 1;; run *= 2)
   {
      uint32 p = _orderHead;
      _orderHead = _orderTail = NONE;
      uint32 merges = 0;
      while (p != NONE)
      {
         merges++;
         uint32 q = p, psize = 0;
         for (uint32 i = 0; i < run; i++)
         {
            psize++;
            q = next(q);
            if (q == NONE) break;
         }
         uint32 qsize = run;
         while ((psize > 0) || ((qsize > 0) && (q != NONE)))
         {
            uint32 take;
            if ((psize > 0) && ((qsize == 0) || (q == NONE) || (compare.Compare(&arr[p], &arr[q], cookie) <= 0)))
            {
               take = p;
               p = next(p);
               psize--;
            }
            else
            {
               take = q;
               q = next(q);
               qsize--;
            }
            append(take);
         }
         p = q;
      }
      arr[_orderTail]._orderNext = EntryType::NONE_LINK;
      if (merges <= 1) return;
   }
}

} // namespace corvid

#endif
