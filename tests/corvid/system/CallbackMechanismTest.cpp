#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "corvid/system/SocketCallbackMechanism.h"
#include "corvid/util/NetworkUtilityFunctions.h"

using namespace corvid;

namespace
{

// Counts how often the dispatch thread would have been woken.
class CountingMechanism : public ICallbackMechanism
{
public:
   std::atomic<int> signals{0};

protected:
   void SignalDispatchThread() override { signals++; }
};

// Records every delivery as (name, bits) into a shared journal.
class Recorder : public ICallbackSubscriber
{
public:
   Recorder(ICallbackMechanism* m, std::vector<std::pair<const Recorder*, uint32>>* journal)
       : ICallbackSubscriber(m), _journal(journal)
   {
   }
   void DispatchCallbacks(uint32 bits) override
   {
      _journal->emplace_back(this, bits);
      if (onDispatch) onDispatch(bits);
   }
   void Request(uint32 set, uint32 clear = 0) { RequestCallbackInDispatchThread(set, clear); }

   std::function<void(uint32)> onDispatch;

private:
   std::vector<std::pair<const Recorder*, uint32>>* _journal;
};

} // namespace

TEST(CallbackMechanismTest, RequestsMergeInFirstRequestOrderWithOneSignalPerBatch)
{
   CountingMechanism m;
   std::vector<std::pair<const Recorder*, uint32>> journal;
   Recorder s1(&m, &journal), s2(&m, &journal);

   m.RequestCallbackInDispatchThread(&s1, 0, 4); // no set bits: nothing at all
   EXPECT_EQ(m.signals, 0);
   m.DispatchCallbacks();
   EXPECT_TRUE(journal.empty());

   m.RequestCallbackInDispatchThread(&s1, 1, 0);
   m.RequestCallbackInDispatchThread(&s2, 8);
   m.RequestCallbackInDispatchThread(&s1, 2, 1); // clears the earlier 1, adds 2
   m.RequestCallbackInDispatchThread(&s1, 16);
   EXPECT_EQ(m.signals, 1);

   m.DispatchCallbacks();
   ASSERT_EQ(journal.size(), 2u);
   EXPECT_EQ(journal[0], std::make_pair(static_cast<const Recorder*>(&s1), 18u));
   EXPECT_EQ(journal[1], std::make_pair(static_cast<const Recorder*>(&s2), 8u));

   // The table was emptied: the next request signals again, and an empty dispatch calls nothing.
   m.DispatchCallbacks();
   EXPECT_EQ(journal.size(), 2u);
   s2.Request(1);
   EXPECT_EQ(m.signals, 2);
}

TEST(CallbackMechanismTest, RequestsFromManyThreadsGiveOneCallPerSubscriberWithBitsOred)
{
   CountingMechanism m;
   std::vector<std::pair<const Recorder*, uint32>> journal;
   Recorder s1(&m, &journal), s2(&m, &journal);

   std::vector<std::thread> workers;
   for (uint32 t = 0; t < 8; t++)
      workers.emplace_back(
          [&, t]
          {
             for (int i = 0; i < 500; i++)
             {
                s1.Request(1u << t);
                m.RequestCallbackInDispatchThread(&s2, 1u << (t + 8));
             }
          });
   for (auto& w : workers) w.join();

   EXPECT_EQ(m.signals, 1);
   m.DispatchCallbacks();
   ASSERT_EQ(journal.size(), 2u);
   uint32 bitsOf1 = 0, bitsOf2 = 0;
   for (const auto& [who, bits] : journal) (who == &s1 ? bitsOf1 : bitsOf2) = bits;
   EXPECT_EQ(bitsOf1, 0xFFu);
   EXPECT_EQ(bitsOf2, 0xFF00u);
}

