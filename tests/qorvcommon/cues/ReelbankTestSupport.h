// Time units and an envelope builder for the deck, entry and gain-envelope tests.
#ifndef QORVCOMMON_TESTS_CUES_REELBANKTESTSUPPORT_H
#define QORVCOMMON_TESTS_CUES_REELBANKTESTSUPPORT_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <tuple>

#include "qorvcommon/cues/ReelbankGainEnvelope.h"

namespace reelbank_test
{

using corvid::int64;
using corvid::uint32;
using corvid::uint8;

/** Nanoseconds in a second and in a millisecond. */
inline constexpr int64 SEC = 1000000000;
inline constexpr int64 MS = 1000000;

/** An envelope of the type holding the given (table, time, gain) points. */
inline qorvcommon::ReelbankGainEnvelope Envelope(uint8 type,
                                                 std::initializer_list<std::tuple<uint32, int64, float>> points)
{
   qorvcommon::ReelbankGainEnvelope e(type);
   for (const auto& [table, time, gain] : points) EXPECT_TRUE(e.PutPoint(table, time, gain).IsOK());
   return e;
}

} // namespace reelbank_test

#endif
