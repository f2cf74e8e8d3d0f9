// One received message's sets on its receiver's thread, from the first byte read to the last set freed, under one
// ceiling of processor time (the receiver owner's, as for SetWalkBudget.h). The owner opens a span around the handing
// on of a message; each set that a union reads from outside is charged to the span open on its thread, and the walk
// of the sets takes what the reading left of the ceiling. Freeing what was read costs the thread a share of what
// reading it did: every nanosecond of reading counts a quarter more (RECEIVED_SET_FREE_SHARE_SIXTEENTHS), set aside for
// the freeing, so that a message refused while its sets are read or walked costs its thread the ceiling at most, its
// freeing included.
//
// As CpuCeiling does, the span reads the thread's clock only once an interval of sets was read, and once an interval
// from then on: a message of a few sets never reads it, and the reading before the first read is not counted (at most
// an interval of it, under a millisecond optimised).
#ifndef QORVCOMMON_SETS_RECEIVEDSETSPAN_H
#define QORVCOMMON_SETS_RECEIVEDSETSPAN_H

#include "corvid/support/NotCopyable.h"
#include "corvid/util/CpuCeiling.h"
#include "corvid/util/String.h"

namespace qorvcommon
{

/** Sets read between two reads of the thread's clock. */
inline constexpr corvid::uint32 RECEIVED_SET_READS_PER_CLOCK_READ = 4096;

/** What freeing a set costs for what reading it cost, in sixteenths, with room to spare (measured: a tree of 131 071
 *  unions and boxes frees in 0.06 to 0.13 of its reading time, optimised and under AddressSanitizer). */
inline constexpr corvid::uint64 RECEIVED_SET_FREE_SHARE_SIXTEENTHS = 4;

class ReceivedSetSpan : private corvid::NotCopyable
{
public:
   /** Opens the span on this thread, with that ceiling (a span opened inside another is the current one until it
    *  closes). */
   explicit ReceivedSetSpan(corvid::uint64 ceilingNanos) : _ceiling(ceilingNanos), _outer(_current) { _current = this; }
   ~ReceivedSetSpan() { _current = _outer; }

   /** The span open on this thread, or null. */
   static ReceivedSetSpan* GetCurrent() { return _current; }

   /** Charges one set read from outside to the span open on this thread: false once the reading, with what freeing it
    *  will cost, is past the ceiling (and from then on). True where no span is open. */
   static bool ChargeSetRead()
   {
      ReceivedSetSpan* span = _current;
      return (span == nullptr) || (span->ChargeRead());
   }

   /** The processor time the walk of the sets may take: the ceiling less the reading counted so far and the share set
    *  aside for freeing it (a read of the clock, once the reading has read it). */
   corvid::uint64 GetCeilingLeftForWalk();

   corvid::uint64 GetCeiling() const { return _ceiling; }
   bool IsRefused() const { return _over; }
   /** "N s of processor time", for a log line. */
   corvid::String DescribeRefusal() const;

   /** Sets charged so far, and reads of the clock (for tests and benchmarks). */
   corvid::uint64 GetNumSetsRead() const { return _numSetsRead; }
   corvid::uint32 GetNumClockReads() const { return _numClockReads; }

private:
   bool ChargeRead()
   {
      _numSetsRead++;
      if (--_untilClock != 0) return !_over;
      return ReadClock();
   }
   bool ReadClock();
   /** What reading for that long costs, its freeing included. */
   static corvid::uint64 WithFreeing(corvid::uint64 readNanos)
   {
      return readNanos + (readNanos / 16) * RECEIVED_SET_FREE_SHARE_SIXTEENTHS;
   }

   const corvid::uint64 _ceiling;
   ReceivedSetSpan* const _outer;
   corvid::uint64 _numSetsRead = 0;
   corvid::uint64 _start = 0; // the clock at its first read
   corvid::uint32 _untilClock = RECEIVED_SET_READS_PER_CLOCK_READ;
   corvid::uint32 _numClockReads = 0;
   bool _over = false;

   static inline thread_local ReceivedSetSpan* _current = nullptr;
};

} // namespace qorvcommon

#endif
