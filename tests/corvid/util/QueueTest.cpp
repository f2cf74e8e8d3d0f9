/*
 * Tests a ring-buffer queue that starts with a few slots inside the object and moves to a heap
 * array when they run out. Most tests build a queue, apply operations and compare its items in
 * logical order with a literal list or a standard container kept in step. Two helper item types
 * widen the view: one counts the values still held, so a removed item left in a slot is noticed,
 * and the other can make array allocations fail. Addresses of items are compared as well, to tell
 * inline from heap storage and to see which items moved. The counter and the failure switch are
 * static, so tests measure against a starting count and turn the switch off again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <deque>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "corvid/util/Queue.h"

using namespace corvid;

namespace
{

// An item that holds a "resource" while it has a value; live counts the items holding one, so a slot that
// keeps a removed value shows up as a surplus.
class Counted
{
public:
   // A default item holds nothing, so empty slots and items added by growing the queue do not
   // change the count.
   Counted() = default;
   // Holding is separate from the value: Counted(0) counts as live although it compares equal to a
   // default item, which does not.
   Counted(int v) : _v(v), _held(true) { ++live; }
   Counted(const Counted& o) : _v(o._v), _held(o._held)
   {
      if (_held) ++live;
   }
   // The count stays as it is, because the holding passes from the source to the new item. The
   // source must therefore forget without decrementing.
   Counted(Counted&& o) noexcept : _v(o._v), _held(o._held) { o.Forget(); }
   Counted& operator=(const Counted& o)
   {
      if (this != &o)
      {
         // The old value of the target is given up first. Without this, overwriting a held item
         // would leave its count behind and look like a leaked slot.
         Release();
         _v = o._v;
         _held = o._held;
         if (_held) ++live;
      }
      return *this;
   }
   Counted& operator=(Counted&& o) noexcept
   {
      // Without this check a self-move would release the value and then copy back the emptied
      // fields.
      if (this != &o)
      {
         Release();
         _v = o._v;
         _held = o._held;
         o.Forget();
      }
      return *this;
   }
   ~Counted() { Release(); }

   int Value() const { return _v; }
   bool operator==(const Counted& o) const { return _v == o._v; }
   bool operator<(const Counted& o) const { return _v < o._v; }

   // Shared by the tests that use this type, so they record it at the start and check differences,
   // not absolute numbers.
   static inline int live = 0;

private:
   // Gives up a held value and lowers the count once. The flag is cleared afterwards, so a second
   // call has no effect.
   void Release()
   {
      if (_held) --live;
      Forget();
   }
   // Clears the item without touching the count. Called directly only on a moved-from item, whose
   // holding now belongs to another item.
   void Forget()
   {
      _held = false;
      _v = 0;
   }

   int _v = 0;
   bool _held = false;
};

// Reads the items through the queue's iterators, so the result is in logical order wherever the
// items sit in the ring.
template <typename T>
std::vector<int> Values(const Queue<T>& q)
{
   std::vector<int> ret;
   for (const T& item : q)
   {
      if constexpr (std::is_same_v<T, Counted>)
         ret.push_back(item.Value());
      else
         ret.push_back(static_cast<int>(item));
   }
   return ret;
}

// Tells inline from heap storage by address: an item in the inline slots lies within the bytes of
// the queue object itself, one in a heap array does not. A null item gives false.
template <typename T>
bool LivesInside(const Queue<T>& q, const T* item)
{
   const char* p = reinterpret_cast<const char*>(item);
   const char* start = reinterpret_cast<const char*>(&q);
   return (p >= start) && (p < start + sizeof(q));
}

// The capacities a queue passes through while items are added one at a time at the tail.
template <typename T>
std::vector<uint32> CapacitySteps(uint32 numItems)
{
   Queue<T> q;
   std::vector<uint32> steps;
   EXPECT_EQ(q.GetCapacity(), 0u);
   for (uint32 i = 0; i < numItems; i++)
   {
      T* item = q.AddTailAndGet(T());
      EXPECT_NE(item, nullptr);
      if (i == 0)
      {
         EXPECT_TRUE(LivesInside(q, item)) << "the first item goes into the inline slots";
      }
      // Only changes are recorded, after the addition, so the initial capacity 0 is not in the
      // list. Nine bools give {8, 18}: eight fit inline and the ninth causes the growth.
      if (steps.empty() || (steps.back() != q.GetCapacity())) steps.push_back(q.GetCapacity());
   }
   return steps;
}

} // namespace

TEST(QueueTest, CapacityGrowsFromInlineSlotsByTheDoublingRule)
{
   // Each step is twice the old capacity plus 2, that is, double the count including the item that
   // did not fit: 8 gives (8 + 1) * 2 = 18, and 18 gives 38. The first number is the inline slot
   // count, which depends on the item type.
   EXPECT_EQ(CapacitySteps<uint8>(30), (std::vector<uint32>{8, 18, 38}));
   EXPECT_EQ(CapacitySteps<bool>(9), (std::vector<uint32>{8, 18}));
   EXPECT_EQ(CapacitySteps<int16>(40), (std::vector<uint32>{4, 10, 22, 46}));
   EXPECT_EQ(CapacitySteps<int32>(40), (std::vector<uint32>{3, 8, 18, 38, 78}));
   EXPECT_EQ(CapacitySteps<std::string>(20), (std::vector<uint32>{3, 8, 18, 38}));

   // Reserving exactly the inline slot count stays inline; one more gets a heap array of just that size.
   Queue<std::string> r3, r4;
   // With true as second argument the queue also gets that many default items, so indexing up to 2
   // is valid right away.
   ASSERT_TRUE(r3.EnsureSize(3, true).IsOK());
   EXPECT_TRUE(LivesInside(r3, &r3[2]));
   ASSERT_TRUE(r4.EnsureSize(4, true).IsOK());
   EXPECT_FALSE(LivesInside(r4, &r4[0]));
   EXPECT_EQ(r4.GetCapacity(), 4u);

   // Adding at the head of a full queue reallocates and stores the new item in the last slot.
   Queue<int32> q;
   for (int i = 0; i < 3; i++) ASSERT_TRUE(q.AddTail(i).IsOK());
   // The three inline slots are full, so the array grows to (3 + 1) * 2 = 8. The old items take
   // slots 0 to 2 and the new head goes to slot 7, which makes two contiguous runs: one item, then
   // three.
   ASSERT_TRUE(q.AddHead(-1).IsOK());
   EXPECT_EQ(q.GetCapacity(), 8u);
   uint32 len = 0;
   EXPECT_EQ(q.GetArrayPointer(0, len), &q[0]);
   EXPECT_EQ(len, 1u);
   EXPECT_EQ(q.GetArrayPointer(1, len), &q[1]);
   EXPECT_EQ(&q[0], &q[1] + 7) << "the head item sits in the last of 8 slots";
   EXPECT_EQ(Values(q), (std::vector<int>{-1, 0, 1, 2}));

   // Clear(true) gives the heap array up; the next addition takes the inline slots again.
   q.Clear(true);
   EXPECT_EQ(q.GetCapacity(), 0u);
   EXPECT_TRUE(LivesInside(q, q.AddTailAndGet(5)));
}

TEST(QueueTest, WrapAroundAndNormalize)
{
   // Capacity 8, full, three taken at the head and three added at the tail: the new items wrap to slots 0..2.
   Queue<int32> q;
   for (int i = 0; i < 8; i++) ASSERT_TRUE(q.AddTail(i).IsOK());
   ASSERT_EQ(q.GetCapacity(), 8u);
   for (int i = 0; i < 3; i++) ASSERT_TRUE(q.RemoveHead().IsOK());
   for (int i = 8; i < 11; i++) ASSERT_TRUE(q.AddTail(i).IsOK());
   EXPECT_EQ(q.GetCapacity(), 8u);
   uint32 len0 = 0, len1 = 0;
   // The contents come as at most two contiguous runs. Items 3 to 7 are in slots 3 to 7, and 8, 9
   // and 10 are in slots 0 to 2, hence lengths 5 and 3.
   const int32* run0 = q.GetArrayPointer(0, len0);
   const int32* run1 = q.GetArrayPointer(1, len1);
   EXPECT_EQ(len0, 5u);
   EXPECT_EQ(len1, 3u);
   EXPECT_EQ(run1, run0 - 3) << "the wrapped items start at slot 0";
   EXPECT_EQ(&q[5], run1);
   EXPECT_EQ(q[5], 8);

   // Fewer free slots than items: the whole array is rotated in place.
   q.Normalize();
   // After the rotation the first item is in slot 0, the address where the wrapped run used to
   // begin, and no second run remains.
   EXPECT_EQ(q.GetArrayPointer(0, len0), run1);
   EXPECT_EQ(len0, 8u);
   EXPECT_EQ(q.GetArrayPointer(1, len1), nullptr);
   EXPECT_EQ(Values(q), (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10}));

   // Plenty of free slots: the items are moved behind the tail and their old slots reset.
   const int liveBefore = Counted::live;
   {
      Queue<Counted> c;
      // Without the second argument only room is reserved and the queue stays empty. Three
      // additions at each end then leave 12 of 18 slots free, with the head items at the end of
      // the array and the tail items at its start.
      ASSERT_TRUE(c.EnsureSize(18).IsOK());
      for (int i = 1; i <= 3; i++) ASSERT_TRUE(c.AddTail(Counted(i)).IsOK());
      for (int i = -1; i >= -3; i--) ASSERT_TRUE(c.AddHead(Counted(i)).IsOK());
      ASSERT_EQ(c.GetCapacity(), 18u);
      ASSERT_NE(c.GetArrayPointer(1, len1), nullptr);
      c.Normalize();
      EXPECT_EQ(c.GetArrayPointer(1, len1), nullptr);
      EXPECT_EQ(c.GetArrayPointer(0, len0), &c[0]);
      EXPECT_EQ(len0, 6u);
      EXPECT_EQ(Values(c), (std::vector<int>{-3, -2, -1, 1, 2, 3}));
      EXPECT_EQ(Counted::live, liveBefore + 6) << "a vacated slot still holds a value";
   }
   EXPECT_EQ(Counted::live, liveBefore);
}

TEST(QueueTest, AddingAnItemOfTheQueueToItself)
{
   struct Case
   {
      const char* what;
      int fill;    // items before the addition (a full inline or heap array)
      int source;  // index of the item that is added
      int whereTo; // 0 tail, 1 head, 2 InsertItemAt(1), 3 InsertItemAt(fill - 1)
   };
   // The source is passed by reference into the queue's own array. A full array is replaced during
   // the addition, and an insertion with room left shifts items, so either can disturb the source
   // before it is stored. Three strings fill the inline slots and eight fill the first heap array.
   const Case cases[] = {
       {"tail, full inline", 3, 0, 0}, {"head, full inline", 3, 2, 1},      {"insert, full inline", 3, 2, 2},
       {"tail, full heap", 8, 7, 0},   {"head, full heap", 8, 0, 1},        {"insert, full heap", 8, 7, 3},
       {"insert, room left", 5, 0, 2}, {"insert near tail, room", 5, 4, 3},
   };
   for (const Case& c : cases)
   {
      Queue<std::string> q;
      std::deque<std::string> model;
      for (int i = 0; i < c.fill; i++)
      {
         const std::string s = "a long item text number " + std::to_string(i);
         ASSERT_TRUE(q.AddTail(s).IsOK());
         model.push_back(s);
      }
      // Copied before the operation, so the expectation does not depend on what happens to the
      // source slot.
      const std::string expected = model[c.source];
      switch (c.whereTo)
      {
      case 0:
         ASSERT_NE(q.AddTailAndGet(q[c.source]), nullptr);
         model.push_back(expected);
         break;
      case 1:
         ASSERT_NE(q.AddHeadAndGet(q[c.source]), nullptr);
         model.push_front(expected);
         break;
      case 2:
         ASSERT_TRUE(q.InsertItemAt(1, q[c.source]).IsOK());
         model.insert(model.begin() + 1, expected);
         break;
      default:
         ASSERT_TRUE(q.InsertItemAt(c.fill - 1, q[c.source]).IsOK());
         model.insert(model.begin() + (c.fill - 1), expected);
         break;
      }
      ASSERT_EQ(q.GetNumItems(), model.size()) << c.what;
      for (uint32 i = 0; i < q.GetNumItems(); i++) EXPECT_EQ(q[i], model[i]) << c.what << " at " << i;
   }

   // A queue appended to itself doubles its items in order, with and without a reallocation.
   for (int fill : {2, 3, 5})
   {
      Queue<std::string> q;
      std::vector<int> expected;
      for (int i = 0; i < fill; i++) ASSERT_TRUE(q.AddTail(std::to_string(i) + " a long text to defeat SSO").IsOK());
      ASSERT_TRUE(q.EnsureSize(2 * fill - 1).IsOK());
      // The number of items to append has to be fixed at the start, since the source grows along
      // with the target. For three items the result is 0, 1, 2, 0, 1, 2.
      ASSERT_TRUE(q.AddTailMulti(q).IsOK());
      ASSERT_EQ(q.GetNumItems(), 2u * fill);
      for (int i = 0; i < 2 * fill; i++) EXPECT_EQ(q[i], std::to_string(i % fill) + " a long text to defeat SSO");
   }

   // A slice of the queue put in front of itself keeps its order.
   Queue<int32> h;
   for (int i = 0; i < 4; i++) ASSERT_TRUE(h.AddTail(i).IsOK());
   // Start index 1, count 2: the slice {1, 2} goes in front of {0, 1, 2, 3}. Each item put at the
   // head shifts the indices of the source, so the slice must not be read by plain index as it
   // goes.
   ASSERT_TRUE(h.AddHeadMulti(h, 1, 2).IsOK());
   EXPECT_EQ(Values(h), (std::vector<int>{1, 2, 0, 1, 2, 3}));
   ASSERT_TRUE(h.EnsureSize(20).IsOK());
   // Index 1 and 2 now hold 2 and 0, so those two values go in front, this time with ample room
   // reserved.
   ASSERT_TRUE(h.AddHeadMulti(h, 1, 2).IsOK());
   EXPECT_EQ(Values(h), (std::vector<int>{2, 0, 1, 2, 0, 1, 2, 3}));
}

// Every operation checked against a std::deque, on a queue whose slots are watched for leftovers.
TEST(QueueTest, MatchesAReferenceModelUnderRandomOperations)
{
   // The fixed seed repeats the same sequence of operations, so the operation and step printed on
   // failure can be reproduced.
   std::mt19937 rng(12345);
   const int liveBefore = Counted::live;
   {
      Queue<Counted> q;
      std::deque<int> model;
      // New values start at 1 because 0 stands for a default item, which holds nothing; the count
      // at the end of each step relies on that.
      int next = 1;
      for (int step = 0; step < 4000; step++)
      {
         const uint32 n = static_cast<uint32>(model.size());
         const uint32 op = rng() % 16;
         // On an empty queue the index is 0, which is then out of range, so removal by index is
         // tested for its error too.
         const uint32 idx = n ? rng() % n : 0;
         switch (op)
         {
         case 0:
         case 1:
            ASSERT_TRUE(q.AddTail(Counted(next)).IsOK());
            model.push_back(next++);
            break;
         case 2:
         case 3:
            ASSERT_TRUE(q.AddHead(Counted(next)).IsOK());
            model.push_front(next++);
            break;
         case 4:
            EXPECT_EQ(q.RemoveHead(), n ? B_NO_ERROR : B_DATA_NOT_FOUND);
            if (n) model.pop_front();
            break;
         case 5:
         {
            // The value -7 shows that a failed removal leaves the output untouched. The item is
            // itself live, but its scope ends before the count is checked.
            Counted out(-7);
            EXPECT_EQ(q.RemoveTail(out), n ? B_NO_ERROR : B_DATA_NOT_FOUND);
            EXPECT_EQ(out.Value(), n ? model.back() : -7);
            if (n) model.pop_back();
            break;
         }
         case 6:
         {
            // The range includes n, so insertion at the very end is covered.
            const uint32 at = rng() % (n + 1);
            ASSERT_TRUE(q.InsertItemAt(at, Counted(next)).IsOK());
            model.insert(model.begin() + at, next++);
            break;
         }
         case 7:
            EXPECT_EQ(q.RemoveItemAt(idx), n ? B_NO_ERROR : B_BAD_ARGUMENT);
            if (n) model.erase(model.begin() + idx);
            break;
         case 8:
            q.Normalize();
            break;
         case 9:
         {
            const uint32 k = rng() % 4;
            EXPECT_EQ(q.RemoveTailMulti(k), std::min(k, n));
            for (uint32 i = 0; (i < k) && (!model.empty()); i++) model.pop_back();
            break;
         }
         case 10:
         {
            // The slice may start at the end or run past it, and is cut to the items there are:
            // with 5 items, start 4 and count 3 give one item.
            const uint32 first = rng() % (n + 1), count = rng() % 4;
            ASSERT_TRUE(q.AddTailMulti(q, first, count).IsOK());
            std::vector<int> slice(model.begin() + first, model.begin() + std::min(n, first + count));
            model.insert(model.end(), slice.begin(), slice.end());
            break;
         }
         case 11:
         {
            const uint32 first = rng() % (n + 1), count = rng() % 4;
            ASSERT_TRUE(q.AddHeadMulti(q, first, count).IsOK());
            std::vector<int> slice(model.begin() + first, model.begin() + std::min(n, first + count));
            model.insert(model.begin(), slice.begin(), slice.end());
            break;
         }
         case 12:
            if (n)
            {
               const int v = model[idx];
               // The argument refers to an item that is itself to be removed, so the comparison
               // must not lose its value midway. Duplicates to remove come from the self-append
               // and self-prepend cases.
               EXPECT_EQ(q.RemoveAllInstancesOf(q[idx]),
                         static_cast<uint32>(std::count(model.begin(), model.end(), v)));
               model.erase(std::remove(model.begin(), model.end(), v), model.end());
            }
            break;
         case 13:
         {
            // Sizes from 0 to n + 2 cover both directions: a smaller size cuts items at the tail,
            // a larger one adds default items.
            const uint32 size = rng() % (n + 3);
            ASSERT_TRUE(q.EnsureSize(size, true).IsOK());
            model.resize(size, 0);
            break;
         }
         case 14:
            // Clearing happens in only one of eight such draws, which lets the queue grow between
            // clears.
            if (rng() % 8 == 0)
            {
               q.Clear(rng() % 2);
               model.clear();
            }
            break;
         default:
         {
            Queue<Counted> other;
            for (uint32 i = 0, m = rng() % 12; i < m; i++) ASSERT_TRUE(other.AddTail(Counted(next + i)).IsOK());
            std::deque<int> otherModel;
            for (const Counted& c : other) otherModel.push_back(c.Value());
            // At most 11 values were used above, so advancing by 12 keeps later values distinct
            // from them.
            next += 12;
            q.SwapContents(other);
            EXPECT_EQ(Values(other), std::vector<int>(model.begin(), model.end()));
            model = otherModel;
            break;
         }
         }
         ASSERT_EQ(Values(q), std::vector<int>(model.begin(), model.end())) << "after op " << op << " at step " << step;
         // Default items (value 0) hold nothing; every other slot must have let go of its value.
         const auto held = std::count_if(model.begin(), model.end(), [](int v) { return v != 0; });
         ASSERT_EQ(Counted::live - liveBefore, held) << "after op " << op << " at step " << step;
      }
   }
   EXPECT_EQ(Counted::live, liveBefore);
}

TEST(QueueTest, MiddleRemovalMovesTheShorterSide)
{
   Queue<int32> q;
   for (int i = 0; i < 4; i++) ASSERT_TRUE(q.AddTail(i).IsOK());
   // The address of the head shows which side moved: it stays when the tail side closes the gap
   // and advances one slot when the head side does.
   const int32* first = &q[0];
   ASSERT_TRUE(q.RemoveItemAt(2).IsOK()); // count / 2: the tail side moves
   EXPECT_EQ(&q[0], first);
   EXPECT_EQ(Values(q), (std::vector<int>{0, 1, 3}));
   ASSERT_TRUE(q.AddTail(4).IsOK());
   ASSERT_TRUE(q.RemoveItemAt(1).IsOK()); // below count / 2: the head side moves
   EXPECT_EQ(&q[0], first + 1);
   EXPECT_EQ(Values(q), (std::vector<int>{0, 3, 4}));

   // With three items, 3 is still a valid place to insert but not to remove or replace, so the
   // first bad index differs.
   EXPECT_EQ(q.InsertItemAt(4, 9), B_BAD_ARGUMENT);
   EXPECT_EQ(q.RemoveItemAt(3), B_BAD_ARGUMENT);
   EXPECT_EQ(q.ReplaceItemAt(3, 9), B_BAD_ARGUMENT);
   EXPECT_EQ(Values(q), (std::vector<int>{0, 3, 4}));

   // Empty queue: nothing to remove, nothing to do.
   Queue<Counted> e;
   // Taking from either end of an empty queue reports that no data was found, while an index
   // reports a bad argument.
   EXPECT_EQ(e.RemoveHead(), B_DATA_NOT_FOUND);
   EXPECT_EQ(e.RemoveTail(), B_DATA_NOT_FOUND);
   EXPECT_EQ(e.RemoveItemAt(0), B_BAD_ARGUMENT);
   EXPECT_EQ(e.RemoveFirstInstanceOf(Counted(1)), B_DATA_NOT_FOUND);
   EXPECT_EQ(e.RemoveTailMulti(5), 0u);
   EXPECT_EQ(e.RemoveSortedDuplicateItems(), 0u);
   e.Normalize();
   e.Sort();
   e.Clear();
   EXPECT_TRUE(e.IsEmpty());
   EXPECT_EQ(e.GetCapacity(), 0u);
   EXPECT_EQ(e.GetItemAt(0), nullptr);
   EXPECT_EQ(e.HeadWithDefault().Value(), 0);
}

TEST(QueueTest, SearchAndRemovalByValue)
{
   Queue<int32> q;
   for (int v : {1, 1, 2, 3, 3, 3, 4, 5, 5}) ASSERT_TRUE(q.AddTail(v).IsOK());
   EXPECT_EQ(q.IndexOf(3), 3);
   EXPECT_EQ(q.LastIndexOf(3), 5);
   EXPECT_EQ(q.IndexOf(7), -1);
   EXPECT_TRUE(q.Contains(5));
   // Nine items with five distinct values leave four to remove. Equal items have to be adjacent,
   // as they are in this sorted list.
   EXPECT_EQ(q.RemoveSortedDuplicateItems(), 4u);
   EXPECT_EQ(Values(q), (std::vector<int>{1, 2, 3, 4, 5}));
   EXPECT_TRUE(q.RemoveFirstInstanceOf(3).IsOK());
   EXPECT_EQ(Values(q), (std::vector<int>{1, 2, 4, 5}));

   Queue<int32> a, b;
   EXPECT_TRUE(a == b);
   for (int v : {1, 2}) ASSERT_TRUE(a.AddTail(v).IsOK());
   for (int v : {2, 1}) ASSERT_TRUE(b.AddTail(v).IsOK());
   // Equality depends on order: the same two values compare unequal until one queue is sorted.
   EXPECT_FALSE(a == b);
   b.Sort();
   EXPECT_TRUE(a == b);

   // Copies are independent; self-assignment and self-copy change nothing.
   Queue<int32> c(q);
   c[0] = 99;
   EXPECT_EQ(q[0], 1);
   const Queue<int32>& self = c;
   c = self;
   EXPECT_TRUE(c.CopyFrom(c).IsOK());
   EXPECT_EQ(Values(c), (std::vector<int>{99, 2, 4, 5}));
   c = Queue<int32>();
   EXPECT_TRUE(c.IsEmpty());
}

TEST(QueueTest, SortIsStableAcrossInsertionAndMergeSizes)
{
   struct Item
   {
      // The sort looks at the key alone. The other field keeps the starting position, so a swap of
      // equal keys can be seen.
      int key;
      int seq;
   };
   struct ByKey
   {
      int Compare(const Item& a, const Item& b, void* cookie) const
      {
         // The cookie is the pointer handed to Sort, here a counter of comparisons; it must point
         // to an int.
         ++*static_cast<int*>(cookie);
         return (a.key < b.key) ? -1 : ((b.key < a.key) ? 1 : 0);
      }
   };
   std::mt19937 rng(7);
   for (uint32 n : {11u, 12u, 13u, 40u, 257u})
   {
      Queue<Item> q;
      // Start from a wrapped layout so the sort works through the ring mapping.
      for (uint32 i = 0; i < n; i++) ASSERT_NE(q.AddTailAndGet(Item{-1, -1}), nullptr);
      for (uint32 i = 0; i < n / 2; i++) ASSERT_TRUE(q.RemoveHead().IsOK());
      for (uint32 i = 0; i < n / 2; i++) ASSERT_NE(q.AddTailAndGet(Item{-1, -1}), nullptr);
      // Only four keys for at least 11 items guarantees ties, without which stability would not be
      // tested.
      for (uint32 i = 0; i < n; i++) q[i] = Item{static_cast<int>(rng() % 4), static_cast<int>(i)};

      int compares = 0;
      q.Sort(ByKey(), 0, Queue<Item>::ALL, &compares);
      EXPECT_GT(compares, 0);
      for (uint32 i = 1; i < n; i++)
      {
         ASSERT_LE(q[i - 1].key, q[i].key) << n;
         if (q[i - 1].key == q[i].key)
         {
            ASSERT_LT(q[i - 1].seq, q[i].seq) << "equal items reordered, n=" << n;
         }
      }
   }

   // Only [from, to) is touched.
   Queue<int32> r;
   for (int v : {9, 8, 7, 6, 5, 4}) ASSERT_TRUE(r.AddTail(v).IsOK());
   // The end is exclusive: indices 1 to 3 hold 8, 7, 6 and become 6, 7, 8, while 9, 5 and 4 stay
   // in place.
   r.Sort(CompareFunctor<int32>(), 1, 4);
   EXPECT_EQ(Values(r), (std::vector<int>{9, 6, 7, 8, 5, 4}));
}

TEST(QueueTest, SwapContentsBetweenInlineAndHeapArrays)
{
   const int liveBefore = Counted::live;
   {
      Queue<Counted> small, big;
      for (int i = 0; i < 2; i++) ASSERT_TRUE(small.AddTail(Counted(i)).IsOK());
      for (int i = 10; i < 20; i++) ASSERT_TRUE(big.AddTail(Counted(i)).IsOK());
      const Counted* bigArray = &big[0];

      // One side has a heap array and the other only inline items. The array can be handed over by
      // pointer, but inline items belong to their object's memory and have to be moved one by one.
      small.SwapContents(big);
      EXPECT_EQ(&small[0], bigArray) << "the heap array changes owner";
      EXPECT_EQ(small.GetNumItems(), 10u);
      EXPECT_TRUE(LivesInside(big, &big[0])) << "the former inline items land in the other queue's inline slots";
      EXPECT_EQ(big.GetCapacity(), Queue<Counted>::NUM_INLINE_ITEMS);
      EXPECT_EQ(Values(big), (std::vector<int>{0, 1}));
      EXPECT_EQ(Counted::live - liveBefore, 12);

      // Both inline, different counts.
      Queue<Counted> three;
      for (int i = 30; i < 33; i++) ASSERT_TRUE(three.AddTail(Counted(i)).IsOK());
      // Three items against two: the extra one moves across, and its old slot must give up its
      // value for the count to stay at 15.
      three.SwapContents(big);
      EXPECT_EQ(Values(three), (std::vector<int>{0, 1}));
      EXPECT_EQ(Values(big), (std::vector<int>{30, 31, 32}));
      big.SwapContents(big);
      EXPECT_EQ(Values(big), (std::vector<int>{30, 31, 32}));
      EXPECT_EQ(Counted::live - liveBefore, 15);

      // An empty queue without an array takes the inline items; the giver is left with nothing.
      Queue<Counted> none;
      none.SwapContents(three);
      EXPECT_EQ(Values(none), (std::vector<int>{0, 1}));
      EXPECT_TRUE(three.IsEmpty());
      EXPECT_EQ(three.GetCapacity(), 0u);
      EXPECT_EQ(Counted::live - liveBefore, 15);
   }
   EXPECT_EQ(Counted::live, liveBefore);
}

TEST(QueueTest, VacatedSlotsReleaseTheirItems)
{
   const int liveBefore = Counted::live;
   Queue<Counted> q;
   for (int i = 0; i < 6; i++) ASSERT_TRUE(q.AddTail(Counted(i)).IsOK()); // grew out of the inline slots
   EXPECT_EQ(Counted::live - liveBefore, 6);
   ASSERT_TRUE(q.RemoveHead().IsOK());
   EXPECT_EQ(Counted::live - liveBefore, 5);
   ASSERT_TRUE(q.RemoveItemAt(2).IsOK());
   EXPECT_EQ(Counted::live - liveBefore, 4);
   // The returned item is a temporary that is gone by the end of this statement, so the next count
   // covers the queue alone.
   EXPECT_EQ(q.RemoveHeadWithDefault().Value(), 1);
   EXPECT_EQ(Counted::live - liveBefore, 3);
   q.TruncateToLength(2);
   EXPECT_EQ(Values(q), (std::vector<int>{2, 4}));
   EXPECT_EQ(Counted::live - liveBefore, 2);
   q.Clear(false);
   // The array is kept, but its slots no longer hold values.
   EXPECT_EQ(Counted::live, liveBefore);
   EXPECT_EQ(q.GetCapacity(), 8u) << "Clear(false) keeps the array";

   // A queue of std::string takes C string literals directly.
   Queue<std::string> s;
   ASSERT_TRUE(s.AddTail("text").IsOK());
   EXPECT_EQ(s.Head(), "text");
}

namespace
{
// An item whose array allocation can be made to fail.
struct Fragile
{
   int v = 0;
   bool operator==(const Fragile& o) const { return v == o.v; }
   static inline bool failAllocations = false;
   // Array allocations of this type with std::nothrow come here, and a null result makes the new
   // expression yield null without constructing items. Declaring it in the class hides the global
   // array forms, so a plain new Fragile[n] would not compile.
   static void* operator new[](size_t n, const std::nothrow_t&) noexcept
   {
      return failAllocations ? nullptr : ::operator new[](n, std::nothrow);
   }
   static void operator delete[](void* p) noexcept { ::operator delete[](p); }
};
} // namespace

TEST(QueueTest, OutOfMemoryLeavesTheQueueUnchanged)
{
   // Three items fill the inline slots, so the next addition needs a heap array. The source queue
   // below gets its own array before failures are switched on.
   Queue<Fragile> q;
   for (int i = 0; i < 3; i++) ASSERT_NE(q.AddTailAndGet(Fragile{i}), nullptr);
   Queue<Fragile> copy;
   for (int i = 0; i < 4; i++) ASSERT_NE(copy.AddTailAndGet(Fragile{100 + i}), nullptr);

   Fragile::failAllocations = true;
   testing::internal::CaptureStdout();
   EXPECT_EQ(q.AddTailAndGet(Fragile{3}), nullptr);
   EXPECT_EQ(q.AddHead(Fragile{3}), B_OUT_OF_MEMORY);
   EXPECT_EQ(q.InsertItemAt(1, Fragile{3}), B_OUT_OF_MEMORY);
   EXPECT_EQ(q.AddTailMulti(copy), B_OUT_OF_MEMORY);
   EXPECT_EQ(q.CopyFrom(copy), B_OUT_OF_MEMORY);
   // Assignment returns no status, so its failure shows only in the unchanged contents checked
   // below.
   q = copy;
   const std::string out = testing::internal::GetCapturedStdout();
   // Switched off before the assertions, since a failing ASSERT leaves the test at once and would
   // keep the static switch on.
   Fragile::failAllocations = false;

   EXPECT_NE(out.find("ERROR--MEMORY ALLOCATION FAILURE!  (-1 bytes at "), std::string::npos) << out;
   ASSERT_EQ(q.GetNumItems(), 3u);
   EXPECT_EQ(q.GetCapacity(), 3u);
   for (int i = 0; i < 3; i++) EXPECT_EQ(q[i].v, i);
}

TEST(QueueDeathTest, BadIndexIsAFatalAssertion)
{
   // The statement runs in a child process whose stderr is matched against the pattern, which is
   // why stdout is redirected there first. Index 1 is the first invalid one for a single item. The
   // pattern accepts any line number, so edits to the header do not break it.
   EXPECT_EXIT(
       {
          dup2(2, 1); // the log writes to stdout
          Queue<int32> q;
          (void)q.AddTail(1);
          (void)q[1];
       },
       testing::KilledBySignal(SIGABRT), "ASSERTION FAILED: \\(.*Queue\\.h:[0-9]+\\) Invalid index to Queue::\\[\\]");
}
