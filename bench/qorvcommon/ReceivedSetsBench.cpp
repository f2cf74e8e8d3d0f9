// What a message from the connected system costs the hub against what it names: values-updated messages ('qnr1')
// read from their flat form and handed to the network gateway in a received batch, with a subscriber that follows 14
// addresses; the sets are one address, the 14 addresses, a list of 1000 addresses and 1000 values (14 of them
// followed), and boxes of 2^16, 2^20 and 10 485 760 addresses (the iterable limit) with one value. And meter packets
// against a geometry: one block of 30 000 meters with 14 followed, and the same block among 2000 blocks of other
// packets. "now" is the library as it is (the hub and the metering gateway ask the set about the addresses they
// hold); "before" is the plain walk they made, kept here as the reference: every pair of the sets looked up (the hub
// is handed the received set behind a view that cannot be asked, so it walks it as it did).
#include <functional>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/gateways/BasicControlPointValueUpdateGateway.h"
#include "qorvcommon/gateways/NetworkControlPointValueUpdateGateway.h"
#include "qorvcommon/mcast/UDPMulticastUpdateGateway.h"
#include "qorvcommon/sets/BlockAddressSet.h"
#include "qorvcommon/sets/IndexedBlockAddressSet.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "qorvcommon/sets/MultiAddressSet.h"
#include "qorvcommon/sets/SetsCommand.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/sets/SingleValueSet.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

class CountingSubscriber : public IControlPointValueSubscriber
{
public:
   void ControlPointValueUpdated(const ControlPointAddress&, const ControlPointValue&) override { callbacks++; }
   uint64 callbacks = 0;
};

/** The 14 followed addresses; every box below holds them. */
std::vector<ControlPointAddress> Followed()
{
   std::vector<ControlPointAddress> ret;
   for (int i = 0; i < 14; i++) ret.push_back(ControlPointAddress(1, 9 - (i % 10), 3 * i, 63 - 2 * i));
   return ret;
}

ListAddressSet AsList(const std::vector<ControlPointAddress>& as)
{
   ListAddressSet ret;
   for (const ControlPointAddress& a : as) (void)ret.GetAddresses().AddTail(a);
   return ret;
}

ControlPointValue Int32Value(int32 v)
{
   ControlPointValue ret;
   ret.SetValueInt32(v);
   return ret;
}

/** A values-updated message's flat bytes. */
std::vector<uint8> FlatMessage(const IControlPointAddressSet& addresses, const IControlPointValueSet& values)
{
   const MessageRef msg = MakeSetsCommand(CP_REPLY_VALUES_UPDATED, &addresses, &values);
   std::vector<uint8> bytes(msg()->FlattenedSize());
   msg()->Flatten(bytes.data());
   return bytes;
}

struct MessageCase
{
   std::string name;
   std::vector<uint8> bytes;
};

