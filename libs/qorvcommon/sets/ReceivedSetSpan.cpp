/*
 * Measures the processor time spent since the span's first clock read and compares it, with the
 * share for freeing added, with the ceiling.
 */
#include "qorvcommon/sets/ReceivedSetSpan.h"

#include "qorvcommon/util/FormattedText.h"

using namespace corvid;

namespace qorvcommon
{

bool ReceivedSetSpan::ReadClock()
{
   _untilClock = RECEIVED_SET_READS_PER_CLOCK_READ;
   if (_over) return false;
   const uint64 now = GetThreadCpuTime64();
   _numClockReads++;
   if (_numClockReads == 1)
   {
      _start = now;
      return true;
   }
   // The freeing share is added before comparing: 1600 ns of reading count as 1600 + 100 * 4 =
   // 2000 ns.
   _over = (WithFreeing((now > _start) ? (now - _start) : 0) > _ceiling);
   return !_over;
}

uint64 ReceivedSetSpan::GetCeilingLeftForWalk()
{
   if (_numClockReads == 0) return _ceiling;
   const uint64 now = GetThreadCpuTime64();
   _numClockReads++;
   const uint64 spent = WithFreeing((now > _start) ? (now - _start) : 0);
   return (spent < _ceiling) ? (_ceiling - spent) : 0;
}

String ReceivedSetSpan::DescribeRefusal() const
{
   return FormattedText("%.3g s of processor time", static_cast<double>(_ceiling) * 1e-9);
}

} // namespace qorvcommon
