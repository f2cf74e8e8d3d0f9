#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "source/support/JuceMessageLoop.h"
#include "source/support/OtherLoopWork.h"
#include "tessera/JUCECallbackMechanism.h"

namespace
{

class BitsRecorder : public corvid::ICallbackSubscriber
{
public:
   explicit BitsRecorder(corvid::ICallbackMechanism* mechanism) : corvid::ICallbackSubscriber(mechanism) {}

   void DispatchCallbacks(corvid::uint32 bits) override
   {
      received.push_back(bits);
      onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
      if (onDispatch) std::exchange(onDispatch, nullptr)();
   }
   void request(corvid::uint32 bits) { RequestCallbackInDispatchThread(bits); }

   std::vector<corvid::uint32> received;
   bool onMessageThread = true;
   std::function<void()> onDispatch; // run once, in the next dispatch
};

/** Turns that serve every mechanism queued, however long they take, while it lives. */
struct UnslicedTurns
{
   UnslicedTurns()
   {
      corvid::JUCECallbackMechanism::SetTurnSlice(corvid::DispatchSliceSetting{corvid::CORVID_TIME_NEVER, nullptr});
   }
   ~UnslicedTurns() { corvid::JUCECallbackMechanism::SetTurnSlice(corvid::DispatchSliceSetting()); }
   UnslicedTurns(const UnslicedTurns&) = delete;
   UnslicedTurns& operator=(const UnslicedTurns&) = delete;
};

} // namespace

TEST(JUCECallbackMechanismTest, RequestsFromAWorkerArriveOnceOnTheMessageThread)
{
   JuceMessageLoop loop;
   corvid::JUCECallbackMechanism mechanism;
   BitsRecorder recorder(&mechanism);

   std::thread worker(
       [&]
       {
          recorder.request(1);
          recorder.request(4);
       });
   worker.join();

   ASSERT_TRUE(loop.pumpUntil([&] { return !recorder.received.empty(); }));
   loop.pump();
   EXPECT_EQ(recorder.received, std::vector<corvid::uint32>{5u});
   EXPECT_TRUE(recorder.onMessageThread);

   recorder.request(2);
   ASSERT_TRUE(loop.pumpUntil([&] { return recorder.received.size() == 2; }));
   EXPECT_EQ(recorder.received.back(), 2u);
}

TEST(JUCECallbackMechanismTest, PendingUpdateDiesWithTheMechanism)
{
   JuceMessageLoop loop;
   int dispatched = 0;
   {
      auto mechanism = std::make_unique<corvid::JUCECallbackMechanism>();
      struct Counter : corvid::ICallbackSubscriber
      {
         Counter(corvid::ICallbackMechanism* m, int& n) : corvid::ICallbackSubscriber(m), count(n) {}
         void DispatchCallbacks(corvid::uint32) override { ++count; }
         void request() { RequestCallbackInDispatchThread(1); }
         int& count;
      } counter(mechanism.get(), dispatched);
      counter.request();
      mechanism.reset(); // before the loop got to it
   }
   loop.pump(50);
   EXPECT_EQ(dispatched, 0);
}

