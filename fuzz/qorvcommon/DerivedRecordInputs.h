// The script that the derived-record harness reads and its seeds are written in: a run of steps, each a step
// code, a target byte, a length byte and the payload, driving a hub that serves the derived addresses. A length byte
// of 255 is followed by a uint32 little-endian length, for values as large as a link frame carries.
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
   STEP_NODE_UPDATE = 7,         // payload: a flat message, a database node update to every record that reads one
                                 // (bytes that are no message: the node removed)
   STEP_POLL_ANSWER = 8,         // payload: a flat control-point value, the answer of every "poll" request open
   NUM_STEPS
};

inline ControlPointAddress A(corvid::uint16 t0, corvid::uint16 t1 = 0, corvid::uint16 t2 = 0, corvid::uint16 t3 = 0,
                             corvid::uint16 t4 = 0, corvid::uint16 t5 = 0, corvid::uint16 t6 = 0)
{
   ControlPointAddress ret(t0, t1, t2, t3, t4, t5);
   ret.SetToken(6, static_cast<corvid::int16>(t6));
   return ret;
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
   W_INFO = 0x8004,
   W_SET = 0x8005,
   W_MASTER = 0x8006,
   W_VGROUP = 0x800D,
   W_CUELISTPLAYER = 0x8011,
   W_REELBANK = 0x8014,
   W_TRIM = 0x8019,
   W_SOLO = 0x801A,
   W_MUTE = 0x801B,
   W_METER = 0x801E,
   W_NAME = 0x8026,
   W_DECK = 0x802B,
   W_LOOP = 0x802D,
   W_BYPASS = 0x8033,
   W_DELAY = 0x8041,
   W_SETTINGS = 0x8042,
   W_INDEX = 0x8048,
   W_CHANNEL = 0x804E,
   W_TYPE = 0x8050,
   W_CUE = 0x8066,
   W_TRACK = 0x806D,
   W_STATUS = 0x806E,
   W_DROPOUT = 0x8077,
   W_AVB = 0x8084,
   W_TEST = 0x8087,
   W_NETWORK = 0x8089,
   W_TRISET = 0x808A,
   W_EFFECTIVE = 0x80A6,
   W_COMMENT = 0x80A9,
   W_NORMALIZED = 0x80B6,
   W_FAULT = 0x80C6,
   W_PRESENTATION = 0x80CC,
   W_RADIUS = 0x80D0,
   W_ASCII = 0x8090,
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
       // Decks, times, events and polling.
       A(W_REELBANK, W_DECK, W_POSITION, 1, 2),
       A(W_REELBANK, W_DECK, W_PERCENT, 1, 2),
       A(W_CUELISTPLAYER, W_ACTIVE, W_DURATION, 1),
       A(W_REELBANK, W_DROPOUT, W_STATUS, 1),
       A(W_SYSTEM, W_TIMECODE, W_COUNT),
       A(W_INPUT, W_ACTIVE, W_CHANNEL, W_SET),
       A(W_REELBANK, W_DECK, W_TRACK, W_LEVEL, 1, 2, 5),
       // Database fields.
       A(W_SYSTEM, W_NETWORK, W_SETTINGS),
       A(W_SYSTEM, W_AVB, W_NETWORK, W_ENABLE, 1),
       A(W_SYSTEM, W_AVB, W_PRESENTATION),
       A(W_CUE, W_NAME, 3),
       A(W_TESSERA, W_COMMENT, 2),
       // Maps, rows and small records.
       A(W_ROW, W_ACTIVE, W_TRISET, W_NAME, W_A, 3),
       A(W_TESSERA, W_STATUS, 4),
       A(W_INFO, W_INPUT, W_LEVEL, 1),
       A(W_OUTPUT, W_CHANNEL, W_TEST, W_ACTIVE, W_INDEX),
       A(W_ROW, W_POSITION, W_X, 3),
       A(W_ROW, W_POLAR, W_RADIUS, 3),
       A(W_SYSTEM, W_METER, W_FAULT),
       A(W_ROW, W_TESSERA, W_COMMENT, W_B, 3),
       A(W_ROW, W_TRAJECTORY, W_NAME, 3),
       A(W_NORMALIZED, W_INPUT, W_LEVEL, 3),
       // Effective values.
       A(W_SYSTEM, W_EFFECTIVE, W_LEVEL),
       A(W_INPUT, W_EFFECTIVE, W_LEVEL, 3),
       A(W_OUTPUT, W_EFFECTIVE, W_LEVEL, 3),
       A(W_ROW, W_OUTPUT, W_EFFECTIVE, W_TRIM, 3, 2),
       A(W_INPUT, W_EFFECTIVE, W_SOLO, 3),
       A(W_INPUT, W_EFFECTIVE, W_DELAY, 3),
       A(W_OUTPUT, W_EFFECTIVE, W_DELAY, 3),
       A(W_ASCII, W_SYSTEM, W_LEVEL),
       A(W_ASCII, W_INPUT, W_DELAY, 3),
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
       A(W_REELBANK, W_DECK, W_TIMEBASE, 1, 2),
       A(W_REELBANK, W_DECK, W_DURATION, 1, 2),
       A(W_CUELISTPLAYER, W_ACTIVE, W_TIMEBASE, 1),
       A(W_REELBANK, W_DROPOUT, W_TIMEBASE, 1),
       A(W_SYSTEM, W_TIMECODE),
       A(W_REELBANK, W_TRACK, W_DURATION, 1, 1029),
       A(W_REELBANK, W_TRACK, W_LOOP, 1, 1029),
       A(W_ROW, W_TESSERA, W_ID, W_B, 3),
       A(W_SYSTEM, W_ACTIVE, W_CHANNEL, W_TEST, W_TYPE),
       A(W_OUTPUT, W_CHANNEL, W_TEST, W_STATUS),
       A(W_OUTPUT, W_CHANNEL, W_TEST, W_ACTIVE, W_OFFSET),
       A(W_OUTPUT, W_CHANNEL, W_TEST, W_CHANNEL, W_SET),
       A(W_TIMEBASE, W_INPUT, W_LEVEL, 3),
       A(W_INPUT, W_VGROUP, 3, 0),
       A(W_INPUT, W_VGROUP, 3, 1),
       A(W_OUTPUT, W_VGROUP, 3, 0),
       A(W_OUTPUT, W_SYSTEM, W_ENABLE, 3),
       A(W_ROW, W_OUTPUT, W_VGROUP, 3, 2, 0),
       A(W_ROW, W_OUTPUT, W_VGROUP, 3, 2, 1),
       A(W_MASTER, W_INPUT, W_SOLO),
       A(W_INPUT, W_SOLO, 3),
       A(W_INPUT, W_TRIM, 3),
       A(W_OUTPUT, W_TRIM, 3),
       A(W_SYSTEM, W_TRIM),
       A(W_SYSTEM, W_MUTE),
       A(W_VGROUP, W_MUTE, 1),
       A(W_TIMEBASE, W_VGROUP, W_LEVEL, 1),
       A(W_INPUT, W_DELAY, 3),
       A(W_INPUT, W_DELAY, W_BYPASS, 3),
       A(W_INPUT, W_DELAY, W_TRIM, 3),
       A(W_INPUT, W_DELAY, W_TRIM, W_BYPASS, 3),
       A(W_OUTPUT, W_DELAY, 3),
   };
   for (corvid::uint16 kind : {W_OFFSET, W_SCALE, W_MIN, W_MAX})
      for (corvid::uint16 axis : {W_X, W_Y}) ret.push_back(A(W_ROW, W_TRAJECTORY, kind, axis, 3));
   for (corvid::uint16 kind : {W_OFFSET, W_SCALE})
      for (corvid::uint16 axis : {W_X, W_Y}) ret.push_back(A(W_ROW, W_MAPFROM, kind, axis, 3));
   return ret;
}

/** A length byte that says a uint32 length follows. */
inline constexpr uint8 LONG_PAYLOAD = 255;

/** Appends one step. */
inline void AddStep(std::vector<uint8>& script, Step step, uint8 target, const std::vector<uint8>& payload = {})
{
   script.push_back(step);
   script.push_back(target);
   if (payload.size() < LONG_PAYLOAD)
      script.push_back(static_cast<uint8>(payload.size()));
   else
   {
      script.push_back(LONG_PAYLOAD);
      for (int shift = 0; shift < 32; shift += 8) script.push_back(static_cast<uint8>(payload.size() >> shift));
   }
   script.insert(script.end(), payload.begin(), payload.end());
}

} // namespace derived_fuzz

#endif
