// The packet receiver: header parsing, inflation, the sequence window, batching, the clock, stale kinds, panic
// reports, the listener set with its retry of streams that failed to open, and the texts.
#include <gtest/gtest.h>

#include "MeterTestSupport.h"
#include "support/LogCapture.h"

using namespace meter_test;

namespace
{

class ReceiverTest : public testing::Test
{
protected:
   void SetUp() override
   {
      _receiver.EnsureListenerSetUpdated();
      ASSERT_TRUE(_receiver.IsStreamJoined(1));
      ASSERT_TRUE(_receiver.IsStreamJoined(2));
   }

   std::vector<uint8> Payload(size_t n, uint8 seed = 0)
   {
      std::vector<uint8> p(n);
      for (size_t i = 0; i < n; i++) p[i] = static_cast<uint8>(seed + i % 13);
      return p;
   }

   FakeProvider _provider;
   RecordingReceiver _receiver{MakeTestGeometry(), _provider};
};

// Counts the meter stream lines captured since the last call, and how many earlier ones they say were left out.
void CountMeterStreamLines(LogCapture& log, size_t& lines, unsigned long long& said)
{
   for (const auto& e : log.events)
   {
      if (e.text.find("UDPPacketReceiver:  Meter stream") != 0) continue;
      lines++;
      unsigned long long n = 0;
      const size_t at = e.text.find(") (");
      if ((at != std::string::npos) && (sscanf(e.text.c_str() + at, ") (%llu earlier such", &n) == 1)) said += n;
   }
   log.events.clear();
}

} // namespace

TEST(UDPPacketHeaderInfoTest, ParsesTheHeaderAndRefusesBadOnes)
{
   PacketFields s;
   s.encoding = 'Z';
   s.systemID = 0x80000001;
   s.configID = 2;
   s.stream = 7;
   s.role = 9;
   s.setSize = 4;
   s.seq = 0xABCD;
   s.period = 20;
   s.sysClock = 0x0102030405060708ULL;
   std::vector<uint8> bytes(22);
   WriteHeader(s, bytes.data());
   // The layout, byte by byte.
   const uint8 expected[22] = {'Z', 'M', 1, 0, 0, 0x80, 2, 7, 9, 4, 0xCD, 0xAB, 20, 0, 8, 7, 6, 5, 4, 3, 2, 1};
   ASSERT_EQ(memcmp(bytes.data(), expected, 22), 0);

   UDPPacketHeaderInfo h;
   ASSERT_TRUE(ParseUDPPacketHeaderInfo(bytes.data(), 22, h).IsOK());
   EXPECT_EQ(h.ToString(), "UDPPacketHeaderInfo:  systemID=2147483649 configID=2 meterStreamID=7 packetRoleID=9 "
                           "packetSetSize=4 packetSeqNum=43981 period=20 sysClock=72623859790382856");
   EXPECT_EQ(h.GetPacketKey(), 0x04090207u);

   const struct
   {
      uint32 size;
      uint8 byte0, byte1;
   } bad[] = {{21, 'G', 'M'}, {22, 'G', 'N'}, {22, 'X', 'M'}, {22, 'g', 'M'}, {0, 'G', 'M'}};
   for (const auto& b : bad)
   {
      std::vector<uint8> d = bytes;
      d[0] = b.byte0;
      d[1] = b.byte1;
      UDPPacketHeaderInfo untouched;
      untouched.period = 77;
      EXPECT_EQ(ParseUDPPacketHeaderInfo(d.data(), b.size, untouched), B_BAD_DATA) << b.size << " " << b.byte0;
      EXPECT_EQ(untouched.period, 77) << "left untouched";
   }
   EXPECT_EQ(ParseUDPPacketHeaderInfo(nullptr, 22, h), B_BAD_DATA);
}

TEST(UDPPacketHeaderInfoTest, ReceivedDataText)
{
   const std::vector<uint8> bytes = MakePacket(Seq(5), {1, 2, 3});
   ReceivedMeterData d = MakeData(bytes, 1234, IPAddressAndPort(IPAddress(0x0a000001, 0), 5000));
   EXPECT_EQ(d.ToString(), String("ReceivedMeterData:  fromIP=[10.0.0.1:5000] numBytes=25 header=") +
                               d.header.ToString() + " expTime=1234");
   d.data.Reset();
   EXPECT_EQ(d.ToString(), String("ReceivedMeterData:  fromIP=[10.0.0.1:5000] numBytes=666 header=") +
                               d.header.ToString() + " expTime=1234");
}

