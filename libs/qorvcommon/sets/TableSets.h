// Hash tables presented as sets without copying their entries: TableAddressSet<V> (the keys of a table keyed by
// address), PointerTableAddressSet<V> (the keys of a table keyed by pointers to addresses held elsewhere) and
// TableValueSet<K> (the values of a table of values). An address set and a value set over one table walk it in the
// same order, so the n-th address and the n-th value belong together.
#ifndef QORVCOMMON_SETS_TABLESETS_H
#define QORVCOMMON_SETS_TABLESETS_H

#include <cstring>

#include "corvid/support/ByteOrder.h"
#include "corvid/util/Hashtable.h"
#include "qorvcommon/controlpoints/FlatControlPointLists.h"
#include "qorvcommon/controlpoints/IControlPointAddressSet.h"
#include "qorvcommon/controlpoints/IControlPointValueSet.h"

namespace qorvcommon
{

/** A table keyed by pointers to addresses, hashed and compared by the addresses they point at. */
template <typename V>
using PointerAddressTable =
    corvid::Hashtable<const ControlPointAddress*, V, corvid::MethodHashFunctor<const ControlPointAddress*>>;

namespace table_sets_detail
{

/** Walks a table forwards, registered with it; yields the key (Address) or a pointer to it, or the value. */
template <typename Derived, typename TableType, typename Base, typename Item, typename Getter>
class TableIteratorImplementation : public Base
{
public:
   TableIteratorImplementation() = default;
   explicit TableIteratorImplementation(const TableType* table)
   {
      if (table) _iter = table->GetIterator();
   }
   TableIteratorImplementation(const TableIteratorImplementation& rhs) : Base(), _iter(rhs._iter) {}

   corvid::ConstRef<Base> Clone() const override
   {
      Derived* imp = newnothrow Derived(static_cast<const Derived&>(*this));
      if (imp == nullptr) CORVID_WARN_OUT_OF_MEMORY;
      return corvid::ConstRef<Base>(imp);
   }

protected:
   const Item* Next()
   {
      if (!_iter.HasCurrent()) return nullptr;
      const Item* ret = Getter::Get(_iter);
      _iter++;
      return ret;
   }

private:
   typename TableType::IteratorType _iter;
};

struct KeyGetter
{
   template <typename I>
   static const ControlPointAddress* Get(const I& iter)
   {
      return &iter.CurrentKey();
   }
};

struct PointerKeyGetter
{
   template <typename I>
   static const ControlPointAddress* Get(const I& iter)
   {
      return iter.CurrentKey();
   }
};

struct ValueGetter
{
   template <typename I>
   static const ControlPointValue* Get(const I& iter)
   {
      return &iter.CurrentValue();
   }
};

template <typename TableType, typename Getter>
class AddressIterator;
template <typename TableType, typename Getter>
using AddressIteratorBase =
    TableIteratorImplementation<AddressIterator<TableType, Getter>, TableType,
                                IControlPointAddressSetIteratorImplementation, ControlPointAddress, Getter>;

template <typename TableType, typename Getter>
class AddressIterator : public AddressIteratorBase<TableType, Getter>
{
public:
   using AddressIteratorBase<TableType, Getter>::AddressIteratorBase;
   const ControlPointAddress* GetNextAddress() override { return this->Next(); }
};

template <typename TableType>
class ValueIterator;
template <typename TableType>
using ValueIteratorBase =
    TableIteratorImplementation<ValueIterator<TableType>, TableType, IControlPointValueSetIteratorImplementation,
                                ControlPointValue, ValueGetter>;

template <typename TableType>
class ValueIterator : public ValueIteratorBase<TableType>
{
public:
   using ValueIteratorBase<TableType>::ValueIteratorBase;
   const ControlPointValue* GetNextValue() override { return this->Next(); }
};

template <typename Iter, typename Ref, typename TableType>
Ref MakeIterator(const TableType* table)
{
   Iter* imp = newnothrow Iter(table);
   if (imp == nullptr) CORVID_WARN_OUT_OF_MEMORY;
   return Ref(imp);
}

/** 4 + 16 per address, saturating. */
corvid::uint32 AddressListSize(corvid::uint32 n);

/** Writes GetSize() addresses; a set too large to iterate (never one of the system's tables) is written as zeros
 *  (an empty list) instead of leaving the buffer unwritten. */
void FlattenAddressList(const IControlPointAddressSet& set, corvid::uint8* buffer);

} // namespace table_sets_detail

/** The keys of a Hashtable<ControlPointAddress, V> as an address set (type code 'csi3'). Reads back from its flat
 *  form; Unflatten() rewrites the table in use, outside tables included. */
template <typename V>
class TableAddressSet : public IControlPointAddressSet
{
public:
   using TableType = corvid::Hashtable<ControlPointAddress, V>;

