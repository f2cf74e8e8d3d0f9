#include <gtest/gtest.h>

#include <vector>

#include "ReelbankTestSupport.h"
#include "qorvcommon/cues/ReelbankDeckEntry.h"
#include "qorvcommon/cues/ReelbankGainEnvelopeIterator.h"
#include "support/LogCapture.h"

using namespace corvid;
using namespace qorvcommon;
using namespace reelbank_test;

namespace
{

ReelbankDeckEntry LoopedEntry(int64 loopStart, int64 loopEnd, int64 loopCount)
{
   ReelbankDeckEntry e;
   e.SetLoopStart(loopStart);
   e.SetLoopEnd(loopEnd);
   e.SetLoopCount(loopCount);
   return e;
}

/** The times of the points met stepping forward from the start, up to limit steps or the last point. */
std::vector<int64> StepForward(const ReelbankGainEnvelope& env, const ReelbankDeckEntry& entry, uint32 limit)
{
   ReelbankGainEnvelopeIterator it(env, 0, entry, -1);
   std::vector<int64> times;
   for (uint32 i = 0; (i < limit) && (it.GetNextTime() != INT64_MAX); i++)
   {
      env.FindNextGain(it);
      times.push_back(it.GetPosition());
   }
   if (times.size() < limit)
   {
      EXPECT_EQ(it.GetNextTime(), INT64_MAX);
   }
   return times;
}

} // namespace

TEST(ReelbankGainEnvelopeIteratorTest, LoopPointsPlayOnEveryPass)
{
   // Loop 10 s to 12 s, three passes: before [0, 10 s), loop [10 s, 16 s), after from 16 s.
   const ReelbankDeckEntry entry = LoopedEntry(10 * SEC, 12 * SEC, 3);
   const ReelbankGainEnvelope env =
       Envelope(1, {{1, SEC / 2, -6.0f}, {1, 5 * SEC / 2, -60.0f}, {2, SEC, -12.0f}}); // 2.5 s lies past the loop

   const ReelbankGainEnvelopeIterator it(env, 0, entry, -1);
   EXPECT_EQ(it.GetSegmentLength(0), 10 * SEC);
   EXPECT_EQ(it.GetSegmentLength(1), 2 * SEC);
   EXPECT_EQ(it.GetSegmentStart(1), 10 * SEC);
   EXPECT_EQ(it.GetSegmentStart(2), 16 * SEC);

   EXPECT_EQ(StepForward(env, entry, 10), (std::vector<int64>{21 * SEC / 2, 25 * SEC / 2, 29 * SEC / 2, 17 * SEC}));

   // And back again from the point after the loop.
   ReelbankGainEnvelopeIterator back(env, 17 * SEC, entry, -1);
   EXPECT_EQ(back.GetGain(), -12.0f);
   std::vector<int64> times;
   for (int i = 0; (i < 10) && (back.GetPosition() > 0); i++)
   {
      env.FindPrevGain(back);
      times.push_back(back.GetPosition());
   }
   EXPECT_EQ(times, (std::vector<int64>{29 * SEC / 2, 25 * SEC / 2, 21 * SEC / 2, 0}));
   EXPECT_EQ(back.GetGain(), 0.0f); // the initial gain stands in before the first point

   // Between two passes' points the gain runs from one to the next.
   const ReelbankGainEnvelopeIterator between(env, 23 * SEC / 2, entry, -1);
   EXPECT_EQ(between.GetPosition(), 21 * SEC / 2);
   EXPECT_EQ(between.GetNextTime(), 25 * SEC / 2);
   EXPECT_NEAR(between.GetGain(), -6.0f, 1e-5); // equal gains on both sides

   uint32 segment;
   int64 pass;
   EXPECT_EQ(it.GetRelativePositionNanosecondsFor(27 * SEC / 2, segment, pass), 3 * SEC / 2);
   EXPECT_EQ(segment, 1u);
   EXPECT_EQ(pass, 1);
   EXPECT_EQ(it.GetAbsolutePositionNanosecondsFor(3 * SEC / 2, 1, 1), 27 * SEC / 2);
   EXPECT_EQ(it.GetRelativePositionNanosecondsFor(17 * SEC, segment, pass), SEC);
   EXPECT_EQ(segment, 2u);
   EXPECT_EQ(pass, 3);
   EXPECT_EQ(it.GetAbsolutePositionNanosecondsFor(0, 3, 0), INT64_MAX);
}