TEST_F(ReceiverTest, PlainAndCompressedPacketsAreDelivered)
{
   const std::vector<uint8> headerOnly = MakePacket(Seq(1));
   EXPECT_TRUE(_receiver.ParsePacket(headerOnly.data(), 22, false).IsOK());
   ASSERT_EQ(_receiver.deliveries.size(), 1u);
   EXPECT_EQ(_receiver.deliveries[0].bytes, headerOnly);

   PacketFields z = Seq(2);
   z.encoding = 'Z';
   // 2000 bytes that compress to about 100: some noise, then zeros.
   std::vector<uint8> payload(2000, 0), packed;
   for (size_t noise = 40; noise < 200; noise++)
   {
      uint32 x = 12345;
      for (size_t i = 0; i < noise; i++) payload[i] = static_cast<uint8>((x = x * 1103515245 + 12345) >> 24);
      packed = MakePacket(z, payload);
      if (packed.size() >= 95) break;
   }
   ASSERT_GE(packed.size(), 95u);
   ASSERT_LE(packed.size(), 105u);
   EXPECT_TRUE(_receiver.ParsePacket(packed.data(), static_cast<uint32>(packed.size()), true).IsOK());
   ASSERT_EQ(_receiver.deliveries.size(), 2u);
   const std::vector<uint8>& got = _receiver.deliveries[1].bytes;
   ASSERT_EQ(got.size(), 2022u);
   EXPECT_TRUE(std::equal(packed.begin(), packed.begin() + 22, got.begin())) << "its own header, 'Z' included";
   EXPECT_TRUE(std::equal(payload.begin(), payload.end(), got.begin() + 22));
   EXPECT_TRUE(_receiver.deliveries[1].blank);
}

TEST_F(ReceiverTest, DamagedOrOversizedCompressedPacketsAreDropped)
{
   PacketFields z = Seq(2);
   z.encoding = 'Z';
   std::vector<uint8> damaged = MakePacket(z, Payload(500));
   damaged[damaged.size() - 3] ^= 0xFF; // breaks the checksum at least

   // A payload that inflates to more than 20 times the packet plus 560 bytes.
   const std::vector<uint8> bomb = MakePacket(z, std::vector<uint8>(200000, 0));
   ASSERT_LT(bomb.size() * 20 + 560, 200000u);

   for (const std::vector<uint8>* p : std::vector<const std::vector<uint8>*>{&damaged, &bomb})
   {
      testing::internal::CaptureStdout();
      EXPECT_EQ(_receiver.ParsePacket(p->data(), static_cast<uint32>(p->size()), false), B_BAD_DATA);
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(out.rfind("UDPPacketReceiver::ParsePacket():  uncompress() failed! (ret=", 0), 0u) << out;
      EXPECT_NE(out.find(" numBytesToInflate=" + std::to_string(p->size() - 22) + " destLen="), std::string::npos);
   }
   const std::vector<uint8> wrongMagic = []
   {
      std::vector<uint8> v = MakePacket(Seq(1));
      v[1] = 'm';
      return v;
   }();
   EXPECT_EQ(_receiver.ParsePacket(wrongMagic.data(), 22, false), B_BAD_DATA);
   EXPECT_TRUE(_receiver.deliveries.empty());

   // Delivered in a batch, a damaged packet is simply not handed over.
   testing::internal::CaptureStdout();
   _receiver.Batch({MakeData(damaged)});
   (void)testing::internal::GetCapturedStdout();
   EXPECT_TRUE(_receiver.deliveries.empty());
}

TEST_F(ReceiverTest, SequenceWindow)
{
   const struct
   {
      uint16 held;
      uint16 next;
      bool stored;
      uint16 followUp; // 0: none; else a packet after next that must be stored
   } cases[] = {
       {10, 11, true, 0},   {10, 10, false, 0}, {10, 0, false, 0},    {10, 9, false, 0},   {10, 65000, false, 65001},
       {65535, 0, true, 0}, {10, 36, true, 0},  {100, 74, false, 75}, {100, 75, false, 0},
   };
   for (const auto& tc : cases)
   {
      FakeProvider provider;
      RecordingReceiver r(MakeTestGeometry(), provider);
      r.EnsureListenerSetUpdated();
      r.Batch({MakeData(MakePacket(Seq(tc.held)))});
      r.Batch({MakeData(MakePacket(Seq(tc.next)))});
      EXPECT_EQ(r.deliveries.size(), tc.stored ? 2u : 1u) << tc.held << " then " << tc.next;
      if (tc.followUp != 0)
      {
         r.Batch({MakeData(MakePacket(Seq(tc.followUp)))});
         EXPECT_EQ(r.deliveries.size(), 2u) << "numbering restarted at " << tc.next;
      }
      else if (!tc.stored)
      {
         r.Batch({MakeData(MakePacket(Seq(static_cast<uint16>(tc.held + 1))))});
         EXPECT_EQ(r.deliveries.size(), 2u) << "the held number stays " << tc.held;
      }
   }
}

