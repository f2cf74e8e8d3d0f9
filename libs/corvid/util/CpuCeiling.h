// The processor time a budgeted call may take on its thread, whatever its budget's units say. A budget charges each
// kind of work what its costliest shape was measured to cost, which keeps refusals exact and the same on any machine;
// a shape that nobody measured may cost more than it is charged. Beside the units, the call reads its thread's
// processor clock (CLOCK_THREAD_CPUTIME_ID: the time the thread ran, not wall time, so other threads' work does not
// count) after every so many units of its work, and is stopped once the clock passed the ceiling, a little above where
// the units refuse. It then stops only what the units under-charge, and ordinary calls answer as before.
//
// The clock is read first once a call has charged its first interval of units, and from then on once an interval,
// so that a call that stays under one interval (most of them) never reads it, and a longer one reads it every few
// milliseconds of its work: a read costs about a microsecond. A call may be done in spans with other work of the
// thread between them (an OSC packet's messages run when each comes due, and call the methods they matched between
// them): only spans count. Once the call has read the clock, each later span reads it again at its first look, and
// counts from there to its end (two reads a span, for a call long enough to read it at all).
//
// A budget that counts its units down itself (CeilingBudget) folds the ceiling into its own comparison: one countdown
// to whichever comes first, the end of its units or the next read of the clock, so that a charge that reaches neither
// costs what a budget without a ceiling costs, one comparison and one subtraction.
#ifndef CORVID_UTIL_CPUCEILING_H
#define CORVID_UTIL_CPUCEILING_H

#include "corvid/support/CorvidSupport.h"

namespace corvid
{

/** This thread's processor time, in nanoseconds. */
uint64 GetThreadCpuTime64();

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define CORVID_CPU_CEILING_SLOW_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__OPTIMIZE__)
#ifndef CORVID_CPU_CEILING_SLOW_BUILD
#define CORVID_CPU_CEILING_SLOW_BUILD 1
#endif
#endif

/** A call's ceiling, in nanoseconds of its thread's processor time: 1.5 s, where the budgets refuse after about a
 *  second of their costliest work in an optimised build. Code built without optimisation or under a sanitizer does
 *  the same work many times slower, so there it is 64 times that: the ceiling stops no call that it would let
 *  through optimised, and the budgets' refusals stay exact in the tests. */
#ifdef CORVID_CPU_CEILING_SLOW_BUILD
inline constexpr uint64 DEFAULT_CPU_CEILING_NANOS = 64ULL * 1500000000ULL;
#else
inline constexpr uint64 DEFAULT_CPU_CEILING_NANOS = 1500000000ULL;
#endif

/** The ceiling for work that a peer's input causes on a host's message thread (a plug-in's), where a stall of more
 *  than a few tens of milliseconds is one its user sees: 30 ms, a fiftieth of the default (64 times that, 1.9 s, where
 *  the default is 64 times larger too). */
inline constexpr uint64 MESSAGE_THREAD_CPU_CEILING_NANOS = DEFAULT_CPU_CEILING_NANOS / 50;

/** One call's ceiling: follows what is left of the call's budget of units (which only goes down), reads the clock
 *  once an interval of them was spent since the last read, and says when the call is past its ceiling (and from then
 *  on). Copyable; used by one thread at a time. */
class CpuCeiling
{
public:
   /** ceilingNanos of processor time, the clock read once every unitsPerRead units of a budget of budgetUnits. */
   constexpr CpuCeiling(uint64 ceilingNanos, uint64 unitsPerRead, uint64 budgetUnits)
   {
      Reset(ceilingNanos, unitsPerRead, budgetUnits);
   }

   /** Starts over, as if made anew with these (in place: a record that is used again). */
   constexpr void Reset(uint64 ceilingNanos, uint64 unitsPerRead, uint64 budgetUnits)
   {
      _ceiling = ceilingNanos;
      _unitsPerRead = (unitsPerRead > 0) ? unitsPerRead : 1;
      _readBelow = (budgetUnits > _unitsPerRead) ? (budgetUnits - _unitsPerRead) : 0;
      _spanStart = 0;
      _counted = 0;
      _numReads = 0;
      _inSpan = false;
      _over = false;
   }

   /** Whether the call is past its ceiling, left being what its budget has left: one comparison, and a read of the
    *  clock when another interval was spent. */
   bool IsPast(uint64 left) { return (left < _readBelow) && (ReadClock(left)); }