std::vector<MessageCase> MessageCases()
{
   std::vector<MessageCase> ret;
   const std::vector<ControlPointAddress> followed = Followed();
   ret.push_back({"one address", FlatMessage(AsList({followed[0]}), SingleValueSet(Int32Value(1)))});
   ret.push_back({"the 14 addresses", FlatMessage(AsList(followed), SingleValueSet(Int32Value(1), 14))});
   ListAddressSet thousand;
   ListValueSet thousandValues;
   for (int i = 0; i < 1000; i++)
   {
      (void)thousand.GetAddresses().AddTail((i < 14) ? followed[i] : ControlPointAddress(2, i));
      (void)thousandValues.GetValues().AddTail(Int32Value(i));
   }
   ret.push_back({"list of 1000", FlatMessage(thousand, thousandValues)});
   const struct
   {
      const char* name;
      ControlPointAddress last;
   } boxes[] = {{"box of 2^16", ControlPointAddress(1, 15, 63, 63)},
                {"box of 2^20", ControlPointAddress(1, 255, 63, 63)},
                {"box of 10485760", ControlPointAddress(1, 2559, 63, 63)}};
   for (const auto& b : boxes)
   {
      const BlockAddressSet box(ControlPointAddress(1, 0, 0, 0), b.last);
      ret.push_back({b.name, FlatMessage(box, SingleValueSet(Int32Value(1), box.GetSize()))});
   }

   // The repeated block names followed[0] = (1, 9, 0, 63) 218^3 times.
   IndexedBlockAddressSet repeated;
   for (uint32 slot = 0; slot < 4; slot++)
   {
      IndexRangeSet ranges;
      const int16 token = followed[0].GetToken(slot);
      for (int i = 0; i < ((slot == 0) ? 1 : 218); i++) (void)ranges.AddRange(IndexRange(token, token));
      (void)repeated.GetSlots().AddTail(ranges);
   }
   const SingleValueSet one(Int32Value(1), repeated.GetWalkLength());
   ret.push_back({"repeated indexed block", FlatMessage(repeated, one)});
   for (const int unions : {16, 30})
   {
      AddressSetRef nested(newnothrow IndexedBlockAddressSet(repeated));
      for (int i = 0; i < unions; i++)
      {
         Ref<MultiAddressSet> m(newnothrow MultiAddressSet);
         if (m() == nullptr) break;
         (void)m()->GetSubsets().AddTail(nested);
         nested = m;
      }
      ret.push_back({"the same in " + std::to_string(unions) + " unions", FlatMessage(*nested(), one)});
   }

   // 65 536 boxes (the followed addresses among them), in a binary tree of unions and in one union.
   // 64 addresses each: (1, 9 - i % 10, i / 10, 0..63) holds followed[k] at i = 30k + k % 10.
   const auto box = [](int i)
   {
      return AddressSetRef(newnothrow BlockAddressSet(ControlPointAddress(1, 9 - (i % 10), i / 10, 0),
                                                      ControlPointAddress(1, 9 - (i % 10), i / 10, 63)));
   };
   std::function<AddressSetRef(int, int)> tree = [&](int first, int count)
   {
      if (count == 1) return box(first);
      Ref<MultiAddressSet> m(newnothrow MultiAddressSet);
      if (m() == nullptr) return AddressSetRef();
      (void)m()->GetSubsets().AddTail(tree(first, count / 2));
      (void)m()->GetSubsets().AddTail(tree(first + count / 2, count / 2));
      return AddressSetRef(m);
   };
   MultiAddressSet flat;
   for (int i = 0; i < 65536; i++) (void)flat.GetSubsets().AddTail(box(i));
   const SingleValueSet many(Int32Value(1), flat.GetSize());
   ret.push_back({"binary tree of 65536 boxes", FlatMessage(*tree(0, 65536)(), many)});
   ret.push_back({"flat union of 65536 boxes", FlatMessage(flat, many)});
   return ret;
}

/** A hub behind a network gateway (without transmitter: nothing is sent), the subscriber following its 14. */
class Chain
{
public:
   Chain()
   {
      hub()->SetProxy(Ref<IControlPointValueUpdateGateway>(&network, false));
      network.SetReverseProxy(Ref<IControlPointValueUpdateGateway>(hub(), false));
      subscriber.SetMixerGateway(hub(), false);
      network.BeginNetworkReceiveBatch(nullptr);
      network.ConnectedToNetwork(nullptr);
      network.EndNetworkReceiveBatch(nullptr);
      (void)hub()->AddMixerSubscription(AsList(Followed()), &subscriber);
   }
   ~Chain()
   {
      subscriber.SetMixerGateway(nullptr, false);
      hub()->GatewayShutdown();
      hub()->SetProxy(Ref<IControlPointValueUpdateGateway>());
   }