TEST_F(ReceiverTest, OnlyTheNewestPacketOfEachKindPerBatch)
{
   const std::vector<uint8> a1 = MakePacket(Seq(1), {1}), a2 = MakePacket(Seq(2), {2});
   const std::vector<uint8> b1 = MakePacket(Seq(1, 2, 0), {3});
   const std::vector<uint8> c1 = MakePacket(Seq(1, 1, 5), {4});
   _receiver.Batch({MakeData(a1), MakeData(b1), MakeData(a2), MakeData(c1)});
   ASSERT_EQ(_receiver.deliveries.size(), 3u);
   EXPECT_EQ(_receiver.deliveries[0].bytes, a2) << "first kind to arrive, its newest packet";
   EXPECT_EQ(_receiver.deliveries[1].bytes, b1);
   EXPECT_EQ(_receiver.deliveries[2].bytes, c1);
   EXPECT_FALSE(_receiver.deliveries[0].blank);

   // The next batch starts empty.
   _receiver.Batch({MakeData(MakePacket(Seq(3), {9}))});
   EXPECT_EQ(_receiver.deliveries.size(), 4u);
}

TEST(UDPPacketReceiverTest, UnwantedPacketsChangeNothing)
{
   FakeProvider provider;
   RecordingReceiver r(MakeTestGeometry(), provider);
   r.interest = [](const BlockAddressSet& b) { return b.GetFirstCorner().GetToken(0) == 1; }; // stream 1, role 3
   r.EnsureListenerSetUpdated();
   ASSERT_TRUE(r.IsStreamJoined(1));
   ASSERT_FALSE(r.IsStreamJoined(2));

   PacketFields otherSystem = Seq(1);
   otherSystem.systemID = SYSTEM_KEY + 1;
   for (const PacketFields& s : {Seq(1, 1, 4), Seq(1, 1, 5), Seq(1, 2, 0), otherSystem})
   {
      r.Batch({MakeData(MakePacket(s))});
      EXPECT_TRUE(r.deliveries.empty());
      EXPECT_TRUE(r.clocks.empty()) << "not even a clock record";
   }
   r.Batch({MakeData(MakePacket(Seq(1)))});
   EXPECT_EQ(r.deliveries.size(), 1u);
   EXPECT_EQ(r.clocks.size(), 1u);

   // Not listening: nothing is taken.
   r.SetListening(false);
   r.Batch({MakeData(MakePacket(Seq(2)))});
   EXPECT_EQ(r.deliveries.size(), 1u);
}

TEST_F(ReceiverTest, ClockSourceAndExpiry)
{
   const IPAddressAndPort fast(IPAddress(0x0a000001, 0), 1), slow(IPAddress(0x0a000002, 0), 1),
       other(IPAddress(0x0a000003, 0), 1);
   PacketFields f = Seq(1), s = Seq(1, 2, 0);
   f.period = 10;
   f.sysClock = 500;
   s.period = 20;
   s.sysClock = 900;
   _receiver.Batch(
       {MakeData(MakePacket(s), CORVID_TIME_NEVER, slow), MakeData(MakePacket(f), CORVID_TIME_NEVER, fast)});
   ASSERT_EQ(_receiver.clocks, std::vector<uint64>({500})) << "the shortest period wins over the higher clock";

   // Equal periods: the higher clock. A dropped repeat still refreshes its sender's record.
   PacketFields o = Seq(1, 1, 5);
   o.period = 10;
   o.sysClock = 600;
   f.sysClock = 700; // same sequence number as before: a repeat
   _receiver.Batch(
       {MakeData(MakePacket(o), CORVID_TIME_NEVER, other), MakeData(MakePacket(f), CORVID_TIME_NEVER, fast)});
   EXPECT_EQ(_receiver.clocks.back(), 700u);
   EXPECT_EQ(_receiver.deliveries.size(), 3u) << "the repeat itself is not delivered";

   // 50 000 us of silence keeps the period-10 records; more drops them after that batch's clock update.
   _receiver.now += 50000;
   s.seq = 2;
   s.sysClock = 950;
   _receiver.Batch({MakeData(MakePacket(s), CORVID_TIME_NEVER, slow)});
   EXPECT_EQ(_receiver.clocks.back(), 700u);
   _receiver.now += 1;
   s.seq = 3;
   s.sysClock = 960;
   _receiver.Batch({MakeData(MakePacket(s), CORVID_TIME_NEVER, slow)});
   EXPECT_EQ(_receiver.clocks.back(), 700u) << "taken before the expired records go";
   s.seq = 4;
   s.sysClock = 970;
   _receiver.Batch({MakeData(MakePacket(s), CORVID_TIME_NEVER, slow)});
   EXPECT_EQ(_receiver.clocks.back(), 970u);
}