   /** Ends a span of the call: its time up to now counts, and the thread's work until the next span does not (the
    *  next span's first look reads the clock, when this one did). */
   void EndSpan()
   {
      if (_inSpan) EndSpanAux();
   }

   /** Whether the call went past its ceiling. */
   bool IsOver() const { return _over; }

   /** The ceiling, in nanoseconds. */
   uint64 GetCeiling() const { return _ceiling; }

   /** The processor time counted so far, in nanoseconds: the ended spans, and the one under way up to its last
    *  read. */
   uint64 GetCounted() const { return _counted; }

   /** How often the clock was read (for tests and benchmarks). */
   uint32 GetNumReads() const { return _numReads; }

   /** What is left when the clock is read next: a look with less left reads it (all ones: the next look does). */
   constexpr uint64 GetReadPoint() const { return _readBelow; }

   /** Whether a span under way has read the clock (and its end reads it again). */
   bool IsInSpan() const { return _inSpan; }

private:
   /** Reads the clock; true when the call is past its ceiling. */
   bool ReadClock(uint64 left);
   void EndSpanAux();

   uint64 _ceiling = 0;
   uint64 _unitsPerRead = 1;
   uint64 _readBelow = 0; // the clock is read once what is left falls below this (all ones: at the next look)
   uint64 _spanStart = 0; // the clock at the span's last read
   uint64 _counted = 0;   // up to the last read
   uint32 _numReads = 0;
   bool _inSpan = false; // a span under way has read the clock
   bool _over = false;
};

/** A budget of units with its ceiling of processor time: Take() charges units while they fit and the call is under
 *  its ceiling. One countdown runs to whichever comes first, the budget's end or the next read of the clock; a charge
 *  that reaches neither is one comparison and one subtraction, and the rest (the exact refusal by units, the clock's
 *  read, the ceiling's refusal) is out of line. Copyable; used by one thread at a time. */
class CeilingBudget
{
public:
   /** units to spend, with a ceiling of ceilingNanos of processor time, the clock read once every unitsPerRead units.
    */
   constexpr CeilingBudget(uint64 units, uint64 ceilingNanos, uint64 unitsPerRead)
   {
      Reset(units, ceilingNanos, unitsPerRead);
   }

   /** Starts over, as if made anew with these (in place: a record that is used again). */
   constexpr void Reset(uint64 units, uint64 ceilingNanos, uint64 unitsPerRead)
   {
      _ceiling.Reset(ceilingNanos, unitsPerRead, units);
      _beyond = _ceiling.GetReadPoint();
      _untilLook = units - _beyond;
      _flags = 0;
   }

   /** Takes units; false when they do not fit in what is left, the budget is closed, or the call is past its ceiling
    *  (the budget is then left as it was). */
   [[gnu::always_inline]] bool Take(uint64 units)
   {
      if (units < _untilLook)
      {
         _untilLook -= units;
         return true;
      }
      return TakeAux(units);
   }

   /** Units not yet taken. */
   uint64 GetLeft() const { return _untilLook + _beyond; }

   /** Leaves nothing to take (a refusal that spends the budget): only takes of nothing fit from now on. */
   void Drain()
   {
      _beyond = 0;
      _untilLook = 0;
   }

   /** Refuses every later take, what is left staying as it is. */
   void Close()
   {
      _flags |= CLOSED;
      _beyond += _untilLook;
      _untilLook = 0;
   }

   /** Whether Close() was called. */
   bool IsClosed() const { return (_flags & CLOSED) != 0; }

   /** Ends a span of the call (CpuCeiling::EndSpan()), and says whether the budget is closed: one look at both when
    *  the span never read the clock. */
   bool EndSpan() { return (_flags != 0) && (EndSpanAux()); }

   /** Whether the call went past its ceiling. */
   bool IsOverCeiling() const { return _ceiling.IsOver(); }

   /** The ceiling, with the time it counted and its reads. */
   const CpuCeiling& GetCeiling() const { return _ceiling; }

private:
   enum : uint8
   {
      CLOSED = 1,
      IN_SPAN = 2, // a span under way has read the clock (the ceiling's own flag, kept beside the other)
   };

   bool TakeAux(uint64 units);
   /** EndSpan() when a flag is set. */
   bool EndSpanAux();

   CpuCeiling _ceiling{0, 1, 0};
   uint64 _beyond = 0;    // what is left past the countdown's end: the ceiling's read point, or all of it when the next
                          // take must look (closed, past the ceiling, a span ended)
   uint64 _untilLook = 0; // units that may be taken before a take must look at the rest
   uint8 _flags = 0;
};

} // namespace corvid

#endif
