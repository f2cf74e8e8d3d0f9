// Helpers shared by the hash table tests: a hash functor that makes placement predictable, a class key with a
// HashCode() method, and a table that exposes its slots for layout checks.
#ifndef TESTS_SUPPORT_HASHTABLETESTSUPPORT_H
#define TESTS_SUPPORT_HASHTABLETESTSUPPORT_H

#include <string>
#include <vector>

#include "corvid/util/OrderedHashtable.h"

namespace corvid_test
{

using namespace corvid;

/** The key is its own hash, so a test chooses the bucket; the keyed hash too, so placement stays chosen. */
struct IdentityHash
{
   uint32 operator()(uint32 key) const { return key; }
   uint32 KeyedHash(uint32 key) const { return key; }
   bool AreKeysEqual(uint32 a, uint32 b) const { return a == b; }
};

/** A class key hashed by its HashCode() method. */
class Name
{
public:
   Name() = default;
   Name(const char* s) : _text(s) {}
   uint32 HashCode() const { return CalculateHashCode(_text.data(), (uint32)_text.size()); }
   void AddHashParts(HashParts& parts) const { parts.Bytes(_text.data(), (uint32)_text.size()); }
   bool operator==(const Name& rhs) const { return _text == rhs._text; }
   bool operator<(const Name& rhs) const { return _text < rhs._text; }
   const std::string& Text() const { return _text; }

private:
   std::string _text;
};

/** A table whose slot layout the tests can read. */
template <typename KeyType, typename ValueType, typename HashFunctorType = DefaultHashFunctor<KeyType>>
class ProbeTable : public Hashtable<KeyType, ValueType, HashFunctorType>
{
public:
   uint32 SlotOf(const KeyType& key) const
   {
      const auto* e = this->GetEntry(key);
      return this->Dispatch(
          [&](auto* arr)
          {
             using EntryType = std::remove_pointer_t<decltype(arr)>;
             return e ? (uint32)(static_cast<const EntryType*>(e) - arr) : 0xFFFFFFFFu;
          });
   }

   uint32 BucketSlot(uint32 bucket) const
   {
      return this->Dispatch([&](auto* arr) { return (uint32)arr[bucket]._bucketSlot; });
   }

   std::vector<uint32> FreeList() const
   {
      std::vector<uint32> ret;
      this->Dispatch(
          [&](auto* arr)
          {
             using EntryType = std::remove_pointer_t<decltype(arr)>;
             for (uint32 i = this->_freeHead; i != this->NONE;)
             {
                ret.push_back(i);
                i = (arr[i]._chainNext == EntryType::NONE_LINK) ? this->NONE : arr[i]._chainNext;
             }
          });
      return ret;
   }

   bool HasArray() const { return this->_entries != nullptr; }
};

/** The keys of a table in iteration order (forwards, or backwards with ITERATE_BACKWARDS). */
template <typename TableType>
auto KeysOf(const TableType& table, uint32 flags = 0)
{
   std::vector<std::remove_cvref_t<decltype(*table.GetFirstKey())>> ret;
   for (auto it = table.GetIterator(flags); it.HasCurrent(); it++) ret.push_back(it.CurrentKey());
   return ret;
}

/** The values of a table in iteration order. */
template <typename TableType>
auto ValuesOf(const TableType& table)
{
   std::vector<std::remove_cvref_t<decltype(*table.GetFirstValue())>> ret;
   for (auto [key, value] : table) ret.push_back(value);
   return ret;
}

} // namespace corvid_test

#endif
