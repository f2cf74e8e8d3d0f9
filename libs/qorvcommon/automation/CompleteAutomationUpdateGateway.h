// The client's whole automation chain in one object: a basic gateway for the local subscribers, a reducer below
// it and the network gateway at the bottom, fed by the connection as its network receiver.
#ifndef QORVCOMMON_AUTOMATION_COMPLETEAUTOMATIONUPDATEGATEWAY_H
#define QORVCOMMON_AUTOMATION_COMPLETEAUTOMATIONUPDATEGATEWAY_H

#include "qorvcommon/automation/BasicAutomationUpdateGateway.h"
#include "qorvcommon/automation/NetworkAutomationUpdateGateway.h"
#include "qorvcommon/automation/ReducerAutomationUpdateGateway.h"

namespace qorvcommon
{

class CompleteAutomationUpdateGateway : public BasicAutomationUpdateGateway, public INetworkReceiver
{
public:
   CompleteAutomationUpdateGateway(const IAccessPolicyProvider* provider, bool plainProtocol, bool trackBatches,
                                   INetworkTransmitter* transmitter, void* cookie);

   /** Drops the links between the embedded parts without calling through them, so that tearing down never
    *  reaches a part already destroyed, whether or not GatewayShutdown() ran first. */
   ~CompleteAutomationUpdateGateway() override;

   /** Shuts the network gateway down, then the reducer, then the basic part; no link remains afterwards. */
   void GatewayShutdown() override;

   void BeginNetworkReceiveBatch(void* cookie) override { _network.BeginNetworkReceiveBatch(cookie); }
   corvid::status_t MessageReceivedFromNetwork(const corvid::MessageRef& msg, void* cookie) override
   {
      return _network.MessageReceivedFromNetwork(msg, cookie);
   }
   void EndNetworkReceiveBatch(void* cookie) override { _network.EndNetworkReceiveBatch(cookie); }
   void ConnectedToNetwork(void* cookie) override { _network.ConnectedToNetwork(cookie); }
   void DisconnectedFromNetwork(void* cookie) override { _network.DisconnectedFromNetwork(cookie); }

   ReducerAutomationUpdateGateway& GetReducer() { return _reducer; }
   NetworkAutomationUpdateGateway& GetNetworkGateway() { return _network; }

private:
   ReducerAutomationUpdateGateway _reducer;
   NetworkAutomationUpdateGateway _network;
};

} // namespace qorvcommon

#endif
