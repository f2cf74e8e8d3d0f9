#include "qorvcommon/sets/TableSets.h"

#include "qorvcommon/sets/SetKindRegistry.h"

using namespace corvid;

namespace qorvcommon
{

// Archives of either address-table kind read back as a table of pending values; 'cvi2' is known, but its kind
// refuses every archive, so table value sets never come out of a factory.
static const SetKindRegistration _addressRegistration(SetFamily::ADDRESS_SETS, TABLE_ADDRESS_SET_TYPE_CODE,
                                                      MakeSetPool<TableAddressSet<ControlPointValue>>);
static const SetKindRegistration _valueRegistration(SetFamily::VALUE_SETS, TABLE_VALUE_SET_TYPE_CODE,
                                                    MakeSetPool<TableValueSet<ControlPointAddress>>);

namespace table_sets_detail
{

// Defined here rather than inline so that every program using a table set also links the registrations above.
uint32 AddressListSize(uint32 n)
{
   const uint64 size = 4 + static_cast<uint64>(ControlPointAddress::FlattenedSize()) * n;
   return (size > 0xFFFFFFFFull) ? 0xFFFFFFFFu : static_cast<uint32>(size);
}

void FlattenAddressList(const IControlPointAddressSet& set, uint8* buffer)
{
   if (FlattenControlPointAddressesToBuffer(set, buffer).IsError())
      memset(buffer, 0, set.FlattenedSize()); // reads back as an empty list
}

} // namespace table_sets_detail

} // namespace qorvcommon