   TableAddressSet() : _inUse(&_own) {}
   /** Over the caller's table, which outlives the set. */
   explicit TableAddressSet(TableType& table) : _inUse(&table) {}
   TableAddressSet(const TableAddressSet& rhs) : IControlPointAddressSet(), _inUse(&_own) { *this = rhs; }
   ~TableAddressSet() override { _own.Clear(); }

   /** Copies the source's table in use into the own table, which becomes the table in use, and the default value. */
   TableAddressSet& operator=(const TableAddressSet& rhs)
   {
      if (rhs._inUse != &_own) _own = *rhs._inUse;
      _inUse = &_own;
      _defaultValue = rhs._defaultValue;
      return *this;
   }

   TableType& GetTable() { return *_inUse; }
   const TableType& GetTable() const { return *_inUse; }
   /** The value Unflatten() stores with every address. */
   void SetDefaultValue(const V& v) { _defaultValue = v; }
   const V& GetDefaultValue() const { return _defaultValue; }

   corvid::uint32 GetSize() const override { return _inUse->GetNumItems(); }
   const char* GetClassName() const override { return "TableAddressSet"; }
   corvid::uint32 CalculateChecksum() const override
   {
      corvid::uint32 sum = TypeCode();
      for (auto it = _inUse->GetIterator(); it.HasCurrent(); it++) sum += it.CurrentKey().CalculateChecksum();
      return sum;
   }
   ControlPointAddress GetFirstAddress() const override
   {
      const ControlPointAddress* a = _inUse->GetFirstKey();
      return a ? *a : ControlPointAddress();
   }
   ControlPointAddress GetLastAddress() const override
   {
      const ControlPointAddress* a = _inUse->GetLastKey();
      return a ? *a : ControlPointAddress();
   }
   ConstAddressSetIteratorImplementationRef CreateImplementation() const override
   {
      return table_sets_detail::MakeIterator<
          table_sets_detail::AddressIterator<TableType, table_sets_detail::KeyGetter>,
          ConstAddressSetIteratorImplementationRef>(_inUse);
   }

   corvid::uint32 TypeCode() const override { return TABLE_ADDRESS_SET_TYPE_CODE; }
   corvid::uint32 FlattenedSize() const override { return table_sets_detail::AddressListSize(GetSize()); }
   void Flatten(corvid::uint8* buffer) const override { table_sets_detail::FlattenAddressList(*this, buffer); }
   /** Empties the table in use, then puts every address of the list with the default value (a repeated address
    *  keeps its first place). B_BAD_DATA leaves the table empty; B_OUT_OF_MEMORY keeps what was put. */
   corvid::status_t Unflatten(const corvid::uint8* buffer, corvid::uint32 numBytes) override
   {
      _inUse->Clear();
      corvid::Queue<ControlPointAddress> addresses;
      const corvid::status_t ret = UnflattenControlPointAddressesFromBuffer(addresses, buffer, numBytes);
      if (ret.IsError()) return ret;
      for (const ControlPointAddress& a : addresses)
         if (_inUse->Put(a, _defaultValue).IsError()) return corvid::B_OUT_OF_MEMORY;
      return corvid::B_NO_ERROR;
   }

private:
   TableType _own;
   TableType* _inUse;
   V _defaultValue{};
};

/** The keys of a caller's table of pointers to addresses, as an address set (type code 'csi3', read back as a
 *  TableAddressSet). Never owns or changes the table; a null table is an empty set. Cannot be read back into. */
template <typename V>
class PointerTableAddressSet : public IControlPointAddressSet
{
public:
   using TableType = PointerAddressTable<V>;

   explicit PointerTableAddressSet(const TableType* table = nullptr) : _table(table) {}
   PointerTableAddressSet(const PointerTableAddressSet& rhs) : IControlPointAddressSet(), _table(rhs._table) {}
   PointerTableAddressSet& operator=(const PointerTableAddressSet& rhs)
   {
      _table = rhs._table;
      return *this;
   }

