// Trajectory playback time base: flat form, offsets, starting and stopping, intro fade and wait, text.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBase.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

using TB = TrajectoryPlaybackTimeBase;

// The reset state holds this value in its idx, duration, change time and both intro times. In a
// duration it means unbounded, in an intro end it means that there is no intro, and saturating
// arithmetic stops here.
constexpr int64 MAX64 = INT64_MAX;
// An intro point counts as absent only when both coordinates are FLT_MAX. The last checks of the
// LinearIntroFade test depend on that.
const Point INVALID_POSITION(FLT_MAX, FLT_MAX);

// The arguments are bit numbers handed to SetBit, not ready-made masks. An empty list gives a
// value with no flag set, which is the plain form of Start.
TPTBStartFlags Flags(std::initializer_list<uint32> bits)
{
   TPTBStartFlags f;
   for (uint32 b : bits) f.SetBit(b);
   return f;
}

// A moving time base with the given virtual start, duration and rate.
TB Moving(int64 idx, int64 dur, float32 rate = 1.0f)
{
   // Starts from the reset state, so whatever is not set here keeps its reset value, such as an
   // override level of -1000. For a moving time base the idx is the time at which offset 0 would
   // have been played, so the offset follows from now - idx.
   TB t;
   t.SetMoving(true);
   t.SetIdx(idx);
   t.SetDuration(dur);
   t.SetRate(rate);
   return t;
}

// Same fields as a moving time base, but with the flag cleared idx no longer means a start time:
// it is the held offset itself. Start converts it back into a virtual start time.
TB Stopped(int64 offset, int64 dur, float32 rate = 1.0f)
{
   TB t = Moving(offset, dur, rate);
   t.SetMoving(false);
   return t;
}

