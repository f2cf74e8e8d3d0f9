// A values-updated message whose sets would take more than the hub's ceiling of processor time, handed to the
// complete gateway as the connection hands it on: reading its sets, walking them and freeing them cost the thread the
// ceiling and a margin, and nothing the hub holds changes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "corvid/util/CpuCeiling.h"
#include "qorvcommon/gateways/CompleteControlPointValueUpdateGateway.h"
#include "qorvcommon/sets/BlockAddressSet.h"
#include "qorvcommon/sets/MultiAddressSet.h"
#include "qorvcommon/sets/MultiValueSet.h"
#include "qorvcommon/sets/SetsCommand.h"
#include "qorvcommon/sets/SingleValueSet.h"
#include "support/HubTestSupport.h"
#include "support/LogCapture.h"
#include "support/RecordingNetworkTransmitter.h"

namespace received_set_span_test
{
using namespace hub_test;
using Addr = ControlPointAddress;

int Cookie; // its address is the connection's cookie

/** Box i of width addresses: (1, 9 - i % 10, i / 10, 0..width - 1). */
AddressSetRef Box(int i, int width = 64)
{
   return AddressSetRef(
       newnothrow BlockAddressSet(Addr(1, 9 - (i % 10), i / 10, 0), Addr(1, 9 - (i % 10), i / 10, width - 1)));
}

/** The 14 addresses followed: one in each of 14 boxes spread over the tree. */
std::vector<Addr> Followed()
{
   std::vector<Addr> ret;
   for (int k = 0; k < 14; k++)
   {
      const int i = 4679 * k;
      ret.push_back(Addr(1, 9 - (i % 10), i / 10, k));
   }
   return ret;
}

/** count boxes from first in a binary tree of unions (log2(count) deep). */
AddressSetRef BoxTree(int first, int count)
{
   if (count == 1) return Box(first);
   Ref<MultiAddressSet> m(newnothrow MultiAddressSet);
   (void)m()->GetSubsets().AddTail(BoxTree(first, count / 2));
   (void)m()->GetSubsets().AddTail(BoxTree(first + count / 2, count / 2));
   return AddressSetRef(m);
}

/** count boxes of 4 from the first in one union. */
AddressSetRef BoxUnion(int count)
{
   Ref<MultiAddressSet> m(newnothrow MultiAddressSet);
   for (int i = 0; i < count; i++) (void)m()->GetSubsets().AddTail(Box(i, 4));
   return AddressSetRef(m);
}

/** count single values of 4 each in one union. */
ValueSetRef ValueUnion(int count)
{
   Ref<MultiValueSet> m(newnothrow MultiValueSet);
   for (int i = 0; i < count; i++) (void)m()->GetSubsets().AddTail(ValueSetRef(newnothrow SingleValueSet(I32(5), 4)));
   return ValueSetRef(m);
}

/** The message as it travels: flattened and read back. */
MessageRef Travelled(const IControlPointAddressSet& addresses, const IControlPointValueSet& values)
{
   const MessageRef sent = MakeSetsCommand(CP_REPLY_VALUES_UPDATED, &addresses, &values);
   std::vector<uint8> bytes(sent()->FlattenedSize());
   sent()->Flatten(bytes.data());
   MessageRef read = GetMessageFromPool();
   EXPECT_TRUE(read()->Unflatten(bytes.data(), static_cast<uint32>(bytes.size())).IsOK());
   return read;
}

/** What handing a message on cost: its thread's processor time, from the call to the message's last byte freed. */
struct Handed
{
   uint64 nanos = 0;
   std::vector<std::string> journal;
   std::string log;
   std::vector<int32> held;
};

/** The message handed to a complete gateway whose subscriber follows the 14 addresses, which hold 42 before it. */
Handed HandOn(MessageRef msg, uint64 ceiling)
{
   Handed ret;
   qorvcommon_test::RecordingNetworkTransmitter tx;
   Ref<CompleteControlPointValueUpdateGateway> gw(
       newnothrow CompleteControlPointValueUpdateGateway(nullptr, nullptr, &tx, &Cookie, 200));
   gw()->SetReceivedSetCpuCeiling(ceiling);
   JournalSubscriber s("s", ret.journal);
   s.SetMixerGateway(gw(), true);
   ListAddressSet followed;
   for (const Addr& a : Followed()) (void)followed.GetAddresses().AddTail(a);
   EXPECT_TRUE(gw()->AddMixerSubscription(followed, &s).IsOK());
   gw()->BeginNetworkReceiveBatch(&Cookie);
   gw()->ConnectedToNetwork(&Cookie);
   EXPECT_TRUE(gw()->MessageReceivedFromNetwork(Travelled(followed, SingleValueSet(I32(42), 14)), &Cookie).IsOK());
   gw()->EndNetworkReceiveBatch(&Cookie);
   ret.journal.clear();
   {
      LogCapture log;
      const uint64 start = GetThreadCpuTime64();
      gw()->BeginNetworkReceiveBatch(&Cookie);
      EXPECT_TRUE(gw()->MessageReceivedFromNetwork(msg, &Cookie).IsOK());
      gw()->EndNetworkReceiveBatch(&Cookie);
      msg.Reset();
      ret.nanos = GetThreadCpuTime64() - start;
      ret.log = log.text;
   }
   for (const Addr& a : Followed())
   {
      const ControlPointValue* v = gw()->GetSubscribedLocalValue(a);
      ret.held.push_back(((v) && (v->GetValueType() == VALUE_TYPE_INT32)) ? v->GetValueInt32() : -1);
   }
   s.SetMixerGateway(nullptr, false);
   gw()->GatewayShutdown();
   return ret;
}

size_t CountLines(const std::string& log, const std::string& part)
{
   size_t n = 0;
   for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) n++;
   return n;
}