   /** The message's bytes read and handed on, times over in one received batch. */
   void Receive(const std::vector<uint8>& bytes, bool plainWalk, int times = 1)
   {
      network.BeginNetworkReceiveBatch(nullptr);
      for (int i = 0; i < times; i++)
      {
         const MessageRef msg = GetMessageFromPool();
         (void)msg()->Unflatten(bytes.data(), static_cast<uint32>(bytes.size()));
         if (!plainWalk)
            (void)network.MessageReceivedFromNetwork(msg, nullptr);
         else
         {
            const ConstAddressSetRef addresses = GetAddressSet(*msg());
            const ConstValueSetRef values = GetValueSet(*msg());
            if ((addresses()) && (values())) PlainWalk(*addresses(), *values());
         }
      }
      network.EndNetworkReceiveBatch(nullptr);
   }

   /** The sets as the hub took them before: every pair of the walk handed to it and looked up there, inside an
    *  operation batch of the hub as its ControlPointsUpdated opened one. */
   void PlainWalk(const IControlPointAddressSet& addresses, const IControlPointValueSet& values)
   {
      hub()->BeginGatewayOperationBatch(nullptr);
      (void)ForEachAddressValuePair(addresses, values,
                                    [this](const ControlPointAddress& a, const ControlPointValue& v)
                                    {
                                       hub()->ControlPointUpdated(a, v);
                                       return true;
                                    });
      hub()->EndGatewayOperationBatch(nullptr);
   }

   NetworkControlPointValueUpdateGateway network{nullptr, 200};
   Ref<BasicControlPointValueUpdateGateway> hub{
       newnothrow BasicControlPointValueUpdateGateway(nullptr, Ref<IControlPointValueUpdateGateway>(), nullptr)};
   CountingSubscriber subscriber;
};

void RunMessage(benchmark::State& state, const MessageCase& c, bool plainWalk, int times = 1)
{
   Chain chain;
   for (auto _ : state) chain.Receive(c.bytes, plainWalk, times);
   state.counters["callbacks"] =
       static_cast<double>(chain.subscriber.callbacks) / static_cast<double>(state.iterations());
   state.counters["bytes"] = static_cast<double>(c.bytes.size()) * times;
}

// ---- meter packets ----

class NullProvider : public IMulticastUDPSocketProvider
{
public:
   Ref<IMulticastUDPSocketObject> CreateUDPSocketObject(IUDPPacketReceiver*, const MeterGeometry&, uint8) override
   {
      return Ref<IMulticastUDPSocketObject>(newnothrow NullHandle);
   }

private:
   class NullHandle : public IMulticastUDPSocketObject
   {
   };
};

ControlPointAddress Meter(int n)
{
   return ControlPointAddress(0x800A, 0x801E, n); // Input Meter n
}

MeterGeometry MeterGeometryOf(uint32 otherBlocks)
{
   MeterGeometry g(IPAddressAndPort(IPAddress(0xbeef0000ULL, 0), 38000), 0x51);
   for (uint32 i = 0; i < otherBlocks; i++)
      (void)g.PutChunk(BlockAddressSet(Meter(static_cast<int>(i)), Meter(static_cast<int>(i) + 100)),
                       MeterDataLocation(static_cast<uint8>(2 + i % 200), static_cast<uint8>(i / 200), 22, 100, 1));
   (void)g.PutChunk(BlockAddressSet(Meter(1), Meter(30000)), MeterDataLocation(1, 3, 22, 30000, 1));
   return g;
}

/** The meter packet of stream 1, role 3: a 22-byte header and 30 000 one-byte values. */
std::vector<uint8> MeterPacket()
{
   std::vector<uint8> p(22 + 30000, 0x40);
   const uint8 header[14] = {'G', 'M', 0x51, 0, 0, 0, 0, 1, 3, 1, 1, 0, 10, 0};
   for (uint32 i = 0; i < sizeof(header); i++) p[i] = header[i];
   return p;
}

/** The packet's blocks as the gateway took them before: every block of the geometry looked at, each block of the
 *  packet's kind walked up to its values, every address looked up. */
