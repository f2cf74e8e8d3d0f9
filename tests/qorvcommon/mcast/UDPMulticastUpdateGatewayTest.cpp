// The multicast metering gateway on its own: decoding meter packets into subscribed values, the clock and the
// fault flag, subscriptions and the listener set, value requests, and subscribers that call back into it.
#include <gtest/gtest.h>

#include <thread>

#include "MeteringGatewayTestSupport.h"
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/sets/BlockAddressSet.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "support/LogCapture.h"

using namespace meter_test;
using namespace metering_test;

namespace
{

// Float, Int32 and Bool build expected values of one type each, so that a test can compare a whole
// decoded value, not just its number.
ControlPointValue Float(float f)
{
   ControlPointValue v;
   v.SetValueFloat(f);
   return v;
}
ControlPointValue Int32(int32 i)
{
   ControlPointValue v;
   v.SetValueInt32(i);
   return v;
}
ControlPointValue Bool(bool b)
{
   ControlPointValue v;
   v.SetValueBool(b);
   return v;
}
// A value that was never set. The decoder returns the same for a blank packet, an unknown category
// or too few bytes.
const ControlPointValue EMPTY;

// Constants at namespace scope are initialised from top to bottom, so METER1 has to stand above
// anything that would call Meter() during start-up.
const ControlPointAddress METER1 = Addr("Input Meter 1");
const ControlPointAddress METER4 = Addr("Input Meter 4");
const ControlPointAddress DYN1 = Addr("Input Dynamics Meter 1");
const ControlPointAddress DYN2 = Addr("Input Dynamics Meter 2");
const ControlPointAddress VOLTS = Addr("GPIO Analog Input Voltage 1");
const ControlPointAddress TIMECODE = Addr("System TimeCode 0");
const ControlPointAddress RATE = Addr("AES Receive Rate 1");
const ControlPointAddress ACTIVE1 = Addr("GPIO Digital Input Active 1");
const ControlPointAddress ACTIVE2 = Addr("GPIO Digital Input Active 2");
const ControlPointAddress ACTIVE3 = Addr("GPIO Digital Input Active 3");

// Copies METER1 and replaces its token 2, so Meter(1) equals METER1 and Meter(4) equals METER4.
// Larger numbers give valid meters outside the block of MakeGeometry.
ControlPointAddress Meter(int n)
{
   ControlPointAddress a = METER1;
   a.SetToken(2, static_cast<int16>(n));
   return a;
}

/** Stream 1 role 3, a 38-byte packet: one block per value category, one that ends exactly at the packet's end
 *  and one that runs one byte past it. */
MeterGeometry MakeGeometry()
{
   // A location reads as stream, role, byte offset, number of values and bytes per value. The
   // blocks follow each other without gaps: 22 + 4 * 1 = 26 is where the dynamics start. The last
   // one needs 37 + 2 = 39 bytes of a 38-byte packet.
   MeterGeometry g(IPAddressAndPort(IPAddress(0xbeef0000ULL, 0), 38000), SYSTEM_KEY);
   (void)g.PutChunk(BlockAddressSet(METER1, METER4), MeterDataLocation(1, 3, 22, 4, 1));
   (void)g.PutChunk(BlockAddressSet(DYN1, DYN2), MeterDataLocation(1, 3, 26, 2, 1));
   (void)g.PutChunk(BlockAddressSet(VOLTS), MeterDataLocation(1, 3, 28, 1, 2));
   (void)g.PutChunk(BlockAddressSet(TIMECODE), MeterDataLocation(1, 3, 30, 1, 2));
   (void)g.PutChunk(BlockAddressSet(RATE), MeterDataLocation(1, 3, 32, 1, 4));
   (void)g.PutChunk(BlockAddressSet(ACTIVE1), MeterDataLocation(1, 3, 36, 1, 1));
   (void)g.PutChunk(BlockAddressSet(ACTIVE2), MeterDataLocation(1, 3, 37, 1, 1));
   (void)g.PutChunk(BlockAddressSet(ACTIVE3), MeterDataLocation(1, 3, 37, 2, 1));
   return g;
}

// Byte i of the payload sits at packet offset 22 + i, so the order here has to match the offsets
// in MakeGeometry. Numbers are little-endian: FF 03 is 0x03FF = 1023, and 80 BB 00 00 is 0xBB80 =
// 48000.
const std::vector<uint8> PAYLOAD = {0x00, 0x7F, 0x80, 0xFF, // Input Meter 1..4
                                    0x00, 0xFF,             // Input Dynamics Meter 1..2
                                    0xFF, 0x03,             // voltage 1023
                                    0x01, 0x02,             // time code, too short
                                    0x80, 0xBB, 0x00, 0x00, // 48000
                                    0x05, 0x00};            // Active 1, Active 2 (Active 3 runs past the end)

// Twelve addresses, one for each position in the geometry. ACTIVE3 is included on purpose: it can
// be subscribed like the others but never gets a value from PAYLOAD.
std::vector<ControlPointAddress> AllAddresses()
{
   std::vector<ControlPointAddress> ret;
   for (int n = 1; n <= 4; n++) ret.push_back(Meter(n));
   for (const ControlPointAddress& a : {DYN1, DYN2, VOLTS, TIMECODE, RATE, ACTIVE1, ACTIVE2, ACTIVE3}) ret.push_back(a);
   return ret;
}

// The subscriber is attached to the gateway before each test body, because the gateway refuses
// subscriptions from anyone it does not know, and detached again while the gateway still exists.
class GatewayFixture : public ::testing::Test
{
protected:
   void SetUp() override { sub.SetMixerGateway(gw(), true); }
   void TearDown() override { sub.SetMixerGateway(nullptr, false); }

