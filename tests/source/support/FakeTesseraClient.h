// A system client for tests: a listener list that replays the current connection module to a new listener, real
// touch counters whose first touches and last releases are recorded, and connection modules announced by hand.
#pragma once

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
   Subscription touchChannelXY(int channel) override { return xy.touch(channel); }
   Subscription touchChannelCrossfade(int channel) override { return crossfade.touch(channel); }
   Subscription touchChannelSpread(int channel) override { return spread.touch(channel); }
   Subscription touchChannelRate(int channel) override { return rate.touch(channel); }
   Subscription touchMixLevel() override { return mixLevel.touch(0); }

   /** Makes the module the current one and tells every listener, last registered first. */
   void announce(ITesseraConnectionModule& module);

   std::vector<ITesseraClientSubscriber*> listeners;
   ITesseraConnectionModule* currentModule = nullptr;
   TouchCounter xy, crossfade, spread, rate, mixLevel;
   std::vector<TouchEvent> touchEvents;
};
