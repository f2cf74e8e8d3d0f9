#include <gtest/gtest.h>

#include <atomic>
#include <thread>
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
   }
   void request(corvid::uint32 bits) { RequestCallbackInDispatchThread(bits); }

   std::vector<corvid::uint32> received;
   bool onMessageThread = true;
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
