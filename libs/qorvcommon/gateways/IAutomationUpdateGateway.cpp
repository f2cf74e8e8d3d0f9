/*
 * Moves a subscriber between gateways, unregistering from the old one before registering with the
 * new one; the destructor clears the link first, so the gateway is left through a saved pointer.
 */
#include "qorvcommon/gateways/IAutomationUpdateGateway.h"

namespace qorvcommon
{

IAutomationSubscriber::~IAutomationSubscriber()
{
   if (_automationGateway)
   {
      IAutomationUpdateGateway* old = _automationGateway;
      _automationGateway = nullptr;
      old->UnregisterSubscriber(this);
   }
}

void IAutomationSubscriber::SetAutomationGateway(IAutomationUpdateGateway* gateway)
{
   if (gateway == _automationGateway) return;
   if (_automationGateway) _automationGateway->UnregisterSubscriber(this);
   _automationGateway = gateway;
   if (_automationGateway) _automationGateway->RegisterSubscriber(this);
}

} // namespace qorvcommon
