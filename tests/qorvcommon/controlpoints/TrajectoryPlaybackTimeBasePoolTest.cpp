// Interning of time bases: equal values share one object, the table keeps the 50 most recently used.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBasePool.h"

using namespace corvid;
using namespace qorvcommon;

namespace trajectory_playback_time_base_pool_test
{

using TB = TrajectoryPlaybackTimeBase;
using TBRef = ConstRef<TrajectoryPlaybackTimeBase>;

// Equal ids give equal values and different ids give different ones, so a test can name a value by
// its number.
TB Value(int32 tid)
{
   TB t;
   t.SetTrajectoryID(tid);
   t.SetIdx(1000 + tid);
   return t;
}

class TimeBasePoolTest : public testing::Test
{
protected:
   TrajectoryPlaybackTimeBaseObjectPool _pool; // declared first: outlives every reference below

   // Interns a value and checks that the object returned equals it. This does not work for a value
   // with a NaN, which is unequal even to itself, so the NaN test calls the pool directly.
   TBRef Intern(const TB& v)
   {
      TBRef r = _pool.GetTrajectoryPlaybackTimeBaseFromPool(v);
      EXPECT_TRUE(r.IsValid());
      if (r.IsValid())
      {
         EXPECT_EQ(*r, v);
      }
      return r;
   }
};

TEST_F(TimeBasePoolTest, EqualValuesShareOneObject)
{
   const TBRef a = Intern(Value(1));
   const TBRef b = Intern(Value(1));
   const TBRef c = Intern(Value(2));
   EXPECT_EQ(a.GetItemPointer(), b.GetItemPointer());
   EXPECT_NE(a.GetItemPointer(), c.GetItemPointer());
   EXPECT_EQ(_pool.GetNumInternedValues(), 2u);

   // -0.0 and 0.0 are equal values.
   TB z1 = Value(3), z2 = Value(3);
   // Sharing one object here needs both the hash and the comparison of a time base to treat the
   // two zeros alike.
   z1.SetRate(-0.0f);
   z2.SetRate(0.0f);
   EXPECT_EQ(Intern(z1).GetItemPointer(), Intern(z2).GetItemPointer());
}

TEST_F(TimeBasePoolTest, EvictsTheLeastRecentlyUsedAfterFifty)
{
   // Both references are held to the end on purpose. Were an evicted object freed, a new one could
   // be placed at the same address, and the pointer checks below would mean nothing.
   const TBRef first = Intern(Value(0));
   const TBRef second = Intern(Value(1));
   for (int32 i = 2; i < 50; i++) Intern(Value(i)); // the table is full now
   EXPECT_EQ(_pool.GetNumInternedValues(), 50u);

   // Looking the first value up makes it the most recently used, so the second one goes next.
   EXPECT_EQ(Intern(Value(0)).GetItemPointer(), first.GetItemPointer());
   // The table is full, so this insertion drops value 1, the least recently used since value 0 was
   // looked up. Interning value 1 again further down drops another entry in turn, and the size
   // stays at 50.
   Intern(Value(50));
   EXPECT_EQ(_pool.GetNumInternedValues(), 50u);
   EXPECT_EQ(Intern(Value(0)).GetItemPointer(), first.GetItemPointer());
   EXPECT_NE(Intern(Value(1)).GetItemPointer(), second.GetItemPointer()); // evicted: a new object
   EXPECT_EQ(second->GetTrajectoryID(), 1);                               // the evicted object lives on for its holders

   // 50 further distinct values push the first one out too.
   for (int32 i = 100; i < 150; i++) Intern(Value(i));
   EXPECT_EQ(_pool.GetNumInternedValues(), 50u);
   EXPECT_NE(Intern(Value(0)).GetItemPointer(), first.GetItemPointer());
}

TEST_F(TimeBasePoolTest, ValueWithNaNIsNeverFound)
{
   // The lookup compares by value, so the entry for a NaN never matches and each call adds a new
   // one. Such values fill the table: the 62 calls in this test leave 50 entries, and 12 have been
   // pushed out.
   TB n = Value(7);
   n.SetOverrideDB(std::numeric_limits<float>::quiet_NaN());
   const TBRef a = _pool.GetTrajectoryPlaybackTimeBaseFromPool(n);
   const TBRef b = _pool.GetTrajectoryPlaybackTimeBaseFromPool(n);
   ASSERT_TRUE(a.IsValid() && b.IsValid());
   EXPECT_NE(a.GetItemPointer(), b.GetItemPointer());
   EXPECT_EQ(_pool.GetNumInternedValues(), 2u);

   // Each such interning still only ever holds 50.
   for (int i = 0; i < 60; i++) (void)_pool.GetTrajectoryPlaybackTimeBaseFromPool(n);
   EXPECT_EQ(_pool.GetNumInternedValues(), 50u);
}

TEST_F(TimeBasePoolTest, FlushEmptiesTheTableAndReleasesObjects)
{
   const TBRef kept = Intern(Value(1));
   for (int32 i = 2; i < 40; i++) Intern(Value(i));
   // The table has to drop its references before any slab can become empty. The object behind kept
   // survives the flush because this test still holds it.
   EXPECT_GT(_pool.FlushCachedObjects(), 0u) << "slabs holding only interned objects are freed";
   EXPECT_EQ(_pool.GetNumInternedValues(), 0u);
   EXPECT_EQ(kept->GetTrajectoryID(), 1);
   // The table no longer knows value 1, so it gets a second object although an equal one is still
   // alive. Pointer equality between interned values thus holds only while their entry stays in
   // the table.
   EXPECT_NE(Intern(Value(1)).GetItemPointer(), kept.GetItemPointer());
}

TEST_F(TimeBasePoolTest, ManyThreadsAtOnceGetOneObjectPerValue)
{
   constexpr int numThreads = 8;
   constexpr int numValues = 20; // fewer than the table holds, so nothing is evicted
   constexpr int rounds = 50;
   // The threads spin on this flag until all have been started, so that their first lookups
   // overlap as much as possible.
   std::atomic<bool> go{false};
   // Each thread writes only its own row, and the rows are compared after the joins, so no lock is
   // needed.
   std::vector<std::vector<const TB*>> seen(numThreads, std::vector<const TB*>(numValues, nullptr));
   // Holding a reference to each object keeps its address from being used again while pointers are
   // compared.
   std::vector<TBRef> holders[numThreads];
   std::vector<std::thread> threads;
   for (int t = 0; t < numThreads; t++)
   {
      threads.emplace_back(
          [&, t]
          {
             while (!go.load()) std::this_thread::yield();
             for (int r = 0; r < rounds; r++)
                for (int v = 0; v < numValues; v++)
                {
                   // Thread 3, for example, asks for 3, 4 and so on up to 19, then 0, 1, 2.
                   // Different threads thus insert different values at the same moment.
                   const int value = (v + t) % numValues; // threads walk the values in different orders
                   const TBRef ref = _pool.GetTrajectoryPlaybackTimeBaseFromPool(Value(value));
                   if (ref.IsNull() || (ref->GetTrajectoryID() != value)) return;
                   if (seen[t][value] == nullptr)
                   {
                      seen[t][value] = ref.GetItemPointer();
                      holders[t].push_back(ref);
                   }
                   else if (seen[t][value] != ref.GetItemPointer())
                   {
                      seen[t][value] = nullptr; // a second object for one value: reported below
                      return;
                   }
                }
          });
   }
   go = true;
   for (auto& th : threads) th.join();
   // Thread 0 serves as the reference: if each row matches its row, all threads got the same
   // object for a value.
   for (int t = 0; t < numThreads; t++)
      for (int v = 0; v < numValues; v++)
      {
         ASSERT_NE(seen[t][v], nullptr) << "thread " << t << " value " << v;
         EXPECT_EQ(seen[t][v], seen[0][v]) << "thread " << t << " value " << v;
      }
   EXPECT_EQ(_pool.GetNumInternedValues(), static_cast<uint32>(numValues));
   for (auto& h : holders) h.clear();
}

TEST(TimeBaseProcessPool, FreeFunctionUsesOneProcessWidePool)
{
   EXPECT_EQ(&GetTrajectoryPlaybackTimeBasePool(), &GetTrajectoryPlaybackTimeBasePool());
   // No entry count is checked here, since the pool belongs to the whole process and other code
   // may have put values into it.
   const TBRef a = GetTrajectoryPlaybackTimeBaseFromPool(Value(5));
   const TBRef b = GetTrajectoryPlaybackTimeBasePool().GetTrajectoryPlaybackTimeBaseFromPool(Value(5));
   ASSERT_TRUE(a.IsValid());
   EXPECT_EQ(a.GetItemPointer(), b.GetItemPointer());
   // The object names the pool it came from, which shows that the free function does not use a
   // pool of its own.
   EXPECT_EQ(a->GetManager(), &GetTrajectoryPlaybackTimeBasePool());
}

} // namespace trajectory_playback_time_base_pool_test
