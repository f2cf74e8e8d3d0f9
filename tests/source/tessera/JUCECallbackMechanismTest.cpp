#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "source/support/JuceMessageLoop.h"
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
