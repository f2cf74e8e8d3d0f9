// Two instances' connections, each with a long backlog of costly replies from its system, handed on through the
// plug-in's callback bridge on JUCE's message loop: the replies go out in slices, and between any two slices of one
// instance the loop does its other work (the window's events: a descriptor it watches) and the other instance gets
// its slice, until both backlogs are done, in order.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qorvcommon/glue/CoreConnectionImplementation.h"
#include "qorvcommon/glue/CoreConnectionModule.h"
#include "source/support/JuceMessageLoop.h"
#include "source/support/OtherLoopWork.h"
#include "tessera/JUCECallbackMechanism.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

/** The events of the loop, in order: '[' and ']' around a slice of instance A, '(' and ')' of instance B, 'x' the
 *  loop's other work. */
std::vector<char> backlogEvents;

/** A reply costs half a millisecond (at least) of the message thread. */
class CostlyReceiver : public INetworkReceiver
{
public:
   CostlyReceiver(char begin, char end) : beginMark(begin), endMark(end) {}

   void BeginNetworkReceiveBatch(void*) override { backlogEvents.push_back(beginMark); }
   status_t MessageReceivedFromNetwork(const MessageRef& msg, void*) override
   {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      whats.push_back(msg()->what);
      return B_NO_ERROR;
   }
   void EndNetworkReceiveBatch(void*) override { backlogEvents.push_back(endMark); }
   void ConnectedToNetwork(void*) override {}
   void DisconnectedFromNetwork(void*) override {}

   const char beginMark, endMark;
   std::vector<uint32> whats;
};

template <char BEGIN, char END>
class CostlyGateways : public ICoreConnectionGateways
{
public:
   IAutomationUpdateGateway* GetAutomationGateway() override { return nullptr; }
   INetworkReceiver* GetAutomationReceiver() override { return &automation; }
   IControlPointValueUpdateGateway* GetMixerGateway() override { return nullptr; }
   INetworkReceiver* GetMixerReceiver() override { return &mixer; }
   INetworkDataGenerator* GetMixerDataGenerator() override { return nullptr; }
   void GatewayShutdown() override {}

   static ICoreConnectionGateways* Make(INetworkTransmitter&) { return new (std::nothrow) CostlyGateways(); }

   CostlyReceiver mixer{BEGIN, END};
   CostlyReceiver automation{BEGIN, END};
};

} // namespace

TEST(ConnectionBacklogTurnsTest, ALongBacklogLeavesTurnsOfTheLoopToOtherWorkBetweenSlices)
{
   JuceMessageLoop loop;
   backlogEvents.clear();
   OtherLoopWork other(backlogEvents);
   JUCECallbackMechanism mechanismA, mechanismB;
   CoreConnectionModule a(&mechanismA, IPAddressAndPortKey(localhostIP, 0x00030000), &CostlyGateways<'[', ']'>::Make);
   CoreConnectionModule b(&mechanismB, IPAddressAndPortKey(localhostIP, 0x00030000), &CostlyGateways<'(', ')'>::Make);
   auto& gatewaysA = *static_cast<CostlyGateways<'[', ']'>*>(a.GetImplementation()->GetGateways());
   auto& gatewaysB = *static_cast<CostlyGateways<'(', ')'>*>(b.GetImplementation()->GetGateways());

   // Each connection's thread would queue these as its system sends them; a worker stands in for both.
   constexpr uint32 REPLIES = 300;
   std::thread systems(
       [&]
       {
          for (uint32 i = 0; i < REPLIES; i++)
          {
             a.GetImplementation()->EnqueueReplyMessage(false, GetMessageFromPool(i));
             b.GetImplementation()->EnqueueReplyMessage(false, GetMessageFromPool(i));
          }
       });
   systems.join();
   ASSERT_TRUE(loop.pumpUntil(
       [&] { return (gatewaysA.mixer.whats.size() == REPLIES) && (gatewaysB.mixer.whats.size() == REPLIES); }, 60000));

   std::vector<uint32> inOrder(REPLIES);
   for (uint32 i = 0; i < REPLIES; i++) inOrder[i] = i;
   EXPECT_EQ(gatewaysA.mixer.whats, inOrder);
   EXPECT_EQ(gatewaysB.mixer.whats, inOrder);

   // Many slices each (a slice holds at most 4 ms of replies of at least 0.5 ms: 8 of them), and between two slices
   // of one instance the loop's other work and, while its backlog lasts, the other instance's slice.
   const std::string seen(backlogEvents.begin(), backlogEvents.end());
   const auto slicesOf = [&](char mark) { return std::count(seen.begin(), seen.end(), mark); };
   EXPECT_GE(slicesOf('['), static_cast<std::ptrdiff_t>(REPLIES / 9));
   EXPECT_GE(slicesOf('('), static_cast<std::ptrdiff_t>(REPLIES / 9));
   EXPECT_TRUE(OtherLoopWork::RanBetweenAll(backlogEvents, "[")) << seen;
   EXPECT_TRUE(OtherLoopWork::RanBetweenAll(backlogEvents, "(")) << seen;
   const size_t lastOfA = seen.rfind(']'), lastOfB = seen.rfind(')');
   const size_t bothGoing = std::min(lastOfA, lastOfB);
   std::string sliceOwners; // the slices while both backlogs last, one letter a slice
   for (size_t i = 0; i < bothGoing; i++)
      if ((seen[i] == '[') || (seen[i] == '(')) sliceOwners += (seen[i] == '[') ? 'A' : 'B';
   EXPECT_EQ(sliceOwners.find("AA"), std::string::npos) << sliceOwners;
   EXPECT_EQ(sliceOwners.find("BB"), std::string::npos) << sliceOwners;
}
