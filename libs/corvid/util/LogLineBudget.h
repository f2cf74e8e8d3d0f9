// One cell rate of log lines: a burst at once, then so many a second (or one line each interval, for rates below one a
// second), on the caller's clock (microseconds, rising; one that goes back costs at most a burst's wait).
// PeerLogLimiter keeps one for each sender address and one for all of them; whoever else rates lines that outside input
// causes keeps one per source of such lines.
#ifndef CORVID_UTIL_LOGLINEBUDGET_H
#define CORVID_UTIL_LOGLINEBUDGET_H

#include "corvid/support/CorvidSupport.h"

namespace corvid
{

class LogLineBudget
{
public:
   /** Whether a line at now is within the burst and the rate (spends nothing). */
   bool IsWithin(uint64 now, uint32 burst, uint32 perSecond);

   /** Counts one line at now against the rate. */
   void Spend(uint64 now, uint32 perSecond);

   /** IsWithin() and Spend() at one line each interval (microseconds, more than 0). */
   bool IsWithinEvery(uint64 now, uint32 burst, uint64 interval);
   void SpendEvery(uint64 now, uint64 interval);

   /** IsWithin, and when it is, Spend. */
   bool TakeLine(uint64 now, uint32 burst, uint32 perSecond)
   {
      if (!IsWithin(now, burst, perSecond)) return false;
      Spend(now, perSecond);
      return true;
   }

private:
   uint64 _nextLineTime = 0; // when the next line would be on time (0: none yet)
};

} // namespace corvid

#endif