TEST_F(ReceiverTest, StaleKindsAreDeliveredBlankOnce)
{
   const std::vector<uint8> p = MakePacket(Seq(7), {1, 2});
   _receiver.Batch({MakeData(p, _receiver.now + 1000)});
   ASSERT_EQ(_receiver.deliveries.size(), 1u);

   _receiver.now += 999;
   _receiver.CheckForStaleUDPStreams();
   EXPECT_EQ(_receiver.deliveries.size(), 1u);
   _receiver.now += 1;
   _receiver.CheckForStaleUDPStreams();
   ASSERT_EQ(_receiver.deliveries.size(), 2u);
   EXPECT_TRUE(_receiver.deliveries[1].blank);
   EXPECT_EQ(_receiver.deliveries[1].bytes, p);
   _receiver.CheckForStaleUDPStreams();
   EXPECT_EQ(_receiver.deliveries.size(), 2u) << "forgotten";

   // The kind comes back as new: even its old sequence number is accepted.
   _receiver.Batch({MakeData(p, CORVID_TIME_NEVER)});
   ASSERT_EQ(_receiver.deliveries.size(), 3u);
   EXPECT_FALSE(_receiver.deliveries[2].blank);
}

TEST_F(ReceiverTest, PanicTransitions)
{
   LogCapture log;
   (void)SetConsoleLogLevel(LOG_LEVEL_INFO);
   _receiver.SetStreamIsPanicked(1, false);
   EXPECT_EQ(_receiver.panics, std::vector<bool>({false}));
   _receiver.SetStreamIsPanicked(1, true);
   EXPECT_EQ(_receiver.panics, std::vector<bool>({false}));
   _receiver.SetStreamIsPanicked(2, true);
   EXPECT_EQ(_receiver.panics, std::vector<bool>({false, true}));
   _receiver.SetStreamIsPanicked(2, true); // no change: logged, not reported
   EXPECT_EQ(_receiver.panics.size(), 2u);
   _receiver.SetStreamIsPanicked(1, false);
   EXPECT_EQ(_receiver.panics, std::vector<bool>({false, true, false}));
   EXPECT_TRUE(log.Contains("UDPPacketReceiver:  Meter stream 1 is no longer panicked (panic count is now 0/2)\n"));
   EXPECT_TRUE(log.Contains("UDPPacketReceiver:  Meter stream 2 is now PANICKED (panic count is now 2/2)\n"));
   size_t n = 0;
   for (const auto& e : log.events) n += (e.text.find("UDPPacketReceiver:  Meter stream") == 0) ? 1 : 0;
   EXPECT_EQ(n, 5u) << "every report is logged";

   // With no stream joined, no report ever gives true.
   FakeProvider provider;
   RecordingReceiver idle(MakeTestGeometry(), provider);
   idle.SetStreamIsPanicked(1, true);
   idle.SetStreamIsPanicked(2, true);
   EXPECT_EQ(idle.panics, std::vector<bool>({false}));
}