TEST(ReceivedSetSpan, AMessageOfSetsPastTheCeilingCostsItsThreadTheCeilingAndAMargin)
{
   // Each message would cost the thread twice the ceiling or more, optimised or not: refused while its sets are read
   // (the reading and what freeing it will cost pass the ceiling), or while they are walked (with what the reading
   // left). Either way nothing the hub holds changes, and the thread pays the ceiling, the reading before the span's
   // first look at the clock and its freeing: a quarter of the ceiling covers them on a loaded machine too, where
   // both the ceiling and this measure count the thread's own time.
   struct Case
   {
      const char* name;
      AddressSetRef addresses;
      ValueSetRef values;
      const char* refusedWhile; // a part of the one refusal line, or null: reading or walking, by the thread's speed
   };
   const Case cases[] = {
       {"a binary tree of unions 16 deep over 65 536 boxes of 64 (3.4 MB)", BoxTree(0, 65536),
        ValueSetRef(newnothrow SingleValueSet(I32(5), 65536 * 64)), nullptr},
       {"262 144 boxes of 4 in one union (11 MB)", BoxUnion(262144),
        ValueSetRef(newnothrow SingleValueSet(I32(5), 262144 * 4)), "whose sets would take more than"},
       {"one box, its values a union of 524 288 parts", BoxUnion(1), ValueUnion(524288),
        "whose sets would take more than"},
   };
   const uint64 ceiling = MESSAGE_THREAD_CPU_CEILING_NANOS;
   for (const Case& c : cases)
   {
      const Handed h = HandOn(Travelled(*c.addresses(), *c.values()), ceiling);
      EXPECT_TRUE(h.journal.empty()) << c.name;
      EXPECT_EQ(h.held, std::vector<int32>(14, 42)) << c.name;
      EXPECT_EQ(CountLines(h.log, "Dropped"), 1u) << c.name << h.log;
      if (c.refusedWhile != nullptr) EXPECT_EQ(CountLines(h.log, c.refusedWhile), 1u) << c.name << h.log;
      EXPECT_LE(h.nanos, ceiling + ceiling / 4) << c.name << ": " << (h.nanos * 1e-6) << " ms";
   }
}

TEST(ReceivedSetSpan, AMessageWithinTheCeilingIsTakenWhole)
{
   // The tree's reading is charged under the span with what freeing it takes: the same tree without the ceiling, and
   // a smaller one under it, still reach the subscriber.
   const ValueSetRef fives(newnothrow SingleValueSet(I32(5), 65536 * 64));
   for (const uint64 ceiling : {uint64(UINT64_MAX), MESSAGE_THREAD_CPU_CEILING_NANOS})
   {
      const int boxes = (ceiling == UINT64_MAX) ? 65536 : 512;
      const Handed h = HandOn(Travelled(*BoxTree(0, boxes)(), *fives()), ceiling);
      std::vector<int32> expected;
      for (const Addr& a : Followed()) expected.push_back(((9 - a.GetToken(1)) + 10 * a.GetToken(2) < boxes) ? 5 : 42);
      EXPECT_EQ(h.held, expected) << boxes;
      EXPECT_EQ(CountLines(h.log, "Dropped"), 0u) << h.log;
   }
}

} // namespace received_set_span_test
