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
   OrderedKeysHashtable() : _entryCompare(_compare) {}
   OrderedKeysHashtable(const OrderedKeysHashtable& rhs) : Mid(rhs), _entryCompare(_compare) {}
   OrderedKeysHashtable(OrderedKeysHashtable&& rhs) noexcept : Mid(std::move(rhs)), _entryCompare(_compare) {}
   OrderedKeysHashtable& operator=(const OrderedKeysHashtable& rhs)
   {
      Mid::operator=(rhs);
      return *this;
   }
   OrderedKeysHashtable& operator=(OrderedKeysHashtable&& rhs) noexcept
   {
      Mid::operator=(std::move(rhs));
      return *this;
   }

   const KeyCompareFunctorType& GetCompareFunctor() const { return _compare; }

private:
   friend Mid;

   void InsertNewEntryIntoOrder(typename Mid::HashtableEntryBase* e)
   {
      this->InsertIterationEntryInOrder(_entryCompare, e, _autoSort, _compareCookie);
   }
   void RepositionAfterValueChange(typename Mid::HashtableEntryBase*) {} // keys did not change
   void RestoreOrderAfterCopy() { this->SortByEntry(_entryCompare, _compareCookie); }

   ByKeyEntryCompareFunctor<KeyCompareFunctorType> _entryCompare;
   bool _autoSort = true;
   void* _compareCookie = nullptr;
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
   OrderedValuesHashtable() : _entryCompare(_compare) {}
   OrderedValuesHashtable(const OrderedValuesHashtable& rhs) : Mid(rhs), _entryCompare(_compare) {}
   OrderedValuesHashtable(OrderedValuesHashtable&& rhs) noexcept : Mid(std::move(rhs)), _entryCompare(_compare) {}
   OrderedValuesHashtable& operator=(const OrderedValuesHashtable& rhs)
   {
      Mid::operator=(rhs);
      return *this;
   }
   OrderedValuesHashtable& operator=(OrderedValuesHashtable&& rhs) noexcept
   {
      Mid::operator=(std::move(rhs));
      return *this;
   }

   const ValueCompareFunctorType& GetCompareFunctor() const { return _compare; }

private:
   friend Mid;

   void InsertNewEntryIntoOrder(typename Mid::HashtableEntryBase* e)
   {
      this->InsertIterationEntryInOrder(_entryCompare, e, _autoSort, _compareCookie);
   }
   void RepositionAfterValueChange(typename Mid::HashtableEntryBase* e)
   {
      this->MoveIterationEntryToCorrectPosition(_entryCompare, e, _compareCookie);
   }
   void RestoreOrderAfterCopy() { this->SortByEntry(_entryCompare, _compareCookie); }

   ByValueEntryCompareFunctor<ValueCompareFunctorType> _entryCompare;
   bool _autoSort = true;
   void* _compareCookie = nullptr;
   ValueCompareFunctorType _compare;
};

} // namespace corvid

#endif