   status_t SubscribeAll(IControlPointValueSubscriber* s)
   {
      const std::vector<ControlPointAddress> all = AllAddresses();
      return gw()->AddMixerSubscription(ListAddressSet(all.data(), static_cast<uint32>(all.size())), s);
   }

   /** One batch of the datagram through the receiver part, as a producer delivers it. */
   void Deliver(const std::vector<uint8>& bytes)
   {
      // The end of a batch is what triggers the subscribers' batch completion and the expiry of
      // old requests. Tests that only look at decoding call UDPMeterDataReceived directly and skip
      // both.
      gw()->BeginUDPPacketReceivedBatch();
      gw()->MulticastUDPPacketReceived(MakeData(bytes));
      gw()->EndUDPPacketReceivedBatch();
   }

   // Members are destroyed in reverse order, so the subscriber goes first, then the gateway, and
   // the provider last. The gateway closes its streams when it goes, so the provider must be
   // declared before it.
   FakeProvider provider;
   Ref<UDPMulticastUpdateGateway> gw{newnothrow UDPMulticastUpdateGateway(MakeGeometry(), provider)};
   RecordingSubscriber sub;
};

} // namespace

TEST(MeteringDecodeTest, ValueRulesPerCategory)
{
   struct Case
   {
      const char* name;
      ControlPointAddress address;
      // The category alone does not settle the rule: levels and dynamics share category 12, and
      // the address decides between them.
      ValueCategory category;
      std::vector<uint8> bytes;
      bool blank;
      ControlPointValue expected;
   };
   // Dynamics are the byte minus 127, so 0 gives -127 and 255 gives 128. Levels use the low seven
   // bits minus 90: 0x7F is 127 - 90 = 37, and 0x80 masks to 0 and gives -90. A bool is true for
   // any non-zero byte, here 2. A raw voltage of 1023 reads as 5.0.
   const Case cases[] = {
       {"dynamics 0", DYN1, 12, {0x00}, false, Float(-127.0f)},
       {"dynamics 255", DYN1, 12, {0xFF}, false, Float(128.0f)},
       {"dynamics third token", Addr("Output Channel Dynamics 1"), 12, {0x00}, false, Float(-127.0f)},
       {"level 0", METER1, 12, {0x00}, false, Float(-90.0f)},
       {"level 0x7F", METER1, 12, {0x7F}, false, Float(37.0f)},
       {"level high bit ignored", METER1, 12, {0x80}, false, Float(-90.0f)},
       {"bool", ACTIVE1, 3, {0x02}, false, Bool(true)},
       {"bool 0", ACTIVE1, 3, {0x00}, false, Bool(false)},
       {"voltage 1023", VOLTS, 57, {0xFF, 0x03}, false, Float(5.0f)},
       {"voltage 0", VOLTS, 57, {0x00, 0x00}, false, Float(0.0f)},
       {"voltage one byte", VOLTS, 57, {0xFF}, false, EMPTY},
       {"time code 4 bytes", TIMECODE, 40, {0x01, 0x02, 0x03, 0x04}, false, Int32(0x04030201)},
       {"time code 2 bytes", TIMECODE, 40, {0x01, 0x02}, false, EMPTY},
       {"sample rate", RATE, 73, {0x80, 0xBB, 0x00, 0x00}, false, Int32(48000)},
       {"unknown category", METER1, 99, {0x10}, false, EMPTY},
       {"blank", METER1, 12, {0x10}, true, EMPTY},
   };
   // The real size of each row's bytes is passed on, so the rows with one or two bytes exercise
   // the length checks. The name is printed to tell which row failed.
   for (const Case& c : cases)
      EXPECT_EQ(DecodeMeterValue(c.address, c.category, c.bytes.data(), static_cast<uint16>(c.bytes.size()), c.blank),
                c.expected)
          << c.name;
}

TEST(MeteringDecodeTest, BlockBoxHoldsWhicheverWayTheCornersRun)
{
   // The box runs from the smaller to the larger token whichever corner is given first, so both
   // sets hold meter 3 and neither holds meter 5.
   const BlockAddressSet up(Meter(1), Meter(4));
   const BlockAddressSet down(Meter(4), Meter(1));
   for (const BlockAddressSet* b : {&up, &down})
   {
      EXPECT_TRUE(IsAddressInsideBlockBox(Meter(1), *b));
      EXPECT_TRUE(IsAddressInsideBlockBox(Meter(3), *b));
      EXPECT_FALSE(IsAddressInsideBlockBox(Meter(5), *b));
      EXPECT_FALSE(IsAddressInsideBlockBox(DYN1, *b));
   }
}

