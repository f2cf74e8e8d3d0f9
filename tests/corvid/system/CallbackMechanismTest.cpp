#include <gtest/gtest.h>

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
