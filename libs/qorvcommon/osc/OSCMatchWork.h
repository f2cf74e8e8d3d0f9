// The work that matching a received packet's addresses against an address space may cost: one budget for a message,
// or for a bundle with every bundle nested in it, shared by every container and method its addresses are matched
// against. A sender can then make the receiver spend at most one budget on each datagram, however its addresses and
// the methods' names are built.
//
// Each kind of work is charged what its costliest shape was measured to cost (qorvcommon_OSCWorstPacketBench, an
// optimised build; bench/README.md): a unit is about a quarter of a nanosecond of that work, so cheap work (a byte
// read) does not use up what dear work (a method visited in a table the caches do not hold) needs: 2^32 units are
// about a second of the costliest packet's processor time (measured at load 7 to 12: 0.6 to 0.9 s for 2 KB lists,
// sets and runs of stars with sets or lists against names their members match, of a and b or drawn at random from a
// to c, for "/*/*/*/*/*/*/*/*" against 650 000 methods of eight segments, and for bundles of "/q*", "/*c" or "/*"
// against a million methods or names of 200 characters; shapes cheaper than their kind's costliest end sooner).
//
// The work also has a ceiling of processor time (corvid::CpuCeiling, 1.5 s), which stops what the units
// under-charge the same way, and which is the guarantee of time. The budget, 2^33 units, is sized so that the units
// refuse no ordinary packet: twice the 2^32 that packets had when a step was charged 10 units and a visit 742, as no
// charge is more than 1.8 times what it was then (a step, 18 for 10). The units refuse no packet that those let
// through, and the costliest shapes are stopped by the ceiling, at 1.5 s, before their units run out. "/*" reaches
// every one of a million methods for a quarter of the budget; no wildcard address gets through more than about 8.6
// million methods, and an exact address is found in any table.
#ifndef QORVCOMMON_OSC_OSCMATCHWORK_H
#define QORVCOMMON_OSC_OSCMATCHWORK_H

#include "corvid/support/CorvidSupport.h"
#include "corvid/util/CpuCeiling.h"
#include "corvid/util/String.h"

namespace qorvcommon
{

class OSCPacketProblems;

/** The kinds of matching work, each counted and charged at its own rate (OSC_MATCH_WORK_UNITS). */
enum OSCMatchWorkKind : corvid::uint8
{
   OSC_WORK_ADDRESS = 0,  ///< an address dispatched: an exact one looked up in the methods' table, or a matcher built
   OSC_WORK_BYTE,         ///< a byte of an address read for wildcard characters, hashed, compared or copied
   OSC_WORK_PATTERN_BYTE, ///< a byte of a pattern read into its automaton
   OSC_WORK_UNMATCHED,    ///< an address that matched nothing entered into the table that counts them
   OSC_WORK_METHOD,       ///< a method visited by a wildcard address (its table entry and the method read)
   OSC_WORK_MATCHED,      ///< a method matched: its node in the list of callbacks, taken, called and given back
   OSC_WORK_STEP,         ///< an automaton step: a state stepped over a name character, or added to a state set
   OSC_NUM_MATCH_WORK_KINDS
};

/** Units charged for one of each kind: the processor time of its costliest shape measured, in quarter nanoseconds
 *  rounded up (qorvcommon_OSCWorstPacketBench's calibration, an optimised build; bench/README.md). */
inline constexpr corvid::uint64 OSC_MATCH_WORK_UNITS[OSC_NUM_MATCH_WORK_KINDS] = {
    1035, // OSC_WORK_ADDRESS: an exact address found among a million methods (and its node), 259 ns
    2,    // OSC_WORK_BYTE: 0.28 ns
    31,   // OSC_WORK_PATTERN_BYTE: a set every 2 bytes, each its table of characters, 7.7 ns
    806,  // OSC_WORK_UNMATCHED: a short address copied into the table and counted (with its message), 201 ns
    1000, // OSC_WORK_METHOD: a visit in a table of 650 000 to a million methods whose names are read whole, 250 ns
    708,  // OSC_WORK_MATCHED: among a million matched at once, 177 ns
    18,   // OSC_WORK_STEP: a set's or list's state over random names of a to c (branches unforeseeable), 4.5 ns
};

/** Units of matching work one received packet may spend: 2^33, about two seconds of the costliest work, which the
 *  ceiling of processor time stops first. */
inline constexpr corvid::uint64 OSC_PACKET_MATCH_WORK = 1ULL << 33;

/** Units of matching work between two reads of the thread's processor clock (corvid::CpuCeiling): about 4 ms of the
 *  costliest work, and no less than half a millisecond of the cheapest for its charge, so that a read (about a
 *  microsecond) costs a packet at most 0.2 %, and a packet that charges less than that never reads it. A packet that
 *  read it reads it twice more for each later message (its span): at most about 0.35 ms for a bundle of as many
 *  messages as a datagram holds. */
inline constexpr corvid::uint64 OSC_MATCH_WORK_PER_CLOCK_READ = 1ULL << 24;

/** A budget of matching work, with what was charged of each kind. A charge that does not fit is refused and leaves
 *  the budget spent: every later charge is refused too, and whoever charged drops what it was matching. Besides
 *  the units, the matching may take at most its ceiling of the thread's processor time (corvid::CpuCeiling,
 *  counted while the packet's addresses are matched, not while their methods run): past it, the next charge is
 *  refused the same way. It may also carry where the malformed patterns found while matching are noted (the
 *  receiver's: the packet's problems), which are logged at once otherwise. */
class OSCMatchWork
{
public:
   explicit OSCMatchWork(corvid::uint64 budget = OSC_PACKET_MATCH_WORK,
                         corvid::uint64 cpuCeilingNanos = corvid::DEFAULT_CPU_CEILING_NANOS)
       : _budget(budget), _units(budget, cpuCeilingNanos, OSC_MATCH_WORK_PER_CLOCK_READ)
   {
   }