// Many instances with work pending cost one wake of the message thread; a mechanism that goes while queued is
// left out and the others are still served.
TEST(JUCECallbackMechanismTest, OneWakeServesEveryMechanismWithWorkPending)
{
   JuceMessageLoop loop;
   const UnslicedTurns unsliced; // however long a busy machine takes for these dispatches, a turn serves them all
   constexpr int count = 8;
   std::vector<std::unique_ptr<corvid::JUCECallbackMechanism>> mechanisms;
   std::vector<std::unique_ptr<BitsRecorder>> recorders;
   for (int i = 0; i < count; ++i)
   {
      mechanisms.push_back(std::make_unique<corvid::JUCECallbackMechanism>());
      recorders.push_back(std::make_unique<BitsRecorder>(mechanisms.back().get()));
   }
   loop.pump();

   const corvid::uint64 before = corvid::JUCECallbackMechanism::GetNumMessageThreadWakes();
   std::thread worker(
       [&]
       {
          for (int i = 0; i < count; ++i) recorders[i]->request(1u << i);
       });
   worker.join();
   recorders[3].reset();
   mechanisms[3].reset();

   loop.pump(50);
   for (int i = 0; i < count; ++i)
      if (i != 3)
      {
         EXPECT_EQ(recorders[i]->received, std::vector<corvid::uint32>{1u << i}) << "mechanism " << i;
         EXPECT_TRUE(recorders[i]->onMessageThread);
      }
   EXPECT_EQ(corvid::JUCECallbackMechanism::GetNumMessageThreadWakes() - before, 1u);

   // During a dispatch: a request for a mechanism still queued joins its dispatch in this wake; one for a mechanism
   // not queued gets one more wake, which comes by itself.
   recorders[1]->onDispatch = [&]
   {
      recorders[0]->request(8);
      recorders[2]->request(32);
   };
   recorders[1]->request(16);
   recorders[2]->request(64);
   ASSERT_TRUE(loop.pumpUntil([&] { return recorders[0]->received.size() == 2; }));
   loop.pump(50);
   EXPECT_EQ(recorders[0]->received.back(), 8u);
   EXPECT_EQ(recorders[1]->received.back(), 16u);
   EXPECT_EQ(recorders[2]->received, (std::vector<corvid::uint32>{4u, 96u}));
   EXPECT_EQ(corvid::JUCECallbackMechanism::GetNumMessageThreadWakes() - before, 3u);
}

// A request made from inside a dispatch is served in a later turn of the message loop, after the loop's other work
// (the window's events among it), never in a loop inside the same turn.
TEST(JUCECallbackMechanismTest, ARequestFromInsideADispatchWaitsForTheLoopsNextTurn)
{
   JuceMessageLoop loop;
   std::vector<char> events;
   OtherLoopWork other(events);
   corvid::JUCECallbackMechanism mechanism;
   BitsRecorder recorder(&mechanism);
   int left = 20;
   std::function<void()> again = [&]
   {
      events.push_back('d');
      if (--left == 0) return;
      recorder.onDispatch = again;
      recorder.request(1);
   };
   recorder.onDispatch = again;
   recorder.request(1);
   ASSERT_TRUE(loop.pumpUntil([&] { return left == 0; }));
   EXPECT_EQ(std::count(events.begin(), events.end(), 'd'), 20);
   EXPECT_TRUE(OtherLoopWork::RanBetweenAll(events)) << std::string(events.begin(), events.end());
}

// A turn serves the mechanisms queued when it began for a slice of the message thread: past it, the rest go first in
// the next turn, after the loop's other work. Here each dispatch takes more than a slice: one a turn, in order.
TEST(JUCECallbackMechanismTest, ATurnServesTheMechanismsForASliceAndTheRestNextTurn)
{
   JuceMessageLoop loop;
   std::vector<char> events;
   OtherLoopWork other(events);
   constexpr int count = 4;
   std::vector<std::unique_ptr<corvid::JUCECallbackMechanism>> mechanisms;
   std::vector<std::unique_ptr<BitsRecorder>> recorders;
   for (int i = 0; i < count; ++i)
   {
      mechanisms.push_back(std::make_unique<corvid::JUCECallbackMechanism>());
      recorders.push_back(std::make_unique<BitsRecorder>(mechanisms.back().get()));
      recorders.back()->onDispatch = [&events, i]
      {
         events.push_back(static_cast<char>('0' + i));
         std::this_thread::sleep_for(std::chrono::microseconds(corvid::DEFAULT_DISPATCH_SLICE_MICROS + 1000));
      };
   }
   std::thread worker(
       [&]
       {
          for (int i = 0; i < count; ++i) recorders[i]->request(1);
       });
   worker.join();
   ASSERT_TRUE(loop.pumpUntil([&] { return !recorders[count - 1]->received.empty(); }));
   std::string served;
   for (const char e : events)
      if (e != 'x') served += e;
   EXPECT_EQ(served, "0123");
   EXPECT_TRUE(OtherLoopWork::RanBetweenAll(events)) << std::string(events.begin(), events.end());
}