// A sender that sends and pauses by turns flips a stream as often as it likes: the lines pass a sender's rate on the
// receiver's clock (a burst, then two a second), each line says how many were left out before it, and every change
// is still reported to the subclass.
TEST_F(ReceiverTest, PanicLinesOfAFlippingStreamPassARate)
{
   LogCapture log;
   (void)SetConsoleLogLevel(LOG_LEVEL_INFO);
   size_t lines = 0;
   unsigned long long said = 0; // lines that the lines written say were left out
   const auto count = [&] { CountMeterStreamLines(log, lines, said); };
   _receiver.SetStreamIsPanicked(2, true);
   for (int i = 0; i < 1000; i++)
   {
      _receiver.now += 10000; // 1000 flips in ten seconds
      _receiver.SetStreamIsPanicked(1, (i % 2) == 0);
   }
   EXPECT_EQ(_receiver.panics.size(), 1001u) << "every change reaches the subclass";
   count();
   EXPECT_GE(lines, PEER_LOG_BURST + 9 * PEER_LOG_LINES_PER_SECOND);
   EXPECT_LE(lines, PEER_LOG_BURST + 10 * PEER_LOG_LINES_PER_SECOND + 1);
   EXPECT_GT(said, 0u);

   // A minute on, the next line says what is left to say: every report was written or counted.
   _receiver.now += 60000000;
   _receiver.SetStreamIsPanicked(1, true);
   count();
   EXPECT_EQ(lines + said, 1002u);
}

TEST_F(ReceiverTest, ListenerSetFollowsInterest)
{
   EXPECT_EQ(_provider.requests, std::vector<uint8>({1, 2}));
   EXPECT_EQ(_receiver.GetWantedRoles(1).GetWord(0), (1u << 3) | (1u << 5));
   EXPECT_EQ(_receiver.GetWantedRoles(2).GetWord(0), 1u);
   EXPECT_EQ(_provider.live, 2);

   // Clean: nothing happens.
   _receiver.EnsureListenerSetUpdated();
   EXPECT_EQ(_provider.requests.size(), 2u);

   // Losing interest in stream 2's only block closes it.
   _receiver.interest = [](const BlockAddressSet& b) { return b.GetFirstCorner().GetToken(0) != 2; };
   _receiver.SetListenerSetDirty();
   _receiver.EnsureListenerSetUpdated();
   EXPECT_FALSE(_receiver.IsStreamJoined(2));
   EXPECT_EQ(_receiver.GetWantedRoles(2).HasAnyBitsSet(), false);
   EXPECT_EQ(_provider.live, 1);

   // Listening off: every stream goes.
   _receiver.SetListening(false);
   _receiver.SetListenerSetDirty();
   _receiver.EnsureListenerSetUpdated();
   EXPECT_EQ(_receiver.GetNumJoinedStreams(), 0u);
   EXPECT_EQ(_provider.live, 0);
}

TEST(UDPPacketReceiverTest, ClockStreamAlone)
{
   FakeProvider provider;
   RecordingReceiver r(MakeTestGeometry(), provider);
   r.interest = [](const BlockAddressSet&) { return false; };
   r.SetFastSystemClockUpdatesRequired(true);
   EXPECT_EQ(provider.requests, std::vector<uint8>({255}));
   EXPECT_EQ(r.GetWantedRoles(255).GetWord(0), 1u);
   EXPECT_EQ(r.GetNumJoinedStreams(), 1u);

   // Switched off inside an operation batch: nothing until the subclass rebuilds.
   r.GetOperationBatchNestCount().Increment();
   r.SetFastSystemClockUpdatesRequired(false);
   EXPECT_TRUE(r.IsStreamJoined(255));
   r.GetOperationBatchNestCount().Decrement();
   r.EnsureListenerSetUpdated();
   EXPECT_FALSE(r.IsStreamJoined(255));
   EXPECT_EQ(provider.live, 0);
}

