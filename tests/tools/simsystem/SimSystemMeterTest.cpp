// The meter streams of the simulated system: packet layout, stream locations, and the packets a client on the
// other end of a veth pair receives.
#include <cstdint>
#include <gtest/gtest.h>
#include <zlib.h>

#include "SimTestSupport.h"
#include "simsystem/SimMeterGeometry.h"

using namespace simsystem_test;
using corvid_test::Checks;
using corvid_test::SimSystemFixture;

// The base has a low half of all ones, so adding any stream number above 0 wraps it: 255 gives 254
// and 1 gives 0. The high half and the interface index must come through unchanged.
TEST(SimMeterGeometryTest, StreamLocationsFollowTheTarget)
{
   const IPAddress base(0xFFFFFFFFFFFFFFFFULL, 0x1234, 7);
   // For the target port 38000 the stream ports lie 20000 higher, plus the stream number: 58000
   // for stream 0 and 58255 for stream 255. The last row covers the top of the port range, where a
   // plain sum would no longer fit in 16 bits.
   const struct
   {
      uint16 targetPort;
      uint8 stream;
      uint16 port;
      uint64 low;
   } cases[] = {
       {38000, 0, 58000, 0xFFFFFFFFFFFFFFFFULL},
       {38000, 255, 58255, 254},
       {65535, 1, 40000, 0},
   };
   for (const auto& tc : cases)
   {
      const SimMeterGeometry g(IPAddressAndPort(base, tc.targetPort), 5);
      const IPAddressAndPort loc = g.GetStreamLocation(tc.stream);
      EXPECT_EQ(loc.GetPort(), tc.port) << "stream " << int(tc.stream);
      EXPECT_EQ(loc.GetIPAddress().GetLowBits(), tc.low) << "low half wraps without carrying";
      EXPECT_EQ(loc.GetIPAddress().GetHighBits(), 0x1234u);
      EXPECT_EQ(loc.GetIPAddress().GetInterfaceIndex(), 7u);
   }
   // A target without a port or without a valid address must not be turned into a location that
   // looks usable, whatever the stream number.
   EXPECT_EQ(SimMeterGeometry(IPAddressAndPort(base, 0), 5).GetStreamLocation(3).GetPort(), 0) << "port 0 target";
   EXPECT_EQ(SimMeterGeometry(IPAddressAndPort(invalidIP, 38000), 5).GetStreamLocation(3).GetIPAddress(), invalidIP);
}

// Builds a packet, reads its header back and recovers the payload, once plain and once compressed.
TEST(SimMeterGeometryTest, PacketsCarryTheirHeaderAndPayload)
{
   // The fields get different values, and the clock eight different bytes, so a swapped field or
   // byte order would show. The system ID has its top bit set, to catch a signed conversion.
   SimMeterHeader h;
   h.systemID = 0x80000001;
   h.configID = 3;
   h.meterStreamID = 4;
   h.packetRoleID = 5;
   h.packetSetSize = 6;
   h.packetSeqNum = 65535;
   h.period = 20;
   h.sysClock = 0x0102030405060708ULL;
   std::vector<uint8> payload(300);
   // The short repeating pattern is there so that the compressed packet really comes out smaller.
   for (size_t i = 0; i < payload.size(); i++) payload[i] = static_cast<uint8>(i % 7);

   for (const bool compressed : {false, true})
   {
      h.compressed = compressed;
      const ByteBufferRef p = BuildMeterPacket(h, payload.data(), static_cast<uint32>(payload.size()));
      ASSERT_NE(p(), nullptr);
      SimMeterHeader back;
      ASSERT_TRUE(ReadMeterHeader(p()->GetBuffer(), p()->GetNumBytes(), back).IsOK());
      // The first byte alone tells the two forms apart; a reader has to look at it before it
      // touches the payload.
      EXPECT_EQ(p()->GetBuffer()[0], compressed ? 'Z' : 'G');
      EXPECT_EQ(back.compressed, compressed);
      EXPECT_EQ(back.systemID, h.systemID);
      EXPECT_EQ(back.configID, h.configID);
      EXPECT_EQ(back.meterStreamID, h.meterStreamID);
      EXPECT_EQ(back.packetRoleID, h.packetRoleID);
      EXPECT_EQ(back.packetSetSize, h.packetSetSize);
      EXPECT_EQ(back.packetSeqNum, h.packetSeqNum);
      EXPECT_EQ(back.period, h.period);
      EXPECT_EQ(back.sysClock, h.sysClock);
      // Ten bytes of slack let a payload that comes out slightly too long be seen as a difference
      // in length.
      std::vector<uint8> data(payload.size() + 10);
      // On the way in this is the room in the buffer; uncompress replaces it with the number of
      // bytes written.
      uLongf n = data.size();
      if (compressed)
      {
         // The header stays uncompressed in both forms, so inflating starts right behind it.
         ASSERT_EQ(
             uncompress(data.data(), &n, p()->GetBuffer() + METER_HEADER_SIZE, p()->GetNumBytes() - METER_HEADER_SIZE),
             Z_OK);
         EXPECT_LT(p()->GetNumBytes(), METER_HEADER_SIZE + payload.size()) << "a repetitive payload shrinks";
      }
      else
      {
         n = p()->GetNumBytes() - METER_HEADER_SIZE;
         memcpy(data.data(), p()->GetBuffer() + METER_HEADER_SIZE, n);
      }
      // Cut to the size actually recovered, so the comparison covers the length as well as the
      // bytes.
      data.resize(n);
      EXPECT_EQ(data, payload);
   }

   // Short packets and wrong magic bytes are refused.
   uint8 bytes[METER_HEADER_SIZE];
   WriteMeterHeader(h, bytes);
   SimMeterHeader back;
   // One byte less than a full header, the closest length that has to be refused.
   EXPECT_EQ(ReadMeterHeader(bytes, METER_HEADER_SIZE - 1, back), B_BAD_DATA);
   bytes[1] = 'X';
   EXPECT_EQ(ReadMeterHeader(bytes, METER_HEADER_SIZE, back), B_BAD_DATA);
   // The second byte is put right before the first is spoiled, so each refusal is due to one wrong
   // byte.
   bytes[1] = 'M';
   bytes[0] = 'Q';
   EXPECT_EQ(ReadMeterHeader(bytes, METER_HEADER_SIZE, back), B_BAD_DATA);
}