   /** Starts over, as if made anew with these and the given problems (in place: a packet's record is used again). */
   void Reset(corvid::uint64 budget, corvid::uint64 cpuCeilingNanos, OSCPacketProblems* problems)
   {
      _budget = budget;
      _units.Reset(budget, cpuCeilingNanos, OSC_MATCH_WORK_PER_CLOCK_READ);
      for (corvid::uint64& count : _counts) count = 0;
      _problems = problems;
   }

   /** Takes count of that kind from what is left; false (and spent from now on) when they do not fit, or when the
    *  matching is past its ceiling of processor time. One comparison while neither the budget's end nor the next read
    *  of the clock is reached (corvid::CeilingBudget). */
   [[gnu::always_inline]] bool Charge(OSCMatchWorkKind kind, corvid::uint64 count)
   {
      corvid::uint64 units;
      if ((__builtin_mul_overflow(count, OSC_MATCH_WORK_UNITS[kind], &units)) || (!_units.Take(units))) return Refuse();
      _counts[kind] += count;
      return true;
   }

   /** Takes count of one kind and otherCount of another at once (one look at the budget): both, or neither. */
   [[gnu::always_inline]] bool Charge(OSCMatchWorkKind kind, corvid::uint64 count, OSCMatchWorkKind other,
                                      corvid::uint64 otherCount)
   {
      corvid::uint64 units, otherUnits;
      if ((__builtin_mul_overflow(count, OSC_MATCH_WORK_UNITS[kind], &units)) ||
          (__builtin_mul_overflow(otherCount, OSC_MATCH_WORK_UNITS[other], &otherUnits)) ||
          (__builtin_add_overflow(units, otherUnits, &units)) || (!_units.Take(units)))
         return Refuse();
      _counts[kind] += count;
      _counts[other] += otherCount;
      return true;
   }

   /** Whether a charge was refused. */
   bool IsSpent() const { return _units.IsClosed(); }

   /** Whether it was refused for the ceiling of processor time rather than for the units. */
   bool IsOverCpuCeiling() const { return _units.IsOverCeiling(); }

   /** Ends a span of matching (a message's addresses matched): the thread's work until the next charge does not count
    *  against the ceiling. Says whether the work is spent (IsSpent()). */
   bool EndSpan() { return _units.EndSpan(); }

   /** The ceiling of processor time and what it counted (for tests and benchmarks). */
   const corvid::CpuCeiling& GetCpuCeiling() const { return _units.GetCeiling(); }

   /** Marks it spent, for work that charges what it took when it is done and found it would need more. */
   void SetSpent() { _units.Close(); }

   /** Units not yet charged. */
   corvid::uint64 GetLeft() const { return _units.GetLeft(); }

   /** The budget it started with. */
   corvid::uint64 GetBudget() const { return _budget; }

   /** Units charged so far (a refused charge takes nothing). */
   corvid::uint64 GetCharged() const { return _budget - GetLeft(); }

   /** How many of that kind were charged (for tests and benchmarks). */
   corvid::uint64 GetCount(OSCMatchWorkKind kind) const { return _counts[kind]; }

   /** Where malformed patterns are noted instead of logged (null: logged). */
   void SetProblems(OSCPacketProblems* problems) { _problems = problems; }
   OSCPacketProblems* GetProblems() const { return _problems; }

private:
   /** Spends it: every later charge is refused. Always false. */
   [[gnu::noinline, gnu::cold]] bool Refuse()
   {
      _units.Close();
      return false;
   }

   corvid::uint64 _budget;
   corvid::CeilingBudget _units;
   corvid::uint64 _counts[OSC_NUM_MATCH_WORK_KINDS] = {};
   OSCPacketProblems* _problems = nullptr;
};

/** What a spent work went past, for its log line: "8589934592 units of work", or "1.5 s of processor time". */
corvid::String DescribeMatchWorkLimit(const OSCMatchWork& work);

/** Charges looking an exact address of that length up in a table (the methods', or the unmatched addresses' with
 *  kind OSC_WORK_UNMATCHED): read for wildcard characters, hashed and compared. */
inline bool ChargeOSCExactAddress(OSCMatchWork& work, corvid::uint64 length, OSCMatchWorkKind kind = OSC_WORK_ADDRESS)
{
   return work.Charge(kind, 1, OSC_WORK_BYTE, 3 * (length + 1));
}

} // namespace qorvcommon

#endif