void PlainMeterWalk(UDPMulticastUpdateGateway& gw, const std::vector<uint8>& packet)
{
   for (auto it = gw.GetMeterGeometry().GetChunks().GetIterator(); it.HasCurrent(); it++)
   {
      const MeterDataLocation& loc = it.CurrentValue();
      if ((loc.group != packet[7]) || (loc.page != packet[8]) || (loc.bytesPerValue == 0)) continue;
      if (loc.byteOffset + static_cast<uint64>(loc.numValues) * loc.bytesPerValue > packet.size()) continue;
      ControlPointAddressSetIterator walk;
      if (it.CurrentKey().GetIterator(walk).IsError()) continue;
      const ValueCategory category = GetAddressInfo(it.CurrentKey().GetFirstAddress()).GetValueCategory();
      for (uint32 n = 0; n < loc.numValues; n++)
      {
         const ControlPointAddress* a = walk.GetNextAddress();
         if (a == nullptr) break;
         if (!gw.HasRecord(*a)) continue;
         const ControlPointAddress address = *a;
         gw.NotifySubscribersOfUpdate(address, DecodeMeterValue(address, category,
                                                                packet.data() + loc.byteOffset + n * loc.bytesPerValue,
                                                                loc.bytesPerValue, false));
      }
   }
}

void RunMeterPacket(benchmark::State& state, uint32 otherBlocks, bool plainWalk)
{
   NullProvider provider;
   Ref<UDPMulticastUpdateGateway> gw(newnothrow UDPMulticastUpdateGateway(MeterGeometryOf(otherBlocks), provider));
   CountingSubscriber subscriber;
   gw()->RegisterSubscriber(&subscriber, false);
   ListAddressSet followed;
   for (int i = 0; i < 14; i++) (void)followed.GetAddresses().AddTail(Meter(1 + 2100 * i));
   (void)gw()->AddMixerSubscription(followed, &subscriber);
   const std::vector<uint8> packet = MeterPacket();
   for (auto _ : state)
   {
      if (plainWalk)
         PlainMeterWalk(*gw(), packet);
      else
         gw()->UDPMeterDataReceived(packet.data(), static_cast<uint32>(packet.size()), false);
   }
   state.counters["callbacks"] = static_cast<double>(subscriber.callbacks) / static_cast<double>(state.iterations());
   gw()->UnregisterSubscriber(&subscriber);
}

} // namespace

// ---- receivers that subscribe from their callbacks ----

/** A box of 30 000 addresses, 8000 of them held; the receiver subscribes one address from each callback: one the walk
 *  has passed, or the next one of the box (which then calls again, through the rest of the box). */
const BlockAddressSet ADDITIONS_BOX(ControlPointAddress(1, 0, 0), ControlPointAddress(1, 299, 99));

ControlPointAddress AddedFor(const ControlPointAddress& a, bool next)
{
   const uint32 here = ADDITIONS_BOX.GetIteratorPositionForAddress(a);
   if (here == 0xFFFFFFFF) return ControlPointAddress(7);
   return ADDITIONS_BOX.GetAddressAtIteratorPosition(next ? std::min(here + 1, ADDITIONS_BOX.GetSize() - 1) : here / 2);
}

class SubscribingSubscriber : public IControlPointValueSubscriber
{
public:
   void ControlPointValueUpdated(const ControlPointAddress& a, const ControlPointValue&) override
   {
      callbacks++;
      // Only an address it does not hold yet: one it holds would hand it its value at once, and so on.
      const ControlPointAddress added = AddedFor(a, next);
      if (GetMixerGateway()->GetSubscribedLocalValue(added) == nullptr)
         (void)GetMixerGateway()->AddMixerSubscription(SingleAddressSet(added), this);
   }
   bool next = false;
   uint64 callbacks = 0;
};

ListAddressSet EightThousandOfTheBox()
{
   ListAddressSet held;
   for (uint32 i = 0; i < 8000; i++)
      (void)held.GetAddresses().AddTail(ADDITIONS_BOX.GetAddressAtIteratorPosition(i * 30000 / 8000));
   return held;
}

