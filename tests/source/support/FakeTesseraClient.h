// A system client for tests: a listener list that replays the current connection module to a new listener, real
// touch counters whose first touches and last releases are recorded and reported to the listeners (last registered
// first, as the client does), and connection modules, interfaces and a lost system announced by hand.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tessera/ITesseraClient.h"
#include "util/TouchCounter.h"

class FakeTesseraClient : public ITesseraClient
{
public:
   struct TouchEvent
   {
      bool activated;
      int channel;
      TesseraTouch::Subject subject;
      bool operator==(const TouchEvent&) const = default;
   };

   FakeTesseraClient();

   void addListener(ITesseraClientSubscriber* listener) override;
   void removeListener(ITesseraClientSubscriber* listener) override;
   void connectWithSystemName(juce::StringRef systemName) override { nameConnects.emplace_back(systemName.text); }
   bool connectWithIpAddress(juce::StringRef addressText) override
   {
      addressConnects.emplace_back(addressText.text);
      return addressAccepted;
   }
   bool isConnected() const override { return connected; }
   Subscription touchChannelXY(int channel) override { return xy.touch(channel); }
   Subscription touchChannelCrossfade(int channel) override { return crossfade.touch(channel); }
   Subscription touchChannelSpread(int channel) override { return spread.touch(channel); }
   Subscription touchChannelRate(int channel) override { return rate.touch(channel); }
   Subscription touchMixLevel() override { return mixLevel.touch(0); }

   /** Makes the module the current one and tells every listener, last registered first. */
   void announce(ITesseraConnectionModule& module);
   /** Tells every listener whether any interface can carry discovery; a later listener is told false while none
    *  can. */
   void reportDiscoveryInterfaces(bool anyCanCarry);
   /** Tells every listener that the system is lost (or none is, when it is not lost); a later listener is told
    *  while one is. */
   void reportLostSystem(const ITesseraClientSubscriber::LostSystem& lost);

   std::vector<ITesseraClientSubscriber*> listeners;
   /** Connect requests in the order made; the address result and the connection state are set by the test. */
   std::vector<juce::String> nameConnects, addressConnects;
   bool addressAccepted = true;
   bool connected = false;
   ITesseraConnectionModule* currentModule = nullptr;
   bool noDiscoveryInterface = false;
   ITesseraClientSubscriber::LostSystem lostSystem;
   TouchCounter xy, crossfade, spread, rate, mixLevel;
   std::vector<TouchEvent> touchEvents;

private:
   void callListenersBackwards(const std::function<void(ITesseraClientSubscriber&)>& call);
};