// The decoding table above passes categories as bare numbers. This ties them to the catalogue the
// gateway works with, so a changed catalogue entry shows up here by name.
TEST_F(GatewayFixture, CatalogueCategoriesOfTheTestAddresses)
{
   EXPECT_EQ(GetAddressInfo(METER1).GetValueCategory(), 12);
   EXPECT_EQ(GetAddressInfo(DYN1).GetValueCategory(), 12);
   EXPECT_EQ(GetAddressInfo(VOLTS).GetValueCategory(), 57);
   EXPECT_EQ(GetAddressInfo(TIMECODE).GetValueCategory(), 40);
   EXPECT_EQ(GetAddressInfo(RATE).GetValueCategory(), 73);
   EXPECT_EQ(GetAddressInfo(ACTIVE1).GetValueCategory(), 3);
}

TEST_F(GatewayFixture, PacketIsDecodedIntoEverySubscribedAddress)
{
   // No operation batch is open, so the stream is joined before the call returns.
   ASSERT_TRUE(SubscribeAll(&sub).IsOK());
   EXPECT_TRUE(gw()->IsStreamJoined(1));

   Deliver(MakePacket(Seq(1), PAYLOAD));
   // TIMECODE is expected with an empty value: its block fits the packet, but two bytes are too
   // few for its rule, which needs four. A block that does not fit, like that of ACTIVE3, delivers
   // nothing at all.
   const std::vector<std::pair<ControlPointAddress, ControlPointValue>> expected = {
       {Meter(1), Float(-90.0f)}, {Meter(2), Float(37.0f)}, {Meter(3), Float(-90.0f)}, {Meter(4), Float(37.0f)},
       {DYN1, Float(-127.0f)},    {DYN2, Float(128.0f)},    {VOLTS, Float(5.0f)},      {TIMECODE, EMPTY},
       {RATE, Int32(48000)},      {ACTIVE1, Bool(true)},    {ACTIVE2, Bool(false)}};
   for (const auto& e : expected)
   {
      ASSERT_TRUE(sub.Has(e.first)) << e.first.ToString().Cstr();
      EXPECT_EQ(sub.Last(e.first), e.second) << e.first.ToString().Cstr();
   }
   EXPECT_FALSE(sub.Has(ACTIVE3)); // its chunk runs one byte past the packet

   // A blank packet clears every record address of the matching chunks.
   const std::vector<uint8> packet = MakePacket(Seq(2), PAYLOAD);
   // The payload is the same as before, yet the blank flag overrides it and each value becomes
   // empty. The length check still applies, so ACTIVE3 stays unheard even now.
   gw()->UDPMeterDataReceived(packet.data(), static_cast<uint32>(packet.size()), true);
   for (const auto& e : expected) EXPECT_EQ(sub.Last(e.first), EMPTY) << e.first.ToString().Cstr();
   EXPECT_FALSE(sub.Has(ACTIVE3));
}

TEST_F(GatewayFixture, OnlySubscribedAddressesAreDeliveredAndOtherStreamsAreIgnored)
{
   ASSERT_TRUE(gw()->AddMixerSubscription(ListAddressSet(Meter(2)), &sub).IsOK());
   const std::vector<uint8> packet = MakePacket(Seq(1), PAYLOAD);
   gw()->UDPMeterDataReceived(packet.data(), static_cast<uint32>(packet.size()), false);
   // The packet matches the blocks of all the other addresses too, but without a record they are
   // not delivered.
   ASSERT_EQ(sub.heard.size(), 1u);
   EXPECT_EQ(sub.heard[0].first, Meter(2));

   // The payload is unchanged and only the stream differs. No block of the geometry names stream
   // 2, so nothing may be decoded.
   const std::vector<uint8> other = MakePacket(Seq(1, 2, 3), PAYLOAD); // stream 2
   gw()->UDPMeterDataReceived(other.data(), static_cast<uint32>(other.size()), false);
   // Ten bytes end well before offset 22, where the first value would start, so the gateway has to
   // drop the packet.
   const std::vector<uint8> shortBytes(10, 'G');
   gw()->UDPMeterDataReceived(shortBytes.data(), static_cast<uint32>(shortBytes.size()), false);
   EXPECT_EQ(sub.heard.size(), 1u);
}

TEST(MeteringHostileTest, BlockWithMoreAddressesThanValuesReadsOnlyItsValues)
{
   // Four addresses but two values that end exactly at the packet's end: the other two have no bytes.
   MeterGeometry g(IPAddressAndPort(IPAddress(0xbeef0000ULL, 0), 38000), SYSTEM_KEY);
   (void)g.PutChunk(BlockAddressSet(Meter(1), Meter(4)), MeterDataLocation(1, 3, 22, 2, 1));
   FakeProvider provider;
   Ref<UDPMulticastUpdateGateway> gw(newnothrow UDPMulticastUpdateGateway(g, provider));
   RecordingSubscriber sub;
   // Registered directly instead of through SetMixerGateway, so the test also unregisters it by
   // hand at its end, before the subscriber is destroyed.
   gw()->RegisterSubscriber(&sub, false);
   ASSERT_TRUE(gw()->AddMixerSubscription(BlockAddressSet(Meter(1), Meter(4)), &sub).IsOK());

   // Two payload bytes make a packet of 24 bytes. The block needs 22 + 2 * 1 = 24, so it just
   // fits, and a third value would already lie outside the buffer.
   const std::vector<uint8> packet = MakePacket(Seq(1), {0x7F, 0x00});
   uint8* exact = new uint8[packet.size()]; // on the heap at its exact size, so an over-read is caught
   memcpy(exact, packet.data(), packet.size());
   gw()->UDPMeterDataReceived(exact, static_cast<uint32>(packet.size()), false);
   delete[] exact;
   EXPECT_EQ(sub.Last(Meter(1)), Float(37.0f));
   EXPECT_EQ(sub.Last(Meter(2)), Float(-90.0f));
   // Addresses beyond the number of values are left out altogether and do not receive an empty
   // value.
   EXPECT_FALSE(sub.Has(Meter(3)));
   EXPECT_FALSE(sub.Has(Meter(4)));
   gw()->UnregisterSubscriber(&sub);
}

