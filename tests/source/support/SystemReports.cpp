/*
 * Replays the gateway's recorded calls in order to find who is still subscribed, then calls each
 * of them on the caller's thread.
 */
#include "source/support/SystemReports.h"

#include <algorithm>
#include <vector>

using qorvcommon::IControlPointValueSubscriber;

int reportFromSystem(const AddressRecordingMixerGateway& gateway, const qorvcommon::ControlPointAddress& address,
                     const qorvcommon::ControlPointValue& value)
{
   // The gateway records each subscriber as the pointer it was given; they are turned back into that type.
   std::vector<const void*> subscribers;
   for (const auto& call : gateway.calls)
   {
      // A subscriber to several addresses is listed once, so it gets one callback. An add holds
      // its subscriber second, a removal first.
      if (call.name == "AddMixerSubscription" && call.second != nullptr &&
          std::find(subscribers.begin(), subscribers.end(), call.second) == subscribers.end())
         subscribers.push_back(call.second);
      else if (call.name == "RemoveAllMixerSubscriptions")
         subscribers.erase(std::remove(subscribers.begin(), subscribers.end(), call.first), subscribers.end());
   }
   // The list is finished before the first callback, so calls recorded meanwhile don't disturb
   // this loop.
   for (const void* s : subscribers)
      static_cast<IControlPointValueSubscriber*>(const_cast<void*>(s))->ControlPointValueUpdated(address, value);
   return static_cast<int>(subscribers.size());
}