namespace
{

// A receiver of one stream on cv1.
struct StreamReceiver
{
   // Left open to users of the struct, because the compression test reads raw packets from it.
   ConstSocketRef socket;

   // Finds the stream's port and group from the same geometry the system uses. Failed steps are
   // recorded in the checks, and the object is still built.
   StreamReceiver(Checks& c, const SimSystemConfig& config, uint8 stream)
   {
      const SimMeterGeometry g(IPAddressAndPort(config.meterBaseAddress, config.meterBasePort), config.systemKey);
      const IPAddressAndPort loc = g.GetStreamLocation(stream);
      socket = CreateUDPSocket();
      c.Expect(BindUDPSocket(socket, loc.GetPort(), nullptr, invalidIP, true).IsOK(), "bind the stream port");
      // A read that finds nothing must return at once, or Collect could hang past its deadline.
      c.Expect(SetSocketBlockingEnabled(socket, false).IsOK(), "non-blocking");
      c.Expect(AddSocketToMulticastGroup(socket, GroupOnClientSide(loc.GetIPAddress())).IsOK(), "join the stream");
   }

   // The headers of the packets that arrive within timeoutMs (and the size of the last one); with `enough` given,
   // the wait ends once that many came (a generous timeoutMs then costs nothing on a machine that keeps up).
   std::vector<SimMeterHeader> Collect(int timeoutMs, uint32* optLastSize = nullptr, size_t enough = SIZE_MAX)
   {
      std::vector<SimMeterHeader> ret;
      // A steady clock, so a change of the system time cannot stretch or cut the wait.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
      uint8 buf[2048];
      while ((std::chrono::steady_clock::now() < deadline) && (ret.size() < enough))
      {
         // Waiting in slices of 10 ms brings the loop back to its deadline even when nothing
         // arrives.
         if (!corvid_test::WaitReadable(socket, 10)) continue;
         const int32 n = ReceiveDataUDP(socket, buf, sizeof(buf), false);
         SimMeterHeader h;
         // Failed reads and packets without a valid header are passed over and do not count
         // towards the number wanted.
         if ((n > 0) && ReadMeterHeader(buf, static_cast<uint32>(n), h).IsOK())
         {
            ret.push_back(h);
            if (optLastSize) *optLastSize = static_cast<uint32>(n);
         }
      }
      // May hold fewer packets than asked for, or none, if the time ran out; callers check the
      // size.
      return ret;
   }
};

} // namespace