// Pins the flat layout byte by byte. The table lists the fields in order without gaps, so a field
// that is moved, resized or added fails here even if a round trip would still work.
TEST(TrajectoryPlaybackTimeBase, ResetStateFlattensToExactBytes)
{
   TB t;
   ASSERT_EQ(t.FlattenedSize(), 80u);
   EXPECT_TRUE(t.IsFixedSize());
   EXPECT_EQ(t.TypeCode(), 0x54705462u);
   EXPECT_TRUE(t.AllowsTypeCode(0x54705462u));
   EXPECT_TRUE(t.AllowsTypeCode(B_RAW_TYPE));
   EXPECT_FALSE(t.AllowsTypeCode(0x54705463u));

   uint8 buf[80];
   t.Flatten(buf);
   // The expected bytes are written out in little-endian order instead of being produced by a
   // store helper, so a mistake in byte order cannot cancel itself out.
   const uint8 max64[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
   const uint8 flt1[4] = {0x00, 0x00, 0x80, 0x3F};         // 1.0f
   const uint8 fltMinus1000[4] = {0x00, 0x00, 0x7A, 0xC4}; // -1000.0f
   const uint8 fltMax[4] = {0xFF, 0xFF, 0x7F, 0x7F};       // FLT_MAX
   const uint8 minus1[4] = {0xFF, 0xFF, 0xFF, 0xFF};
   const uint8 zeros[8] = {0};
   const struct
   {
      uint32 offset;
      const uint8* bytes;
      uint32 size;
   } fields[] = {{0, max64, 8},   {8, max64, 8},   {16, max64, 8},        {24, flt1, 4},  {28, zeros, 8},
                 {36, minus1, 4}, {40, zeros, 4},  {44, fltMinus1000, 4}, {48, max64, 8}, {56, max64, 8},
                 {64, fltMax, 4}, {68, fltMax, 4}, {72, zeros, 8}};
   // Sum of the sizes checked so far. Each field has to begin exactly there, which rules out gaps
   // and overlaps, and the final sum has to equal the flattened size.
   uint32 covered = 0;
   for (const auto& f : fields)
   {
      EXPECT_EQ(memcmp(buf + f.offset, f.bytes, f.size), 0) << "field at " << f.offset;
      EXPECT_EQ(f.offset, covered);
      covered += f.size;
   }
   EXPECT_EQ(covered, 80u);
}

// Covers the way out and back in, a buffer that is too short, surplus bytes, and flag bits outside
// the known ones.
TEST(TrajectoryPlaybackTimeBase, FlatFormRoundTripAndRefusals)
{
   TB t = Moving(123456789012345LL, 987654321, -2.5f);
   t.SetChangeTime(-7);
   t.SetTrajectoryID(42);
   t.SetHeld(true);
   t.SetOverrideDB(-1050.0f);
   t.SetExplicitPoint(Point(1.5f, -2.25f));
   // Has to come after SetExplicitPoint, which resets the intro times and overwrites the intro
   // point. In the other order the round trip would only carry reset values for these fields.
   t.SetLinearIntroFadeParameters(Point(3.0f, 4.0f), 1000, 2000, 1500);

   uint8 buf[81];
   t.Flatten(buf);
   buf[80] = 0xAB;

   TB back;
   ASSERT_TRUE(back.Unflatten(buf, 81).IsOK()); // the byte past 80 is ignored
   EXPECT_EQ(back, t);
   EXPECT_EQ(back.CalculateChecksum(), t.CalculateChecksum());
   EXPECT_FLOAT_EQ(back.GetAbsRate(), 2.5f); // recomputed from the rate

   // 79 bytes: refused, object unchanged.
   TB untouched = Stopped(5, 6);
   EXPECT_EQ(untouched.Unflatten(buf, 79), B_BAD_DATA);
   EXPECT_STREQ(untouched.Unflatten(buf, 79)(), "Bad Data");
   // A refused buffer must not leave a half-read object, so the result is compared with a freshly
   // built twin rather than field by field.
   EXPECT_EQ(untouched, Stopped(5, 6));

   // Only the low four flag bits are kept.
   StoreLittleEndian(buf + 40, uint32(0xFF));
   ASSERT_TRUE(back.Unflatten(buf, 80).IsOK());
   EXPECT_EQ(back.GetFlags(), 0x0Fu);
   // The source object never had its on-trajectory flag set, so that bit can only come from the
   // patched word: 0xFF reduced to its low four bits is 0x0F.
   EXPECT_TRUE(back.IsMoving() && back.IsHeld() && back.IsOnTrajectory() && back.HasExplicitPoint());

   // Copying from another time base copies every field, the magnitude of the rate included.
   TB copy;
   ASSERT_TRUE(copy.CopyFromImplementation(t).IsOK());
   EXPECT_EQ(copy, t);
   EXPECT_FLOAT_EQ(copy.GetAbsRate(), 2.5f);
}

// Equal objects need equal checksums, or hashed containers would lose them. The cases here are
// those where comparing floats and comparing their bytes disagree.
TEST(TrajectoryPlaybackTimeBase, EqualityAndChecksum)
{
   TB a, b;
   EXPECT_EQ(a, b);
   EXPECT_EQ(a.HashCode(), b.HashCode());

   // The two zeros differ in their sign bit but compare equal, so a checksum over the raw bytes
   // would break the rule that equal objects hash alike.
   a.SetRate(-0.0f);
   b.SetRate(0.0f);
   EXPECT_EQ(a, b);                                         // -0.0 equals 0.0 ...
   EXPECT_EQ(a.CalculateChecksum(), b.CalculateChecksum()); // ... and hashes alike

   b.SetTrajectoryID(3);
   EXPECT_NE(a, b);
   EXPECT_NE(a.CalculateChecksum(), b.CalculateChecksum());

   TB n;
   // NaN is unequal even to itself, so comparing an object with itself must still look at the
   // fields and may not return early on an identical address.
   n.SetOverrideDB(std::numeric_limits<float>::quiet_NaN());
   EXPECT_FALSE(n == n); // a NaN field never matches

   // The point's y counts three times, so swapping x and y changes the checksum.
   TB p, q;
   p.SetExplicitPoint(Point(1.0f, 2.0f));
   q.SetExplicitPoint(Point(2.0f, 1.0f));
   EXPECT_NE(p.CalculateChecksum(), q.CalculateChecksum());
}

// For a moving time base the raw offset is (now - idx) times the magnitude of the rate, held
// between 0 and duration - 1. A stopped one returns its idx untouched. The direction of play has
// no part in this; GetNanosecondOffsetAtTime handles it.
TEST(TrajectoryPlaybackTimeBase, RawOffset)
{
   const TB reset;
   // The reset state is stopped with idx at the maximum, so it gives that maximum for any time,
   // negative times included.
   for (int64 now : {int64(0), int64(-5), MAX64, int64(123)}) EXPECT_EQ(reset.GetNanosecondOffsetAtTimeAux(now), MAX64);

   const struct
   {
      TB t;
      // With start 1000 and duration 500, time 2000 gives 1000, which is cut to 499, the last
      // nanosecond inside the duration. At rate -0.5, time 1201 gives 201 * 0.5 = 100.5, truncated
      // to 100. From -MAX64 to MAX64 the difference does not fit in 64 bits; it saturates at MAX64
      // and is then cut to MAX64 - 1.
      int64 now, offset;
   } cases[] = {
       {Moving(1000, 500), 900, 0},
       {Moving(1000, 500), 1200, 200},
       {Moving(1000, 500), 2000, 499},
       {Moving(1000, 500), 1499, 499},
       {Moving(1000, 500), 1500, 499},
       {Moving(1000, 5000, 2.0f), 1200, 400},
       {Moving(1000, 5000, -0.5f), 1201, 100}, // the magnitude of the rate, truncated
       {Moving(1000, MAX64), 1000 + 7, 7},
       {Stopped(333, 100), 999999, 333},          // stopped: the held offset, even past the duration
       {Moving(-MAX64, MAX64), MAX64, MAX64 - 1}, // far-apart times saturate instead of overflowing
       {Moving(MAX64, 100), -MAX64, 0},
   };
   for (const auto& c : cases)
      EXPECT_EQ(c.t.GetNanosecondOffsetAtTimeAux(c.now), c.offset) << c.t.ToString().Cstr() << " at " << c.now;

   // Before the position-wait end, a moment counts as that end.
   TB w = Moving(1000, 5000);
   // Time 1200 is replaced by 1500, giving 1500 - 1000 = 500, so the offset stands still until the
   // wait is over and then runs on without a jump.
   w.SetPosWaitEndTime(1500);
   EXPECT_EQ(w.GetNanosecondOffsetAtTimeAux(1200), 500);
   EXPECT_EQ(w.GetNanosecondOffsetAtTimeAux(1600), 600);
   // The duration limit applies after the wait: 500 is cut to 300 - 1 = 299.
   w.SetDuration(300);
   EXPECT_EQ(w.GetNanosecondOffsetAtTimeAux(1200), 299);
}

// Adds direction to the raw offset. At a negative rate the result is length - raw, and a negative
// result is brought back by its remainder plus one length. For raw 3500 and length 1000 that is
// -2500, remainder -500, result 500. For raw 2000 the remainder is 0, so the result is the length
// itself and not 0.
TEST(TrajectoryPlaybackTimeBase, OffsetWithinTrajectory)
{
   const struct
   {
      TB t;
      int64 now;
      uint64 length;
      int64 offset;
   } cases[] = {
       {Stopped(200, MAX64, -1.0f), 0, 1000, 800},
       {Stopped(1200, MAX64, -1.0f), 0, 1000, 800},  // -200 wrapped
       {Stopped(2000, MAX64, -1.0f), 0, 1000, 1000}, // -1000 wrapped lands on the length
       {Stopped(3500, MAX64, -1.0f), 0, 1000, 500},
       {Stopped(0, MAX64, -1.0f), 0, 1000, 1000},
       {Stopped(2500, MAX64, 1.0f), 0, 1000, 2500}, // positive results are not wrapped
       {Stopped(-300, MAX64, 1.0f), 0, 1000, 700},
       {Stopped(-300, MAX64, 1.0f), 0, 0, -300}, // no length: nothing to wrap into
       {Moving(1000, MAX64, -1.0f), 1200, 1000, 800},
   };
   for (const auto& c : cases)
      EXPECT_EQ(c.t.GetNanosecondOffsetAtTime(c.now, c.length), c.offset)
          << c.t.ToString().Cstr() << " length " << c.length;
}

// The duration is repetitions times length, truncated to whole nanoseconds. A count of -1 or NaN
// means unbounded, and products that do not fit are held at the maximum instead of being converted
// out of range.
TEST(TrajectoryPlaybackTimeBase, DurationFromRepetitions)
{
   const struct
   {
      float32 reps;
      int64 length, dur;
   } cases[] = {
       {-1.0f, 1000, MAX64},
       {std::numeric_limits<float>::quiet_NaN(), 1000, MAX64},
       {1.0f, 1000, 1000},
       {1.0f, MAX64, MAX64},
       {2.5f, 1000, 2500},
       {0.0f, 1000, 0},
       {0.3f, 10, 3},              // 0.3f is a little above 0.3: 3.0000001 truncated
       {1e30f, 1000000000, MAX64}, // held at the limit
       {std::numeric_limits<float>::infinity(), 1000, MAX64},
   };
   for (const auto& c : cases)
   {
      TB t;
      // No row expects -1, so a call that returns without storing a duration shows up as a
      // failure.
      t.SetDuration(-1);
      t.SetDurationFromRepCount(c.reps, c.length);
      EXPECT_EQ(t.GetDuration(), c.dur) << c.reps << " x " << c.length;
   }

   // The result is the largest whole number of passes that fits in 0x7FFFFFFFFFF. For a length of
   // 1000000000 that is 8796 passes, or 8796000000000; for 0x10000000000 it is 7 passes. A length
   // of 0 cannot be divided by and yields the limit itself.
   EXPECT_EQ(TB::GetInfiniteDurationForTrajectoryLength(0), 0x7FFFFFFFFFFull);
   EXPECT_EQ(TB::GetInfiniteDurationForTrajectoryLength(1000000000), 8796000000000ull);
   EXPECT_EQ(TB::GetInfiniteDurationForTrajectoryLength(1), 0x7FFFFFFFFFFull);
   EXPECT_EQ(TB::GetInfiniteDurationForTrajectoryLength(0x10000000000ull), 0x70000000000ull);
}

// Start sets idx so that the raw offset goes on from the right place. A moving time base restarts
// with idx = now. A stopped one resumes with idx = now - offset / magnitude of the rate: at offset
// 400 and rate 2 that is 3000 - 200 = 2800, at rate -0.5 it is 3000 - 800 = 2200.
TEST(TrajectoryPlaybackTimeBase, StartInEveryMode)
{
   const struct
   {
      const char* what;
      TB before;
      int64 now;
      float32 reps;
      uint64 length;
      // The rewind flag acts only when the held offset has reached the duration: 5000 of 5000
      // starts again at now with a new duration, while 4999 of 5000 resumes at 9000 - 4999 = 4001.
      // The reset state holds the maximum in both fields, so it counts as finished too.
      TPTBStartFlags flags;
      bool moving;
      // Extending adds the new duration to the passes already completed. From offset 2300 with
      // length 1000, two passes give 2000 + 1000 = 3000. With 0.1 repetitions the sum 2100 lies
      // below the current offset, so 2300 is used. In the saturating row one pass of 2^62 plus
      // 2^62 is 2^63, one more than fits. UINT64_MAX - 5 reads as -6 when signed.
      int64 idx, dur;
   } cases[] = {
       {"moving restarts from 0", Moving(1000, 5000), 3000, 2.0f, 1000, Flags({}), true, 3000, 2000},
       {"stopped resumes at its offset", Stopped(400, 5000), 3000, 2.0f, 1000, Flags({}), true, 2600, 5000},
       {"resume with duration reset", Stopped(400, 5000), 3000, 2.0f, 1000, Flags({TPTB_START_FLAG_RESET_DURATION}),
        true, 2600, 2000},
       {"stopped at 0 takes the new duration", Stopped(0, 5000), 3000, 2.5f, 1000, Flags({}), true, 3000, 2500},
       {"repetitions -1: unbounded", Moving(1000, 5000), 3000, -1.0f, 1000, Flags({}), true, 3000, MAX64},
       {"repetitions 1: the length", Moving(1000, 5000), 3000, 1.0f, 1000, Flags({}), true, 3000, 1000},
       {"finished, no rewind", Stopped(5000, 5000), 9000, 1.0f, 1000, Flags({}), true, 4000, 5000},
       {"finished, rewind", Stopped(5000, 5000), 9000, 1.0f, 1000, Flags({TPTB_START_FLAG_REWIND_IF_FINISHED}), true,
        9000, 1000},
       {"not finished, rewind", Stopped(4999, 5000), 9000, 1.0f, 1000, Flags({TPTB_START_FLAG_REWIND_IF_FINISHED}),
        true, 4001, 5000},
       {"reset state starts from 0 with rewind", TB(), 50, 3.0f, 10, Flags({TPTB_START_FLAG_REWIND_IF_FINISHED}), true,
        50, 30},
       {"double rate resumes at half the time", Stopped(400, 5000, 2.0f), 3000, 1.0f, 1000, Flags({}), true, 2800,
        5000},
       {"reverse rate resumes at the offset's magnitude", Stopped(400, 5000, -0.5f), 3000, 1.0f, 1000, Flags({}), true,
        2200, 5000},
       {"rate 0 stops a moving one where it stands", Moving(1000, 5000, 0.0f), 3000, 2.0f, 1000, Flags({}), false, 0,
        5000},
       {"rate 0 leaves a stopped one alone", Stopped(400, 5000, 0.0f), 3000, 2.0f, 1000,
        Flags({TPTB_START_FLAG_RESET_DURATION}), false, 400, 5000},
       // Current offset 2300 (moving, 2300 since the start), new duration 1000: counted from the start of the
       // third pass, 2000 + 1000.
       {"extend from the current repetition", Moving(700, 5000), 3000, 1.0f, 1000,
        Flags({TPTB_START_FLAG_EXTEND_FROM_CURRENT_REPETITION}), true, 3000, 3000},
       {"extend without effect inside the new duration", Moving(2500, 5000), 3000, 1.0f, 1000,
        Flags({TPTB_START_FLAG_EXTEND_FROM_CURRENT_REPETITION}), true, 3000, 1000},
       {"extend never below the current offset", Moving(700, 5000), 3000, 0.1f, 1000,
        Flags({TPTB_START_FLAG_EXTEND_FROM_CURRENT_REPETITION}), true, 3000, 2300},
       {"extend needs a length", Moving(700, 5000), 3000, 2.0f, 0,
        Flags({TPTB_START_FLAG_EXTEND_FROM_CURRENT_REPETITION}), true, 3000, 0},
       // Lengths and times from the network: the sum saturates, and a length beyond 63 bits (which reads as a
       // negative duration) skips the extension instead of overflowing.
       {"extend saturates", Moving(0, MAX64), 3LL << 61, 1.0f, 1ULL << 62,
        Flags({TPTB_START_FLAG_EXTEND_FROM_CURRENT_REPETITION}), true, 3LL << 61, MAX64},
       {"extend skips a length beyond 63 bits", Moving(700, 5000), 3000, 1.0f, UINT64_MAX - 5,
        Flags({TPTB_START_FLAG_EXTEND_FROM_CURRENT_REPETITION}), true, 3000, -6},
       {"extend skips an unbounded duration", Moving(700, 5000), 3000, -1.0f, 1000,
        Flags({TPTB_START_FLAG_EXTEND_FROM_CURRENT_REPETITION}), true, 3000, MAX64},
   };
   for (const auto& c : cases)
   {
      // Start changes the object, so each row works on a copy of its constant table entry.
      TB t = c.before;
      t.Start(c.now, c.reps, c.length, c.flags);
      EXPECT_EQ(t.IsMoving(), c.moving) << c.what;
      EXPECT_EQ(t.GetIdx(), c.idx) << c.what;
      EXPECT_EQ(t.GetDuration(), c.dur) << c.what;
   }

   // A resumed playback goes on from the offset it held, at its own rate.
   for (float32 rate : {1.0f, 2.0f, 0.5f})
   {
      // The held 800 is divided by the rate to find the start and multiplied again when read: at
      // rate 0.5 the start is 9000 - 1600 = 7400, and 1600 * 0.5 is 800 again. These rates convert
      // without rounding, so exact comparison is possible.
      TB t = Stopped(800, 5000, rate);
      t.Start(9000, 1.0f, 1000, Flags({}));
      EXPECT_EQ(t.GetNanosecondOffsetAtTimeAux(9000), 800) << rate;
      EXPECT_EQ(t.GetNanosecondOffsetAtTimeAux(9100), 800 + static_cast<int64>(100 * rate)) << rate;
   }
}

TEST(TrajectoryPlaybackTimeBase, ExplicitPoint)
{
   TB t;
   // A marker value, so that a failed lookup that still wrote to its argument would be noticed.
   Point p(9.0f, 9.0f);
   EXPECT_EQ(t.GetExplicitPoint(p), B_DATA_NOT_FOUND);
   EXPECT_EQ(p, Point(9.0f, 9.0f));

   // Fills the intro fields first. The checks below then show that SetExplicitPoint resets both
   // times and the position wait, and copies its point into the intro point.
   t.SetLinearIntroFadeParameters(Point(1.0f, 1.0f), 10, 20, 30);
   t.SetExplicitPoint(Point(2.0f, 3.0f));
   ASSERT_TRUE(t.GetExplicitPoint(p).IsOK());
   EXPECT_EQ(p, Point(2.0f, 3.0f));
   EXPECT_EQ(t.GetIntroPoint(), Point(2.0f, 3.0f));
   EXPECT_EQ(t.GetIntroStartTime(), MAX64);
   EXPECT_EQ(t.GetIntroEndTime(), MAX64);
   EXPECT_EQ(t.GetPosWaitEndTime(), 0);
   // Compares the whole flag word, so setting a point may not switch on any other flag, such as
   // moving or held.
   EXPECT_EQ(t.GetFlags(), TB::FLAG_EXPLICIT_POINT);

   // The intro parameters change nothing else.
   t.SetLinearIntroFadeParameters(Point(5.0f, 6.0f), 100, 200, 150);
   EXPECT_TRUE(t.HasExplicitPoint());
   EXPECT_EQ(t.GetPoint(), Point(2.0f, 3.0f));
   EXPECT_EQ(t.GetIntroStartTime(), 100);
   EXPECT_EQ(t.GetIntroEndTime(), 200);
   EXPECT_EQ(t.GetPosWaitEndTime(), 150);
}

// The level chooses the kind of intro, and the intro point is fixed at (0, 10). The intro
// parameters are set last because SetExplicitPoint would reset them. The result is not moving, yet
// the wait calculation still reads idx as the time playback starts.
TB Intro(float32 odB, uint64 start, uint64 end, bool explicitPoint = false, int64 idx = 0)
{
   TB t;
   t.SetOverrideDB(odB);
   t.SetIdx(idx);
   if (explicitPoint) t.SetExplicitPoint(Point(7.0f, 7.0f));
   t.SetLinearIntroFadeParameters(Point(0.0f, 10.0f), start, end, 0);
   return t;
}

// Levels above -1000 have no intro, -1050 fades, and -1100 or lower waits. The fade remainder is
// end - now, but at most end - start: at time 50 it is 100, not 150. The wait runs to idx for a
// plain fade (180 - 50 = 130), and to the intro start for a wait level or an explicit point (100 -
// 50 = 50). A moment already passed gives 0.
TEST(TrajectoryPlaybackTimeBase, IntroFadeAndWait)
{
   const struct
   {
      const char* what;
      TB t;
      // Times are unsigned here. In the last row a signed reading would make the start negative
      // and report no wait, where nearly 2^63 nanoseconds remain.
      uint64 now, fade, wait;
   } cases[] = {
       {"no intro above -1000", Intro(-999.0f, 100, 200), 50, 0, 0},
       {"NaN level: no intro", Intro(std::numeric_limits<float>::quiet_NaN(), 100, 200), 50, 0, 0},
       {"no intro end", Intro(-1050.0f, 100, uint64(MAX64)), 50, 0, 0},
       {"end before start", Intro(-1050.0f, 200, 100), 50, 0, 0},
       {"fade before start", Intro(-1050.0f, 100, 200, false, 180), 50, 100, 130},
       {"fade inside", Intro(-1050.0f, 100, 200, false, 180), 150, 50, 30},
       {"fade at end", Intro(-1050.0f, 100, 200, false, 180), 200, 0, 0},
       {"fade after", Intro(-1050.0f, 100, 200, false, 180), 250, 0, 0},
       {"fade past the playback start", Intro(-1050.0f, 100, 200, false, 120), 150, 50, 0},
       {"fade with explicit point waits for the intro start", Intro(-1050.0f, 100, 200, true, 180), 50, 100, 50},
       {"wait level", Intro(-1100.0f, 100, 200, false, 180), 50, 100, 50},
       {"wait level after start", Intro(-1200.0f, 100, 200, false, 180), 150, 50, 0},
       {"unsigned times: a start above INT64_MAX", Intro(-1100.0f, 0x8000000000000000ull, 0x8000000000000100ull), 5,
        0x100, 0x8000000000000000ull - 5},
   };
   for (const auto& c : cases)
   {
      EXPECT_EQ(c.t.GetIntroFadeNanosRemaining(c.now), c.fade) << c.what;
      EXPECT_EQ(c.t.GetIntroWaitNanosRemaining(c.now), c.wait) << c.what;
   }
}

// The fade moves in a straight line from the intro point to the given point by (now - start) /
// (end - start). At 125 that is a quarter: x = 10 * 0.25 = 2.5 and y = 10 - 10 * 0.25 = 7.5.
// Without a valid fade the point comes back as given.
TEST(TrajectoryPlaybackTimeBase, LinearIntroFade)
{
   const Point target(10.0f, 0.0f); // the intro point is (0, 10)
   const struct
   {
      const char* what;
      TB t;
      uint64 now;
      Point expected;
   } cases[] = {
       {"halfway: the midpoint", Intro(-1050.0f, 100, 200), 150, Point(5.0f, 5.0f)},
       {"a quarter in", Intro(-1000.0f, 100, 200), 125, Point(2.5f, 7.5f)},
       {"before the start: the intro point", Intro(-1050.0f, 100, 200), 100, Point(0.0f, 10.0f)},
       {"at the end: the point", Intro(-1050.0f, 100, 200), 200, target},
       {"wait level: unchanged", Intro(-1100.0f, 100, 200), 150, target},
       {"no intro level: unchanged", Intro(-999.0f, 100, 200), 150, target},
       {"no intro end: unchanged", Intro(-1050.0f, 100, uint64(MAX64)), 150, target},
       {"end before start: unchanged", Intro(-1050.0f, 200, 100), 150, target},
   };
   for (const auto& c : cases)
   {
      const Point got = c.t.ApplyLinearIntroFade(target, c.now);
      EXPECT_FLOAT_EQ(got.x(), c.expected.x()) << c.what;
      EXPECT_FLOAT_EQ(got.y(), c.expected.y()) << c.what;
   }

   TB noPoint = Intro(-1050.0f, 100, 200);
   // Times and level would allow a fade here, so only the missing intro point can keep the target
   // unchanged.
   noPoint.SetLinearIntroFadeParameters(INVALID_POSITION, 100, 200, 0);
   EXPECT_EQ(noPoint.ApplyLinearIntroFade(target, 150), target);
   noPoint.SetLinearIntroFadeParameters(Point(FLT_MAX, 0.0f), 100, 200, 0); // one valid coordinate is enough
   EXPECT_NE(noPoint.ApplyLinearIntroFade(target, 150), target);
}

// Pins the exact text, which takes three forms for the point: none, a plain point, and an intro
// path with its times and the position wait.
TEST(TrajectoryPlaybackTimeBase, Text)
{
   TB t;
   EXPECT_STREQ(t.ToString().Cstr(), "TPTB:  tid=-1 isMoving=0 isHeld=0 isOnTrajectory=0 idx=9223372036854775807 "
                                     "dur=9223372036854775807 cTime=9223372036854775807 rate=1.000000 pt=(none) "
                                     "odB=-1000.000000");

   TB m = Moving(-5, 10, -0.5f);
   m.SetTrajectoryID(7);
   m.SetOnTrajectory(true);
   // idx is printed signed but the change time unsigned, so -1 appears as 18446744073709551615.
   m.SetChangeTime(-1);
   m.SetExplicitPoint(Point(1.5f, -2.0f));
   EXPECT_STREQ(m.ToString().Cstr(), "TPTB:  tid=7 isMoving=1 isHeld=0 isOnTrajectory=1 idx=-5 dur=10 "
                                     "cTime=18446744073709551615 rate=-0.500000 pt=(1.500000,-2.000000) "
                                     "odB=-1000.000000");

   m.SetLinearIntroFadeParameters(Point(3.0f, 4.0f), 100, 200, 150);
   EXPECT_STREQ(m.ToString().Cstr(), "TPTB:  tid=7 isMoving=1 isHeld=0 isOnTrajectory=1 idx=-5 dur=10 "
                                     "cTime=18446744073709551615 rate=-0.500000 pt=((3.000000,4.000000)@100 -> "
                                     "(1.500000,-2.000000)@200) (posWaitEndTime=150) odB=-1000.000000");

   // Capturing has to begin before the print call, and fetching the text ends it. The stream form
   // is the same text plus one line break.
   testing::internal::CaptureStdout();
   m.PrintToStream();
   EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(m.ToString().Cstr()) + "\n");

   // Huge numbers are printed in full, however long the text gets.
   TB big;
   // FLT_MAX takes 39 digits before the decimal point. It appears in both points and in the level,
   // five times in all, which takes the text past 256 characters; a fixed buffer of that size
   // would cut off the end that is checked below.
   big.SetExplicitPoint(Point(FLT_MAX, -FLT_MAX));
   big.SetLinearIntroFadeParameters(Point(-FLT_MAX, FLT_MAX), uint64(INT64_MIN), 1, uint64(INT64_MIN));
   big.SetOverrideDB(-FLT_MAX);
   const String text = big.ToString();
   EXPECT_GT(text.Length(), 256u);
   EXPECT_TRUE(text.EndsWith("odB=-340282346638528859811704183484516925440.000000")) << text.Cstr();
   EXPECT_GE(text.GetNumInstancesOf("340282346638528859811704183484516925440.000000"), 5u);
}

} // namespace
