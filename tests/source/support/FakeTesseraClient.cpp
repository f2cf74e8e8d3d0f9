/*
 * Links the touch counters and the test's hand-made announcements to the listener list. Each state
 * change is stored before the listeners are called, so a listener added during the round gets the
 * new state from addListener. Touch events are likewise recorded before the listeners hear of
 * them.
 */
#include "source/support/FakeTesseraClient.h"

#include <algorithm>

FakeTesseraClient::FakeTesseraClient()
{
   // The subject is captured by value because bind's parameter is gone when the counter calls
   // back. The callbacks also hold this, so the client must stay at its address.
   const auto bind = [this](TouchCounter& counter, TesseraTouch::Subject subject)
   {
      counter.onTouchActivated = [this, subject](int channel)
      {
         touchEvents.push_back({true, channel, subject});
         callListenersBackwards([&](ITesseraClientSubscriber& l) { l.tesseraTouchActivated(channel, subject); });
      };
      counter.onTouchReleased = [this, subject](int channel)
      {
         touchEvents.push_back({false, channel, subject});
         callListenersBackwards([&](ITesseraClientSubscriber& l) { l.tesseraTouchReleased(channel, subject); });
      };
   };
   bind(xy, TesseraTouch::Subject::XY);
   bind(crossfade, TesseraTouch::Subject::CROSSFADE);
   bind(spread, TesseraTouch::Subject::SPREAD);
   bind(rate, TesseraTouch::Subject::RATE);
   bind(mixLevel, TesseraTouch::Subject::MIXLEVEL);
}

void FakeTesseraClient::addListener(ITesseraClientSubscriber* listener)
{
   if (listener == nullptr) return;
   // A listener added twice is kept once, yet the state below is replayed to it each time.
   if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) listeners.push_back(listener);
   if (currentModule) listener->coreConnectionModuleCreated(*currentModule);
   if (noDiscoveryInterface) listener->discoveryInterfacesChanged(false);
   if (lostSystem.isLost()) listener->lostSystemChanged(lostSystem);
}

void FakeTesseraClient::removeListener(ITesseraClientSubscriber* listener)
{
   listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void FakeTesseraClient::announce(ITesseraConnectionModule& module)
{
   currentModule = &module;
   callListenersBackwards([&](ITesseraClientSubscriber& l) { l.coreConnectionModuleCreated(module); });
}

void FakeTesseraClient::reportDiscoveryInterfaces(bool anyCanCarry)
{
   // Stored inverted, so the initial false means there is nothing to replay.
   noDiscoveryInterface = !anyCanCarry;
   callListenersBackwards([&](ITesseraClientSubscriber& l) { l.discoveryInterfacesChanged(anyCanCarry); });
}

void FakeTesseraClient::reportLostSystem(const ITesseraClientSubscriber::LostSystem& lost)
{
   lostSystem = lost;
   callListenersBackwards([&](ITesseraClientSubscriber& l) { l.lostSystemChanged(lost); });
}

void FakeTesseraClient::callListenersBackwards(const std::function<void(ITesseraClientSubscriber&)>& call)
{
   // A listener may leave the list from inside its call.
   for (std::size_t i = listeners.size(); i > 0; --i)
   {
      // The clamp keeps the index inside a shrunken list. With three listeners, if the first call
      // removes two, i is 2 and the size 1, so index 0 is called instead of 1.
      if (listeners.empty()) break;
      call(*listeners[std::min(i - 1, listeners.size() - 1)]);
   }
}
