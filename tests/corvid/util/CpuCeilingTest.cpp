// The ceiling of processor time of a budgeted call: read only after an interval of units, counted only within spans,
// and once passed, passed for good; a budget that counts its own units down (CeilingBudget) refuses and reads as the
// units and the ceiling together would. Times are this thread's processor time, which a busy machine does not shorten.
#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include "corvid/util/CpuCeiling.h"

using namespace corvid;

namespace
{
constexpr uint64 kMs = 1000000;

/** Spends at least nanos of this thread's processor time. */
void Burn(uint64 nanos)
{
   const uint64 start = GetThreadCpuTime64();
   volatile uint64 sink = 0;
   while (GetThreadCpuTime64() - start < nanos)
      for (int i = 0; i < 1000; i++) sink = sink + static_cast<uint64>(i);
}

/** Spends units of 1 from left while burning about a microsecond each, until the ceiling refuses or the time is
 *  spent; the processor time it took. */
uint64 SpendWhileBurning(CpuCeiling& ceiling, uint64& left, uint64 nanos, bool& refused)
{
   const uint64 start = GetThreadCpuTime64();
   refused = false;
   while ((GetThreadCpuTime64() - start < nanos) && (left > 0))
   {
      if (ceiling.IsPast(--left))
      {
         refused = true;
         break;
      }
      Burn(1000);
   }
   return GetThreadCpuTime64() - start;
}
} // namespace

TEST(CpuCeilingTest, ThreadClockCountsThisThreadsWork)
{
   const uint64 before = GetThreadCpuTime64();
   Burn(5 * kMs);
   const uint64 after = GetThreadCpuTime64();
   EXPECT_GE(after - before, 5 * kMs);
   EXPECT_LT(after - before, 5000 * kMs); // a wrong unit (microseconds, seconds) is far off
}

TEST(CpuCeilingTest, ACallUnderOneIntervalNeverReadsTheClock)
{
   // Even a ceiling of nothing lets a call through that spends less than one interval: no read, no cost.
   CpuCeiling ceiling(0, 1000, 5000);
   for (uint64 left = 5000; left > 4001; left--) EXPECT_FALSE(ceiling.IsPast(left - 1));
   Burn(2 * kMs);
   ceiling.EndSpan();
   EXPECT_EQ(ceiling.GetNumReads(), 0u);
   EXPECT_FALSE(ceiling.IsOver());
   EXPECT_EQ(ceiling.GetCounted(), 0u);

   // The next unit reads it (the span starts there) and one more interval reads it again: past nothing.
   EXPECT_FALSE(ceiling.IsPast(3999));
   EXPECT_EQ(ceiling.GetNumReads(), 1u);
   EXPECT_FALSE(ceiling.IsPast(3000)); // not yet a whole interval since
   Burn(kMs);
   EXPECT_TRUE(ceiling.IsPast(2998));
   EXPECT_TRUE(ceiling.IsOver());
   EXPECT_EQ(ceiling.GetNumReads(), 2u);
   EXPECT_GE(ceiling.GetCounted(), kMs);
}

TEST(CpuCeilingTest, StopsAtItsCeilingAndStaysStopped)
{
   uint64 left = UINT64_MAX / 2;
   CpuCeiling ceiling(20 * kMs, 10, left);
   bool refused = false;
   const uint64 took = SpendWhileBurning(ceiling, left, 2000 * kMs, refused);
   ASSERT_TRUE(refused);
   EXPECT_TRUE(ceiling.IsOver());
   EXPECT_GT(ceiling.GetCounted(), 20 * kMs);
   EXPECT_GE(took, 20 * kMs);
   EXPECT_LT(took, 1000 * kMs); // read once every 10 us or so of work: it stops soon after the ceiling
   // About one read an interval, not one a unit.
   EXPECT_LT(ceiling.GetNumReads(), (took / 1000) / 10 + 10);

   // Nothing is let through any more, whatever is left (even more than before), nor in a later span.
   EXPECT_TRUE(ceiling.IsPast(left + 1000));
   ceiling.EndSpan();
   EXPECT_TRUE(ceiling.IsPast(left));
}

TEST(CpuCeilingTest, OnlyTheSpansCount)
{
   // Four spans of about 5 ms, with 30 ms of other work after each: 140 ms of the thread in all, 20 ms of spans,
   // under a ceiling of 60 ms.
   uint64 left = UINT64_MAX / 2;
   CpuCeiling ceiling(60 * kMs, 10, left);
   for (int span = 0; span < 4; span++)
   {
      bool refused = false;
      (void)SpendWhileBurning(ceiling, left, 5 * kMs, refused);
      EXPECT_FALSE(refused) << span;
      ceiling.EndSpan();
      Burn(30 * kMs);
   }
   EXPECT_FALSE(ceiling.IsOver());
   EXPECT_GE(ceiling.GetCounted(), 4 * 4 * kMs); // each span counted from its first read, after 10 us or so
   EXPECT_LT(ceiling.GetCounted(), 60 * kMs);

   // The time counted goes on from there: a long span passes the ceiling after what is left of it.
   bool refused = false;
   const uint64 took = SpendWhileBurning(ceiling, left, 2000 * kMs, refused);
   EXPECT_TRUE(refused);
   EXPECT_LT(took, 60 * kMs);
   EXPECT_GT(ceiling.GetCounted(), 60 * kMs);
}

