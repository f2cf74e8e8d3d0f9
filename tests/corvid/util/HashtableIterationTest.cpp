// Iteration order, iterators that survive removal, the one-thread iterator registry, and removal and moves.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/HashtableTestSupport.h"

using namespace corvid;
using namespace corvid_test;

using Keys = std::vector<uint32>;
using Table = Hashtable<uint32, std::string>;
using Iter = HashtableIterator<uint32, std::string>;

namespace hashtable_iteration_test
{
Table MakeTable(uint32 n)
{
   Table t;
   for (uint32 i = 1; i <= n; i++) EXPECT_TRUE(t.Put(i, "v" + std::to_string(i)).IsOK());
   return t;
}

/** Flags that an iterator made on another thread ends up with, and how many entries it walked. */
std::pair<uint32, uint32> WalkOnOtherThread(const Table& t)
{
   std::pair<uint32, uint32> ret{0, 0};
   std::thread th(
       [&]
       {
          Iter it(t);
          ret.first = it.GetFlags();
          for (; it.HasCurrent(); it++) ret.second++;
       });
   th.join();
   return ret;
}

TEST(HashtableIteratorTest, WalksInOrderBothWaysAndFromAKey)
{
   Table t = MakeTable(5);
   EXPECT_EQ(KeysOf(t), Keys({1, 2, 3, 4, 5}));
   EXPECT_EQ(KeysOf(t, ITERATE_BACKWARDS), Keys({5, 4, 3, 2, 1}));

   Keys fromThree;
   for (Iter it(t, 3u, ITERATE_BACKWARDS); it.HasCurrent(); it++) fromThree.push_back(it.CurrentKey());
   EXPECT_EQ(fromThree, Keys({3, 2, 1}));

   Iter absent(t, 99u, 0);
   EXPECT_FALSE(absent.HasCurrent());
   absent++;
   EXPECT_FALSE(absent.HasCurrent());

   Table empty;
   Iter none(empty);
   EXPECT_FALSE(none.HasCurrent());

   // A key put during a forward walk is appended and reached.
   Keys seen;
   for (Iter it(t); it.HasCurrent(); it++)
   {
      seen.push_back(it.CurrentKey());
      if (it.CurrentKey() == 2)
      {
         EXPECT_TRUE(t.Put(6, "v6").IsOK());
      }
   }
   EXPECT_EQ(seen, Keys({1, 2, 3, 4, 5, 6}));
}

TEST(HashtableIteratorTest, RemovedEntryIsStillShownThenTheWalkGoesOn)
{
   struct Case
   {
      uint32 flags;
      Keys removeOnTwo; // removed while standing on key 2 (first one is the current entry)
      Keys expectedWalk;
   };
   const Case cases[] = {
       {0, {2}, {1, 2, 3, 4}},
       {0, {2, 3}, {1, 2, 4}}, // the follower goes too before advancing
       {0, {2, 3, 4}, {1, 2}}, // nothing left after it: the walk ends
       {ITERATE_BACKWARDS, {2}, {4, 3, 2, 1}},
       {ITERATE_BACKWARDS, {2, 1}, {4, 3, 2}},
   };
   for (const Case& c : cases)
   {
      Table t = MakeTable(4);
      Keys walked;
      for (Iter it(t, c.flags); it.HasCurrent(); it++)
      {
         walked.push_back(it.CurrentKey());
         if (it.CurrentKey() != 2) continue;
         for (uint32 k : c.removeOnTwo) ASSERT_TRUE(t.Remove(k).IsOK());
         // The copy still shows the removed entry; writing to it does not reach the table.
         EXPECT_EQ(it.CurrentKey(), 2u);
         EXPECT_EQ(it.CurrentValue(), "v2");
         it.CurrentValue() = "changed";
         EXPECT_FALSE(t.ContainsKey(2));
      }
      EXPECT_EQ(walked, c.expectedWalk) << "flags " << c.flags << ", removals " << c.removeOnTwo.size();
   }
}

TEST(HashtableIteratorTest, EveryVisitedEntryRemovingItselfVisitsAll)
{
   Table t = MakeTable(50);
   Iter second(t, 10u, 0); // two iterators on one entry both keep copies
   Keys walked;
   for (Iter it(t); it.HasCurrent(); it++)
   {
      walked.push_back(it.CurrentKey());
      ASSERT_TRUE(t.Remove(it.CurrentKey()).IsOK());
   }
   EXPECT_EQ(walked.size(), 50u);
   EXPECT_TRUE(t.IsEmpty());
   ASSERT_TRUE(second.HasCurrent());
   EXPECT_EQ(second.CurrentKey(), 10u);
   EXPECT_EQ(second.CurrentValue(), "v10");
   second++;
   EXPECT_FALSE(second.HasCurrent());
}

TEST(HashtableIteratorTest, RegisteredIteratorFollowsItsEntryThroughGrowthAndSwap)
{
   Table t = MakeTable(7);
   Iter it(t, 5u, 0);
   Iter holding(t, 3u, 0);
   ASSERT_TRUE(t.Remove(3).IsOK()); // holding now shows a copy and names key 4 as next
   for (uint32 i = 100; i < 400; i++) ASSERT_TRUE(t.Put(i, "x").IsOK()); // grows to 448, 16-bit links
   ASSERT_EQ(t.GetLinkWidth(), 1u);
   EXPECT_EQ(it.CurrentKey(), 5u);
   EXPECT_EQ(it.CurrentValue(), "v5");
   it++;
   EXPECT_EQ(it.CurrentKey(), 6u);
   EXPECT_EQ(holding.CurrentKey(), 3u);
   holding++;
   EXPECT_EQ(holding.CurrentKey(), 4u);

   // Swapping contents takes the iterators along with their entries.
   Table other = MakeTable(2);
   Iter onOther(other);
   t.SwapContents(other);
   EXPECT_EQ(t.GetNumItems(), 2u);
   ASSERT_TRUE(other.Remove(6).IsOK());
   EXPECT_EQ(it.CurrentKey(), 6u); // copy kept: the removal was seen through its new table
   it++;
   EXPECT_EQ(it.CurrentKey(), 7u);
   ASSERT_TRUE(t.Remove(1).IsOK());
   EXPECT_EQ(onOther.CurrentKey(), 1u);
   onOther++;
   EXPECT_EQ(onOther.CurrentKey(), 2u);
}

TEST(HashtableIteratorTest, ClearDetachesIterators)
{
   Table t = MakeTable(3);
   Iter it(t);
   Iter copy(t, 2u, 0);
   ASSERT_TRUE(t.Remove(2).IsOK()); // copy holds a removed entry when the table is cleared
   t.Clear();
   EXPECT_FALSE(it.HasCurrent());
   EXPECT_FALSE(it.IsAttached());
   EXPECT_FALSE(copy.HasCurrent());
   it++;
   copy++;
   EXPECT_FALSE(it.HasCurrent());
   EXPECT_FALSE(copy.HasCurrent());

   // The registry is empty again: another thread's iterator now registers.
   t = MakeTable(3);
   const auto [flags, walked] = WalkOnOtherThread(t);
   EXPECT_EQ(flags & ITERATE_UNREGISTERED, 0u);
   EXPECT_EQ(walked, 3u);

   // Removing a table from itself detaches too, and keeps the capacity.
   Iter again(t);
   EXPECT_EQ(t.Remove(t), 3u);
   EXPECT_FALSE(again.IsAttached());
   EXPECT_EQ(t.GetNumAllocatedItemSlots(), 7u);

   // A table destroyed before its iterator leaves it detached, not dangling.
   Iter outlives;
   {
      Table shortLived = MakeTable(2);
      outlives = Iter(shortLived);
   }
   EXPECT_FALSE(outlives.HasCurrent());
}

TEST(HashtableIteratorTest, SecondThreadWalksUnregistered)
{
   const Table t = MakeTable(4);
   {
      Iter mine(t);
      const auto [flags, walked] = WalkOnOtherThread(t);
      EXPECT_NE(flags & ITERATE_UNREGISTERED, 0u);
      EXPECT_EQ(walked, 4u);

      Iter mineToo(t); // the owner thread keeps registering
      EXPECT_EQ(mineToo.GetFlags() & ITERATE_UNREGISTERED, 0u);
      Iter copyOfUnregistered;
      Iter unregistered(t, ITERATE_UNREGISTERED);
      copyOfUnregistered = unregistered;
      EXPECT_NE(copyOfUnregistered.GetFlags() & ITERATE_UNREGISTERED, 0u);
      const Iter& sameIterator = copyOfUnregistered;
      copyOfUnregistered = sameIterator;
      EXPECT_EQ(copyOfUnregistered.CurrentKey(), 1u);
   }
   EXPECT_EQ(WalkOnOtherThread(t).first & ITERATE_UNREGISTERED, 0u); // released when the owner's iterators went
}

TEST(HashtableIteratorTest, OwnerThreadStaysOwnerWhileAnyOfItsIteratorsLives)
{
   // The iterator that took ownership goes first; the owner's next iterator must still register, or a removal
   // under it would leave it on a freed slot.
   Table t = MakeTable(4);
   auto first = std::make_unique<Iter>(t);
   Iter second(t);
   first.reset();
   Iter third(t, 2u, 0);
   EXPECT_EQ(third.GetFlags() & ITERATE_UNREGISTERED, 0u);
   ASSERT_TRUE(t.Remove(2).IsOK());
   EXPECT_EQ(third.CurrentKey(), 2u);
   third++;
   EXPECT_EQ(third.CurrentKey(), 3u);
   EXPECT_NE(WalkOnOtherThread(t).first & ITERATE_UNREGISTERED, 0u);
}

TEST(HashtableRemovalTest, ErrorStatusesOnAbsentKeys)
{
   Table t = MakeTable(3);
   Table dest;
   EXPECT_EQ(t.Remove(9), B_DATA_NOT_FOUND);
   std::string out = "untouched";
   EXPECT_EQ(t.Remove(9, out), B_DATA_NOT_FOUND);
   EXPECT_EQ(out, "untouched");
   EXPECT_EQ(t.RemoveWithDefault(9), "");
   EXPECT_EQ(t.MoveToFront(9), B_DATA_NOT_FOUND);
   EXPECT_EQ(t.MoveToBack(9), B_DATA_NOT_FOUND);
   EXPECT_EQ(t.MoveToTable(9, dest), B_BAD_ARGUMENT);
   EXPECT_TRUE(t.MoveToTable(1, t).IsOK()); // to itself: nothing moves
   EXPECT_EQ(t.GetNumItems(), 3u);
   EXPECT_TRUE(t.MoveToFront(1).IsOK()); // already first
   EXPECT_EQ(KeysOf(t), Keys({1, 2, 3}));

   Table empty;
   EXPECT_EQ(empty.RemoveLastEntry(), B_DATA_NOT_FOUND);
   EXPECT_EQ(empty.RemoveFirstEntry(), B_DATA_NOT_FOUND);
   EXPECT_TRUE(t.Remove(2, out).IsOK());
   EXPECT_EQ(out, "v2");
   EXPECT_EQ(t.GetNumItems(), 2u);
}

TEST(HashtableRemovalTest, MovesReorderAndTransferEntries)
{
   Table t = MakeTable(5);
   ASSERT_TRUE(t.MoveToFront(4).IsOK());
   ASSERT_TRUE(t.MoveToBack(1).IsOK());
   EXPECT_EQ(KeysOf(t), Keys({4, 2, 3, 5, 1}));
   ASSERT_TRUE(t.RemoveLastEntry().IsOK());
   ASSERT_TRUE(t.RemoveFirstEntry().IsOK());
   EXPECT_EQ(KeysOf(t), Keys({2, 3, 5}));
   t.MoveToBeforeAux(t.GetEntry(5u), t.GetEntry(2u));
   EXPECT_EQ(KeysOf(t), Keys({5, 2, 3}));

   // A moved entry is seen by an iterator standing on it like a removal; moving it ahead meets it again.
   Keys walked;
   for (Iter it(t); it.HasCurrent(); it++)
   {
      walked.push_back(it.CurrentKey());
      if (walked.size() == 1)
      {
         EXPECT_TRUE(t.MoveToBack(5).IsOK());
      }
   }
   EXPECT_EQ(walked, Keys({5, 2, 3, 5}));

   // MoveToTable: a key the destination holds takes the value in place there and leaves the source.
   Table dest;
   ASSERT_TRUE(dest.Put(7, "d7").IsOK());
   ASSERT_TRUE(dest.Put(3, "d3").IsOK());
   ASSERT_TRUE(dest.Put(8, "d8").IsOK());
   ASSERT_TRUE(t.MoveToTable(3, dest).IsOK());
   EXPECT_EQ(KeysOf(dest), Keys({7, 3, 8}));
   EXPECT_EQ(*dest.Get(3), "v3");
   EXPECT_FALSE(t.ContainsKey(3));
   ASSERT_TRUE(t.MoveToTable(2, dest).IsOK());
   EXPECT_EQ(KeysOf(dest), Keys({7, 3, 8, 2}));
   EXPECT_EQ(KeysOf(t), Keys({5}));

   // Removing another table's keys counts only those present here.
   Table some;
   for (uint32 k : {7u, 99u, 2u}) ASSERT_TRUE(some.Put(k, "").IsOK());
   EXPECT_EQ(dest.Remove(some), 2u);
   EXPECT_EQ(KeysOf(dest), Keys({3, 8}));
}

} // namespace hashtable_iteration_test
