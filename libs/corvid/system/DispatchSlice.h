// A dispatch thread's share for one backlog per callback. A subscriber that hands on what other threads queued for it
// (a peer's messages, a stream's records, discovery's results) does so for at most a slice of the dispatch thread's
// time per DispatchCallbacks() call, read from a clock after each item, and then asks for another callback for the
// rest: the thread (a host's message loop) runs its other work between the slices, whatever the backlog holds. A call
// is then at most the slice and one item, the items keep their order, and none is handed on twice or skipped. Where
// the dispatch thread gives its callbacks a turn (a mechanism's DispatchCallbacksInTurn()), the subscribers called in
// it share the turn's slice: the turn, however many subscribers have a backlog, is at most the slice and one item.
#ifndef CORVID_SYSTEM_DISPATCHSLICE_H
#define CORVID_SYSTEM_DISPATCHSLICE_H

#include "corvid/util/TimeUtilityFunctions.h"

namespace corvid
{

/** The clock of the slices: microseconds, rising. */
using DispatchClock = uint64 (*)();

/** A slice's length unless its owner is told otherwise: 4 ms, a quarter of a frame of a 60 Hz display. */
inline constexpr uint64 DEFAULT_DISPATCH_SLICE_MICROS = 4000;

/** A subscriber's setting of its slices: their length and their clock (null: GetRunTime64()). */
struct DispatchSliceSetting
{
   uint64 micros = DEFAULT_DISPATCH_SLICE_MICROS;
   DispatchClock clock = nullptr;

   uint64 Now() const { return clock ? clock() : GetRunTime64(); }
};

/** One callback's slice, from its construction; within a turn (ICallbackMechanism::GetDispatchTurn()), also no
 *  longer than what is left of the turn, which every subscriber called in it shares. */
class DispatchSlice
{
public:
   explicit DispatchSlice(const DispatchSliceSetting& setting, const DispatchSlice* turn = nullptr)
       : _setting(setting), _end(AddTimeSaturated(setting.Now(), setting.micros)), _turn(turn)
   {
      // A turn read from the same clock folds into this slice's end: one clock read per look, as without a turn.
      if ((_turn) && (_turn->_setting.clock == _setting.clock) && (!_turn->_turn))
      {
         if (_turn->_end < _end) _end = _turn->_end;
         _turn = nullptr;
      }
   }

   /** Reads the clock: whether the slice is spent (the caller hands on nothing more in this callback). A slice of
    *  CORVID_TIME_NEVER is never spent, and never reads it. */
   bool IsSpent() const
   {
      return ((_end != CORVID_TIME_NEVER) && (_setting.Now() >= _end)) || ((_turn) && (_turn->IsSpent()));
   }

private:
   DispatchSliceSetting _setting;
   uint64 _end;
   const DispatchSlice* _turn; // a turn of another clock (a test's), looked at besides
};

} // namespace corvid

#endif
