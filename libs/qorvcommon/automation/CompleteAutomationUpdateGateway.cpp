#include "qorvcommon/automation/CompleteAutomationUpdateGateway.h"

namespace qorvcommon
{

CompleteAutomationUpdateGateway::CompleteAutomationUpdateGateway(const IAccessPolicyProvider* provider,
                                                                 bool plainProtocol, bool trackBatches,
                                                                 INetworkTransmitter* transmitter, void* cookie)
    : BasicAutomationUpdateGateway(provider, nullptr, plainProtocol), _reducer(nullptr),
      _network(plainProtocol, trackBatches, transmitter, cookie)
{
   IAutomationSubscriber::SetAutomationGateway(&_reducer);
   static_cast<IAutomationSubscriber&>(_reducer).SetAutomationGateway(&_network);
}

CompleteAutomationUpdateGateway::~CompleteAutomationUpdateGateway()
{
   // Members go before the base: unhook them quietly, nothing is sent from a dying chain.
   _network.UnregisterSubscriber(&_reducer);
   _reducer.ForgetAutomationGateway();
   _reducer.SetProxy(nullptr);
   IAutomationSubscriber::AutomationGatewayShuttingDown(); // the basic part's link only, not its subscribers
}

void CompleteAutomationUpdateGateway::GatewayShutdown()
{
   _network.GatewayShutdown();
   _reducer.GatewayShutdown();
   BasicAutomationUpdateGateway::GatewayShutdown();
}

} // namespace qorvcommon
