/*
 * Flattens, reads back and iterates sets of exactly one address. The base class reaches its
 * address through a pointer, which the owning class aims at its own member, so both share the
 * flattening and iteration code here. Iterators come from a shared pool and borrow that pointer,
 * so the address must outlive them.
 */
#include "qorvcommon/sets/SingleAddressSet.h"

#include "corvid/support/ByteOrder.h"
#include "corvid/util/ProcessWide.h"
#include "corvid/util/Queue.h"
#include "qorvcommon/controlpoints/FlatControlPointLists.h"
#include "qorvcommon/sets/SetKindRegistry.h"

using namespace corvid;

namespace qorvcommon
{

static ProcessWide<ObjectPool<SingleAddressSetIteratorImplementation>> _singleAddressIteratorPool;
// Both classes share this type code; the owning one is registered because it can be read from flat
// data.
static const SetKindRegistration _singleAddressSetRegistration(SetFamily::ADDRESS_SETS, SINGLE_ADDRESS_SET_TYPE_CODE,
                                                               MakeSetPool<SingleAddressSet>);

ConstAddressSetIteratorImplementationRef SingleReferenceAddressSet::CreateImplementation() const
{
   SingleAddressSetIteratorImplementation* imp = _singleAddressIteratorPool->ObtainObject();
   if (imp == nullptr) return ConstAddressSetIteratorImplementationRef();
   imp->SetAddress(_address);
   return ConstAddressSetIteratorImplementationRef(imp);
}

void SingleReferenceAddressSet::Flatten(uint8* buffer) const
{
   // Writes a list of length 1: count in bytes 0 to 3, address from byte 4.
   StoreLittleEndian(buffer, static_cast<uint32>(1));
   _address->Flatten(buffer + 4);
}

status_t SingleReferenceAddressSet::Unflatten(const uint8*, uint32)
{
   return B_UNIMPLEMENTED;
}

status_t SingleAddressSet::Unflatten(const uint8* buffer, uint32 numBytes)
{
   Queue<ControlPointAddress> addresses;
   // A list of three addresses yields the first. Both branches assign, so no earlier address
   // survives a failed read.
   if ((UnflattenControlPointAddressesFromBuffer(addresses, buffer, numBytes).IsOK()) && (addresses.HasItems()))
      _own = addresses.Head();
   else
      _own = ControlPointAddress();
   return B_NO_ERROR;
}

// Copies the position too: the clone of a spent iterator is spent.
ConstAddressSetIteratorImplementationRef SingleAddressSetIteratorImplementation::Clone() const
{
   SingleAddressSetIteratorImplementation* imp = _singleAddressIteratorPool->ObtainObject();
   if (imp == nullptr) return ConstAddressSetIteratorImplementationRef();
   *imp = *this;
   return ConstAddressSetIteratorImplementationRef(imp);
}

} // namespace qorvcommon