TEST(CallbackMechanismTest, UnregisteredSubscribersAreSkippedAndRequestsFromCallbacksWaitForTheNextBatch)
{
   CountingMechanism m;
   std::vector<std::pair<const Recorder*, uint32>> journal;
   Recorder s1(&m, &journal), s2(&m, &journal), s3(&m, &journal);

   // s2 leaves after requesting: nothing for it now, and nothing left over for a later dispatch.
   s2.Request(1);
   s2.SetCallbackMechanism(nullptr);
   m.DispatchCallbacks();
   EXPECT_TRUE(journal.empty());
   s2.SetCallbackMechanism(&m);
   m.DispatchCallbacks();
   EXPECT_TRUE(journal.empty());

   // s1's callback unregisters s3 (pending in the same batch) and asks for itself again.
   s1.onDispatch = [&](uint32 bits)
   {
      if (bits == 1)
      {
         s3.SetCallbackMechanism(nullptr);
         s1.Request(2);
      }
   };
   const int signalsBefore = m.signals;
   s1.Request(1);
   s3.Request(1);
   m.DispatchCallbacks();
   ASSERT_EQ(journal.size(), 1u);
   EXPECT_EQ(journal[0].first, &s1);
   EXPECT_EQ(m.signals, signalsBefore + 2); // the request made during the dispatch signalled a new batch

   m.DispatchCallbacks();
   ASSERT_EQ(journal.size(), 2u);
   EXPECT_EQ(journal[1], std::make_pair(static_cast<const Recorder*>(&s1), 2u));
}

TEST(CallbackMechanismTest, SubscribersMayOutliveTheirMechanism)
{
   std::vector<std::pair<const Recorder*, uint32>> journal;
   auto m = std::make_unique<CountingMechanism>();
   Recorder s(m.get(), &journal);
   s.Request(1);
   m.reset();
   EXPECT_EQ(s.GetCallbackMechanism(), nullptr);
   s.Request(1); // no mechanism: nothing happens
}

TEST(CallbackMechanismTest, SocketMechanismWakesTheDispatchSocketOncePerBatch)
{
   SocketCallbackMechanism m;
   ASSERT_GE(m.GetDispatchSocket().GetFileDescriptor(), 0);
   std::vector<std::pair<const Recorder*, uint32>> journal;
   Recorder s(&m, &journal);

   s.Request(1);
   s.Request(2);
   char buf[16];
   EXPECT_EQ(ReceiveData(m.GetDispatchSocket(), buf, sizeof(buf), false), 1); // one byte for the batch
   EXPECT_EQ(buf[0], 'j');

   s.Request(4);
   m.DispatchCallbacks(); // consumes nothing new (already read) and delivers the batch
   ASSERT_EQ(journal.size(), 1u);
   EXPECT_EQ(journal[0].second, 7u);

   s.Request(8);
   m.DispatchCallbacks(); // consumes the wake-up byte itself
   EXPECT_EQ(ReceiveData(m.GetDispatchSocket(), buf, sizeof(buf), false), 0);
   EXPECT_EQ(journal.size(), 2u);
}

namespace
{

uint64 turnNow = 0; // the turns' clock in the tests below: moved on by the subscribers' work only

uint64 TurnClock()
{
   return turnNow;
}

constexpr uint64 TURN_SLICE = 4000;

/** A backlog of items that each cost a known time on the turns' clock, handed on while the turn lasts (its own slice
 *  is never spent: only the shared turn cuts it short); a spent turn asks for the next, as the library's subscribers
 *  do. Notes (subscriber, item) in the shared journal. */
class Backlog : public ICallbackSubscriber
{
public:
   Backlog(ICallbackMechanism* m, int id, int items, uint64 cost, std::vector<std::pair<int, int>>* journal,
           std::vector<int>* calls)
       : ICallbackSubscriber(m), _id(id), _items(items), _cost(cost), _journal(journal), _calls(calls)
   {
   }
   void DispatchCallbacks(uint32) override
   {
      _calls->push_back(_id);
      const DispatchSlice slice(DispatchSliceSetting{CORVID_TIME_NEVER, nullptr}, GetDispatchTurn());
      while (_next < _items)
      {
         _journal->emplace_back(_id, _next++);
         turnNow += _cost;
         if (slice.IsSpent()) break;
      }
      if (_next < _items) RequestCallbackInDispatchThread(1);
   }
   void Start() { RequestCallbackInDispatchThread(1); }

private:
   const int _id, _items;
   const uint64 _cost;
   std::vector<std::pair<int, int>>* _journal;
   std::vector<int>* _calls;
   int _next = 0;
};

} // namespace

