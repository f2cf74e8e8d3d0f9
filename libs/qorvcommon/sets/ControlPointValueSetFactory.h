// Turns an archived value set into a new set of the kind its type code names, from one pool per kind.
#ifndef QORVCOMMON_SETS_CONTROLPOINTVALUESETFACTORY_H
#define QORVCOMMON_SETS_CONTROLPOINTVALUESETFACTORY_H

#include "qorvcommon/controlpoints/IControlPointValueSet.h"
#include "qorvcommon/sets/SetFactoryCore.h"

namespace qorvcommon
{

class ControlPointValueSetFactory
{
public:
   ControlPointValueSetFactory();

   /** A new set restored from the archive; null (with one log line) for a code no value-set kind registered, and
    *  null when the kind refuses the archive; why (if given) then says why. Any thread. */
   ValueSetRef GetControlPointValueSet(const corvid::Message& archive, corvid::status_t* why = nullptr);
   /** A new set of the code's kind built from no bytes, or null. */
   ValueSetRef GetControlPointValueSet(corvid::uint32 typeCode);

   corvid::uint32 GetNumPools() const { return _core.GetNumPools(); }

private:
   SetFactoryCore<IControlPointValueSet> _core;
};

/** The process-wide value-set factory; never null. */
ControlPointValueSetFactory* GetDefaultValueSetFactory();

} // namespace qorvcommon

#endif
