/*
 * Passes lookups by archive or by bare type code straight to one SetFactoryCore, which the
 * constructor sets up for the address-set family.
 */
#include "qorvcommon/sets/ControlPointAddressSetFactory.h"
#include "corvid/util/ProcessWide.h"

using namespace corvid;

namespace qorvcommon
{

ControlPointAddressSetFactory::ControlPointAddressSetFactory()
    : _core(SetFamily::ADDRESS_SETS, "GetControlPointAddressSet")
{
}

AddressSetRef ControlPointAddressSetFactory::GetControlPointAddressSet(const Message& archive, status_t* why)
{
   return _core.GetSet(archive, why);
}

AddressSetRef ControlPointAddressSetFactory::GetControlPointAddressSet(uint32 typeCode)
{
   return _core.GetSet(typeCode);
}

static ProcessWide<ControlPointAddressSetFactory> _defaultControlPointAddressSetFactory;

// The pointer leads into the process-wide holder, so callers share its pools and must not delete
// it.
ControlPointAddressSetFactory* GetDefaultAddressSetFactory()
{
   return &_defaultControlPointAddressSetFactory.Get();
}

} // namespace qorvcommon