TEST(UDPPacketReceiverTest, FailedStreamsAreRetriedAndCountAsSilent)
{
   FakeProvider provider;
   provider.failing = {1, 2};
   RecordingReceiver r(MakeTestGeometry(), provider);
   r.SetStreamRetryInterval(3000000);
   r.EnsureListenerSetUpdated();
   EXPECT_EQ(r.GetNumJoinedStreams(), 0u);
   EXPECT_EQ(r.GetNumFailedStreams(), 2u);
   EXPECT_EQ(r.panics, std::vector<bool>({true})) << "no stream could open: reported silent";
   EXPECT_EQ(r.GetNextStreamRetryTime(), r.now + 3000000);

   // Not yet due: nothing is tried.
   r.now += 2999999;
   r.CheckForStaleUDPStreams();
   r.RetryFailedStreams();
   EXPECT_EQ(provider.requests.size(), 2u);

   // Due: stream 1 opens, stream 2 still fails; the status stays panicked until stream 1 reports in.
   provider.failing = {2};
   r.now += 1;
   r.CheckForStaleUDPStreams();
   EXPECT_EQ(provider.requests, std::vector<uint8>({1, 2, 1, 2}));
   EXPECT_TRUE(r.IsStreamJoined(1));
   EXPECT_EQ(r.GetWantedRoles(1).GetWord(0), (1u << 3) | (1u << 5)) << "the roles wanted before the failure";
   EXPECT_EQ(r.GetNumFailedStreams(), 1u);
   EXPECT_EQ(r.panics.size(), 1u);
   r.SetStreamIsPanicked(1, false);
   EXPECT_EQ(r.panics, std::vector<bool>({true, false}));
   r.SetStreamIsPanicked(1, true);
   EXPECT_EQ(r.panics, std::vector<bool>({true, false, true})) << "stream 1 silent and stream 2 never opened";

   // The next retry opens stream 2 from the end of a batch.
   provider.failing.clear();
   r.now += 3000000;
   r.Batch({MakeData(MakePacket(Seq(1)))});
   EXPECT_TRUE(r.IsStreamJoined(2));
   EXPECT_EQ(r.GetNumFailedStreams(), 0u);
   EXPECT_EQ(r.GetNextStreamRetryTime(), CORVID_TIME_NEVER);

   // A failed stream that is no longer wanted is not retried.
   FakeProvider p2;
   p2.failing = {2};
   RecordingReceiver r2(MakeTestGeometry(), p2);
   r2.EnsureListenerSetUpdated();
   EXPECT_EQ(r2.panics.size(), 0u) << "stream 1 is open: not everything is silent";
   r2.interest = [](const BlockAddressSet& b) { return b.GetFirstCorner().GetToken(0) != 2; };
   r2.SetListenerSetDirty();
   r2.EnsureListenerSetUpdated();
   EXPECT_EQ(r2.GetNumFailedStreams(), 0u);
   r2.now += 10000000;
   r2.RetryFailedStreams();
   EXPECT_EQ(p2.requests, std::vector<uint8>({1, 2}));
}

TEST_F(ReceiverTest, ReceiverText)
{
   BitChord<256> wide;
   wide.SetBit(0);
   wide.SetBit(40);
   ASSERT_TRUE(_receiver.SetMulticastReceiverPageRoleIDsChord(7, wide).IsOK());
   _receiver.SetStreamIsPanicked(2, true);
   const std::vector<uint8> p = MakePacket(Seq(4), {1});
   _receiver.BeginUDPPacketReceivedBatch();
   _receiver.MulticastUDPPacketReceived(MakeData(p, 99));
   const String text = _receiver.ToString();
   _receiver.EndUDPPacketReceivedBatch();

   char expected[1024];
   snprintf(expected, sizeof(expected),
            "Receiver:  BaseIAP=[190.239.0.0:38000] systemKey=81 active=true config=0 inOp=0 updatePending=false\n"
            "sor 1 -> %p \nsor 2 -> %p (PANICKED!)\nsor 7 -> %p \n"
            "chr 1 -> 28\nchr 2 -> 1\nchr 7 -> 10000000001\n"
            "buf 16973825 -> %s\n",
            _provider.objects[1], _provider.objects[2], _provider.objects[7], MakeData(p, 99).ToString().Cstr());
   EXPECT_STREQ(text.Cstr(), expected);
}

/** More made-up kinds than the table holds (kind i: config i, set size i >> 8), kind i sent from sender(i). */
template <typename SenderOf>
std::vector<ReceivedMeterData> FloodOfKinds(uint64 expiry, SenderOf sender)
{
   std::vector<ReceivedMeterData> flood;
   for (uint32 i = 0; i < MAX_METER_PACKET_KINDS + 76; i++)
   {
      PacketFields s = Seq(1);
      s.configID = static_cast<uint8>(i);
      s.setSize = static_cast<uint8>(i >> 8);
      flood.push_back(MakeData(MakePacket(s), expiry, sender(i)));
   }
   return flood;
}

