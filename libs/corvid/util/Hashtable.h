// The insertion-ordered hash table, and the insertion and copying layer that every table class shares.
#ifndef CORVID_UTIL_HASHTABLE_H
#define CORVID_UTIL_HASHTABLE_H

#include "corvid/util/HashtableBase.h"

namespace corvid
{

/** Insertion, copying and moving between tables. SubclassType, the concrete table, decides where a new entry
 *  goes in the iteration order and whether a replaced value moves its entry. */
template <typename KeyType, typename ValueType, typename HashFunctorType, typename SubclassType>
class HashtableMid : public HashtableBase<KeyType, ValueType, HashFunctorType>
{
public:
   using Base = HashtableBase<KeyType, ValueType, HashFunctorType>;
   using HashtableEntryBase = typename Base::HashtableEntryBase;

   /** Inserts the key (appended or placed by the table's order) or replaces the value of a present key.
    *  Returns the entry, or null when memory ran out (the table then unchanged). The hash must already be
    *  mapped away from 0xFFFFFFFF (see ComputeHash). keyKnownAbsent skips the lookup of a caller that has just
    *  looked the key up and not found it. */
   template <typename KeyArg, typename ValueArg>
   HashtableEntryBase* PutAux(uint32 hash, KeyArg&& key, ValueArg&& value, ValueType* optOldValue = nullptr,
                              bool* optReplaced = nullptr, bool keyKnownAbsent = false);

   /** B_NO_ERROR, or B_OUT_OF_MEMORY with the table unchanged. */
   template <typename KeyArg = KeyType, typename ValueArg = ValueType>
   status_t Put(KeyArg&& key, ValueArg&& value)
   {
      if constexpr (!IsKey<KeyArg>)
         return Put(KeyType(std::forward<KeyArg>(key)), std::forward<ValueArg>(value));
      else if constexpr (!IsValue<ValueArg>)
         return Put(std::forward<KeyArg>(key), ValueType(std::forward<ValueArg>(value)));
      else
      {
         const uint32 hash = Base::ComputeHash(key);
         return PutAux(hash, std::forward<KeyArg>(key), std::forward<ValueArg>(value)) ? B_NO_ERROR : B_OUT_OF_MEMORY;
      }
   }

   /** Puts every entry of the other table, in its order (CopyFrom without clearing). */
   status_t Put(const Base& other) { return CopyFrom(other, false); }

   /** Stores the value (the default object when none is given); returns the stored value, null on failure. */
   template <typename KeyArg = KeyType>
   ValueType* PutAndGet(KeyArg&& key)
   {
      return PutAndGet(std::forward<KeyArg>(key), GetDefaultObjectForType<ValueType>());
   }
   template <typename KeyArg = KeyType, typename ValueArg = ValueType>
   ValueType* PutAndGet(KeyArg&& key, ValueArg&& value)
   {
      if constexpr (!IsKey<KeyArg>)
         return PutAndGet(KeyType(std::forward<KeyArg>(key)), std::forward<ValueArg>(value));
      else if constexpr (!IsValue<ValueArg>)
         return PutAndGet(std::forward<KeyArg>(key), ValueType(std::forward<ValueArg>(value)));
      else
      {
         const uint32 hash = Base::ComputeHash(key);
         HashtableEntryBase* e = PutAux(hash, std::forward<KeyArg>(key), std::forward<ValueArg>(value));
         return e ? &e->_value : nullptr;
      }
   }

   /** The present value, or the given value (default object) inserted for an absent key; null on failure. */
   template <typename KeyArg = KeyType>
   ValueType* GetOrPut(KeyArg&& key)
   {
      return GetOrPut(std::forward<KeyArg>(key), GetDefaultObjectForType<ValueType>());
   }
   template <typename KeyArg = KeyType, typename ValueArg = ValueType>
   ValueType* GetOrPut(KeyArg&& key, ValueArg&& value)
   {
      if constexpr (!IsKey<KeyArg>)
         return GetOrPut(KeyType(std::forward<KeyArg>(key)), std::forward<ValueArg>(value));
      else
      {
         const uint32 hash = Base::ComputeHash(key);
         HashtableEntryBase* e = this->GetEntry(hash, key);
         if (e == nullptr)
         {
            if constexpr (IsValue<ValueArg>)
               e = PutAux(hash, std::forward<KeyArg>(key), std::forward<ValueArg>(value), nullptr, nullptr, true);
            else
               e = PutAux(hash, std::forward<KeyArg>(key), ValueType(std::forward<ValueArg>(value)), nullptr, nullptr,
                          true);
         }
         return e ? &e->_value : nullptr;
      }
   }

