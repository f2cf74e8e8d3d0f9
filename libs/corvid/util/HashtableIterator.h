// The iterator over every hash table, safe against removal of the entry it stands on.
#ifndef CORVID_UTIL_HASHTABLEITERATOR_H
#define CORVID_UTIL_HASHTABLEITERATOR_H

#include <utility>

#include "corvid/support/CorvidSupport.h"
#include "corvid/util/DemandConstructedObject.h"
#include "corvid/util/HashFunctors.h"

namespace corvid
{

/** Iterator flag: walk from the last entry towards the first. */
inline constexpr uint32 ITERATE_BACKWARDS = 0x01;
/** Iterator flag: do not register with the table (a read-only walk; the table must not change meanwhile). */
inline constexpr uint32 ITERATE_UNREGISTERED = 0x02;

template <typename KeyType, typename ValueType, typename HashFunctorType = DefaultHashFunctor<KeyType>>
class HashtableBase;

/** End marker of a range-for over a table. */
struct HashtableRangeEnd
{
};

/** Walks a table in its iteration order. A registered iterator stays valid while the table changes under it,
 *  including removal of the entry it stands on: it keeps showing a copy of that entry's key and value and then
 *  goes on with the entry that followed it. */
template <typename KeyType, typename ValueType, typename HashFunctorType = DefaultHashFunctor<KeyType>>
class HashtableIterator
{
public:
   using TableType = HashtableBase<KeyType, ValueType, HashFunctorType>;
   using EntryBase = typename TableType::HashtableEntryBase;

   /** The copy of an entry that was removed or moved while the iterator stood on it. */
   class KeyAndValue
   {
   public:
      KeyType _key;
      ValueType _value;
   };

   /** Unattached: shows nothing; serves as the target of an assignment. */
   HashtableIterator() = default;

   /** Stands on the first entry (the last with ITERATE_BACKWARDS); at the end at once on an empty table. */
   explicit HashtableIterator(const TableType& table, uint32 flags = 0) : _flags(flags), _ownerTable(&table)
   {
      table.RegisterIterator(this);
      _entry = table.EntryAt((flags & ITERATE_BACKWARDS) ? table._orderTail : table._orderHead);
      UpdateKeyAndValuePointers();
   }

   /** Stands on the key's entry and walks on from there; at the end at once when the key is absent. */
   HashtableIterator(const TableType& table, const KeyType& startKey, uint32 flags) : _flags(flags), _ownerTable(&table)
   {
      table.RegisterIterator(this);
      _entry = table.FindEntry(TableType::ComputeHash(startKey), startKey);
      UpdateKeyAndValuePointers();
   }

   HashtableIterator(const HashtableIterator& rhs) { *this = rhs; }

   ~HashtableIterator()
   {
      if (_ownerTable) _ownerTable->UnregisterIterator(this);
   }

   /** Becomes a copy of the other iterator: same table, flags, position and held copy; registers anew. */
   HashtableIterator& operator=(const HashtableIterator& rhs)
   {
      if (this == &rhs) return *this;
      if (_ownerTable) _ownerTable->UnregisterIterator(this);
      _flags = rhs._flags;
      _ownerTable = rhs._ownerTable;
      _removedCopy = rhs._removedCopy;
      if (_ownerTable) _ownerTable->RegisterIterator(this);
      _entry = rhs._entry;
      UpdateKeyAndValuePointers();
      return *this;
   }

   /** Moves to the next entry in the walking direction; at the end it stays at the end. */
   void operator++(int)
   {
      if ((_entry != nullptr) && !_removedCopy.IsObjectConstructed()) [[likely]]
      {
         // The plain step (an entry implies a table: detaching clears both).
         _entry = _ownerTable->GetNeighbourEntry(_entry, IsBackwards());
         _keyPtr = _entry ? &_entry->_key : nullptr;
         _valuePtr = _entry ? &_entry->_value : nullptr;
         return;
      }
      _removedCopy.Reset(); // a held copy was shown last; _entry already names the next one
      UpdateKeyAndValuePointers();
   }
   HashtableIterator& operator++()
   {
      (*this)++;
      return *this;
   }

   bool HasCurrent() const { return _keyPtr != nullptr; }
   /** Only while HasCurrent(). */
   const KeyType& CurrentKey() const { return *_keyPtr; }
   /** Only while HasCurrent(). Writes go to the table, or to the held copy after the entry was removed. */
   ValueType& CurrentValue() const { return *_valuePtr; }

   uint32 GetFlags() const { return _flags; }
   bool IsBackwards() const { return (_flags & ITERATE_BACKWARDS) != 0; }
   /** False for an unattached or detached iterator. */
   bool IsAttached() const { return _ownerTable != nullptr; }

   /** Stores a copy of the given key and value to show in place of a removed entry. */
   void SetScratchValues(const KeyType& key, const ValueType& value)
   {
      KeyAndValue& kv = _removedCopy.GetObject();
      if (&kv._key != &key) kv._key = key;
      if (&kv._value != &value) kv._value = value;
   }

   // Range-for support
   std::pair<const KeyType&, ValueType&> operator*() const { return {*_keyPtr, *_valuePtr}; }
   bool operator==(HashtableRangeEnd) const { return !HasCurrent(); }

private:
   friend class HashtableBase<KeyType, ValueType, HashFunctorType>;

   void UpdateKeyAndValuePointers()
   {
      if (KeyAndValue* kv = _removedCopy.GetObjectPointer())
      {
         _keyPtr = &kv->_key;
         _valuePtr = &kv->_value;
      }
      else if (_entry && _ownerTable)
      {
         _keyPtr = &_entry->_key;
         _valuePtr = &_entry->_value;
      }
      else
      {
         _keyPtr = nullptr;
         _valuePtr = nullptr;
      }
   }

   EntryBase* _rehashEntry = nullptr; // the entry's counterpart while the table resizes
   EntryBase* _entry = nullptr;       // shown entry, or (while a copy is held) the one to show next
   const KeyType* _keyPtr = nullptr;
   ValueType* _valuePtr = nullptr;
   uint32 _flags = 0;
   HashtableIterator* _prevRegistered = nullptr;
   HashtableIterator* _nextRegistered = nullptr;
   const TableType* _ownerTable = nullptr;
   DemandConstructedObject<KeyAndValue> _removedCopy;
   bool _recordedThread = false; // this iterator holds the table's owner-thread record
};

} // namespace corvid

#endif
