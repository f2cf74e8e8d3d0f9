// A meter packet against a geometry of large, overlapping and partly carried blocks: each subscribed address hears
// the value of its slot in every block of the packet's kind that carries it, in the order of the plain walk (blocks
// in table order, each block's addresses in walk order), including an address subscribed from inside a callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>

#include "MeteringGatewayTestSupport.h"
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/sets/BlockAddressSet.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "support/LogCapture.h"

namespace meter_chunk_walk_test
{
using namespace meter_test;
using namespace metering_test;

using Heard = std::vector<std::pair<ControlPointAddress, ControlPointValue>>;

ControlPointAddress Meter(int n)
{
   ControlPointAddress a = Addr("Input Meter 1");
   a.SetToken(2, static_cast<int16>(n));
   return a;
}

/** Stream 1 role 3 carries a block of 30 000 meters, one that overlaps it (running down) and reads the same bytes
 *  from its own first one, and a block of 32 000 of which the packet carries only its first 100 values; role 4
 *  carries another. */
MeterGeometry MakeGeometry()
{
   MeterGeometry g(IPAddressAndPort(IPAddress(0xbeef0000ULL, 0), 38000), SYSTEM_KEY);
   (void)g.PutChunk(BlockAddressSet(Meter(1), Meter(30000)), MeterDataLocation(1, 3, 22, 30000, 1));
   (void)g.PutChunk(BlockAddressSet(Meter(20099), Meter(100)), MeterDataLocation(1, 3, 22, 20000, 1));
   (void)g.PutChunk(BlockAddressSet(Meter(1), Meter(32000)), MeterDataLocation(1, 3, 1000, 100, 1));
   (void)g.PutChunk(BlockAddressSet(Meter(1), Meter(29999)), MeterDataLocation(1, 4, 22, 29999, 1));
   return g;
}

/** What the plain walk of each block of stream 1 role 3 delivers, with the addresses held at each point (an address
 *  that joins when the first held one is met joins then). */
Heard PlainWalk(const MeterGeometry& g, const std::vector<uint8>& packet, std::set<ControlPointAddress> held,
                const ControlPointAddress& joinsAfterFirst)
{
   Heard ret;
   for (auto it = g.GetChunks().GetIterator(); it.HasCurrent(); it++)
   {
      const MeterDataLocation& loc = it.CurrentValue();
      if ((loc.group != 1) || (loc.page != 3)) continue;
      ControlPointAddressSetIterator walk;
      EXPECT_TRUE(it.CurrentKey().GetIterator(walk).IsOK());
      const ValueCategory category = GetAddressInfo(it.CurrentKey().GetFirstAddress()).GetValueCategory();
      for (uint32 n = 0; n < loc.numValues; n++)
      {
         const ControlPointAddress* a = walk.GetNextAddress();
         if ((a == nullptr) || (held.count(*a) == 0)) continue;
         ret.push_back({*a, DecodeMeterValue(*a, category, packet.data() + loc.byteOffset + n, 1, false)});
         if (ret.size() == 1) held.insert(joinsAfterFirst);
      }
   }
   return ret;
}

TEST(MeterChunkWalk, EverySubscribedSlotOfEveryBlockOfThePacketsKindIsHeardInWalkOrder)
{
   const MeterGeometry geometry = MakeGeometry();
   FakeProvider provider;
   Ref<UDPMulticastUpdateGateway> gw(newnothrow UDPMulticastUpdateGateway(geometry, provider));
   RecordingSubscriber sub;
   gw()->RegisterSubscriber(&sub, false);

   // Fourteen meters in one block, the other or both, in the short block's carried part or past it, and one that no
   // block holds; the fifteenth is subscribed when the first value arrives, and lies later in the walk.
   ListAddressSet followed;
   for (const int n : {29999, 5, 150, 20000, 20099, 100, 99, 101, 7000, 12345, 25000, 30000, 1, 31000, 32700})
      (void)followed.GetAddresses().AddTail(Meter(n));
   const ControlPointAddress joins = Meter(26000);
   ASSERT_TRUE(gw()->AddMixerSubscription(followed, &sub).IsOK());
   bool joined = false;
   sub.onValue = [&](const ControlPointAddress&, const ControlPointValue&)
   {
      if (!joined) EXPECT_TRUE(gw()->AddMixerSubscription(ListAddressSet(joins), &sub).IsOK());
      joined = true;
   };

   std::vector<uint8> payload(30000);
   for (uint32 i = 0; i < payload.size(); i++) payload[i] = static_cast<uint8>(i * 7);
   const std::vector<uint8> packet = MakePacket(Seq(1), payload);
   gw()->UDPMeterDataReceived(packet.data(), static_cast<uint32>(packet.size()), false);

   std::set<ControlPointAddress> held;
   for (const ControlPointAddress& a : followed.GetAddresses()) held.insert(a);
   const Heard expected = PlainWalk(geometry, packet, held, joins);
   EXPECT_EQ(sub.heard, expected);
   EXPECT_EQ(sub.CountFor(Meter(150)), 2u); // in both overlapping blocks
   EXPECT_EQ(sub.CountFor(Meter(99)), 2u);  // in the first block and in the carried part of the short one
   EXPECT_EQ(sub.CountFor(Meter(101)), 2u); // in both overlapping blocks, past the short block's carried part
   EXPECT_EQ(sub.CountFor(joins), 1u);
   EXPECT_FALSE(sub.Has(Meter(31000))); // past what the short block carries
   EXPECT_FALSE(sub.Has(Meter(32700)));

   // A packet of the other role reads only its own block.
   sub.heard.clear();
   const std::vector<uint8> other = MakePacket(Seq(2, 1, 4), payload);
   gw()->UDPMeterDataReceived(other.data(), static_cast<uint32>(other.size()), false);
   EXPECT_EQ(sub.heard.size(), 13u); // the followed meters of 1..29999, and the one that joined
   gw()->UnregisterSubscriber(&sub);
}

/** What the plain walk of stream 1 role 3's blocks delivers to a receiver that acts on each value (subscribing and
 *  dropping meters), with the meters held at each point: the reference for the gateway's walk. */
Heard PlainWalkActing(const MeterGeometry& g, const std::vector<uint8>& packet, std::set<ControlPointAddress>& held,
                      const std::function<void(const ControlPointAddress&, std::set<ControlPointAddress>&)>& act)
{
   Heard ret;
   for (auto it = g.GetChunks().GetIterator(); it.HasCurrent(); it++)
   {
      const MeterDataLocation& loc = it.CurrentValue();
      if ((loc.group != 1) || (loc.page != 3)) continue;
      if (loc.byteOffset + loc.numValues > packet.size()) continue;
      ControlPointAddressSetIterator walk;
      EXPECT_TRUE(it.CurrentKey().GetIterator(walk).IsOK());
      const ValueCategory category = GetAddressInfo(it.CurrentKey().GetFirstAddress()).GetValueCategory();
      for (uint32 n = 0; n < loc.numValues; n++)
      {
         const ControlPointAddress* a = walk.GetNextAddress();
         if (a == nullptr) break;
         if (held.count(*a) == 0) continue;
         const ControlPointAddress address = *a;
         ret.push_back({address, DecodeMeterValue(address, category, packet.data() + loc.byteOffset + n, 1, false)});
         act(address, held);
      }
   }
   return ret;
}

TEST(MeterChunkWalk, AMeterSubscribedFromACallbackIsHeardFromTheSamePacketWhereverItsBlockLies)
{
   // Two blocks of the packet's kind; meter 5 of the first is followed, and its callback subscribes a meter of the
   // second: a long block (planned), a short one (walked as it comes), and the same meter twice over (two blocks).
   struct Case
   {
      const char* name;
      int secondFirst, secondLast;
      uint32 secondValues;
      int joins;
   };
   const Case cases[] = {
       {"a long second block", 10001, 16000, 6000, 15050},
       {"a short second block", 10001, 10100, 100, 10050},
       {"a second block running down", 20000, 10001, 6000, 19950},
       {"a meter of both blocks", 3001, 9000, 6000, 5500},
   };
   std::vector<uint8> payload(8000);
   for (uint32 i = 0; i < payload.size(); i++) payload[i] = static_cast<uint8>(i * 13);
   const std::vector<uint8> packet = MakePacket(Seq(1), payload);
   for (const Case& c : cases)
   {
      MeterGeometry g(IPAddressAndPort(IPAddress(0xbeef0000ULL, 0), 38000), SYSTEM_KEY);
      (void)g.PutChunk(BlockAddressSet(Meter(1), Meter(6000)), MeterDataLocation(1, 3, 22, 6000, 1));
      (void)g.PutChunk(BlockAddressSet(Meter(c.secondFirst), Meter(c.secondLast)),
                       MeterDataLocation(1, 3, 22, c.secondValues, 1));
      FakeProvider provider;
      Ref<UDPMulticastUpdateGateway> gw(newnothrow UDPMulticastUpdateGateway(g, provider));
      RecordingSubscriber sub;
      gw()->RegisterSubscriber(&sub, false);
      ASSERT_TRUE(gw()->AddMixerSubscription(ListAddressSet(Meter(5)), &sub).IsOK());
      sub.onValue = [&](const ControlPointAddress& a, const ControlPointValue&)
      {
         if (a == Meter(5)) EXPECT_TRUE(gw()->AddMixerSubscription(ListAddressSet(Meter(c.joins)), &sub).IsOK());
      };
      gw()->UDPMeterDataReceived(packet.data(), static_cast<uint32>(packet.size()), false);

      std::set<ControlPointAddress> held = {Meter(5)};
      const Heard expected = PlainWalkActing(gw()->GetMeterGeometry(), packet, held,
                                             [&](const ControlPointAddress& a, std::set<ControlPointAddress>& h)
                                             {
                                                if (a == Meter(5)) h.insert(Meter(c.joins));
                                             });
      EXPECT_EQ(sub.heard, expected) << c.name;
      EXPECT_GE(sub.CountFor(Meter(c.joins)), 1u) << c.name;
      gw()->UnregisterSubscriber(&sub);
   }
}

TEST(MeterChunkWalk, SubscribersThatAddAndDropInsideCallbacksHearWhatThePlainWalkDelivers)
{
   // Random geometries of two to four blocks of the packet's kind (long and short, overlapping, running either way,
   // some past what the packet carries) and receivers that subscribe and drop meters as they hear values: the
   // gateway calls the same meters, with the same values, in the same order, as the plain walk of the blocks.
   std::vector<uint8> payload(7000);
   for (uint32 i = 0; i < payload.size(); i++) payload[i] = static_cast<uint8>((i * 29) ^ (i >> 8));
   const std::vector<uint8> packet = MakePacket(Seq(1), payload);
   uint32 joined = 0; // values heard by meters subscribed from callbacks
   for (uint32 round = 0; round < 300; round++)
   {
      std::mt19937 shape(round);
      const auto pick = [&](int lo, int hi)
      { return lo + static_cast<int>(shape() % static_cast<uint32>(hi - lo + 1)); };
      MeterGeometry g(IPAddressAndPort(IPAddress(0xbeef0000ULL, 0), 38000), SYSTEM_KEY);
      for (int b = pick(2, 4); b > 0; b--)
      {
         const int first = pick(1, 9000), length = (pick(0, 2) == 0) ? pick(1, 200) : pick(4500, 7000);
         const int last = (pick(0, 3) == 0) ? std::max(1, first - length) : first + length;
         const uint32 values = static_cast<uint32>(std::min(length + 1, pick(0, 4) == 0 ? 8000 : 6900));
         (void)g.PutChunk(BlockAddressSet(Meter(first), Meter(last)), MeterDataLocation(1, 3, 22, values, 1));
      }
      std::vector<ControlPointAddress> initial;
      for (int n = pick(1, 12); n > 0; n--) initial.push_back(Meter(pick(1, 16000)));

      // The receiver's choices come from the round alone, so that both walks make the same ones.
      const auto choose = [round](std::mt19937& rng, const ControlPointAddress& heard, std::set<ControlPointAddress>& h,
                                  const std::function<void(const ControlPointAddress&, bool)>& change)
      {
         (void)round;
         switch (rng() % 6)
         {
         case 0:
         case 1:
         {
            const ControlPointAddress a = Meter(1 + static_cast<int>(rng() % 16000));
            if (h.insert(a).second) change(a, true);
            break;
         }
         case 2:
            if (h.erase(heard) > 0) change(heard, false);
            break;
         default:
            break;
         }
      };

      FakeProvider provider;
      Ref<UDPMulticastUpdateGateway> gw(newnothrow UDPMulticastUpdateGateway(g, provider));
      RecordingSubscriber sub;
      gw()->RegisterSubscriber(&sub, false);
      std::set<ControlPointAddress> gwHeld;
      for (const ControlPointAddress& a : initial)
      {
         ASSERT_TRUE(gw()->AddMixerSubscription(ListAddressSet(a), &sub).IsOK());
         gwHeld.insert(a);
      }
      std::mt19937 gwRng(round + 1000);
      sub.onValue = [&](const ControlPointAddress& a, const ControlPointValue&)
      {
         choose(gwRng, a, gwHeld,
                [&](const ControlPointAddress& m, bool add)
                {
                   if (add)
                      EXPECT_TRUE(gw()->AddMixerSubscription(ListAddressSet(m), &sub).IsOK());
                   else
                      EXPECT_TRUE(gw()->RemoveMixerSubscription(ListAddressSet(m), &sub).IsOK());
                });
      };
      gw()->UDPMeterDataReceived(packet.data(), static_cast<uint32>(packet.size()), false);

      std::set<ControlPointAddress> held(initial.begin(), initial.end());
      std::mt19937 plainRng(round + 1000);
      const Heard expected = PlainWalkActing(gw()->GetMeterGeometry(), packet, held,
                                             [&](const ControlPointAddress& a, std::set<ControlPointAddress>& h)
                                             { choose(plainRng, a, h, [](const ControlPointAddress&, bool) {}); });
      ASSERT_EQ(sub.heard, expected) << "round " << round;
      for (const auto& [a, v] : sub.heard)
         if (std::find(initial.begin(), initial.end(), a) == initial.end()) joined++;
      gw()->UnregisterSubscriber(&sub);
   }
   EXPECT_GT(joined, 100u);
}

/** count blocks of stream 1 role 3, each holding meters 1 to 30 000 at the packet's 30 000 values (and a few more
 *  meters past them, so that each block is a key of its own). */
MeterGeometry OverlappingBlocks(int count)
{
   MeterGeometry g(IPAddressAndPort(IPAddress(0xbeef0000ULL, 0), 38000), SYSTEM_KEY);
   for (int i = 0; i < count; i++)
      (void)g.PutChunk(BlockAddressSet(Meter(1), Meter(30000 + i)), MeterDataLocation(1, 3, 22, 30000, 1));
   return g;
}

TEST(MeterChunkWalk, APacketWhoseBlocksPassItsBudgetIsRefusedWholeBeforeAnySubscriberHearsIt)
{
   // 8000 meters followed: asking each block about them costs 16 000 units; 60 blocks pass the packet's budget
   // (65 536 and 16 a byte and a meter: 611 000), 10 do not.
   std::vector<uint8> payload(30000, 0x40);
   const std::vector<uint8> packet = MakePacket(Seq(1), payload);
   struct Case
   {
      int blocks;
      uint64 ceiling;
      bool heard;
   };
   for (const Case c :
        {Case{10, DEFAULT_CPU_CEILING_NANOS, true}, Case{60, DEFAULT_CPU_CEILING_NANOS, false}, Case{10, 0, false}})
   {
      FakeProvider provider;
      Ref<UDPMulticastUpdateGateway> gw(newnothrow UDPMulticastUpdateGateway(OverlappingBlocks(c.blocks), provider));
      gw()->LimitReceivedSetCpuCeiling(c.ceiling);
      RecordingSubscriber sub;
      gw()->RegisterSubscriber(&sub, false);
      ListAddressSet followed;
      for (int n = 1; n <= 8000; n++) (void)followed.GetAddresses().AddTail(Meter(3 * n));
      ASSERT_TRUE(gw()->AddMixerSubscription(followed, &sub).IsOK());
      sub.heard.clear();

      LogCapture log;
      gw()->UDPMeterDataReceived(packet.data(), static_cast<uint32>(packet.size()), false);
      const std::string what = std::to_string(c.blocks) + " blocks, ceiling " + std::to_string(c.ceiling);
      if (c.heard)
      {
         EXPECT_EQ(sub.heard.size(), 8000u * static_cast<size_t>(c.blocks)) << what;
         EXPECT_FALSE(log.Contains("Dropped a meter packet")) << what;
      }
      else
      {
         EXPECT_TRUE(sub.heard.empty()) << what;
         EXPECT_TRUE(log.Contains("Dropped a meter packet (stream 1, role 3)")) << what << log.text;
      }
      gw()->UnregisterSubscriber(&sub);
   }
}

TEST(MeterChunkWalk, TheBlocksListenedToFollowTheRecordsAsTheyComeAndGo)
{
   // Blocks on three streams, overlapping, some running down, one far from the rest; four subscribers add and remove
   // addresses at random, alone and in sets, and one at a time leave. After each change a block is wanted exactly
   // when a record lies in it, and the streams open are those of the wanted blocks.
   MeterGeometry g(IPAddressAndPort(IPAddress(0xbeef0000ULL, 0), 38000), SYSTEM_KEY);
   const std::vector<std::pair<int, int>> corners = {{1, 20}, {15, 30}, {40, 31}, {50, 50}, {5, 5}, {200, 260}};
   for (size_t i = 0; i < corners.size(); i++)
      (void)g.PutChunk(BlockAddressSet(Meter(corners[i].first), Meter(corners[i].second)),
                       MeterDataLocation(static_cast<uint8>(1 + i % 3), 3, 22, 100, 1));
   FakeProvider provider;
   Ref<UDPMulticastUpdateGateway> gw(newnothrow UDPMulticastUpdateGateway(g, provider));
   gw()->SetListeningAndRebuild(true);
   RecordingSubscriber subs[4];
   for (RecordingSubscriber& s : subs) gw()->RegisterSubscriber(&s, false);
   // The gateway's own copy of the geometry holds the blocks it is asked about.
   std::vector<std::pair<const BlockAddressSet*, uint8>> blocks;
   for (auto it = gw()->GetMeterGeometry().GetChunks().GetIterator(); it.HasCurrent(); it++)
      blocks.push_back({&it.CurrentKey(), it.CurrentValue().group});
   std::mt19937 rng(5);
   const auto meter = [&] { return Meter(static_cast<int>(rng() % 70) + ((rng() % 9 == 0) ? 190 : 0)); };
   for (int step = 0; step < 1500; step++)
   {
      RecordingSubscriber& s = subs[rng() % 4];
      switch (rng() % 10)
      {
      case 0:
         ASSERT_TRUE(gw()->RemoveAllMixerSubscriptions(&s).IsOK());
         break;
      case 1:
      case 2:
      case 3:
         (void)gw()->RemoveMixerSubscription(ListAddressSet(meter()), &s);
         break;
      case 4:
      {
         ListAddressSet several;
         for (int n = 0; n < 5; n++) (void)several.GetAddresses().AddTail(meter());
         ASSERT_TRUE(gw()->AddMixerSubscription(several, &s).IsOK());
         break;
      }
      default:
         ASSERT_TRUE(gw()->AddMixerSubscription(ListAddressSet(meter()), &s).IsOK());
         break;
      }
      std::vector<bool> held(blocks.size(), false);
      for (int n = 0; n < 260; n++)
         if (gw()->HasRecord(Meter(n)))
            for (size_t b = 0; b < blocks.size(); b++)
               held[b] = held[b] || IsAddressInsideBlockBox(Meter(n), *blocks[b].first);
      std::set<uint8> streams;
      for (size_t b = 0; b < blocks.size(); b++)
      {
         ASSERT_EQ(gw()->IsInterestedInChunk(*blocks[b].first), held[b]) << "step " << step << ", block " << b;
         if (held[b]) streams.insert(blocks[b].second);
      }
      ASSERT_EQ(provider.live, static_cast<int>(streams.size())) << "step " << step;
   }
   for (RecordingSubscriber& s : subs) gw()->UnregisterSubscriber(&s);
   EXPECT_EQ(gw()->GetNumRecords(), 0u);
   EXPECT_EQ(provider.live, 0);
}

} // namespace meter_chunk_walk_test