TEST(MeteringHostileTest, DownwardBlockAttractsItsStreamAndDecodes)
{
   MeterGeometry g(IPAddressAndPort(IPAddress(0xbeef0000ULL, 0), 38000), SYSTEM_KEY);
   (void)g.PutChunk(BlockAddressSet(Meter(4), Meter(1)), MeterDataLocation(1, 3, 22, 4, 1));
   FakeProvider provider;
   Ref<UDPMulticastUpdateGateway> gw(newnothrow UDPMulticastUpdateGateway(g, provider));
   RecordingSubscriber sub;
   gw()->RegisterSubscriber(&sub, false);
   // Meter 2 lies strictly between the corners 4 and 1. A comparison that expected the lower
   // corner first would find no block for it and leave the stream closed.
   ASSERT_TRUE(gw()->AddMixerSubscription(ListAddressSet(Meter(2)), &sub).IsOK());
   EXPECT_TRUE(gw()->IsStreamJoined(1));
   EXPECT_TRUE(gw()->GetWantedRoles(1).IsBitSet(3));
   // Unregistering also drops the subscriptions, so the last reason to keep the stream disappears
   // with it.
   gw()->UnregisterSubscriber(&sub);
   EXPECT_FALSE(gw()->IsStreamJoined(1));
}

TEST_F(GatewayFixture, ClockIsPublishedAndSystemTimeFollowsIt)
{
   // Until a first clock value arrives, INT64_MAX stands for an unknown system time.
   EXPECT_EQ(gw()->GetSystemTime(), INT64_MAX);
   // A meter address draws the stream whose packets carry the clock.
   ASSERT_TRUE(gw()->AddMixerSubscription(ListAddressSet(MCAST_SYSTEM_CLOCK_ADDRESS, Meter(1)), &sub).IsOK());

   PacketFields clocked = Seq(1);
   // Five seconds in nanoseconds. GetSystemTime adds the local time that has passed since the
   // packet, so the checks use lower bounds and not equality.
   clocked.sysClock = 5000000000ULL;
   Deliver(MakePacket(clocked, PAYLOAD));
   ASSERT_TRUE(sub.Has(MCAST_SYSTEM_CLOCK_ADDRESS));
   EXPECT_EQ(sub.Last(MCAST_SYSTEM_CLOCK_ADDRESS).GetValueInt64(), 5000000000LL);
   const int64 t1 = gw()->GetSystemTime();
   EXPECT_GE(t1, 5000000000LL);
   std::this_thread::sleep_for(std::chrono::milliseconds(20));
   const int64 t2 = gw()->GetSystemTime();
   EXPECT_GE(t2 - t1, 20000000LL); // carried forward by the local clock, in nanoseconds
   // The upper bound of 60 seconds leaves plenty of room for a slow machine.
   EXPECT_LT(t2 - 5000000000LL, 60000000000LL);
}

TEST_F(GatewayFixture, HugeClockSaturatesInsteadOfWrapping)
{
   // Only 10 ns remain below the maximum, while the sleep lets at least 2,000,000 ns pass. A plain
   // addition would overflow, so the result has to stop at INT64_MAX, the same number that stands
   // for an unknown time.
   gw()->UDPPacketSystemClockUpdated(static_cast<uint64>(INT64_MAX) - 10);
   std::this_thread::sleep_for(std::chrono::milliseconds(2));
   EXPECT_EQ(gw()->GetSystemTime(), INT64_MAX);

   gw()->UDPPacketSystemClockUpdated(UINT64_MAX); // reads as -1 ns: no overflow either way
   EXPECT_GE(gw()->GetSystemTime(), -1);
   EXPECT_LT(gw()->GetSystemTime(), 60000000000LL);
}

TEST_F(GatewayFixture, PanicFlipsTheFaultFlagAndEndsABatch)
{
   ASSERT_TRUE(gw()->AddMixerSubscription(ListAddressSet(MCAST_METER_FAULT_ADDRESS), &sub).IsOK());
   EXPECT_FALSE(gw()->IsPanicked());
   // The batch count is taken before the change because a panic ends a batch of its own: no packet
   // arrives here, yet the subscriber must learn that the new flag is complete.
   const int before = sub.batches;
   gw()->PanicStatusChanged(true);
   EXPECT_TRUE(gw()->IsPanicked());
   EXPECT_EQ(sub.Last(MCAST_METER_FAULT_ADDRESS), Bool(true));
   EXPECT_EQ(sub.batches, before + 1);
   gw()->PanicStatusChanged(false);
   EXPECT_EQ(sub.Last(MCAST_METER_FAULT_ADDRESS), Bool(false));
}