/** The hub handed the box with one value outside a received batch (each value delivered as it is stored). */
void RunHubAdditions(benchmark::State& state, bool next, bool plainWalk)
{
   const SingleValueSet one(Int32Value(1), ADDITIONS_BOX.GetSize());
   const ListAddressSet held = EightThousandOfTheBox();
   uint64 callbacks = 0;
   for (auto _ : state)
   {
      state.PauseTiming();
      {
         Chain chain;
         SubscribingSubscriber s;
         s.next = next;
         s.SetMixerGateway(chain.hub(), false);
         (void)chain.hub()->AddMixerSubscription(held, &s);
         state.ResumeTiming();
         if (plainWalk)
            chain.PlainWalk(ADDITIONS_BOX, one);
         else
            chain.hub()->ControlPointsUpdated(ADDITIONS_BOX, one);
         state.PauseTiming();
         callbacks += s.callbacks;
         s.SetMixerGateway(nullptr, false);
      }
      state.ResumeTiming();
   }
   state.counters["callbacks"] = static_cast<double>(callbacks) / static_cast<double>(state.iterations());
}

/** A meter packet of the block's 30 000 values; the subscriber holds 8000 meters of it. */
void RunMeterAdditions(benchmark::State& state, bool next, bool plainWalk)
{
   const std::vector<uint8> packet = MeterPacket();
   ListAddressSet held;
   for (uint32 i = 0; i < 8000; i++) (void)held.GetAddresses().AddTail(Meter(1 + static_cast<int>(i * 30000 / 8000)));
   uint64 callbacks = 0;
   for (auto _ : state)
   {
      state.PauseTiming();
      {
         NullProvider provider;
         Ref<UDPMulticastUpdateGateway> gw(newnothrow UDPMulticastUpdateGateway(MeterGeometryOf(0), provider));
         class MeterSubscriber : public IControlPointValueSubscriber
         {
         public:
            void ControlPointValueUpdated(const ControlPointAddress& a, const ControlPointValue&) override
            {
               callbacks++;
               const int n = a.GetToken(2);
               const ControlPointAddress added = Meter(next ? std::min(n + 1, 30000) : std::max(n / 2, 1));
               if (!gw->HasRecord(added)) (void)gw->AddMixerSubscription(SingleAddressSet(added), this);
            }
            UDPMulticastUpdateGateway* gw = nullptr;
            bool next = false;
            uint64 callbacks = 0;
         } s;
         s.gw = gw();
         s.next = next;
         gw()->RegisterSubscriber(&s, false);
         (void)gw()->AddMixerSubscription(held, &s);
         state.ResumeTiming();
         if (plainWalk)
            PlainMeterWalk(*gw(), packet);
         else
            gw()->UDPMeterDataReceived(packet.data(), static_cast<uint32>(packet.size()), false);
         state.PauseTiming();
         callbacks += s.callbacks;
         gw()->UnregisterSubscriber(&s);
      }
      state.ResumeTiming();
   }
   state.counters["callbacks"] = static_cast<double>(callbacks) / static_cast<double>(state.iterations());
}

/** One more meter subscribed, and taken off again, with 10 000 held, against a geometry of the block among 2000. */
void RunOneMoreMeter(benchmark::State& state)
{
   NullProvider provider;
   Ref<UDPMulticastUpdateGateway> gw(newnothrow UDPMulticastUpdateGateway(MeterGeometryOf(2000), provider));
   gw()->SetListeningAndRebuild(true);
   CountingSubscriber s;
   gw()->RegisterSubscriber(&s, false);
   (void)gw()->AddMixerSubscription(BlockAddressSet(Meter(10001), Meter(20000)), &s);
   const SingleAddressSet more(Meter(25000));
   for (auto _ : state)
   {
      (void)gw()->AddMixerSubscription(more, &s);
      (void)gw()->RemoveMixerSubscription(more, &s);
   }
   gw()->UnregisterSubscriber(&s);
}

