/*
 * Presents the addresses in a queue of records as an address set, reading them in place. One
 * lookup serves the checksum, both ends, flattening and the iterators, so a null record counts as
 * the null address in each of them and positions match the queue. Iterators hold the queue pointer
 * themselves, so the queue must outlive them too.
 */
#include "qorvcommon/gateways/CallbackRecordListAddressSet.h"

#include "corvid/support/ByteOrder.h"
#include "corvid/util/ObjectPool.h"
#include "corvid/util/ProcessWide.h"

using namespace corvid;

namespace qorvcommon
{

static ObjectPool<CallbackRecordListAddressSetIteratorImplementation, 4096>& GetIteratorPool()
{
   static ProcessWide<ObjectPool<CallbackRecordListAddressSetIteratorImplementation, 4096>> pool(100);
   return pool.Get();
}

static const ControlPointAddress* AddressAt(const Queue<CallbackRecordRef>* records, uint32 index)
{
   // Null means past the end; a null record yields the null address instead, so it does not end a
   // walk early.
   if ((records == nullptr) || (index >= records->GetNumItems())) return nullptr;
   const CallbackRecord* r = (*records)[index]();
   return r ? &r->GetAddress() : &GetNullAddress();
}

uint32 CallbackRecordListAddressSet::CalculateChecksum() const
{
   // The sum wraps at 32 bits and does not depend on the order of the addresses.
   uint32 sum = TypeCode();
   for (uint32 i = 0; i < GetSize(); i++) sum += AddressAt(_records, i)->CalculateChecksum();
   return sum;
}

ControlPointAddress CallbackRecordListAddressSet::GetFirstAddress() const
{
   const ControlPointAddress* a = AddressAt(_records, 0);
   return a ? *a : ControlPointAddress();
}

ControlPointAddress CallbackRecordListAddressSet::GetLastAddress() const
{
   const ControlPointAddress* a = (GetSize() > 0) ? AddressAt(_records, GetSize() - 1) : nullptr;
   return a ? *a : ControlPointAddress();
}

ConstAddressSetIteratorImplementationRef CallbackRecordListAddressSet::CreateImplementation() const
{
   CallbackRecordListAddressSetIteratorImplementation* imp = GetIteratorPool().ObtainObject();
   if (imp == nullptr) return ConstAddressSetIteratorImplementationRef();
   // This leaves the position alone, so starting at 0 relies on the pool handing out objects in
   // their default state.
   imp->SetRecords(_records);
   return ConstAddressSetIteratorImplementationRef(imp);
}

uint32 CallbackRecordListAddressSet::FlattenedSize() const
{
   // Computed in 64 bits and capped, so a huge set cannot wrap round to a small size.
   const uint64 size = 4 + static_cast<uint64>(ControlPointAddress::FlattenedSize()) * GetSize();
   return (size > 0xFFFFFFFFull) ? 0xFFFFFFFFu : static_cast<uint32>(size);
}

void CallbackRecordListAddressSet::Flatten(uint8* buffer) const
{
   const uint32 n = GetSize();
   // The count takes the first 4 bytes and the addresses follow in queue order; the buffer must
   // hold FlattenedSize() bytes.
   StoreLittleEndian(buffer, n);
   uint8* p = buffer + 4;
   for (uint32 i = 0; i < n; i++)
   {
      AddressAt(_records, i)->Flatten(p);
      p += ControlPointAddress::FlattenedSize();
   }
}

ConstAddressSetIteratorImplementationRef CallbackRecordListAddressSetIteratorImplementation::Clone() const
{
   CallbackRecordListAddressSetIteratorImplementation* imp = GetIteratorPool().ObtainObject();
   if (imp == nullptr) return ConstAddressSetIteratorImplementationRef();
   *imp = *this;
   return ConstAddressSetIteratorImplementationRef(imp);
}

const ControlPointAddress* CallbackRecordListAddressSetIteratorImplementation::GetNextAddress()
{
   const ControlPointAddress* a = AddressAt(_records, _position);
   // The position stops at the end, so further calls keep returning null while the queue is
   // unchanged.
   if (a) _position++;
   return a;
}

} // namespace qorvcommon
