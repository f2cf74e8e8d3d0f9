// A connection module for tests whose two gateways record every call; the control-point gateway also keeps the
// addresses subscribed and the values set, in order.
#pragma once

#include <vector>

#include "support/RecordingAutomationGateway.h"
#include "support/RecordingControlPointGateway.h"
#include "tessera/ITesseraConnectionModule.h"

// Adds the addresses and values of mixer calls to what the base gateway records. The lists grow in
// call order until the test clears them, and clearing calls leaves subscribed and sent as they
// are, so a test clears each list it reads.
class AddressRecordingMixerGateway : public qorvcommon_test::RecordingControlPointGateway
{
public:
   struct Subscribed
   {
      qorvcommon::ControlPointAddress first;
      qorvcommon::ControlPointAddress last;
      // The set's own count, kept beside its two ends because first and last alone do not tell how
      // many addresses lie between.
      corvid::uint32 size;
   };
   struct Sent
   {
      qorvcommon::ControlPointAddress address;
      qorvcommon::ControlPointValue value;
      // Serves only to compare identity: it is untyped and does not keep the subscriber alive.
      const void* originator;
   };

   corvid::status_t AddMixerSubscription(const qorvcommon::IControlPointAddressSet& addresses,
                                         qorvcommon::IControlPointValueSubscriber* subscriber) override;
   corvid::status_t SetControlPointValues(const qorvcommon::IControlPointAddressSet& addresses,
                                          const qorvcommon::IControlPointValueSet& values,
                                          qorvcommon::IControlPointValueSubscriber* subscriber,
                                          qorvcommon::MixerFlags flags) override;

   /** The first address of each subscription, in order. */
   std::vector<qorvcommon::ControlPointAddress> subscribedAddresses() const;
   int countCalls(const std::string& name) const;

   std::vector<Subscribed> subscribed;
   std::vector<Sent> sent;
};

class FakeConnectionModule : public ITesseraConnectionModule
{
public:
   // Points into this module, so whoever keeps the gateway must let go of it before the module is
   // destroyed.
   qorvcommon::IControlPointValueUpdateGateway* GetMixerGateway() override { return &mixer; }
   qorvcommon::IAutomationUpdateGateway* GetAutomationGateway() override { return &automation; }

   AddressRecordingMixerGateway mixer;
   qorvcommon_test::RecordingAutomationGateway automation;
};
