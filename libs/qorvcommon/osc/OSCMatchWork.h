// The work that matching a received packet's addresses against an address space may cost: one budget for a message,
// or for a bundle with every bundle nested in it, shared by every container and method its addresses are matched
// against. A sender can then make the receiver spend at most one budget on each datagram, however its addresses and
// the methods' names are built.
#ifndef QORVCOMMON_OSC_OSCMATCHWORK_H
#define QORVCOMMON_OSC_OSCMATCHWORK_H

#include "corvid/support/CorvidSupport.h"

namespace qorvcommon
{

/** Units of matching work one received packet may spend (2^25). A unit stands for a byte read or compared or an
 *  automaton step: reading an address for wildcard characters costs its length + 1, looking an exact address up
 *  (hashing and comparing it) twice that more, counting an address that matched nothing as much as an exact look-up
 *  (GetOSCExactAddressWork), reading a pattern into its automaton its length + 1, visiting a method
 *  OSC_MATCH_WORK_PER_METHOD and as much again when it matches (its node in the list of callbacks), and each
 *  automaton step 1 (OSCPatternMatcher). A lone '*' after the '/' against 10 000 methods of 200 characters costs
 *  6.7 million, a prefix and '*' less; no wildcard address gets through a table of more than about 900 000 methods. The
 *  costliest units measured, methods visited in a table too large for the caches and '*' states stepped, take up to
 *  about 7 ns each in an optimised build, so a packet ends within about a quarter of a second (bench/README.md). */
inline constexpr corvid::uint64 OSC_PACKET_MATCH_WORK = 1ULL << 25;

/** Units charged for visiting a method, before any character of its name is compared: the bytes of its table entry
 *  and of the method that are read (from memory, in a table of a million methods: about 0.2 us); and for the node
 *  of a method matched. */
inline constexpr corvid::uint64 OSC_MATCH_WORK_PER_METHOD = 32;

/** Units charged for an address of that length without wildcard characters: read for them, hashed and compared in
 *  the methods' table; the same for an address that matched nothing, copied, hashed and compared in the table that
 *  counts those. */
inline constexpr corvid::uint64 GetOSCExactAddressWork(corvid::uint64 length)
{
   return 3 * (length + 1);
}

/** A budget of matching work. A charge that does not fit is refused and leaves the budget spent: every later charge
 *  is refused too, and whoever charged drops what it was matching. */
class OSCMatchWork
{
public:
   explicit OSCMatchWork(corvid::uint64 budget = OSC_PACKET_MATCH_WORK) : _budget(budget), _left(budget) {}

   /** Takes the units from what is left; false (and spent from now on) when they do not fit. */
   bool Charge(corvid::uint64 units)
   {
      if ((_spent) || (units > _left))
      {
         _spent = true;
         return false;
      }
      _left -= units;
      return true;
   }

   /** Whether a charge was refused. */
   bool IsSpent() const { return _spent; }

   /** Marks it spent, for work that charges what it took in one sum and found it would need more. */
   void SetSpent() { _spent = true; }

   /** Units not yet charged. */
   corvid::uint64 GetLeft() const { return _left; }

   /** The budget it started with. */
   corvid::uint64 GetBudget() const { return _budget; }

   /** Units charged so far (a refused charge takes nothing). */
   corvid::uint64 GetCharged() const { return _budget - _left; }

private:
   corvid::uint64 _budget;
   corvid::uint64 _left;
   bool _spent = false;
};

} // namespace qorvcommon

#endif
