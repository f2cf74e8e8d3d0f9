#include "qorvcommon/sets/ControlPointValueSetFactory.h"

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

static ControlPointValueSetFactory _defaultControlPointValueSetFactory;

ControlPointValueSetFactory* GetDefaultValueSetFactory()
{
   return &_defaultControlPointValueSetFactory;
}

} // namespace qorvcommon
