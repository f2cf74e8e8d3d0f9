/*
 * Checks that a Subscription runs its action once when it is overwritten or destroyed, and that
 * CallbackList and Observable use that to end a registration. Calls are recorded through lambdas
 * that capture locals by reference, so those locals, and the list or value, are declared before
 * the handles and outlive them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/CallbackList.h"
#include "util/Observable.h"
#include "util/Subscription.h"

TEST(SubscriptionTest, ActionRunsOnceOnDestructionAndOnReassignment)
{
   int firstRuns = 0;
   int secondRuns = 0;
   {
      Subscription held([&] { ++firstRuns; });
      Subscription empty;
      empty = std::move(held); // moving into an empty holder runs nothing
      EXPECT_EQ(firstRuns, 0);
      EXPECT_FALSE(held.isActive());

      empty = Subscription([&] { ++secondRuns; }); // gives up the first action
      EXPECT_EQ(firstRuns, 1);
      EXPECT_EQ(secondRuns, 0);
   }
   // The moved-from holder adds no second run at the end of the scope; only the action still held
   // then, the second one, runs.
   EXPECT_EQ(firstRuns, 1);
   EXPECT_EQ(secondRuns, 1);
}

TEST(CallbackListTest, ReleasingOneEntryKeepsTheOthersInOrder)
{
   CallbackList<int> list;
   std::vector<std::string> calls;
   Subscription a = list.subscribe([&](int v) { calls.push_back("a" + std::to_string(v)); });
   Subscription b = list.subscribe([&](int v) { calls.push_back("b" + std::to_string(v)); });
   Subscription c = list.subscribe([&](int v) { calls.push_back("c" + std::to_string(v)); });

   list.call(1);
   // Overwriting the handle with an empty one removes its entry, so the next call reaches a and c
   // only.
   b = Subscription();
   list.call(2);
   EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "c1", "a2", "c2"}));
   EXPECT_EQ(list.size(), 2u);
}

TEST(ObservableTest, NewSubscriberHearsTheCurrentValueAndEverySetEvenAnEqualOne)
{
   Observable<int> value(7);
   std::vector<int> heard;
   Subscription s = value.subscribe([&](int v) { heard.push_back(v); });
   EXPECT_EQ(heard, std::vector<int>{7}); // before subscribe returned

   value.set(7);
   value.set(9);
   EXPECT_EQ(heard, (std::vector<int>{7, 7, 9}));
   EXPECT_EQ(value.get(), 9);

   // Ends the registration while the value lives on: 11 is set but not heard, so three entries
   // remain.
   s = Subscription();
   value.set(11);
   EXPECT_EQ(heard.size(), 3u);
}

TEST(ObservableTest, EmptyFunctionIsNotKept)
{
   Observable<int> value(1);
   Subscription s = value.subscribe({});
   EXPECT_FALSE(s.isActive());
   EXPECT_EQ(value.size(), 0u);
   value.set(2); // nothing to call, nothing to crash on
   EXPECT_EQ(value.get(), 2);
}
