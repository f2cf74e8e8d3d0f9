/*
 * Pairs each counted touch with a handle whose action calls release() for the same channel.
 */
#include "util/TouchCounter.h"

#include "util/PluginLog.h"

Subscription TouchCounter::touch(int channel)
{
   int& count = counts[channel];
   const int old = count++;
   // The count is already raised here, so a touch made inside the callback activates nothing
   // again.
   if (old == 0 && onTouchActivated) onTouchActivated(channel);
   return Subscription([this, channel] { release(channel); });
}

int TouchCounter::getTouchCountForChannel(int channel)
{
   return counts[channel];
}

void TouchCounter::release(int channel)
{
   int& count = counts[channel];
   const int old = count--;
   if (old == 1 && onTouchReleased) onTouchReleased(channel);
   if (old - 1 < 0) TESSERIX_LOG_WARN("Touch for channel {} over released!", channel);
}
