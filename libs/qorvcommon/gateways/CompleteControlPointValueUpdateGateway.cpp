#include "qorvcommon/gateways/CompleteControlPointValueUpdateGateway.h"

namespace qorvcommon
{

using corvid::Ref;

CompleteControlPointValueUpdateGateway::CompleteControlPointValueUpdateGateway(
    const IAccessPolicyProvider* policyProvider, IAutomationUpdateGateway* automationGateway,
    INetworkTransmitter* transmitter, void* cookie, uint32 chunkLimit)
    : BasicControlPointValueUpdateGateway(policyProvider, Ref<IControlPointValueUpdateGateway>(), automationGateway),
      _network(transmitter, Ref<IControlPointValueUpdateGateway>(), cookie, chunkLimit)
{
   // Neither link counts: the embedded gateway lives and dies with this object.
   SetProxy(Ref<IControlPointValueUpdateGateway>(&_network, false));
   _network.ProxyControlPointValueUpdateGateway::SetReverseProxy(Ref<IControlPointValueUpdateGateway>(this, false));
}

CompleteControlPointValueUpdateGateway::~CompleteControlPointValueUpdateGateway()
{
   // The hub part's destructor runs after the member is gone and must not reach it.
   _network.ProxyControlPointValueUpdateGateway::SetReverseProxy(Ref<IControlPointValueUpdateGateway>());
   ProxyControlPointValueUpdateGateway::SetProxy(Ref<IControlPointValueUpdateGateway>());
}

} // namespace qorvcommon