TEST(ReelbankGainEnvelopeIteratorTest, EndlessLoopNeverReachesTheAfterTable)
{
   const ReelbankDeckEntry entry = LoopedEntry(10 * SEC, 12 * SEC, -1);
   const ReelbankGainEnvelope env = Envelope(1, {{1, SEC / 2, -6.0f}, {2, SEC, -12.0f}});
   const ReelbankGainEnvelopeIterator it(env, 0, entry, -1);
   EXPECT_EQ(it.GetSegmentStart(2), INT64_MAX);

   const std::vector<int64> times = StepForward(env, entry, 5);
   EXPECT_EQ(times, (std::vector<int64>{21 * SEC / 2, 25 * SEC / 2, 29 * SEC / 2, 33 * SEC / 2, 37 * SEC / 2}));

   // From the very end of time the last pass lies some 4.6e9 passes back: found at once, not pass by pass.
   const ReelbankGainEnvelopeIterator last(env, INT64_MAX, entry, -1);
   EXPECT_NEAR(last.GetGain(), -6.0f, 1e-5);
   EXPECT_LT(INT64_MAX - last.GetPosition(), 2 * SEC);
   EXPECT_EQ((last.GetPosition() - 21 * SEC / 2) % (2 * SEC), 0);
}

TEST(ReelbankGainEnvelopeIteratorTest, LoopEndFallsBackToPlayLengthAndHints)
{
   struct Case
   {
      int64 loopEnd, playLength, entryHint, callerHint, loopLength;
   };
   const Case cases[] = {
       {8 * SEC, 9 * SEC, 7 * SEC, 6 * SEC, 6 * SEC},
       {-1, 9 * SEC, 7 * SEC, 6 * SEC, 7 * SEC},
       {-1, -1, 7 * SEC, 6 * SEC, 4 * SEC},
       {-1, -1, 7 * SEC, -1, 5 * SEC},
       {SEC, -1, -1, -1, SEC}, // a loop end before the start still gives a positive length
   };
   for (const Case& c : cases)
   {
      ReelbankDeckEntry entry = LoopedEntry(2 * SEC, c.loopEnd, 2);
      entry.SetPlayLength(c.playLength);
      entry.SetLengthHint(c.entryHint);
      const ReelbankGainEnvelopeIterator it(ReelbankGainEnvelope(), 0, entry, c.callerHint);
      EXPECT_EQ(it.GetLoopLength(), c.loopLength) << c.loopEnd << " " << c.playLength;
   }
}

TEST(ReelbankGainEnvelopeIteratorTest, WholeTrackEnvelopeInterpolatesInFaderPositions)
{
   const ReelbankGainEnvelope env = Envelope(0, {{0, 5 * SEC, -20.0f}, {1, SEC, 5.0f}, {2, SEC, 5.0f}});
   const ReelbankDeckEntry& entry = GetEmptyDeckEntry();

   // Halfway from the 0 dB start (position 760) to -20 dB (position 400): position 580, not -10 dB.
   const ReelbankGainEnvelopeIterator mid(env, 5 * SEC / 2, entry, -1);
   EXPECT_EQ(mid.GetGain(), ReelbankGainEnvelope::ConvertMMtoDB(580.0f));
   EXPECT_EQ(mid.GetGain(), -7.5f); // exactly: the fader law in float steps
   EXPECT_EQ(mid.GetPosition(), 0);
   EXPECT_EQ(mid.GetNextTime(), 5 * SEC);
   EXPECT_FLOAT_EQ(mid.GetSlope(), -72.0f); // (400 - 760) positions in 5 s

   const ReelbankGainEnvelopeIterator on(env, 5 * SEC, entry, -1);
   EXPECT_EQ(on.GetGain(), -20.0f);

   // After the last point the gain stays (through the fader law and back); tables 1 and 2 never play.
   const ReelbankGainEnvelopeIterator after(env, 9 * SEC, entry, -1);
   EXPECT_NEAR(after.GetGain(), -20.0f, 1e-5);
   EXPECT_EQ(after.GetPosition(), 5 * SEC);
   EXPECT_EQ(after.GetSlope(), 0.0f);
   EXPECT_EQ(after.GetNextTime(), INT64_MAX);
}

TEST(ReelbankGainEnvelopeIteratorTest, SkippedLoopIsNotAimedAt)
{
   // With a loop count of 0 the loop region never plays: from before the loop, the next point is the first one
   // after it (loop start + 1 s), not a loop point.
   const ReelbankDeckEntry entry = LoopedEntry(10 * SEC, 12 * SEC, 0);
   const ReelbankGainEnvelope env = Envelope(1, {{1, SEC / 2, -60.0f}, {2, SEC, -12.0f}});
   const ReelbankGainEnvelopeIterator it(env, 0, entry, -1);
   EXPECT_EQ(it.GetNextTime(), 11 * SEC);
   EXPECT_EQ(it.GetNextGain(), -12.0f);
   EXPECT_EQ(StepForward(env, entry, 5), (std::vector<int64>{11 * SEC}));
}

TEST(ReelbankGainEnvelopeIteratorTest, HugeLoopCountsSaturate)
{
   const ReelbankDeckEntry entry = LoopedEntry(10 * SEC, 12 * SEC, INT64_MAX / 2);
   const ReelbankGainEnvelope env = Envelope(1, {{1, SEC / 2, -6.0f}, {2, SEC, -12.0f}});
   const ReelbankGainEnvelopeIterator it(env, INT64_MAX - 1, entry, -1);
   EXPECT_EQ(it.GetSegmentStart(2), INT64_MAX);
   EXPECT_NEAR(it.GetGain(), -6.0f, 1e-5);
}