TEST_F(GatewayFixture, SubscriptionsAreCountedAndNeedRegistration)
{
   // This subscriber is never attached to the gateway, so both calls below must be refused, and
   // the refused add must not leave a record behind.
   RecordingSubscriber stranger;
   LogCapture log;
   EXPECT_EQ(gw()->AddMixerSubscription(ListAddressSet(Meter(1)), &stranger), B_BAD_ARGUMENT);
   EXPECT_TRUE(log.Contains("SetMixerSubscription(add) from a subscriber"));
   EXPECT_EQ(gw()->RemoveAllMixerSubscriptions(&stranger), B_BAD_ARGUMENT);
   EXPECT_EQ(gw()->GetNumRecords(), 0u);

   // Subscriptions are counted per subscriber: two adds make 2, the first removal leaves 1 and
   // keeps both record and stream, and the second reaches 0 and drops them.
   ASSERT_TRUE(gw()->AddMixerSubscription(ListAddressSet(Meter(1)), &sub).IsOK());
   ASSERT_TRUE(gw()->AddMixerSubscription(ListAddressSet(Meter(1)), &sub).IsOK());
   ASSERT_TRUE(gw()->RemoveMixerSubscription(ListAddressSet(Meter(1)), &sub).IsOK());
   EXPECT_TRUE(gw()->HasRecord(Meter(1)));
   EXPECT_TRUE(gw()->IsStreamJoined(1));
   ASSERT_TRUE(gw()->RemoveMixerSubscription(ListAddressSet(Meter(1)), &sub).IsOK());
   EXPECT_FALSE(gw()->HasRecord(Meter(1)));
   EXPECT_FALSE(gw()->IsStreamJoined(1));

   ASSERT_TRUE(SubscribeAll(&sub).IsOK());
   // A null subscriber means different things in the two calls: unregistering null changes
   // nothing, while removing all subscriptions of null clears those of every subscriber.
   gw()->UnregisterSubscriber(nullptr);
   EXPECT_EQ(gw()->GetNumRecords(), AllAddresses().size());
   EXPECT_TRUE(gw()->RemoveAllMixerSubscriptions(nullptr).IsOK());
   EXPECT_EQ(gw()->GetNumRecords(), 0u);
   EXPECT_FALSE(gw()->IsStreamJoined(1));
}

TEST_F(GatewayFixture, RemovingAllDropsEveryCountedSubscription)
{
   RecordingSubscriber* twice = new RecordingSubscriber;
   twice->SetMixerGateway(gw(), false);
   // After these calls the subscriber holds Meter(1) twice and Meter(2) once, and the fixture's
   // subscriber holds Meter(2) once more. Deleting it must take away the full count of 2, not just
   // one, and leave Meter(2) to the other.
   ASSERT_TRUE(gw()->AddMixerSubscription(ListAddressSet(Meter(1)), twice).IsOK());
   ASSERT_TRUE(gw()->AddMixerSubscription(ListAddressSet(Meter(1), Meter(2)), twice).IsOK());
   ASSERT_TRUE(gw()->AddMixerSubscription(ListAddressSet(Meter(2)), &sub).IsOK());
   delete twice; // unregisters: none of its subscriptions may outlive it
   EXPECT_FALSE(gw()->HasRecord(Meter(1)));
   EXPECT_TRUE(gw()->HasRecord(Meter(2)));
   const std::vector<uint8> packet = MakePacket(Seq(1), PAYLOAD);
   gw()->UDPMeterDataReceived(packet.data(), static_cast<uint32>(packet.size()), false); // the sanitizers watch
   EXPECT_EQ(sub.Last(Meter(2)), Float(37.0f));
}

TEST_F(GatewayFixture, ListenerSetWaitsForTheOutermostOperationBatch)
{
   // The batches nest: the inner end only brings the depth from 2 to 1, so the stream is joined
   // when the outer end reaches 0.
   gw()->BeginGatewayOperationBatch("a");
   gw()->BeginGatewayOperationBatch("b");
   ASSERT_TRUE(gw()->AddMixerSubscription(ListAddressSet(Meter(1)), &sub).IsOK());
   gw()->EndGatewayOperationBatch("b");
   EXPECT_FALSE(gw()->IsStreamJoined(1));
   gw()->EndGatewayOperationBatch("a");
   EXPECT_TRUE(gw()->IsStreamJoined(1));
}

TEST_F(GatewayFixture, FastClockSubscribersJoinTheClockStream)
{
   RecordingSubscriber other;
   gw()->SetSubscriberWantsFastSystemClockUpdates(&sub, true);
   gw()->SetSubscriberWantsFastSystemClockUpdates(&other, true);
   EXPECT_TRUE(gw()->IsInterestedInAnything());
   // Stream 255 carries the fast clock. It is joined because a subscriber asks for it, without any
   // subscribed address or block in the geometry.
   EXPECT_TRUE(gw()->IsStreamJoined(255));
   gw()->SetSubscriberWantsFastSystemClockUpdates(&other, false);
   EXPECT_TRUE(gw()->IsStreamJoined(255));
   // Unregistering withdraws the wish for the fast clock as well. Without that the gateway would
   // keep the stream open for a subscriber that is gone.
   gw()->UnregisterSubscriber(&sub);
   EXPECT_FALSE(gw()->IsStreamJoined(255));
   EXPECT_FALSE(gw()->IsInterestedInAnything());
}