   corvid::status_t SetFromArchive(const corvid::Message&) override { return corvid::B_UNIMPLEMENTED; }
   corvid::uint32 GetSize() const override { return _table ? _table->GetNumItems() : 0; }
   const char* GetClassName() const override { return "PointerTableAddressSet"; }
   corvid::uint32 CalculateChecksum() const override
   {
      corvid::uint32 sum = TypeCode();
      if (_table)
         for (auto it = _table->GetIterator(); it.HasCurrent(); it++)
            if (it.CurrentKey()) sum += it.CurrentKey()->CalculateChecksum();
      return sum;
   }
   ControlPointAddress GetFirstAddress() const override
   {
      const ControlPointAddress* const* a = _table ? _table->GetFirstKey() : nullptr;
      return ((a) && (*a)) ? **a : ControlPointAddress();
   }
   ControlPointAddress GetLastAddress() const override
   {
      const ControlPointAddress* const* a = _table ? _table->GetLastKey() : nullptr;
      return ((a) && (*a)) ? **a : ControlPointAddress();
   }
   ConstAddressSetIteratorImplementationRef CreateImplementation() const override
   {
      return table_sets_detail::MakeIterator<
          table_sets_detail::AddressIterator<TableType, table_sets_detail::PointerKeyGetter>,
          ConstAddressSetIteratorImplementationRef>(_table);
   }

   corvid::uint32 TypeCode() const override { return TABLE_ADDRESS_SET_TYPE_CODE; }
   corvid::uint32 FlattenedSize() const override { return table_sets_detail::AddressListSize(GetSize()); }
   void Flatten(corvid::uint8* buffer) const override { table_sets_detail::FlattenAddressList(*this, buffer); }
   corvid::status_t Unflatten(const corvid::uint8*, corvid::uint32) override { return corvid::B_UNIMPLEMENTED; }

private:
   const TableType* _table;
};

/** The values of a Hashtable<K, ControlPointValue> as a value set. Its own code is 'cvi2', but it archives as 'cvi1'
 *  with the flat form of a list value set (both header fields -1), so readers take it for a list. Cannot be read
 *  back into. */
template <typename K>
class TableValueSet : public IControlPointValueSet
{
public:
   using TableType = corvid::Hashtable<K, ControlPointValue>;

   TableValueSet() : _inUse(&_own) {}
   explicit TableValueSet(TableType& table) : _inUse(&table) {}
   TableValueSet(const TableValueSet& rhs) : IControlPointValueSet(), _inUse(&_own) { *this = rhs; }
   ~TableValueSet() override { _own.Clear(); }

   TableValueSet& operator=(const TableValueSet& rhs)
   {
      if (rhs._inUse != &_own) _own = *rhs._inUse;
      _inUse = &_own;
      return *this;
   }

   TableType& GetTable() { return *_inUse; }
   const TableType& GetTable() const { return *_inUse; }

   /** The interface's archive, relabelled 'cvi1' when it succeeded. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override
   {
      const corvid::status_t ret = IControlPointValueSet::SaveToArchive(archive);
      if (ret.IsError()) return ret;
      archive.what = LIST_VALUE_SET_TYPE_CODE;
      return corvid::B_NO_ERROR;
   }
   corvid::status_t SetFromArchive(const corvid::Message&) override { return corvid::B_UNIMPLEMENTED; }
   corvid::status_t GetNumValues(corvid::uint32& retNumValues) const override
   {
      retNumValues = _inUse->GetNumItems();
      return corvid::B_NO_ERROR;
   }
   const char* GetClassName() const override { return "TableValueSet"; }
   corvid::uint32 CalculateChecksum() const override
   {
      corvid::uint32 sum = TypeCode();
      for (auto it = _inUse->GetIterator(); it.HasCurrent(); it++) sum += it.CurrentValue().CalculateChecksum();
      return sum;
   }
   ConstValueSetIteratorImplementationRef CreateImplementation() const override
   {
      return table_sets_detail::MakeIterator<table_sets_detail::ValueIterator<TableType>,
                                             ConstValueSetIteratorImplementationRef>(_inUse);
   }

   corvid::uint32 TypeCode() const override { return TABLE_VALUE_SET_TYPE_CODE; }
   corvid::uint32 FlattenedSize() const override
   {
      const corvid::uint64 size = 8 + static_cast<corvid::uint64>(GetFlattenedControlPointValuesSize(*this));
      return (size > 0xFFFFFFFFull) ? 0xFFFFFFFFu : static_cast<corvid::uint32>(size);
   }
   void Flatten(corvid::uint8* buffer) const override
   {
      memset(buffer, 0xFF, 8);
      (void)FlattenControlPointValuesToBuffer(*this, buffer + 8);
   }
   corvid::status_t Unflatten(const corvid::uint8*, corvid::uint32) override { return corvid::B_UNIMPLEMENTED; }

private:
   TableType _own;
   TableType* _inUse;
};

} // namespace qorvcommon

#endif
