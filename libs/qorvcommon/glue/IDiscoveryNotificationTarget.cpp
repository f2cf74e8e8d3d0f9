/*
 * Keeps a target registered with at most one discovery module, from construction to destruction,
 * by routing every change through SetDiscoveryModule().
 */
#include "qorvcommon/glue/IDiscoveryNotificationTarget.h"

#include "qorvcommon/glue/CoreDiscoveryModule.h"

namespace qorvcommon
{

IDiscoveryNotificationTarget::IDiscoveryNotificationTarget(CoreDiscoveryModule* optModule)
{
   SetDiscoveryModule(optModule);
}

IDiscoveryNotificationTarget::~IDiscoveryNotificationTarget()
{
   SetDiscoveryModule(nullptr);
}

void IDiscoveryNotificationTarget::SetDiscoveryModule(CoreDiscoveryModule* module)
{
   if (module == _module) return;
   // _module names the old module during UnregisterTarget() and the new one during
   // RegisterTarget().
   if (_module) _module->UnregisterTarget(this);
   _module = module;
   if (_module) _module->RegisterTarget(this);
}

} // namespace qorvcommon