TEST_F(GatewayFixture, ShutdownDetachesSubscribersAndStopsListening)
{
   ReplyGateway home;
   RecordingSubscriber attached;
   attached.SetMixerGateway(gw(), true);
   ASSERT_TRUE(gw()->AddMixerSubscription(ListAddressSet(Meter(1)), &attached).IsOK());
   // The shutdown works from the gateway's side: it clears the pointer the subscriber holds, so
   // the subscriber will not call a gateway it no longer belongs to.
   gw()->GatewayShutdown();
   EXPECT_EQ(attached.GetMixerGatewayPointer(), nullptr);
   EXPECT_FALSE(gw()->IsRegisteredSubscriber(&attached));
   EXPECT_FALSE(gw()->IsListening());
   EXPECT_EQ(gw()->GetNumJoinedStreams(), 0u);
   EXPECT_EQ(gw()->GetNumRecords(), 0u);
   // A shutdown is not final, and connecting again turns listening back on. The subscribers and
   // records dropped before have to be set up anew.
   gw()->GatewayConnected();
   EXPECT_TRUE(gw()->IsListening());
}

// ---- value requests ----

TEST_F(GatewayFixture, RequestForHeldValuesIsAnsweredAtOnce)
{
   // The subscription of sub makes the gateway keep the last values, which is why the request
   // below can be answered without waiting for a packet.
   ASSERT_TRUE(SubscribeAll(&sub).IsOK());
   Deliver(MakePacket(Seq(1), PAYLOAD));

   ReplyGateway home;
   RecordingSubscriber requester;
   // The requester belongs to another gateway. The answer travels through that one, so the replies
   // are found in home and not in the metering gateway.
   requester.SetMixerGateway(&home, false);
   ASSERT_TRUE(gw()->RequestControlPointValues("t1",
                                               Ref<IControlPointAddressSet>(newnothrow ListAddressSet(Meter(2), DYN1)),
                                               MixerFlags(), &requester)
                   .IsOK());
   ASSERT_EQ(home.replies.size(), 1u);
   EXPECT_EQ(home.replies[0].tag, "t1");
   ASSERT_EQ(home.replies[0].pairs.size(), 2u);
   // The pairs come in the order of the requested list, Meter(2) before DYN1.
   EXPECT_EQ(home.replies[0].pairs[0].first, Meter(2));
   EXPECT_EQ(home.replies[0].pairs[0].second, Float(37.0f));
   EXPECT_EQ(home.replies[0].pairs[1].second, Float(-127.0f));
   EXPECT_EQ(gw()->GetNumActiveRequests(), 0u);
   requester.SetMixerGateway(nullptr, false);
}

TEST_F(GatewayFixture, RequestIsAnsweredByTheFirstArrivingValue)
{
   ReplyGateway home;
   RecordingSubscriber requester;
   requester.SetMixerGateway(&home, false);
   // Nobody has subscribed to Meter(4), so no value is held and the request has to wait. It brings
   // a temporary subscription of its own, which must vanish once the answer is out.
   ASSERT_TRUE(gw()->RequestControlPointValues("t2", Ref<IControlPointAddressSet>(newnothrow ListAddressSet(Meter(4))),
                                               MixerFlags(), &requester)
                   .IsOK());
   EXPECT_TRUE(home.replies.empty());
   EXPECT_EQ(gw()->GetNumActiveRequests(), 1u);
   EXPECT_TRUE(gw()->IsStreamJoined(1)); // the request's subscription draws the stream

   Deliver(MakePacket(Seq(1), PAYLOAD));
   ASSERT_EQ(home.replies.size(), 1u);
   // The fourth payload byte is 0xFF. Its low seven bits are 127, and 127 - 90 gives 37.
   EXPECT_EQ(home.replies[0].pairs[0].second, Float(37.0f));
   EXPECT_EQ(gw()->GetNumActiveRequests(), 0u);
   EXPECT_FALSE(gw()->HasRecord(Meter(4)));
   requester.SetMixerGateway(nullptr, false);
}

TEST_F(GatewayFixture, UnansweredRequestExpiresAtTheFirstBatchEndAfterThreeSeconds)
{
   ReplyGateway home;
   RecordingSubscriber requester;
   requester.SetMixerGateway(&home, false);
   ASSERT_TRUE(gw()->RequestControlPointValues("t3", Ref<IControlPointAddressSet>(newnothrow ListAddressSet(ACTIVE3)),
                                               MixerFlags(), &requester)
                   .IsOK());
   // An empty address set is not answered at once either. It waits for the expiry like any other
   // open request and then yields a reply without pairs.
   ASSERT_TRUE(gw()->RequestControlPointValues("t4", Ref<IControlPointAddressSet>(newnothrow ListAddressSet()),
                                               MixerFlags(), &requester)
                   .IsOK());
   // This batch end comes well before the three seconds are over, so it must leave both requests
   // open.
   gw()->EndUDPPacketReceivedBatch();
   EXPECT_TRUE(home.replies.empty());
   EXPECT_EQ(gw()->GetNumActiveRequests(), 2u);

   // 100 ms more than the limit, so that both requests are due at the next batch end.
   std::this_thread::sleep_for(std::chrono::milliseconds(3100));
   EXPECT_TRUE(home.replies.empty()); // only a batch end expires requests
   gw()->EndUDPPacketReceivedBatch();
   ASSERT_EQ(home.replies.size(), 2u);
   EXPECT_EQ(home.replies[0].tag, "t4"); // newest first
   EXPECT_TRUE(home.replies[0].pairs.empty());
   EXPECT_EQ(home.replies[1].tag, "t3");
   // An expired request still names each address it asked for, with an empty value where nothing
   // arrived.
   ASSERT_EQ(home.replies[1].pairs.size(), 1u);
   EXPECT_EQ(home.replies[1].pairs[0].second, EMPTY);
   EXPECT_EQ(gw()->GetNumActiveRequests(), 0u);
   requester.SetMixerGateway(nullptr, false);
}