TEST_F(ReceiverTest, FloodsOfKindsAndSendersAreBounded)
{
   _receiver.Batch(FloodOfKinds(_receiver.now + 10,
                                [](uint32 i) { return IPAddressAndPort(IPAddress(0x0a000000 + (i % 300), 0), 5000); }));
   EXPECT_EQ(_receiver.deliveries.size(), MAX_METER_PACKET_KINDS);
   EXPECT_EQ(_receiver.GetNumHeldKinds(), MAX_METER_PACKET_KINDS);
   EXPECT_EQ(_receiver.GetNumClockSenders(), MAX_METER_CLOCK_SENDERS);

   // Known kinds and senders still get through; once the flood has gone stale there is room again.
   PacketFields known = Seq(2);
   _receiver.Batch({MakeData(MakePacket(known), _receiver.now + 10)});
   EXPECT_EQ(_receiver.deliveries.size(), MAX_METER_PACKET_KINDS + 1);
   _receiver.now += 10;
   _receiver.CheckForStaleUDPStreams();
   EXPECT_EQ(_receiver.GetNumHeldKinds(), 0u);
   PacketFields late = Seq(1);
   late.configID = 200;
   late.setSize = 7;
   const size_t before = _receiver.deliveries.size();
   _receiver.Batch({MakeData(MakePacket(late))});
   EXPECT_EQ(_receiver.deliveries.size(), before + 1);
}

TEST_F(ReceiverTest, OneAddressHoldsAShareOfTheClocksWhateverItsPorts)
{
   std::vector<ReceivedMeterData> flood;
   for (uint16 port = 0; port < 300; port++)
      flood.push_back(MakeData(MakePacket(Seq(1)), CORVID_TIME_NEVER, IPAddressAndPort(IPAddress(0x0a000001), port)));
   _receiver.Batch(flood);
   EXPECT_EQ(_receiver.GetNumClockSenders(), MAX_METER_CLOCK_SENDERS_PER_ADDRESS);
   _receiver.Batch({MakeData(MakePacket(Seq(2)), CORVID_TIME_NEVER, IPAddressAndPort(IPAddress(0x0a000002), 1))});
   EXPECT_EQ(_receiver.GetNumClockSenders(), MAX_METER_CLOCK_SENDERS_PER_ADDRESS + 1);
}

TEST_F(ReceiverTest, OneAddressHoldsAShareOfTheKindsWhateverItsPorts)
{
   // One host makes up more kinds than the table holds, from as many ports.
   _receiver.Batch(FloodOfKinds(CORVID_TIME_NEVER, [](uint32 i)
                                { return IPAddressAndPort(IPAddress(0x0a000001), static_cast<uint16>(i)); }));
   EXPECT_EQ(_receiver.GetNumHeldKinds(), MAX_METER_PACKET_KINDS_PER_ADDRESS);

   // Another host's kind still gets in; a kind it takes over counts against its share, not the first host's.
   PacketFields other = Seq(1);
   other.configID = 7;
   other.setSize = 200;
   PacketFields takenOver = Seq(2);
   takenOver.configID = 0;
   takenOver.setSize = 0;
   const size_t before = _receiver.deliveries.size();
   _receiver.Batch({MakeData(MakePacket(other), CORVID_TIME_NEVER, IPAddressAndPort(IPAddress(0x0a000002), 1)),
                    MakeData(MakePacket(takenOver), CORVID_TIME_NEVER, IPAddressAndPort(IPAddress(0x0a000002), 1))});
   EXPECT_EQ(_receiver.deliveries.size(), before + 2);
   EXPECT_EQ(_receiver.GetNumHeldKinds(), MAX_METER_PACKET_KINDS_PER_ADDRESS + 1);
   PacketFields fresh = Seq(1);
   fresh.configID = 1;
   fresh.setSize = 100;
   _receiver.Batch({MakeData(MakePacket(fresh), CORVID_TIME_NEVER, IPAddressAndPort(IPAddress(0x0a000001), 9))});
   EXPECT_EQ(_receiver.GetNumHeldKinds(), MAX_METER_PACKET_KINDS_PER_ADDRESS + 2)
       << "the first host got back the share of the kind taken over";
}

