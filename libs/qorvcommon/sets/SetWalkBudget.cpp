/*
 * Works out a message's units once, from its bytes and the number of held addresses, and counts
 * positions that planning did not visit. The first limit passed is kept as the refusal, which
 * turns down later charges and selects the text for the log.
 */
#include "qorvcommon/sets/SetWalkBudget.h"

#include "qorvcommon/util/FormattedText.h"

using namespace corvid;

namespace qorvcommon
{

void SetWalkBudget::Size(uint64 messageBytes, uint32 numHeld)
{
   // A second sizing would refill _left and forget the work already charged.
   if (_sized) return;
   _sized = true;
   // Both terms stay far below 2^64: a message's bytes are bounded by its frame, the table by memory.
   const uint64 bytesTerm = (messageBytes > (UINT64_MAX >> 8)) ? (UINT64_MAX >> 8) : messageBytes;
   // With the default floor, 1000 bytes and 100 held addresses give 65536 + 16000 + 1600 = 83136
   // units.
   _units = _floor + (SET_WALK_UNITS_PER_BYTE * bytesTerm) + (SET_WALK_UNITS_PER_HELD * numHeld);
   _left = _units;
   _unvisited = 0;
   _cpu = CpuCeiling(_ceilingNanos, SET_WALK_UNITS_PER_CLOCK_READ, _units);
}

void SetWalkBudget::SizeFor(const IControlPointAddressSet& addresses, const IControlPointValueSet* values,
                            uint32 numHeld)
{
   if (_sized) return;
   Size(static_cast<uint64>(addresses.FlattenedSize()) + (values ? values->FlattenedSize() : 0), numHeld);
}

bool SetWalkBudget::ChargeUnvisited(uint64 positions, bool whileCalling)
{
   if (_refusal != Refusal::NONE) return false;
   // _unvisited never exceeds the maximum, so this subtraction cannot wrap, whereas adding a huge
   // positions value to it could.
   if (positions > SET_WALK_MAX_UNVISITED_POSITIONS - _unvisited)
   {
      _refusal = Refusal::UNVISITED;
      return false;
   }
   _unvisited += positions;
   return whileCalling ? ChargeWhileCalling(positions) : Charge(positions);
}

String SetWalkBudget::DescribeRefusal() const
{
   switch (_refusal)
   {
   case Refusal::NONE:
      break;
   case Refusal::UNITS:
      return FormattedText("its budget of %llu units of work", static_cast<unsigned long long>(_units));
   case Refusal::UNVISITED:
      return FormattedText("%llu repeats of the addresses it follows",
                           static_cast<unsigned long long>(SET_WALK_MAX_UNVISITED_POSITIONS));
   case Refusal::CEILING:
      // Nanoseconds become seconds here: 20000000 prints as 0.02 s.
      return FormattedText("%.3g s of processor time", static_cast<double>(_namedCeilingNanos) * 1e-9);
   }
   return String();
}

} // namespace qorvcommon
