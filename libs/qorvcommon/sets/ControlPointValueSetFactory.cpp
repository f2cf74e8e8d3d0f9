/*
 * Forwards lookups by archive or by bare type code to a SetFactoryCore that the constructor sets
 * up for the value-set family.
 */
#include "qorvcommon/sets/ControlPointValueSetFactory.h"
#include "corvid/util/ProcessWide.h"

using namespace corvid;

namespace qorvcommon
{

ControlPointValueSetFactory::ControlPointValueSetFactory() : _core(SetFamily::VALUE_SETS, "GetControlPointValueSet") {}

ValueSetRef ControlPointValueSetFactory::GetControlPointValueSet(const Message& archive, status_t* why)
{
   return _core.GetSet(archive, why);
}

ValueSetRef ControlPointValueSetFactory::GetControlPointValueSet(uint32 typeCode)
{
   return _core.GetSet(typeCode);
}

static ProcessWide<ControlPointValueSetFactory> _defaultControlPointValueSetFactory;

// The object stays owned by the process-wide holder; callers share it and must not delete it.
ControlPointValueSetFactory* GetDefaultValueSetFactory()
{
   return &_defaultControlPointValueSetFactory.Get();
}

} // namespace qorvcommon
