// The work one received message (a values-updated message, a meter packet) may make its receiver do walking its
// sets against the table of what the receiver holds (HeldAddressWalk.h): units charged per position visited and per
// find, sized from the message's bytes and the table, far above anything a system writes (a real message names each
// held address about once, in sets whose walk its bytes or its held addresses bound); and beside them a ceiling of
// the thread's processor time (corvid::CpuCeiling), which the receiver's owner chooses: the library's 1.5 s, or a few
// tens of milliseconds on a host's message thread, where a longer stall is one a user sees.
//
// Each receiver chooses its floor of units for its input. A meter packet is a datagram any host of the network may
// send, many a second: a small floor, its units are mostly its bytes and the table. The hub's values come from the
// one system it is connected to, a message at a time on its owner's thread, under that thread's ceiling: its floor
// lets through the work that runs well within a ceiling of a few tens of milliseconds (a million units of asking a
// union of boxes about its held addresses, about 17 ms optimised), and the ceiling bounds the rest.
//
// The units and the ceiling stop the planning of a walk, before anyone is called: a message past either is refused
// whole, and nothing its receiver holds changes. Positions a walk does not visit while it plans (the repeats of an
// indexed block, counted from its slots) are charged as they are counted and are at most
// SET_WALK_MAX_UNVISITED_POSITIONS a message, so that the calls made after the planning stay within a small multiple
// of what the planning cost.
#ifndef QORVCOMMON_SETS_SETWALKBUDGET_H
#define QORVCOMMON_SETS_SETWALKBUDGET_H

#include "corvid/util/CpuCeiling.h"
#include "corvid/util/String.h"
#include "qorvcommon/controlpoints/IControlPointAddressSet.h"
#include "qorvcommon/controlpoints/IControlPointValueSet.h"

namespace qorvcommon
{

/** A received message's sets would take more work than its budget, or more processor time than its ceiling. */
inline constexpr corvid::status_t B_SET_WALK_LIMIT("Set Walk Limit Reached");

/** A walk was stopped part way: what the receiver added to its table while being called would take more work than
 *  the message's budget had left. The calls made before stand. */
inline constexpr corvid::status_t B_SET_WALK_STOPPED("Set Walk Stopped");

/** A message's units: so many per byte of it and per address its receiver holds, and a floor. */
inline constexpr corvid::uint64 SET_WALK_UNITS_PER_BYTE = 16;
inline constexpr corvid::uint64 SET_WALK_UNITS_PER_HELD = 16;
inline constexpr corvid::uint64 SET_WALK_UNITS_FLOOR = 65536;

/** The floor of a message's units in the hub (see above). */
inline constexpr corvid::uint64 HUB_SET_WALK_UNITS_FLOOR = 1u << 20;

/** Units between two reads of the thread's processor clock: about 3 ms of the costliest walk. */
inline constexpr corvid::uint64 SET_WALK_UNITS_PER_CLOCK_READ = 65536;

/** The most positions a message's walks call without having visited them while planning. */
inline constexpr corvid::uint64 SET_WALK_MAX_UNVISITED_POSITIONS = 1u << 18;

class SetWalkBudget
{
public:
   /** A budget not sized yet, with that ceiling of processor time for its planning, and that floor of units. Cheap to
    *  make: a walk that needs no plan never sizes it. */
   explicit SetWalkBudget(corvid::uint64 cpuCeilingNanos = corvid::DEFAULT_CPU_CEILING_NANOS,
                          corvid::uint64 unitsFloor = SET_WALK_UNITS_FLOOR)
       : _ceilingNanos(cpuCeilingNanos), _namedCeilingNanos(cpuCeilingNanos), _floor(unitsFloor)
   {
   }

   /** The same for the walk of a message whose reading took part of its span's ceiling (ReceivedSetSpan.h): the walk
    *  has what is left, and a refusal names the whole ceiling. */
   SetWalkBudget(corvid::uint64 cpuCeilingLeftNanos, corvid::uint64 wholeCeilingNanos, corvid::uint64 unitsFloor)
       : _ceilingNanos(cpuCeilingLeftNanos), _namedCeilingNanos(wholeCeilingNanos), _floor(unitsFloor)
   {
   }

   /** Sizes the budget for a message of messageBytes against a table of numHeld addresses; later calls change
    *  nothing. */
   void Size(corvid::uint64 messageBytes, corvid::uint32 numHeld);
   /** Sizes it, when not sized yet, from the bytes the sets take in a message. */
   void SizeFor(const IControlPointAddressSet& addresses, const IControlPointValueSet* values, corvid::uint32 numHeld);
   bool IsSized() const { return _sized; }

   /** Charges planning work: false (and refused from then on) once the units or the ceiling are passed. Only for a
    *  sized budget. */
   bool Charge(corvid::uint64 units)
   {
      if ((_refusal != Refusal::NONE) || (!TakeUnits(units))) return false;
      if (!_cpu.IsPast(_left)) return true;
      _refusal = Refusal::CEILING;
      return false;
   }

   /** Charges positions counted without visiting them: units, and the message's share of such positions (while
    *  calling, as ChargeWhileCalling() does). */
   bool ChargeUnvisited(corvid::uint64 positions, bool whileCalling = false);

   /** Charges work done while calling (for addresses taken on the way): units only, as nothing can be undone then. */
   bool ChargeWhileCalling(corvid::uint64 units) { return (_refusal == Refusal::NONE) && (TakeUnits(units)); }

   /** Ends a span of planning: the thread's work until the next one does not count against the ceiling. */
   void EndPlanning()
   {
      if (_sized) _cpu.EndSpan();
   }

   bool IsRefused() const { return _refusal != Refusal::NONE; }
   /** What was passed, for a log line: "its budget of N units of work", or the ceiling in seconds. */
   corvid::String DescribeRefusal() const;

   corvid::uint64 GetUnits() const { return _sized ? _units : 0; }
   corvid::uint64 GetUnitsUsed() const { return _sized ? _units - _left : 0; }
   corvid::uint64 GetUnitsLeft() const { return _sized ? _left : 0; }
   corvid::uint64 GetUnvisitedPositions() const { return _sized ? _unvisited : 0; }
   /** The ceiling's reads of the clock (none before the budget is sized). */
   corvid::uint32 GetNumClockReads() const { return _sized ? _cpu.GetNumReads() : 0; }

private:
   enum class Refusal : corvid::uint8
   {
      NONE,
      UNITS,
      UNVISITED,
      CEILING
   };

   bool TakeUnits(corvid::uint64 units)
   {
      if (units <= _left)
      {
         _left -= units;
         return true;
      }
      _left = 0;
      _refusal = Refusal::UNITS;
      return false;
   }

   corvid::uint64 _ceilingNanos;
   corvid::uint64 _namedCeilingNanos;
   corvid::uint64 _floor;
   Refusal _refusal = Refusal::NONE;
   bool _sized = false;
   corvid::uint64 _units = 0;
   corvid::uint64 _left = 0;
   corvid::uint64 _unvisited = 0;
   corvid::CpuCeiling _cpu{0, 1, 0}; // made by Size()
};

} // namespace qorvcommon

#endif
