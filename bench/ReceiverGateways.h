// Connection gateways that hand both links' replies to one receiver of the bench's own, and nothing else.
#pragma once

#include <new>

#include "qorvcommon/glue/CoreConnectionImplementation.h"

template <typename Receiver>
class ReceiverGateways : public qorvcommon::ICoreConnectionGateways
{
public:
   qorvcommon::IAutomationUpdateGateway* GetAutomationGateway() override { return nullptr; }
   qorvcommon::INetworkReceiver* GetAutomationReceiver() override { return &receiver; }
   qorvcommon::IControlPointValueUpdateGateway* GetMixerGateway() override { return nullptr; }
   qorvcommon::INetworkReceiver* GetMixerReceiver() override { return &receiver; }
   qorvcommon::INetworkDataGenerator* GetMixerDataGenerator() override { return nullptr; }
   void GatewayShutdown() override {}

   static qorvcommon::ICoreConnectionGateways* Make(qorvcommon::INetworkTransmitter&)
   {
      return new (std::nothrow) ReceiverGateways();
   }

   Receiver receiver;
};