namespace
{

corvid::uint64 turnNow = 0; // the turns' clock below: moved on by the subscribers' items only

corvid::uint64 TurnClock()
{
   return turnNow;
}

/** A backlog of items costing a known time on the turns' clock, handed on within the turn's slice as the library's
 *  subscribers do (their own slice never spent here): 'd' in the events for each item. */
class CostlyBacklog : public corvid::ICallbackSubscriber
{
public:
   CostlyBacklog(corvid::ICallbackMechanism* m, std::vector<char>& events, int items, corvid::uint64 cost)
       : corvid::ICallbackSubscriber(m), _events(events), _items(items), _cost(cost)
   {
   }
   void DispatchCallbacks(corvid::uint32) override
   {
      const corvid::DispatchSlice slice(corvid::DispatchSliceSetting{corvid::CORVID_TIME_NEVER, nullptr},
                                        GetDispatchTurn());
      while (done < _items)
      {
         ++done;
         _events.push_back('d');
         turnNow += _cost;
         if (slice.IsSpent()) break;
      }
      if (done < _items) RequestCallbackInDispatchThread(1);
   }
   void start() { RequestCallbackInDispatchThread(1); }

   int done = 0;

private:
   std::vector<char>& _events;
   const int _items;
   const corvid::uint64 _cost;
};

} // namespace

// Several instances' mechanisms, each with many subscribers holding a backlog of costly items (as meter streams and
// links do), share each turn's slice: a turn of the loop hands on at most the slice and one item however many have
// work, the loop's other work runs between the turns, and every item goes out.
TEST(JUCECallbackMechanismTest, EverySubscriberOfEveryMechanismSharesATurnsSlice)
{
   constexpr corvid::uint64 SLICE = 4000, COST = 1000;
   constexpr int MECHANISMS = 4, SUBSCRIBERS = 25, ITEMS = 20;
   JuceMessageLoop loop;
   std::vector<char> events;
   std::vector<std::unique_ptr<corvid::JUCECallbackMechanism>> mechanisms;
   std::vector<std::unique_ptr<CostlyBacklog>> backlogs;
   for (int i = 0; i < MECHANISMS; ++i)
   {
      mechanisms.push_back(std::make_unique<corvid::JUCECallbackMechanism>());
      for (int s = 0; s < SUBSCRIBERS; ++s)
         backlogs.push_back(std::make_unique<CostlyBacklog>(mechanisms.back().get(), events, ITEMS, COST));
   }
   // A first wake, so that the loop watches the bridge's descriptor (the first comes as a message of JUCE's).
   BitsRecorder first(mechanisms[0].get());
   first.request(1);
   ASSERT_TRUE(loop.pumpUntil([&] { return !first.received.empty(); }));

   OtherLoopWork other(events);
   corvid::JUCECallbackMechanism::SetTurnSlice(corvid::DispatchSliceSetting{SLICE, &TurnClock});
   for (auto& b : backlogs) b->start();
   const bool allDone = loop.pumpUntil(
       [&]
       {
          for (const auto& b : backlogs)
             if (b->done < ITEMS) return false;
          return true;
       });
   corvid::JUCECallbackMechanism::SetTurnSlice(corvid::DispatchSliceSetting());
   ASSERT_TRUE(allDone);

   // Between two runs of the loop's other work, one turn: at most the slice and one item.
   size_t inTurn = 0;
   for (const char e : events)
   {
      inTurn = (e == 'x') ? 0 : inTurn + 1;
      EXPECT_LE(inTurn, SLICE / COST + 1);
   }
}
