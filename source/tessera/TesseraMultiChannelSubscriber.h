// Follows the names of the system's first 32 channels and reports each one; moves its subscription to the gateway
// of every new connection module.
#pragma once

#include <juce_core/juce_core.h>

#include "qorvcommon/gateways/IControlPointValueUpdateGateway.h"
#include "tessera/ITesseraClient.h"
#include "util/LogRate.h"

class TesseraMultiChannelSubscriber : public qorvcommon::IControlPointValueSubscriber, public ITesseraClientSubscriber
{
public:
   static constexpr int numChannels = 32;

   explicit TesseraMultiChannelSubscriber(ITesseraClient& client);
   ~TesseraMultiChannelSubscriber() override;

   TesseraMultiChannelSubscriber(const TesseraMultiChannelSubscriber&) = delete;
   TesseraMultiChannelSubscriber& operator=(const TesseraMultiChannelSubscriber&) = delete;

   void ControlPointValueUpdated(const qorvcommon::ControlPointAddress& address,
                                 const qorvcommon::ControlPointValue& value) override;

   /** Called once for every name the gateway delivers. */
   virtual void tesseraChannelNameUpdated(int channelIndex, juce::StringRef name)
   {
      (void)channelIndex;
      (void)name;
   }

   void coreConnectionModuleCreated(ITesseraConnectionModule& module) override;

private:
   ITesseraClient& client;
   LogRate logRate; // of the lines that the names delivered cause
};
