/*
 * Attaches a control-point subscriber to one gateway at a time and detaches it on destruction,
 * clearing the link before it unregisters.
 */
#include "qorvcommon/gateways/IControlPointValueUpdateGateway.h"

namespace qorvcommon
{

IControlPointValueSubscriber::~IControlPointValueSubscriber()
{
   if (_mixerGateway)
   {
      IControlPointValueUpdateGateway* old = _mixerGateway;
      _mixerGateway = nullptr;
      old->UnregisterSubscriber(this);
   }
}

void IControlPointValueSubscriber::SetMixerGateway(IControlPointValueUpdateGateway* gateway, bool wantsBatchCompletions)
{
   // This return also skips wantsBatchCompletions, which is passed on only when the gateway
   // changes.
   if (gateway == _mixerGateway) return;
   if (_mixerGateway) _mixerGateway->UnregisterSubscriber(this);
   _mixerGateway = gateway;
   if (_mixerGateway) _mixerGateway->RegisterSubscriber(this, wantsBatchCompletions);
}

} // namespace qorvcommon