int main(int argc, char** argv)
{
   const std::vector<MessageCase> cases = MessageCases();
   std::vector<std::string> rows;
   for (const MessageCase& c : cases)
   {
      rows.push_back(c.name);
      for (const bool plain : {true, false})
         benchmark::RegisterBenchmark((c.name + (plain ? "/before" : "/now")).c_str(),
                                      [&c, plain](benchmark::State& s) { RunMessage(s, c, plain); })
             ->Unit(benchmark::kMicrosecond);
      if (c.name != "repeated indexed block") continue;
      rows.push_back("ten of them in one batch");
      for (const bool plain : {true, false})
         benchmark::RegisterBenchmark((std::string("ten of them in one batch") + (plain ? "/before" : "/now")).c_str(),
                                      [&c, plain](benchmark::State& s) { RunMessage(s, c, plain, 10); })
             ->Unit(benchmark::kMicrosecond);
   }
   const struct
   {
      const char* name;
      uint32 otherBlocks;
   } meterCases[] = {{"meter packet, one block of 30000", 0}, {"meter packet, among 2000 blocks", 2000}};
   for (const auto& m : meterCases)
   {
      rows.push_back(m.name);
      for (const bool plain : {true, false})
      {
         const uint32 other = m.otherBlocks;
         benchmark::RegisterBenchmark((std::string(m.name) + (plain ? "/before" : "/now")).c_str(),
                                      [other, plain](benchmark::State& s) { RunMeterPacket(s, other, plain); })
             ->Unit(benchmark::kMicrosecond);
      }
   }
   const struct
   {
      const char* name;
      bool meters, next;
   } additionCases[] = {{"hub, box of 30000, 8000 held, one passed address subscribed a callback", false, false},
                        {"hub, the same, the next address subscribed a callback", false, true},
                        {"meter packet, 8000 held, one passed meter subscribed a callback", true, false},
                        {"meter packet, the next meter subscribed a callback", true, true}};
   for (const auto& a : additionCases)
   {
      rows.push_back(a.name);
      for (const bool plain : {true, false})
      {
         const bool meters = a.meters, next = a.next;
         benchmark::RegisterBenchmark((std::string(a.name) + (plain ? "/before" : "/now")).c_str(),
                                      [meters, next, plain](benchmark::State& s)
                                      {
                                         if (meters)
                                            RunMeterAdditions(s, next, plain);
                                         else
                                            RunHubAdditions(s, next, plain);
                                      })
             ->Unit(benchmark::kMicrosecond);
      }
   }
   benchmark::RegisterBenchmark("one more meter among 2000 blocks, 10000 held/now", RunOneMoreMeter)
       ->Unit(benchmark::kMicrosecond);
   corvid_bench::RecordingReporter reporter;
   if (!corvid_bench::RunAll(argc, argv, reporter)) return 1;

   const double oneAddress = reporter.Time("one address/now");
   printf("\nµs per message or packet (the least CPU time of the repetitions), callbacks per message\n");
   printf("| what | bytes | callbacks | before, µs | now, µs | now / one address now |\n|---|--:|--:|--:|--:|--:|\n");
   for (const std::string& r : rows)
   {
      const double bytes = reporter.Counter(r + "/now", "bytes");
      printf("| %s | %s | %.0f | %.3g | %.3g | %.2f |\n", r.c_str(),
             std::isnan(bytes) ? "" : std::to_string(static_cast<int>(bytes)).c_str(),
             reporter.Counter(r + "/now", "callbacks"), reporter.Time(r + "/before"), reporter.Time(r + "/now"),
             reporter.Time(r + "/now") / oneAddress);
   }
   printf("| one more meter subscribed and taken off among 2000 blocks, 10 000 held | | | | %.3g | |\n",
          reporter.Time("one more meter among 2000 blocks, 10000 held/now"));
   return 0;
}