// Listens to one data stream and the clock stream, then stops and restarts the meters.
TEST(SimSystemMeterTest, StreamsArriveWithIncreasingSequenceNumbers)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          SimSystemConfig config = MakeTestConfig();
          config.meterStreams = 2;
          SimSystemFixture sim;
          c.Expect(sim.StartInProcess(config).IsOK(), "start");
          // The receivers join after the system started, so the first packet can have any sequence
          // number; the checks below compare neighbours.
          StreamReceiver data(c, config, 1), clock(c, config, CLOCK_STREAM);
          uint32 size = 0;
          const std::vector<SimMeterHeader> packets = data.Collect(10000, &size, 5);
          c.Expect(packets.size() >= 5, "packets of stream 1 arrive: " + std::to_string(packets.size()));
          for (size_t i = 0; i < packets.size(); i++)
          {
             const SimMeterHeader& h = packets[i];
             c.Expect(!h.compressed && (h.systemID == static_cast<uint32>(config.systemKey)) &&
                          (h.meterStreamID == 1) && (h.packetRoleID == 1) && (h.period == 10),
                      "header of packet " + std::to_string(i));
             // The cast keeps the difference in 16 bits, so the step from 65535 to 0 also counts
             // as 1. A lost packet would fail this check.
             if (i > 0)
                c.Expect(static_cast<uint16>(h.packetSeqNum - packets[i - 1].packetSeqNum) == 1,
                         "next sequence number");
             if (i > 0) c.Expect(h.sysClock > packets[i - 1].sysClock, "the clock advances");
          }
          // Two bytes per value behind the header; this is the size of the last packet collected.
          c.Expect(size == METER_HEADER_SIZE + 2u * config.valuesPerStream, "one block of two-byte values");
          const std::vector<SimMeterHeader> clocks = clock.Collect(10000, nullptr, 1);
          c.Expect(!clocks.empty() && (clocks[0].meterStreamID == CLOCK_STREAM) && (clocks[0].packetRoleID == 0),
                   "the clock stream");

          // Stopped meters send nothing, the clock included; started again, they carry on. What was already on its
          // way may come late on a busy machine: quiet windows are looked for until one comes.
          sim.GetSystem()->SetMetersRunning(false);
          bool stopped = false;
          // The clock is looked at once the data stream has been quiet for 200 ms. Packets left in
          // either socket are drained by the failed rounds, so a later round can come up empty.
          for (int i = 0; (i < 50) && !stopped; i++) stopped = data.Collect(200).empty() && clock.Collect(50).empty();
          c.Expect(stopped, "stopped");
          sim.GetSystem()->SetMetersRunning(true);
          // One packet is enough, and the wait ends as soon as it comes.
          c.Expect(!data.Collect(10000, nullptr, 1).empty(), "running again");
       });
}

// Reads the socket directly, since Collect returns headers and this needs the payload.
TEST(SimSystemMeterTest, CompressedStreamsInflateToTheirBlocks)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          SimSystemConfig config = MakeTestConfig();
          config.compressMeters = true;
          // Gives a block of 400 bytes, the size expected after inflating.
          config.valuesPerStream = 200;
          SimSystemFixture sim;
          c.Expect(sim.StartInProcess(config).IsOK(), "start");
          StreamReceiver data(c, config, 0);
          uint8 buf[2048];
          bool seen = false;
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while ((std::chrono::steady_clock::now() < deadline) && !seen)
          {
             if (!corvid_test::WaitReadable(data.socket, 10)) continue;
             const int32 n = ReceiveDataUDP(data.socket, buf, sizeof(buf), false);
             // Skips failed reads and packets with no payload. The header size is cast to signed
             // because a negative count compared as unsigned would look large.
             if (n <= static_cast<int32>(METER_HEADER_SIZE)) continue;
             seen = true;
             c.Expect(buf[0] == 'Z', "compressed");
             // Much larger than the 400 bytes expected, so a block that is too long shows up as a
             // wrong size.
             std::vector<uint8> out(4096);
             uLongf outSize = out.size();
             c.Expect(uncompress(out.data(), &outSize, buf + METER_HEADER_SIZE,
                                 static_cast<uLong>(n) - METER_HEADER_SIZE) == Z_OK,
                      "inflates");
             c.Expect(outSize == 400, "to the block's 200 two-byte values");
          }
          // Needed because the checks inside the loop never run if no packet comes.
          c.Expect(seen, "a compressed packet arrived");
       });
}