   /** Removes the key when the value equals the value type's default object (no error when it was absent),
    *  otherwise puts it. */
   template <typename KeyArg = KeyType, typename ValueArg = ValueType>
   status_t PutOrRemove(KeyArg&& key, ValueArg&& value)
   {
      if constexpr (!IsValue<ValueArg>)
         return PutOrRemove(std::forward<KeyArg>(key), ValueType(std::forward<ValueArg>(value)));
      else if (value == GetDefaultObjectForType<ValueType>())
      {
         const status_t ret = this->Remove(key);
         return (ret == B_DATA_NOT_FOUND) ? B_NO_ERROR : ret;
      }
      return Put(std::forward<KeyArg>(key), std::forward<ValueArg>(value));
   }

   /** Copies the source's entries in its order: with clearFirst the table becomes a copy of the source;
    *  without, present keys take the source's values in place and new keys are added. */
   status_t CopyFrom(const Base& source, bool clearFirst = true);

   /** Moves the key's entry into another table (a present key there takes the value in place).
    *  B_BAD_ARGUMENT when the key is absent here or the destination cannot take it (both tables unchanged). */
   template <typename OtherSubclassType>
   status_t MoveToTable(const KeyType& key, HashtableMid<KeyType, ValueType, HashFunctorType, OtherSubclassType>& dest);

   /** Exchanges the contents of two tables in constant time; registered iterators follow their entries. */
   void SwapContents(SubclassType& other) { this->SwapContentsAux(other); }

protected:
   HashtableMid() = default;
   HashtableMid(const HashtableMid& rhs) : Base(rhs) {}
   HashtableMid(HashtableMid&& rhs) noexcept { this->SwapContentsAux(rhs); }

   /** A failed copy leaves the table empty. */
   HashtableMid& operator=(const HashtableMid& rhs)
   {
      (void)CopyFrom(rhs, true);
      return *this;
   }
   HashtableMid& operator=(HashtableMid&& rhs) noexcept
   {
      if (this != &rhs)
      {
         this->Clear(true);
         this->SwapContentsAux(rhs);
      }
      return *this;
   }

private:
   template <typename Arg>
   static constexpr bool IsKey = std::is_same_v<std::remove_cvref_t<Arg>, KeyType>;
   template <typename Arg>
   static constexpr bool IsValue = std::is_same_v<std::remove_cvref_t<Arg>, ValueType>;

