// Hash tables whose iteration order stays sorted by key or by value on every put.
#ifndef CORVID_UTIL_ORDEREDHASHTABLE_H
#define CORVID_UTIL_ORDEREDHASHTABLE_H

#include "corvid/util/Hashtable.h"

namespace corvid
{

/** Keeps its entries sorted by key; equal keys (by the compare functor) stay in the order they were put. */
template <typename KeyType, typename ValueType, typename KeyCompareFunctorType = CompareFunctor<KeyType>,
          typename HashFunctorType = DefaultHashFunctor<KeyType>>
class OrderedKeysHashtable
    : public HashtableMid<KeyType, ValueType, HashFunctorType,
                          OrderedKeysHashtable<KeyType, ValueType, KeyCompareFunctorType, HashFunctorType>>
{
   using Mid = HashtableMid<KeyType, ValueType, HashFunctorType, OrderedKeysHashtable>;

public:
   OrderedKeysHashtable() = default;
   OrderedKeysHashtable(const OrderedKeysHashtable&) = default;
   OrderedKeysHashtable(OrderedKeysHashtable&&) noexcept = default;
   OrderedKeysHashtable& operator=(const OrderedKeysHashtable&) = default;
   OrderedKeysHashtable& operator=(OrderedKeysHashtable&&) noexcept = default;

   const KeyCompareFunctorType& GetCompareFunctor() const { return _compare; }

private:
   friend Mid;

   ByKeyEntryCompareFunctor<KeyCompareFunctorType> EntryCompare() const
   {
      return ByKeyEntryCompareFunctor<KeyCompareFunctorType>(_compare);
   }
   void InsertNewEntryIntoOrder(typename Mid::HashtableEntryBase* e)
   {
      this->InsertIterationEntryInOrder(EntryCompare(), e, nullptr);
   }
   void RepositionAfterValueChange(typename Mid::HashtableEntryBase*) {} // keys did not change
   void RestoreOrderAfterCopy() { this->SortByEntry(EntryCompare()); }

   KeyCompareFunctorType _compare;
};

/** Keeps its entries sorted by value; a new entry goes behind the entries with equal values, and an entry whose
 *  value is replaced moves to its sorted place. */
template <typename KeyType, typename ValueType, typename ValueCompareFunctorType = CompareFunctor<ValueType>,
          typename HashFunctorType = DefaultHashFunctor<KeyType>>
class OrderedValuesHashtable
    : public HashtableMid<KeyType, ValueType, HashFunctorType,
                          OrderedValuesHashtable<KeyType, ValueType, ValueCompareFunctorType, HashFunctorType>>
{
   using Mid = HashtableMid<KeyType, ValueType, HashFunctorType, OrderedValuesHashtable>;

public:
   OrderedValuesHashtable() = default;
   OrderedValuesHashtable(const OrderedValuesHashtable&) = default;
   OrderedValuesHashtable(OrderedValuesHashtable&&) noexcept = default;
   OrderedValuesHashtable& operator=(const OrderedValuesHashtable&) = default;
   OrderedValuesHashtable& operator=(OrderedValuesHashtable&&) noexcept = default;

   const ValueCompareFunctorType& GetCompareFunctor() const { return _compare; }

private:
   friend Mid;

   ByValueEntryCompareFunctor<ValueCompareFunctorType> EntryCompare() const
   {
      return ByValueEntryCompareFunctor<ValueCompareFunctorType>(_compare);
   }
   void InsertNewEntryIntoOrder(typename Mid::HashtableEntryBase* e)
   {
      this->InsertIterationEntryInOrder(EntryCompare(), e, nullptr);
   }
   void RepositionAfterValueChange(typename Mid::HashtableEntryBase* e)
   {
      this->MoveIterationEntryToCorrectPosition(EntryCompare(), e, nullptr);
   }
   void RestoreOrderAfterCopy() { this->SortByEntry(EntryCompare()); }

   ValueCompareFunctorType _compare;
};

} // namespace corvid

#endif