TEST(CpuCeilingTest, ASpanCountsWholeWhereverItsIntervalsEnd)
{
   // Spans of just under an interval of units, each ending with the charge that completes an interval: a span whose
   // time counted only from its first read would count almost nothing, and ten of them of 10 ms each would pass a
   // ceiling of 20 ms unseen.
   const uint64 interval = 1000;
   uint64 left = UINT64_MAX / 2;
   CpuCeiling ceiling(20 * kMs, interval, left);
   left -= interval + 1;
   ASSERT_FALSE(ceiling.IsPast(left)); // the call is a long one: it has read the clock
   ceiling.EndSpan();
   const uint64 start = GetThreadCpuTime64();
   bool refused = false;
   for (int span = 0; (span < 10) && (!refused); span++)
   {
      for (uint64 unit = 0; (unit < interval - 1) && (!refused); unit++)
      {
         refused = ceiling.IsPast(--left);
         Burn(10000);
      }
      left -= 2; // past the interval: the clock is read here, at the span's end
      refused = refused || ceiling.IsPast(left);
      ceiling.EndSpan();
   }
   EXPECT_TRUE(refused);
   EXPECT_TRUE(ceiling.IsOver());
   EXPECT_LT(GetThreadCpuTime64() - start, 60 * kMs);
}

TEST(CpuCeilingTest, AnEndedSpanPastTheCeilingRefusesTheNextLook)
{
   CpuCeiling ceiling(3 * kMs, 1, 100);
   EXPECT_FALSE(ceiling.IsPast(98)); // the span starts
   Burn(5 * kMs);
   ceiling.EndSpan(); // nothing was spent between: the span's end finds it past
   EXPECT_TRUE(ceiling.IsOver());
   EXPECT_TRUE(ceiling.IsPast(98));
}

namespace
{
/** What a CeilingBudget must do, built plainly from a CpuCeiling and a count of what is left. */
struct ReferenceBudget
{
   ReferenceBudget(uint64 units, uint64 ceilingNanos, uint64 unitsPerRead)
       : ceiling(ceilingNanos, unitsPerRead, units), left(units)
   {
   }

   bool Take(uint64 units)
   {
      if ((closed) || (units > left) || (ceiling.IsPast(left - units))) return false;
      left -= units;
      return true;
   }

   CpuCeiling ceiling;
   uint64 left;
   bool closed = false;
};
} // namespace

TEST(CeilingBudgetTest, TakesWhatTheUnitsAndTheCeilingTogetherAllow)
{
   // Random takes of every size that matters (nothing, one, just under, at and past an interval and what is left),
   // spans ended, budgets closed and drained: the one countdown refuses, reads the clock and leaves what the units and
   // the ceiling would, take for take. The ceiling is never reached here, so the reads are the same in number.
   std::mt19937_64 rnd(5);
   for (int round = 0; round < 200; round++)
   {
      const uint64 interval = 1 + rnd() % 64;
      const uint64 units = rnd() % (40 * interval);
      CeilingBudget budget(units, UINT64_MAX, interval);
      ReferenceBudget reference(units, UINT64_MAX, interval);
      for (int op = 0; op < 400; op++)
      {
         const uint64 left = reference.left;
         const uint64 sizes[] = {0,    1,        interval - 1,       interval,  interval + 1,
                                 left, left + 1, rnd() % (left + 2), rnd() % 3, UINT64_MAX};
         const uint64 pick = rnd() % 100;
         if (pick < 3)
         {
            EXPECT_EQ(budget.EndSpan(), reference.closed);
            reference.ceiling.EndSpan();
         }
         else if (pick == 3)
         {
            budget.Close();
            reference.closed = true;
         }
         else if (pick == 4)
         {
            budget.Drain();
            reference.left = 0;
         }
         else
         {
            const uint64 take = sizes[rnd() % std::size(sizes)];
            ASSERT_EQ(budget.Take(take), reference.Take(take)) << round << " " << op << " take " << take;
         }
         ASSERT_EQ(budget.GetLeft(), reference.left) << round << " " << op;
         ASSERT_EQ(budget.GetCeiling().GetNumReads(), reference.ceiling.GetNumReads()) << round << " " << op;
         ASSERT_EQ(budget.IsClosed(), reference.closed);
      }
   }
}

TEST(CeilingBudgetTest, StopsAtItsCeilingAndRefusesFromThenOn)
{
   const uint64 units = UINT64_MAX / 2;
   CeilingBudget budget(units, 20 * kMs, 10);
   const uint64 start = GetThreadCpuTime64();
   uint64 taken = 0;
   while ((budget.Take(1)) && (GetThreadCpuTime64() - start < 2000 * kMs))
   {
      taken++;
      Burn(1000);
   }
   EXPECT_TRUE(budget.IsOverCeiling());
   EXPECT_FALSE(budget.IsClosed()); // refused by the ceiling, not closed
   EXPECT_LT(GetThreadCpuTime64() - start, 1000 * kMs);
   EXPECT_GT(budget.GetCeiling().GetCounted(), 20 * kMs);
   EXPECT_EQ(budget.GetLeft(), units - taken); // the refused take took nothing

   // Nothing is let through any more, not even nothing, nor in a later span.
   EXPECT_FALSE(budget.Take(0));
   EXPECT_FALSE(budget.EndSpan());
   EXPECT_FALSE(budget.Take(1));
   EXPECT_EQ(budget.GetLeft(), units - taken);
}