TEST_F(GatewayFixture, RequestOfAnUnregisteredRequesterCompletesWithoutReply)
{
   ReplyGateway home;
   // The requester's own gateway no longer knows it. The value still completes the request and
   // releases its subscription, but the reply is dropped.
   home.registered = false;
   RecordingSubscriber requester;
   requester.SetMixerGateway(&home, false);
   ASSERT_TRUE(gw()->RequestControlPointValues("t5", Ref<IControlPointAddressSet>(newnothrow ListAddressSet(Meter(1))),
                                               MixerFlags(), &requester)
                   .IsOK());
   Deliver(MakePacket(Seq(1), PAYLOAD));
   EXPECT_TRUE(home.replies.empty());
   EXPECT_EQ(gw()->GetNumActiveRequests(), 0u);
   requester.SetMixerGateway(nullptr, false);
}

namespace
{
/** A hub stand-in: a gateway its requesters are registered with, and itself a subscriber of the metering
 *  gateway. */
class MiniHub : public ReplyGateway, public IControlPointValueSubscriber
{
};
} // namespace

TEST_F(GatewayFixture, RequestsOfAHubThatGoesAwayAreCancelled)
{
   RecordingSubscriber requester;
   {
      MiniHub* hub = new MiniHub;
      // The hub plays two parts here: it is a subscriber of the metering gateway and at the same
      // time the gateway through which the requester would get its reply. A request left open
      // after the hub's deletion would be answered through a dead object.
      hub->SetMixerGateway(gw(), true);
      requester.SetMixerGateway(hub, false);
      ASSERT_TRUE(gw()->RequestControlPointValues("t6",
                                                  Ref<IControlPointAddressSet>(newnothrow ListAddressSet(Meter(1))),
                                                  MixerFlags(), &requester)
                      .IsOK());
      EXPECT_EQ(gw()->GetNumActiveRequests(), 1u);
      // The requester lives longer than the hub, so its pointer is cleared first and cannot lead
      // to a deleted gateway.
      requester.ClearMixerGatewayPointer();
      delete hub; // unregisters from the metering gateway
   }
   EXPECT_EQ(gw()->GetNumActiveRequests(), 0u);
   EXPECT_FALSE(gw()->HasRecord(Meter(1)));
   // A value for the address, and the expiry time, reach nobody (the sanitizers catch a call to the dead hub).
   Deliver(MakePacket(Seq(1), PAYLOAD));
   EXPECT_EQ(gw()->GetNumActiveRequests(), 0u);
}

TEST_F(GatewayFixture, RequestsOfARequesterThatUnregistersHereAreCancelled)
{
   ReplyGateway home;
   RecordingSubscriber requester;
   // Here the requester is registered with the metering gateway itself, with no hub between them.
   // Leaving must cancel its open request and drop the temporary record.
   requester.SetMixerGateway(gw(), false);
   ASSERT_TRUE(gw()->RequestControlPointValues("t7", Ref<IControlPointAddressSet>(newnothrow ListAddressSet(Meter(1))),
                                               MixerFlags(), &requester)
                   .IsOK());
   EXPECT_EQ(gw()->GetNumActiveRequests(), 1u);
   requester.SetMixerGateway(nullptr, false);
   EXPECT_EQ(gw()->GetNumActiveRequests(), 0u);
   EXPECT_FALSE(gw()->HasRecord(Meter(1)));
}

// ---- call-backs that re-enter ----

TEST(MeteringReentryTest, SubscriberThatDropsTheLastReferenceFromItsCallback)
{
   FakeProvider provider;
   Ref<UDPMulticastUpdateGateway> gw(newnothrow UDPMulticastUpdateGateway(MakeGeometry(), provider));
   // The callback below resets gw, so the remaining calls of the batch need a pointer of their
   // own. It holds no reference: the gateway has to keep itself alive until the batch has ended.
   UDPMulticastUpdateGateway* raw = gw();
   RecordingSubscriber sub;
   sub.SetMixerGateway(raw, true);
   ASSERT_TRUE(raw->AddMixerSubscription(ListAddressSet(Meter(1), Meter(2)), &sub).IsOK());
   int calls = 0;
   sub.onValue = [&](const ControlPointAddress&, const ControlPointValue&)
   {
      calls++;
      sub.SetMixerGateway(nullptr, false); // unregisters from inside the decoding
      gw.Reset();                          // and the last outside reference goes
   };
   const std::vector<uint8> packet = MakePacket(Seq(1), PAYLOAD);
   raw->BeginUDPPacketReceivedBatch();
   raw->MulticastUDPPacketReceived(MakeData(packet));
   raw->EndUDPPacketReceivedBatch(); // the gateway outlives the call, then goes (the sanitizers watch)
   // Two subscribed addresses have values in the packet, but the first callback unregisters the
   // subscriber, so the second value must not be delivered any more.
   EXPECT_EQ(calls, 1);
   EXPECT_EQ(provider.live, 0); // its streams were closed when it went
}

