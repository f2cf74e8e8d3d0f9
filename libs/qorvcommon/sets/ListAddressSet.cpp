#include "qorvcommon/sets/ListAddressSet.h"

#include "corvid/support/ByteOrder.h"
#include "corvid/util/ProcessWide.h"
#include "qorvcommon/controlpoints/FlatControlPointLists.h"
#include "qorvcommon/sets/SetKindRegistry.h"

using namespace corvid;

namespace qorvcommon
{

static ProcessWide<ObjectPool<ListAddressSetIteratorImplementation>> _listAddressIteratorPool;
static const SetKindRegistration _listAddressSetRegistration(SetFamily::ADDRESS_SETS, LIST_ADDRESS_SET_TYPE_CODE,
                                                             MakeSetPool<ListAddressSet>);

ListAddressSet::ListAddressSet(const ControlPointAddress* addresses, uint32 count) : _inUse(&_own)
{
   (void)_own.AddTailMulti(addresses, count);
}

ListAddressSet::ListAddressSet(const ControlPointAddress& a) : _inUse(&_own)
{
   (void)_own.AddTail(a);
}

ListAddressSet::ListAddressSet(const ControlPointAddress& a, const ControlPointAddress& b) : _inUse(&_own)
{
   const ControlPointAddress all[] = {a, b};
   (void)_own.AddTailMulti(all, 2);
}

ListAddressSet::ListAddressSet(const ControlPointAddress& a, const ControlPointAddress& b, const ControlPointAddress& c)
    : _inUse(&_own)
{
   const ControlPointAddress all[] = {a, b, c};
   (void)_own.AddTailMulti(all, 3);
}

ListAddressSet::ListAddressSet(const ControlPointAddress& a, const ControlPointAddress& b, const ControlPointAddress& c,
                               const ControlPointAddress& d)
    : _inUse(&_own)
{
   const ControlPointAddress all[] = {a, b, c, d};
   (void)_own.AddTailMulti(all, 4);
}

ListAddressSet::ListAddressSet(const ListAddressSet& rhs) : IControlPointAddressSet(), _own(rhs._own), _inUse(&_own) {}

ListAddressSet& ListAddressSet::operator=(const ListAddressSet& rhs)
{
   if (this != &rhs)
   {
      Queue<ControlPointAddress> copy(*rhs._inUse);
      _own.SwapContents(copy);
      _inUse = &_own;
   }
   return *this;
}

uint32 ListAddressSet::CalculateChecksum() const
{
   uint32 sum = TypeCode();
   for (const ControlPointAddress& a : *_inUse) sum += a.CalculateChecksum();
   return sum;
}

ConstAddressSetIteratorImplementationRef ListAddressSet::CreateImplementation() const
{
   ListAddressSetIteratorImplementation* imp = _listAddressIteratorPool->ObtainObject();
   if (imp == nullptr) return ConstAddressSetIteratorImplementationRef();
   imp->SetSet(this);
   return ConstAddressSetIteratorImplementationRef(imp);
}

uint32 ListAddressSet::FlattenedSize() const
{
   const uint64 size = 4 + static_cast<uint64>(ControlPointAddress::FlattenedSize()) * GetSize();
   return (size > 0xFFFFFFFFull) ? 0xFFFFFFFFu : static_cast<uint32>(size);
}

void ListAddressSet::Flatten(uint8* buffer) const
{
   // Written straight from the list, so that count and addresses always agree with FlattenedSize().
   StoreLittleEndian(buffer, GetSize());
   uint8* p = buffer + 4;
   for (const ControlPointAddress& a : *_inUse)
   {
      a.Flatten(p);
      p += ControlPointAddress::FlattenedSize();
   }
}

status_t ListAddressSet::Unflatten(const uint8* buffer, uint32 numBytes)
{
   _inUse->Clear();
   const status_t ret = UnflattenControlPointAddressesFromBuffer(*_inUse, buffer, numBytes);
   if (ret.IsError()) _inUse->Clear();
   return ret;
}

ConstAddressSetIteratorImplementationRef ListAddressSetIteratorImplementation::Clone() const
{
   ListAddressSetIteratorImplementation* imp = _listAddressIteratorPool->ObtainObject();
   if (imp == nullptr) return ConstAddressSetIteratorImplementationRef();
   *imp = *this;
   return ConstAddressSetIteratorImplementationRef(imp);
}

const ControlPointAddress* ListAddressSetIteratorImplementation::GetNextAddress()
{
   if ((_set == nullptr) || (_position >= _set->GetSize())) return nullptr;
   return &_set->GetAddresses()[_position++];
}

} // namespace qorvcommon
