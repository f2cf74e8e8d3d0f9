// Turns an archived address set into a new set of the kind its type code names, from one pool per kind.
#ifndef QORVCOMMON_SETS_CONTROLPOINTADDRESSSETFACTORY_H
#define QORVCOMMON_SETS_CONTROLPOINTADDRESSSETFACTORY_H

#include "qorvcommon/controlpoints/IControlPointAddressSet.h"
#include "qorvcommon/sets/SetFactoryCore.h"

namespace qorvcommon
{

class ControlPointAddressSetFactory
{
public:
   ControlPointAddressSetFactory();

   /** A new set restored from the archive; null (with one log line) for a code no address-set kind registered, and
    *  null when the kind refuses the archive; why (if given) then says why. Any thread. */
   AddressSetRef GetControlPointAddressSet(const corvid::Message& archive, corvid::status_t* why = nullptr);
   /** A new set of the code's kind built from no bytes, or null. */
   AddressSetRef GetControlPointAddressSet(corvid::uint32 typeCode);

   corvid::uint32 GetNumPools() const { return _core.GetNumPools(); }

private:
   SetFactoryCore<IControlPointAddressSet> _core;
};

/** The process-wide address-set factory; never null. */
ControlPointAddressSetFactory* GetDefaultAddressSetFactory();

} // namespace qorvcommon

#endif