TEST(ReelbankGainEnvelopeIteratorTest, AbsolutePointsTables)
{
   const ReelbankDeckEntry entry = LoopedEntry(10 * SEC, 12 * SEC, 3);
   const ReelbankGainEnvelope env = Envelope(1, {{0, SEC, -1.0f}, {1, SEC / 2, -2.0f}, {2, SEC, -3.0f}});

   Hashtable<int64, float> absolute;
   ASSERT_TRUE(env.SaveToAbsolutePointsTable(absolute, entry, -1).IsOK());
   Hashtable<int64, float> expected;
   (void)expected.Put(SEC, -1.0f);
   (void)expected.Put(21 * SEC / 2, -2.0f); // loop points once, for the first pass
   (void)expected.Put(17 * SEC, -3.0f);
   EXPECT_TRUE(absolute.IsEqualTo(expected, true));

   ReelbankGainEnvelope rebuilt(1);
   ASSERT_TRUE(rebuilt.SetFromAbsolutePointsTable(absolute, entry, -1).IsOK());
   EXPECT_EQ(rebuilt, env);

   // A list: one table per envelope; more tables than envelopes add default ones.
   ReelbankGainEnvelopeList list;
   for (int i = 0; i < 3; i++) ASSERT_TRUE(list.GetEnvelopes().AddTail(env.Clone()).IsOK());
   Queue<Hashtable<int64, float>> tables;
   ASSERT_TRUE(list.SaveToAbsolutePointsTables(tables, entry, -1).IsOK());
   ASSERT_EQ(tables.GetNumItems(), 3u);
   for (const auto& t : tables) EXPECT_TRUE(t.IsEqualTo(expected, true));

   for (int i = 0; i < 2; i++) ASSERT_TRUE(tables.AddTail(expected).IsOK());
   ASSERT_TRUE(list.SetFromAbsolutePointsTables(tables, entry, -1).IsOK());
   ASSERT_EQ(list.GetEnvelopes().GetNumItems(), 5u);
   for (const auto& e : list.GetEnvelopes()) EXPECT_EQ(*e(), env);
}

TEST(ReelbankGainEnvelopeIteratorTest, AdjustEnvelopeTypeReplicatesLoopPoints)
{
   const ReelbankDeckEntry entry = LoopedEntry(10 * SEC, 12 * SEC, 100);
   ReelbankGainEnvelope env =
       Envelope(1, {{1, 0, -1.0f}, {1, 500 * MS, -2.0f}, {1, 1000 * MS, -3.0f}, {1, 1500 * MS, -4.0f}});
   {
      LogCapture log;
      env.AdjustEnvelopeType(0, -1, entry);
      EXPECT_TRUE(log.Contains("AdjustEnvelopeType():  Replicating only the first 196 loop points"));
   }
   EXPECT_EQ(env.GetEnvelopeType(), 0);
   EXPECT_EQ(env.GetNumPoints(), 200u);
   const ReelbankGainEnvelope::PointsTable& t0 = env.GetPointsTable(0);
   EXPECT_EQ(*t0.GetFirstKey(), 10 * SEC);
   EXPECT_EQ(*t0.GetLastKey(), 10 * SEC + 49 * 2 * SEC + 1500 * MS); // passes 0 to 49, four points each
   EXPECT_EQ(*t0.GetLastValue(), -4.0f);

   // Full already: nothing more.
   ReelbankGainEnvelope full(1);
   for (int64 i = 0; i < 199; i++) ASSERT_TRUE(full.PutPoint(0, i, -1.0f).IsOK());
   ASSERT_TRUE(full.PutPoint(1, 0, -1.0f).IsOK());
   {
      LogCapture log;
      full.AdjustEnvelopeType(0, -1, LoopedEntry(1000, 2000, 3));
      EXPECT_TRUE(log.Contains("Not adding any replicated loop points, because the envelope is already more than "
                               "200 points long!"));
   }
   EXPECT_EQ(full.GetNumPoints(), 200u);

   // No loop points: nothing to replicate, endless or not.
   ReelbankGainEnvelope noLoop = Envelope(1, {{0, SEC, -1.0f}});
   noLoop.AdjustEnvelopeType(0, -1, LoopedEntry(10 * SEC, 12 * SEC, -1));
   EXPECT_EQ(noLoop.GetNumPoints(), 1u);

   // Back to loop-relative: later passes fold onto the loop table, the later pass winning.
   ReelbankGainEnvelope folded = Envelope(0, {{0, 21 * SEC / 2, -1.0f}, {0, 25 * SEC / 2, -2.0f}, {0, SEC, -3.0f}});
   folded.AdjustEnvelopeType(1, -1, LoopedEntry(10 * SEC, 12 * SEC, 3));
   EXPECT_EQ(folded, Envelope(1, {{0, SEC, -3.0f}, {1, SEC / 2, -2.0f}}));
}