   SubclassType* Sub() { return static_cast<SubclassType*>(this); }
};

/** Hash table whose iteration order is insertion order: a new key goes last, a replaced value keeps its place. */
template <typename KeyType, typename ValueType, typename HashFunctorType = DefaultHashFunctor<KeyType>>
class Hashtable
    : public HashtableMid<KeyType, ValueType, HashFunctorType, Hashtable<KeyType, ValueType, HashFunctorType>>
{
public:
   Hashtable() = default;
   Hashtable(const Hashtable&) = default;
   Hashtable(Hashtable&&) noexcept = default;
   Hashtable& operator=(const Hashtable&) = default;
   Hashtable& operator=(Hashtable&&) noexcept = default;

private:
   using Mid = HashtableMid<KeyType, ValueType, HashFunctorType, Hashtable>;
   friend Mid;

   void InsertNewEntryIntoOrder(typename Mid::HashtableEntryBase* e)
   {
      this->InsertIterationEntry(e, this->EntryAt(this->_orderTail));
   }
   void RepositionAfterValueChange(typename Mid::HashtableEntryBase*) {}
   void RestoreOrderAfterCopy() {}
};

// ---------------------------------------------------------------------------------------------------------------

template <typename K, typename V, typename H, typename S>
template <typename KeyArg, typename ValueArg>
typename HashtableMid<K, V, H, S>::HashtableEntryBase*
HashtableMid<K, V, H, S>::PutAux(uint32 hash, KeyArg&& key, ValueArg&& value, V* optOldValue, bool* optReplaced,
                                 bool keyKnownAbsent)
{
   static_assert(IsKey<KeyArg> && IsValue<ValueArg>, "PutAux takes the table's own key and value types");
   while (true)
   {
      if (optReplaced) *optReplaced = false;
      if (this->EnsureTableAllocated().IsError()) return nullptr;

      // The hash that places the key, worked out once (a growth below can turn the table keyed: then anew).
      const uint32 placement = this->PlacementHash(hash, key);
      if (HashtableEntryBase* e = keyKnownAbsent ? nullptr : this->FindPlacedEntry(placement, key))
      {
         if (optOldValue) *optOldValue = e->_value;
         e->_value = std::forward<ValueArg>(value);
         Sub()->RepositionAfterValueChange(e);
         if (optReplaced) *optReplaced = true;
         return e;
      }

      if (this->_count < this->_capacity)
      {
         HashtableEntryBase* e =
             this->PutPlacedAux(placement, std::forward<KeyArg>(key), std::forward<ValueArg>(value));
         Sub()->InsertNewEntryIntoOrder(e);
         this->_count++;
         this->DefendIfCrowded();
         return e;
      }

      // Full: the table doubles. Arguments that live inside the array would move with it, so copy them first.
      if (this->IsInEntryArray(&key) || this->IsInEntryArray(&value))
      {
         K keyCopy(key);
         V valueCopy(value);
         return PutAux(hash, std::move(keyCopy), std::move(valueCopy), optOldValue, optReplaced, keyKnownAbsent);
      }
      const uint32 target = (this->_count > 0x7FFFFFFE) ? 0xFFFFFFFE : (this->_count * 2);
      if (this->EnsureSize(target, false).IsError()) return nullptr;
   }
}

template <typename K, typename V, typename H, typename S>
status_t HashtableMid<K, V, H, S>::CopyFrom(const Base& source, bool clearFirst)
{
   if (&source == this) return B_NO_ERROR;
   if (clearFirst) this->Clear(source.IsEmpty() && (this->_capacity > CORVID_HASHTABLE_DEFAULT_CAPACITY));
   if (source.IsEmpty()) return B_NO_ERROR;
   // The source's stored hashes place its keys here too when both place alike; a keyed source turns this table
   // keyed before the first key comes, so that no key of the merge walks a chain of the plain hash.
   if (this->_count == 0)
      this->_keyedHash = source._keyedHash;
   else if (source._keyedHash)
      this->SwitchToKeyedHash();

   const uint64 wanted = (uint64)source._count + this->_count;
   status_t ret = this->EnsureSize((wanted > 0xFFFFFFFE) ? 0xFFFFFFFE : (uint32)wanted, false);
   if (ret.IsOK()) ret = this->EnsureTableAllocated();
   if (ret.IsError()) return ret;

   this->CopyFromAux(source);
   Sub()->RestoreOrderAfterCopy();
   return B_NO_ERROR;
}

template <typename K, typename V, typename H, typename S>
template <typename OtherSubclassType>
status_t HashtableMid<K, V, H, S>::MoveToTable(const K& key, HashtableMid<K, V, H, OtherSubclassType>& dest)
{
   const uint32 hash = Base::ComputeHash(key);
   HashtableEntryBase* e = this->GetEntry(hash, key);
   if (e == nullptr) return B_BAD_ARGUMENT;
   if (static_cast<const Base*>(&dest) == static_cast<const Base*>(this)) return B_NO_ERROR;

   const K& storedKey = e->_key;
   const V& storedValue = e->_value;
   if (dest.PutAux(hash, storedKey, storedValue) == nullptr) return B_BAD_ARGUMENT;

   e = this->GetEntry(hash, key);
   return e ? this->RemoveEntry(e) : B_DATA_NOT_FOUND;
}

} // namespace corvid

#endif