// Many subscribers, each with a backlog of costly items, share one slice per turn: no turn runs longer than the
// slice and one item, whatever the number of subscribers; each item goes out once and in order; the subscribers a
// turn did not get to go first at the next, so that none is called twice while another waits; and each turn that
// leaves work signals the dispatch thread (the loop below dispatches only on a signal, as a dispatch thread does).
TEST(CallbackMechanismTest, SubscribersShareATurnsSliceAndThoseLeftGoFirstNextTurn)
{
   struct Case
   {
      int subscribers, items;
      uint64 cost;
   };
   for (const Case c : {Case{40, 30, 1000}, Case{200, 5, 300}, Case{3, 2, 9000}, Case{25, 1, 5000}})
   {
      SCOPED_TRACE(testing::Message() << c.subscribers << " subscribers of " << c.items << " items of " << c.cost);
      CountingMechanism m;
      std::vector<std::pair<int, int>> journal;
      std::vector<int> calls;
      std::vector<std::unique_ptr<Backlog>> backlogs;
      for (int i = 0; i < c.subscribers; i++)
         backlogs.push_back(std::make_unique<Backlog>(&m, i, c.items, c.cost, &journal, &calls));
      for (auto& b : backlogs) b->Start();

      int seen = 0, turns = 0;
      while (m.signals > seen)
      {
         seen = m.signals;
         ASSERT_LT(++turns, 100000);
         const uint64 start = turnNow;
         const size_t before = journal.size();
         const DispatchSlice turn(DispatchSliceSetting{TURN_SLICE, &TurnClock});
         m.DispatchCallbacksInTurn(turn);
         EXPECT_LE(turnNow - start, TURN_SLICE + c.cost) << "turn " << turns;
         EXPECT_GT(journal.size(), before) << "turn " << turns; // every turn hands something on
         EXPECT_EQ(m.GetDispatchTurn(), nullptr);
      }

      ASSERT_EQ(journal.size(), static_cast<size_t>(c.subscribers * c.items));
      std::vector<int> next(c.subscribers, 0);
      for (const auto& [id, item] : journal) EXPECT_EQ(item, next[id]++) << "subscriber " << id;
      // Between two calls of one subscriber, every other that still had work (it is called later) was called.
      std::vector<std::vector<size_t>> callsOf(c.subscribers);
      for (size_t p = 0; p < calls.size(); p++) callsOf[calls[p]].push_back(p);
      for (int i = 0; i < c.subscribers; i++)
         for (size_t k = 1; k < callsOf[i].size(); k++)
            for (int j = 0; j < c.subscribers; j++)
            {
               const size_t p = callsOf[i][k - 1], q = callsOf[i][k];
               if ((j == i) || (callsOf[j].back() < p)) continue;
               const auto after = std::upper_bound(callsOf[j].begin(), callsOf[j].end(), p);
               EXPECT_LT(*after, q) << "subscriber " << i << " was called again before " << j;
            }
   }
}

// What a spent turn puts back is as if it had waited all along: a request made meanwhile adds its bits and clears
// the bits it clears, a subscriber that left meanwhile gets nothing, and those put back come before those that asked
// meanwhile.
TEST(CallbackMechanismTest, WhatASpentTurnPutsBackMergesWithRequestsMadeMeanwhile)
{
   struct Case
   {
      const char* what;
      uint32 set, clear;
      bool leaves;
      uint32 expected; // 0: not called
   };
   for (const Case c : {Case{"nothing meanwhile", 0, 0, false, 1}, Case{"a bit added", 2, 0, false, 3},
                        Case{"its bit cleared, another set", 2, 1, false, 2}, Case{"a bit set again", 1, 0, false, 1},
                        Case{"left meanwhile", 2, 0, true, 0}})
   {
      SCOPED_TRACE(c.what);
      CountingMechanism m;
      std::vector<std::pair<const Recorder*, uint32>> journal;
      Recorder s1(&m, &journal), s2(&m, &journal), s3(&m, &journal);
      s1.onDispatch = [&](uint32)
      {
         turnNow += TURN_SLICE; // spends the turn
         s3.Request(4);
         if (c.set) s2.Request(c.set, c.clear);
         if (c.leaves) s2.SetCallbackMechanism(nullptr);
      };
      s1.Request(1);
      s2.Request(1);
      const int signalsBefore = m.signals;
      {
         const DispatchSlice turn(DispatchSliceSetting{TURN_SLICE, &TurnClock});
         m.DispatchCallbacksInTurn(turn);
      }
      ASSERT_EQ(journal.size(), 1u);
      EXPECT_EQ(m.signals, signalsBefore + 1); // one signal for the next turn, whoever gave it
      s1.onDispatch = nullptr;
      {
         const DispatchSlice turn(DispatchSliceSetting{TURN_SLICE, &TurnClock});
         m.DispatchCallbacksInTurn(turn);
      }
      std::vector<std::pair<const Recorder*, uint32>> expected{{&s1, 1}};
      if (c.expected) expected.emplace_back(&s2, c.expected);
      expected.emplace_back(&s3, 4);
      EXPECT_EQ(journal, expected);
   }
}
