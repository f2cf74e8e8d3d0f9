// The client's whole control-point chain in one object: the hub, with the network gateway built inside it and
// wired both ways. The connection feeds replies, link events and pending-data polls into it.
#ifndef QORVCOMMON_GATEWAYS_COMPLETECONTROLPOINTVALUEUPDATEGATEWAY_H
#define QORVCOMMON_GATEWAYS_COMPLETECONTROLPOINTVALUEUPDATEGATEWAY_H

#include "qorvcommon/gateways/BasicControlPointValueUpdateGateway.h"
#include "qorvcommon/gateways/NetworkControlPointValueUpdateGateway.h"
#include "qorvcommon/sets/ReceivedSetSpan.h"

namespace qorvcommon
{

class CompleteControlPointValueUpdateGateway : public BasicControlPointValueUpdateGateway,
                                               public INetworkReceiver,
                                               public INetworkDataGenerator
{
public:
   CompleteControlPointValueUpdateGateway(const IAccessPolicyProvider* policyProvider,
                                          IAutomationUpdateGateway* automationGateway, INetworkTransmitter* transmitter,
                                          void* cookie, uint32 chunkLimit);

   /** The embedded gateway dies before the hub part: both links between them are dropped first, quietly. */
   ~CompleteControlPointValueUpdateGateway() override;

   void BeginNetworkReceiveBatch(void* cookie) override { _network.BeginNetworkReceiveBatch(cookie); }
   /** A reply's sets are read, walked and freed under one span of the hub's ceiling (ReceivedSetSpan.h). */
   corvid::status_t MessageReceivedFromNetwork(const corvid::MessageRef& msg, void* cookie) override
   {
      const ReceivedSetSpan span(GetReceivedSetCpuCeiling());
      return _network.MessageReceivedFromNetwork(msg, cookie);
   }
   void EndNetworkReceiveBatch(void* cookie) override { _network.EndNetworkReceiveBatch(cookie); }
   void ConnectedToNetwork(void* cookie) override { _network.ConnectedToNetwork(cookie); }
   void DisconnectedFromNetwork(void* cookie) override { _network.DisconnectedFromNetwork(cookie); }

   bool HasPendingData() const override { return _network.HasPendingData(); }
   void GeneratePendingData() override { _network.GeneratePendingData(); }

   NetworkControlPointValueUpdateGateway& GetNetworkGateway() { return _network; }

private:
   NetworkControlPointValueUpdateGateway _network;
};

} // namespace qorvcommon

#endif