TEST(MeteringReentryTest, BatchCompletionThatUnregistersTheOthers)
{
   FakeProvider provider;
   Ref<UDPMulticastUpdateGateway> gw(newnothrow UDPMulticastUpdateGateway(MakeGeometry(), provider));
   RecordingSubscriber a;
   RecordingSubscriber b;
   a.SetMixerGateway(gw(), true);
   b.SetMixerGateway(gw(), true);
   // The completion removes both subscribers while the gateway is still going through them. The
   // gateway must cope with the changed set and must not call b, which has left before its turn.
   a.onBatch = [&]()
   {
      b.SetMixerGateway(nullptr, false);
      a.SetMixerGateway(nullptr, false);
   };
   gw()->EndUDPPacketReceivedBatch();
   EXPECT_EQ(a.batches, 1);
   EXPECT_EQ(b.batches, 0);
   EXPECT_FALSE(gw()->HasRegisteredSubscribers());
}

// The gateway answers the fault flag and the clock itself: blocks that name them are no reason to open a stream (a
// hub follows the fault flag whatever else it follows), while a block that holds a subscribed meter is.
TEST(MeteringGatewayStreamsTest, BlocksHoldingTheGatewaysOwnAddressesOpenNoStream)
{
   MeterGeometry g(IPAddressAndPort(IPAddress(0xbeef0000ULL, 0), 38000), SYSTEM_KEY);
   // Eight streams with three blocks each make 24 chunks. The count is asserted after the loop,
   // because blocks that replaced each other would weaken the test unnoticed.
   for (uint8 s = 0; s < 8; s++)
   {
      // Each stream's blocks differ (a fourth token runs to s + 1) and hold the fault flag or the clock; a meter
      // lies in its own stream's block alone.
      ControlPointAddress faultEnd = MCAST_METER_FAULT_ADDRESS;
      faultEnd.SetToken(3, static_cast<int16>(s + 1));
      ControlPointAddress clockEnd = MCAST_SYSTEM_CLOCK_ADDRESS;
      clockEnd.SetToken(3, static_cast<int16>(s + 1));
      ASSERT_TRUE(
          g.PutChunk(BlockAddressSet(MCAST_METER_FAULT_ADDRESS, faultEnd), MeterDataLocation(s, 1, 22, 2, 1)).IsOK());
      ASSERT_TRUE(
          g.PutChunk(BlockAddressSet(MCAST_SYSTEM_CLOCK_ADDRESS, clockEnd), MeterDataLocation(s, 2, 22, 2, 1)).IsOK());
      // Meter 1 + s sits in stream s, so Meter(3) below belongs to stream 2 alone.
      ASSERT_TRUE(g.PutChunk(BlockAddressSet(Meter(1 + s), Meter(1 + s)), MeterDataLocation(s, 3, 22, 1, 1)).IsOK());
   }
   ASSERT_EQ(g.GetChunks().GetNumItems(), 24u);
   FakeProvider provider;
   const Ref<UDPMulticastUpdateGateway> gw(newnothrow UDPMulticastUpdateGateway(g, provider));
   RecordingSubscriber sub;
   sub.SetMixerGateway(gw(), true);
   const ControlPointAddress own[] = {MCAST_METER_FAULT_ADDRESS, MCAST_SYSTEM_CLOCK_ADDRESS};
   ASSERT_TRUE(gw()->AddMixerSubscription(ListAddressSet(own, 2), &sub).IsOK());
   // Brings the listener set up to date before counting, so that zero streams cannot simply mean
   // that an update is still pending.
   gw()->EnsureListenerSetUpdated();
   EXPECT_EQ(gw()->GetNumJoinedStreams(), 0u);
   EXPECT_TRUE(provider.requests.empty());

   // The gateway's own addresses are still subscribed and match blocks in all eight streams, yet
   // only the stream of the meter may open.
   ASSERT_TRUE(gw()->AddMixerSubscription(ListAddressSet(Meter(3)), &sub).IsOK());
   EXPECT_EQ(gw()->GetNumJoinedStreams(), 1u);
   EXPECT_TRUE(gw()->IsStreamJoined(2));
   // Removing the meter has to close the stream again even though the fault flag and the clock
   // remain subscribed.
   ASSERT_TRUE(gw()->RemoveMixerSubscription(ListAddressSet(Meter(3)), &sub).IsOK());
   EXPECT_EQ(gw()->GetNumJoinedStreams(), 0u);
   ASSERT_TRUE(gw()->RemoveMixerSubscription(ListAddressSet(own, 2), &sub).IsOK());
   EXPECT_EQ(gw()->GetNumJoinedStreams(), 0u);
   sub.SetMixerGateway(nullptr, false);
}
