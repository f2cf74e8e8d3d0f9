// Counts the touches held on one control per channel and reports only the first touch and the last release, so
// that the host sees one change gesture however many sources hold the control.
#pragma once

#include <functional>
#include <map>

#include "util/Subscription.h"

class TouchCounter
{
public:
   TouchCounter() = default;
   TouchCounter(const TouchCounter&) = delete;
   TouchCounter& operator=(const TouchCounter&) = delete;

   /** Called when a channel's count goes from 0 to 1. */
   std::function<void(int channel)> onTouchActivated;

   /** Called when a channel's count goes from 1 back to 0. */
   std::function<void(int channel)> onTouchReleased;

   /** Counts one touch; the returned handle gives it back. The counter must outlive every handle it gave out. */
   Subscription touch(int channel);

   /** Touches held on the channel; 0 for a channel never touched. */
   int getTouchCountForChannel(int channel);

   /** Gives back one touch, as a handle's action does. A release without a touch is logged and counted, so the
    *  next touch of that channel reports no activation. */
   void release(int channel);

private:
   std::map<int, int> counts;
};