TEST_F(ReceiverTest, DamagedPacketsOfOneAddressPrintAFewLines)
{
   // A damaged compressed packet in each of 100 batches, from as many ports of one address, at one time of the
   // receiver's clock: a burst of lines; another address's still prints; some seconds later, lines again.
   PacketFields z = Seq(2);
   z.encoding = 'Z';
   auto damaged = [&](uint16 seq)
   {
      z.seq = seq;
      std::vector<uint8> p = MakePacket(z, std::vector<uint8>(300, 7));
      p[p.size() - 3] ^= 0xFF;
      return p;
   };
   auto countLines = [](const std::string& out)
   {
      size_t n = 0;
      for (size_t at = out.find("uncompress() failed"); at != std::string::npos;
           at = out.find("uncompress() failed", at + 1))
         n++;
      return n;
   };
   const LogCapture log; // the line saying how many were left out goes to the log
   testing::internal::CaptureStdout();
   for (uint16 i = 0; i < 100; i++)
      _receiver.Batch({MakeData(damaged(i), CORVID_TIME_NEVER, IPAddressAndPort(IPAddress(0x0a000001), 1000 + i))});
   EXPECT_EQ(countLines(testing::internal::GetCapturedStdout()), PEER_LOG_BURST);

   testing::internal::CaptureStdout();
   _receiver.Batch({MakeData(damaged(200), CORVID_TIME_NEVER, IPAddressAndPort(IPAddress(0x0a000002), 1000))});
   EXPECT_EQ(countLines(testing::internal::GetCapturedStdout()), 1u);

   _receiver.now += SecondsToMicros(10);
   testing::internal::CaptureStdout();
   for (uint16 i = 0; i < 100; i++)
      _receiver.Batch({MakeData(damaged(static_cast<uint16>(300 + i)), CORVID_TIME_NEVER,
                                IPAddressAndPort(IPAddress(0x0a000001), 1))});
   EXPECT_EQ(countLines(testing::internal::GetCapturedStdout()), PEER_LOG_BURST - 1);
   EXPECT_TRUE(log.Contains("90 log lines caused by 10.0.0.1 left out")) << log.text;
}

namespace
{

/** A provider that names the system whose streams it opens. */
class SenderProvider : public FakeProvider
{
public:
   explicit SenderProvider(const IPAddress& sender) : _sender(sender) {}
   IPAddress GetMeterStreamSender() const override { return _sender; }

private:
   IPAddress _sender;
};

} // namespace

// A system that changes its geometry again and again gets a new receiver with each change, and its streams flap: the
// lines still pass one rate of the sender's (a burst, then two a second), each line saying how many were left out
// before it, while another sender's lines pass a rate of their own.
TEST(UDPPacketReceiverTest, PanicLinesKeepOneRatePerSenderAcrossGeometries)
{
   LogCapture log;
   (void)SetConsoleLogLevel(LOG_LEVEL_INFO);
   static uint64 base = 0; // a later run in the same process goes on from where this one's clock ended
   base += 1000000000000ULL;
   uint64 now = base;
   size_t lines = 0;
   unsigned long long said = 0; // lines that the lines written say were left out
   const auto count = [&] { CountMeterStreamLines(log, lines, said); };

   SenderProvider provider(IPAddress(0x0a0000feULL));
   size_t changes = 0;
   for (int geometry = 0; geometry < 50; geometry++)
   {
      MeterGeometry g = MakeTestGeometry();
      g.SetSystemKey(SYSTEM_KEY + geometry);
      RecordingReceiver r(g, provider);
      r.now = now;
      r.EnsureListenerSetUpdated();
      ASSERT_EQ(r.GetNumJoinedStreams(), 2u);
      for (int i = 0; i < 20; i++) // 1000 changes in ten seconds, over the 50 geometries
      {
         now += 10000;
         r.now = now;
         r.SetStreamIsPanicked(static_cast<uint8>(1 + (i % 2)), ((i / 2) % 2) == 0);
         changes++;
      }
   }
   count();
   EXPECT_GE(lines, PEER_LOG_BURST + 9 * PEER_LOG_LINES_PER_SECOND);
   EXPECT_LE(lines, PEER_LOG_BURST + 10 * PEER_LOG_LINES_PER_SECOND + 1);
   EXPECT_GT(said, 0u);

   // Another system's streams are not held back by this one's rate.
   SenderProvider other(IPAddress(0x0a0000fdULL));
   {
      RecordingReceiver r(MakeTestGeometry(), other);
      r.now = now;
      r.EnsureListenerSetUpdated();
      const size_t before = lines;
      for (int i = 0; i < 5; i++) r.SetStreamIsPanicked(1, (i % 2) == 0);
      count();
      EXPECT_EQ(lines - before, 5u);
   }

   // A minute on, the next line of the first system says what is left to say: every change was written or counted.
   {
      RecordingReceiver r(MakeTestGeometry(), provider);
      r.now = now + 60000000;
      r.EnsureListenerSetUpdated();
      r.SetStreamIsPanicked(1, true);
      count();
   }
   EXPECT_EQ(lines + said, changes + 5 + 1);
}
