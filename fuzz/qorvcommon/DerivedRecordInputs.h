// The script that the derived-record harness reads and its seeds are written in: a run of steps, each a step
// code, a target byte and a payload of up to 255 bytes, driving a hub that serves the derived addresses.
#ifndef FUZZ_QORVCOMMON_DERIVEDRECORDINPUTS_H
#define FUZZ_QORVCOMMON_DERIVEDRECORDINPUTS_H

#include <vector>

#include "qorvcommon/controlpoints/ControlPointAddress.h"

namespace derived_fuzz
{

using corvid::uint8;
using qorvcommon::ControlPointAddress;

enum Step : uint8
{
   STEP_RECEIVE_VALUE = 0,       // payload: a flat control-point value, received on input address [target]
   STEP_RECEIVE_TIME_BASE = 1,   // payload: a flat trajectory time base, received on input address [target]
   STEP_RECEIVE_FADE = 2,        // payload: (int64 time, float value) pairs, a value list received on [target]
   STEP_SET_VALUE = 3,           // payload: a flat control-point value, set by a client on derived address [target]
   STEP_ADVANCE_CLOCK = 4,       // payload: uint32 microseconds the local clock moves on
   STEP_PULSE = 5,               // the connection's pulse
   STEP_TOGGLE_SUBSCRIPTION = 6, // subscribe derived address [target], or unsubscribe it when subscribed
   NUM_STEPS
};

inline ControlPointAddress A(corvid::uint16 t0, corvid::uint16 t1 = 0, corvid::uint16 t2 = 0, corvid::uint16 t3 = 0,
                             corvid::uint16 t4 = 0, corvid::uint16 t5 = 0)
{
   return ControlPointAddress(t0, t1, t2, t3, t4, t5);
}

// Words of the addresses below.
enum : corvid::uint16
{
   W_MIN = 0x8000,
   W_MAX = 0x8001,
   W_WAIT = 0x8007,
   W_FADE = 0x8008,
   W_SYSTEM = 0x8009,
   W_INPUT = 0x800A,
   W_OUTPUT = 0x800B,
   W_TESSERA = 0x800F,
   W_TIMECODE = 0x8010,
   W_LEVEL = 0x8018,
   W_CROSSFADE = 0x801D,
   W_TRAJECTORY = 0x8025,
   W_COUNT = 0x802E,
   W_LOWLEVEL = 0x8030,
   W_TIMEBASE = 0x8034,
   W_POSITION = 0x8035,
   W_PERCENT = 0x8036,
   W_DURATION = 0x8038,
   W_OFFSET = 0x8039,
   W_SCALE = 0x803A,
   W_SPREAD = 0x803B,
   W_ROTATION = 0x803C,
   W_X = 0x803E,
   W_Y = 0x803F,
   W_ACTIVE = 0x8043,
   W_A = 0x8045,
   W_B = 0x8046,
   W_ID = 0x8047,
   W_ENABLE = 0x804D,
   W_SOURCE = 0x8095,
   W_ROW = 0x80AA,
   W_MOVING = 0x80C5,
   W_PAN = 0x80C8,
   W_MAPFROM = 0x80C9,
   W_PULSE = 0x80CD,
   W_DEVIANCE = 0x80CE,
   W_POLAR = 0x80CF,
};

/** The derived addresses of row 3 and of the system (and row 5, row 3's map-from row). */
inline std::vector<ControlPointAddress> DerivedAddresses()
{
   return {
       A(W_ROW, W_TRAJECTORY, W_CROSSFADE, 3),
       A(W_ROW, W_TRAJECTORY, W_SPREAD, 3),
       A(W_INPUT, W_PAN, 3),
       A(W_SYSTEM, W_LEVEL),
       A(W_ROW, W_TRAJECTORY, W_LEVEL, 3),
       A(W_ROW, W_OUTPUT, W_LEVEL, 3, 2),
       A(W_ROW, W_POSITION, 3),
       A(W_ROW, W_MAPFROM, W_SOURCE, W_POSITION, 5),
       A(W_ROW, W_POLAR, 3),
       A(W_ROW, W_TRAJECTORY, W_POSITION, 3),
       A(W_ROW, W_TRAJECTORY, W_PERCENT, 3),
       A(W_ROW, W_TRAJECTORY, W_ACTIVE, W_POSITION, 3),
       A(W_ROW, W_TRAJECTORY, W_ACTIVE, W_PERCENT, 3),
       A(W_ROW, W_TRAJECTORY, W_MOVING, 3),
       A(W_ROW, W_TRAJECTORY, W_ACTIVE, W_LEVEL, 3),
       A(W_ROW, W_TRAJECTORY, W_ACTIVE, W_CROSSFADE, 3),
       A(W_ROW, W_TRAJECTORY, W_ACTIVE, W_SPREAD, 3),
       A(W_ROW, W_TRAJECTORY, W_ACTIVE, W_WAIT, W_DURATION, 3),
       A(W_ROW, W_TRAJECTORY, W_ACTIVE, W_FADE, W_DURATION, 3),
       A(W_SYSTEM, W_TIMEBASE),
       A(W_SYSTEM, W_TIMEBASE, W_DEVIANCE),
   };
}

/** The plain addresses the system publishes and the derived records read. */
inline std::vector<ControlPointAddress> InputAddresses()
{
   std::vector<ControlPointAddress> ret = {
       A(W_TIMEBASE, W_ROW, W_TRAJECTORY, W_CROSSFADE, 3),
       A(W_TIMEBASE, W_ROW, W_TRAJECTORY, W_SPREAD, 3),
       A(W_TIMEBASE, W_INPUT, W_PAN, 3),
       A(W_TIMEBASE, W_SYSTEM, W_LEVEL),
       A(W_TIMEBASE, W_ROW, W_TRAJECTORY, W_LEVEL, 3),
       A(W_TIMEBASE, W_ROW, W_OUTPUT, W_LEVEL, 3, 2),
       A(W_ROW, W_TESSERA, W_ID, W_A, 3),
       A(W_ROW, W_TESSERA, W_ID, W_B, 3),
       A(W_ROW, W_TRAJECTORY, W_TIMEBASE, 3),
       A(W_ROW, W_TRAJECTORY, W_TIMEBASE, 5),
       A(W_ROW, W_TRAJECTORY, W_ID, 3),
       A(W_ROW, W_TRAJECTORY, W_TIMECODE, W_ENABLE, 3),
       A(W_SYSTEM, W_TIMECODE, W_COUNT),
       A(W_ROW, W_TRAJECTORY, W_ROTATION, 3),
       A(W_ROW, W_MAPFROM, W_ROW, 3),
       A(W_ROW, W_MAPFROM, W_ROTATION, 3),
       A(W_ROW, W_TRAJECTORY, W_CROSSFADE, 3),
       A(W_ROW, W_TRAJECTORY, W_SPREAD, 3),
       A(W_ROW, W_TRAJECTORY, W_LEVEL, 3),
       A(W_SYSTEM, W_LOWLEVEL, W_TIMEBASE),
       A(W_SYSTEM, W_PULSE),
   };
   for (corvid::uint16 kind : {W_OFFSET, W_SCALE, W_MIN, W_MAX})
      for (corvid::uint16 axis : {W_X, W_Y}) ret.push_back(A(W_ROW, W_TRAJECTORY, kind, axis, 3));
   for (corvid::uint16 kind : {W_OFFSET, W_SCALE})
      for (corvid::uint16 axis : {W_X, W_Y}) ret.push_back(A(W_ROW, W_MAPFROM, kind, axis, 3));
   return ret;
}

/** Appends one step. */
inline void AddStep(std::vector<uint8>& script, Step step, uint8 target, const std::vector<uint8>& payload = {})
{
   script.push_back(step);
   script.push_back(target);
   script.push_back(static_cast<uint8>(payload.size() > 255 ? 255 : payload.size()));
   script.insert(script.end(), payload.begin(), payload.begin() + (payload.size() > 255 ? 255 : payload.size()));
}

} // namespace derived_fuzz

#endif
