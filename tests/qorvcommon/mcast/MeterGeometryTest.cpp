// The meter geometry: stream locations, the 'mtgm' archive, equality and the text form.
#include <gtest/gtest.h>

#include "corvid/support/ByteOrder.h"
#include "corvid/util/CpuCeiling.h"
#include "qorvcommon/mcast/MeterGeometry.h"

using namespace qorvcommon;

namespace meter_geometry_test
{

using Addr = ControlPointAddress;

// Builds a block that varies only in its second token, from b0 to b1 inclusive, so Box(2, 7, 9)
// holds three addresses and Box(4, 0, 0) holds one.
BlockAddressSet Box(int32 a, int32 b0, int32 b1)
{
   return BlockAddressSet(Addr(a, b0), Addr(a, b1));
}

// Three blocks over two streams, with stream 3 first and last, so that table order differs from
// stream order. The arguments of each location are group, page, byte offset, number of values and
// bytes per value. The checks are EXPECT because a fatal assertion cannot be used in a function
// that returns a value.
MeterGeometry MakeGeometry()
{
   MeterGeometry g(IPAddressAndPort(IPAddress(0xbeef0000ULL, 0, 3), 38000), 0x51);
   EXPECT_TRUE(g.PutChunk(Box(2, 7, 9), MeterDataLocation(3, 1, 22, 3, 4)).IsOK());
   EXPECT_TRUE(g.PutChunk(Box(4, 0, 0), MeterDataLocation(1, 0, 40, 1, 2)).IsOK());
   EXPECT_TRUE(g.PutChunk(Box(5, 1, 2), MeterDataLocation(3, 2, 100, 2, 1)).IsOK());
   return g;
}

// Lists the keys as the table iterates them. Comparing two geometries ignores order, so tests that
// care about it compare these lists.
std::vector<BlockAddressSet> KeysInOrder(const MeterGeometry& g)
{
   std::vector<BlockAddressSet> ret;
   for (auto it = g.GetChunks().GetIterator(); it.HasCurrent(); it++) ret.push_back(it.CurrentKey());
   return ret;
}

// The stream number is added to the low 64 bits of the address and, separately, to the port, which
// is then folded into 20000 to 65535. In the last case 0xF0 + 0xFF carries out of the low half and
// leaves 0xEF, while 65500 + 255 = 65755, less 45536, plus 20000 gives 40219.
TEST(MeterGeometryTest, StreamLocationsFollowTheTarget)
{
   const struct
   {
      uint64 low;
      uint16 port;
      uint8 stream;
      uint64 expLow;
      uint16 expPort;
   } cases[] = {
       {0xbeef0000ULL, 38000, 0, 0xbeef0000ULL, 58000},  {0xbeef0000ULL, 38000, 255, 0xbeef00ffULL, 58255},
       {0xbeef0000ULL, 65535, 1, 0xbeef0001ULL, 40000},  // (65535 + 1) mod 45536 + 20000
       {0xFFFFFFFFFFFFFFFFULL, 38000, 1, 0, 58001},      // the low half wraps, the high half stays
       {0xFFFFFFFFFFFFFFF0ULL, 65500, 255, 0xEF, 40219}, // both wrap
   };
   for (const auto& tc : cases)
   {
      const MeterGeometry g(IPAddressAndPort(IPAddress(tc.low, 0xff00aa, 9), tc.port), 1);
      const IPAddressAndPort loc = g.GetMulticastStreamLocation(tc.stream);
      // The stream is cast for the message because a uint8 would be printed as a character.
      EXPECT_EQ(loc.GetIPAddress().GetLowBits(), tc.expLow) << int(tc.stream);
      EXPECT_EQ(loc.GetIPAddress().GetHighBits(), 0xff00aaULL);
      EXPECT_EQ(loc.GetIPAddress().GetInterfaceIndex(), 9u);
      EXPECT_EQ(loc.GetPort(), tc.expPort) << int(tc.stream);
   }

   // An invalid target address or port 0 gives the invalid location for every stream.
   for (const IPAddressAndPort& target :
        {IPAddressAndPort(invalidIP, 38000), IPAddressAndPort(IPAddress(0xbeef0000ULL, 0), 0)})
   {
      // One target has a bad address with a good port, the other a good address with port 0, so
      // either fault alone must be enough to give the invalid location.
      const MeterGeometry g(target, 1);
      for (const uint8 s : {0, 1, 255})
      {
         EXPECT_EQ(g.GetMulticastStreamLocation(s).GetIPAddress(), invalidIP);
         EXPECT_EQ(g.GetMulticastStreamLocation(s).GetPort(), 0);
      }
   }
}

TEST(MeterGeometryTest, ArchiveHasTheDocumentedPieces)
{
   const MeterGeometry g = MakeGeometry();
   Message msg;
   ASSERT_TRUE(g.SaveToArchive(msg).IsOK());
   EXPECT_EQ(msg.what, 0x6D74676Du);

   uint32 type = 0, count = 0;
   ASSERT_TRUE(msg.GetInfo("mg_mt", &type, &count).IsOK());
   EXPECT_EQ(type, 0x49506150u);
   EXPECT_EQ(count, 1u);
   const void* bytes = nullptr;
   uint32 numBytes = 0;
   ASSERT_TRUE(msg.FindData("mg_mt", 0x49506150u, 0, &bytes, &numBytes).IsOK());
   // The low half of the address is at offset 0 and the port takes the last two bytes, at offset
   // 20, both little-endian whatever the host's byte order.
   ASSERT_EQ(numBytes, 22u);
   EXPECT_EQ(LoadLittleEndian<uint64>(bytes), 0xbeef0000ULL);
   EXPECT_EQ(LoadLittleEndian<uint16>(static_cast<const uint8*>(bytes) + 20), 38000);

   int32 key = 0;
   ASSERT_TRUE(msg.FindInt32("mg_sk", key).IsOK());
   EXPECT_EQ(key, 0x51);

   ASSERT_TRUE(msg.GetInfo("mg_cps", &type, &count).IsOK());
   EXPECT_EQ(type, 0x63736932u); // 'csi2'
   EXPECT_EQ(count, 3u);
   ASSERT_TRUE(msg.GetInfo("mg_mdl", &type, &count).IsOK());
   EXPECT_EQ(type, 0x6D74646Cu); // 'mtdl'
   EXPECT_EQ(count, 3u);
   // Index 2 is the third block put in, (3, 2, 100, 2, 1). Group and page take one byte each, then
   // offset, number of values and bytes per value take two each, low byte first, so 100 is stored
   // as 100, 0.
   ASSERT_TRUE(msg.FindData("mg_mdl", 0x6D74646Cu, 2, &bytes, &numBytes).IsOK());
   ASSERT_EQ(numBytes, 8u);
   const uint8 expected[8] = {3, 2, 100, 0, 2, 0, 1, 0};
   EXPECT_EQ(memcmp(bytes, expected, 8), 0);

   MeterGeometry back;
   ASSERT_TRUE(back.SetFromArchive(msg).IsOK());
   EXPECT_TRUE(back == g);
   // Needed beside the equality check above, which would pass with the entries in another order.
   EXPECT_EQ(KeysInOrder(back), KeysInOrder(g)) << "the table keeps its order";
}

TEST(MeterGeometryTest, ReadingToleratesMissingAndShortPieces)
{
   const MeterGeometry g = MakeGeometry();
   Message msg;
   ASSERT_TRUE(g.SaveToArchive(msg).IsOK());

   // Without target and key: the invalid target with port 0 and key 0, still no error.
   Message bare(msg);
   ASSERT_TRUE(bare.RemoveName("mg_mt").IsOK());
   ASSERT_TRUE(bare.RemoveName("mg_sk").IsOK());
   // Starting from a filled geometry shows that missing fields are reset by the read; a default
   // one could not tell a reset from a field left alone.
   MeterGeometry back = g;
   ASSERT_TRUE(back.SetFromArchive(bare).IsOK());
   EXPECT_EQ(back.GetMulticastTarget(), IPAddressAndPort(invalidIP, 0));
   EXPECT_EQ(back.GetSystemKey(), 0);
   EXPECT_EQ(back.GetChunks().GetNumItems(), 3u);

   // A target of the wrong type is no target.
   Message wrongType(msg);
   ASSERT_TRUE(wrongType.RemoveName("mg_mt").IsOK());
   // The size is that of a real target, 22 bytes, so only the type code can make the reader turn
   // it down.
   uint8 raw[22] = {1};
   ASSERT_TRUE(wrongType.AddData("mg_mt", B_RAW_TYPE, raw, sizeof(raw)).IsOK());
   ASSERT_TRUE(back.SetFromArchive(wrongType).IsOK());
   EXPECT_EQ(back.GetMulticastTarget(), IPAddressAndPort(invalidIP, 0));

   // Four boxes against three locations: three entries.
   Message extraBox(msg);
   // Boxes and locations are paired by index, so the fourth box has no partner and is left out.
   ASSERT_TRUE(extraBox.AddFlat("mg_cps", Box(9, 1, 1)).IsOK());
   ASSERT_TRUE(back.SetFromArchive(extraBox).IsOK());
   EXPECT_EQ(back.GetChunks().GetNumItems(), 3u);

   // A 7-byte location ends the table there; a 10-byte one is read from its first 8 bytes.
   const uint8 ten[10] = {7, 6, 5, 0, 4, 0, 3, 0, 0xEE, 0xEE};
   // Only the middle location has the odd length. At 7 bytes the entry before it stays and the
   // sound one after it is not taken, leaving 1. At 10 bytes all three are taken, and the middle
   // one reads as group 7, page 6, offset 5, 4 values of 3 bytes, without the two 0xEE bytes.
   for (const uint32 len : {7u, 10u})
   {
      Message m;
      m.what = 0x12345678; // the what-code is not checked
      for (int i = 0; i < 3; i++)
      {
         ASSERT_TRUE(m.AddFlat("mg_cps", Box(i + 1, 0, 2)).IsOK());
         const uint32 n = (i == 1) ? len : 8;
         ASSERT_TRUE(m.AddData("mg_mdl", 0x6D74646C, ten, n).IsOK());
      }
      // Makes sure the message kept all three items in spite of their unequal sizes, so that a
      // shorter table below is the reader's doing.
      uint32 count = 0;
      ASSERT_TRUE(m.GetInfo("mg_mdl", nullptr, &count).IsOK());
      ASSERT_EQ(count, 3u);
      ASSERT_TRUE(back.SetFromArchive(m).IsOK());
      if (len == 7)
         EXPECT_EQ(back.GetChunks().GetNumItems(), 1u) << "a short location ends the table";
      else
      {
         ASSERT_EQ(back.GetChunks().GetNumItems(), 3u);
         EXPECT_EQ(*back.GetChunks().Get(Box(2, 0, 2)), MeterDataLocation(7, 6, 5, 4, 3));
      }
   }
}

TEST(MeterGeometryTest, EqualBoxesShareOneEntry)
{
   // The boxes arrive as 1, 2, 1. The third pair replaces the location stored under the first key
   // but adds no entry and does not move that key behind box 2.
   Message m;
   const uint8 first[8] = {1, 1, 0, 0, 1, 0, 1, 0};
   const uint8 second[8] = {2, 2, 0, 0, 2, 0, 2, 0};
   ASSERT_TRUE(m.AddFlat("mg_cps", Box(1, 0, 0)).IsOK());
   ASSERT_TRUE(m.AddData("mg_mdl", 0x6D74646C, first, 8).IsOK());
   ASSERT_TRUE(m.AddFlat("mg_cps", Box(2, 0, 0)).IsOK());
   ASSERT_TRUE(m.AddData("mg_mdl", 0x6D74646C, first, 8).IsOK());
   ASSERT_TRUE(m.AddFlat("mg_cps", Box(1, 0, 0)).IsOK());
   ASSERT_TRUE(m.AddData("mg_mdl", 0x6D74646C, second, 8).IsOK());
   MeterGeometry g;
   ASSERT_TRUE(g.SetFromArchive(m).IsOK());
   ASSERT_EQ(g.GetChunks().GetNumItems(), 2u);
   EXPECT_EQ(KeysInOrder(g)[0], Box(1, 0, 0)) << "the first key keeps its place";
   EXPECT_EQ(*g.GetChunks().Get(Box(1, 0, 0)), MeterDataLocation(2, 2, 0, 2, 2));
}

TEST(MeterGeometryTest, EqualityIgnoresOrderButNotTheTarget)
{
   const MeterGeometry a = MakeGeometry();
   MeterGeometry b(a.GetMulticastTarget(), a.GetSystemKey());
   const std::vector<BlockAddressSet> keys = KeysInOrder(a);
   // Fills b from a in reverse, so the two hold the same entries in opposite order.
   for (auto k = keys.rbegin(); k != keys.rend(); ++k) ASSERT_TRUE(b.PutChunk(*k, *a.GetChunks().Get(*k)).IsOK());
   EXPECT_TRUE(a == b);

   // Each variant below starts again from b and differs from it in one respect only, so a failure
   // names the part that the comparison missed.
   MeterGeometry c = b;
   c.SetMulticastTarget(IPAddressAndPort(IPAddress(0xbeef0000ULL, 0, 4), 38000));
   EXPECT_FALSE(a == c) << "another interface index";
   c = b;
   c.SetSystemKey(0x52);
   EXPECT_FALSE(a == c);
   c = b;
   // The key is already in the table, so the number of entries stays 3 and only bytesPerValue
   // changes, from 4 to 5.
   ASSERT_TRUE(c.PutChunk(keys[0], MeterDataLocation(3, 1, 22, 3, 5)).IsOK());
   EXPECT_FALSE(a == c) << "another location";
   c = b;
   ASSERT_TRUE(c.PutChunk(Box(8, 0, 0), MeterDataLocation()).IsOK());
   EXPECT_FALSE(a == c) << "one more entry";
}

TEST(MeterGeometryTest, TextsListEntriesThenStreams)
{
   EXPECT_EQ(MeterDataLocation(3, 1, 22, 3, 65535).ToString(),
             "MeterDataLocation:  group=3 page=1 byteOffset=22 numValues=3 bytesPerValue=65535");

   // The text shows tokens counted from 1, so Box(2, 7, 9) appears as [3 8-10], and a one-address
   // block appears without a range. The key -2 is printed as unsigned 32-bit, 4294967294. Streams
   // come in ascending order, each once, although two blocks use stream 3 and it comes first in
   // the table.
   MeterGeometry g = MakeGeometry();
   g.SetMulticastTarget(IPAddressAndPort(IPAddress(0xbeef0000ULL, 0), 38000));
   g.SetSystemKey(-2);
   const char* expected = "MeterGeometry:  MulticastTarget is [190.239.0.0:38000], SystemKey is 4294967294\n"
                          "   [3 8-10] -> [MeterDataLocation:  group=3 page=1 byteOffset=22 numValues=3 "
                          "bytesPerValue=4]\n"
                          "   [5] -> [MeterDataLocation:  group=1 page=0 byteOffset=40 numValues=1 "
                          "bytesPerValue=2]\n"
                          "   [6 2-3] -> [MeterDataLocation:  group=3 page=2 byteOffset=100 numValues=2 "
                          "bytesPerValue=1]\n"
                          "  Multicast group #1 is at location 190.239.0.1:58001\n"
                          "  Multicast group #3 is at location 190.239.0.3:58003\n";
   EXPECT_STREQ(g.ToString().Cstr(), expected);
}

} // namespace meter_geometry_test

namespace meter_geometry_test
{

/** An archive of numBlocks one-address blocks spread over numStreams streams (block i in stream i % numStreams). */
Message BoundsArchive(uint32 numBlocks, uint32 numStreams, int32 systemKey = 0x51)
{
   // The number of streams must not be 0, as it is a divisor, and must fit a uint8 for the streams
   // to stay distinct.
   MeterGeometry g(IPAddressAndPort(IPAddress(0xbeef0000ULL, 0), 38000), systemKey);
   // Every block needs a key of its own, or the table would hold fewer than numBlocks. The second
   // token runs to 29999 and then the first moves on: block 29999 is Box(1, 29999, 29999) and
   // block 30000 is Box(2, 0, 0).
   for (uint32 i = 0; i < numBlocks; i++)
      EXPECT_TRUE(g.PutChunk(Box(1 + static_cast<int32>(i / 30000), static_cast<int32>(i % 30000),
                                 static_cast<int32>(i % 30000)),
                             MeterDataLocation(static_cast<uint8>(i % numStreams), 1, 22, 1, 1))
                      .IsOK());
   Message m;
   EXPECT_TRUE(g.SaveToArchive(m).IsOK());
   return m;
}

// What a geometry read from outside may hold is bounded by blocks and by streams, and its reading by the reader's
// ceiling of processor time; a geometry past any is refused whole and the one held before stays, and a refusal by
// blocks costs one look at the archive.
TEST(MeterGeometryTest, ArchivesPastTheBoundsAreRefusedAndTheGeometryStays)
{
   // The cases sit at each bound and one past it. Where the stream bound is passed, there are as
   // many blocks as streams, the fewest that can do it.
   const struct
   {
      uint32 blocks;
      uint32 streams;
      uint64 ceilingNanos;
      bool refused;
   } cases[] = {
       {2, 2, MESSAGE_THREAD_CPU_CEILING_NANOS, false},
       {MAX_METER_GEOMETRY_BLOCKS, MAX_METER_GEOMETRY_STREAMS, MESSAGE_THREAD_CPU_CEILING_NANOS, false},
       {MAX_METER_GEOMETRY_BLOCKS + 1, 1, DEFAULT_CPU_CEILING_NANOS, true},
       {MAX_METER_GEOMETRY_STREAMS + 1, MAX_METER_GEOMETRY_STREAMS + 1, DEFAULT_CPU_CEILING_NANOS, true},
       {254, 254, DEFAULT_CPU_CEILING_NANOS, true},
       {100000, 1, DEFAULT_CPU_CEILING_NANOS, true},
       {MAX_METER_GEOMETRY_BLOCKS, 2, 1, true}, // within the bounds, past a ceiling of a nanosecond
       {2, 2, 1, false},                        // too few blocks to read the clock at all
   };
   for (const auto& tc : cases)
   {
      const std::string label = std::to_string(tc.blocks) + " blocks in " + std::to_string(tc.streams) +
                                " streams, ceiling " + std::to_string(tc.ceilingNanos);
      // The archive's key 0x77 differs from the 0x51 of the geometry held before, so even a
      // refusal that took over just the key would show.
      const Message archive = BoundsArchive(tc.blocks, tc.streams, 0x77);
      MeterGeometry g = MakeGeometry();
      // Only the read lies between the two clock readings; building the archive, which is far more
      // work for large cases, is left out.
      const uint64 before = GetThreadCpuTime64();
      const status_t ret = g.SetFromArchive(archive, tc.ceilingNanos);
      const uint64 spent = GetThreadCpuTime64() - before;
      if (tc.refused)
      {
         EXPECT_EQ(ret, B_METER_GEOMETRY_TOO_LARGE) << label;
         // The comparison is with a newly built geometry rather than a copy taken earlier, since a
         // copy shares the table and would change along with it if the table were written in
         // place.
         EXPECT_EQ(g, MakeGeometry()) << label << ": the geometry held before stays";
         // Refusals by streams or by the ceiling are not timed, because they may come after blocks
         // have been read.
         if (tc.blocks > MAX_METER_GEOMETRY_BLOCKS)
            EXPECT_LT(spent, 2000000u) << label << ": refused before its blocks are read";
      }
      else
      {
         EXPECT_TRUE(ret.IsOK()) << label;
         EXPECT_EQ(g.GetChunks().GetNumItems(), tc.blocks) << label;
         EXPECT_EQ(g.CountStreams(), tc.streams) << label;
         EXPECT_EQ(g.GetSystemKey(), 0x77) << label;
      }
   }
}

// Copies share one table until one of them changes it; the others keep what they had.
TEST(MeterGeometryTest, CopiesShareTheTableUntilOneChanges)
{
   // Both ways of copying are covered: b is copy-constructed, while c exists first and is then
   // assigned.
   const MeterGeometry a = MakeGeometry();
   MeterGeometry b = a;
   MeterGeometry c;
   c = a;
   EXPECT_TRUE(b.SharesChunksWith(a));
   EXPECT_TRUE(c.SharesChunksWith(a));
   EXPECT_EQ(&b.GetChunks(), &a.GetChunks());

   // The new key makes b take a table of its own before the change, so b goes to 4 entries while a
   // and c stay at 3.
   ASSERT_TRUE(b.PutChunk(Box(9, 0, 0), MeterDataLocation(1, 1, 22, 1, 1)).IsOK());
   EXPECT_FALSE(b.SharesChunksWith(a));
   EXPECT_EQ(a.GetChunks().GetNumItems(), 3u);
   EXPECT_EQ(c.GetChunks().GetNumItems(), 3u);
   EXPECT_EQ(b.GetChunks().GetNumItems(), 4u);
   EXPECT_EQ(a, c);
   EXPECT_NE(a, b);

   // A geometry read again replaces its table; copies taken before keep the old one.
   Message archive;
   ASSERT_TRUE(b.SaveToArchive(archive).IsOK());
   // Here c still shares its table with a. The read must give c a new table and not refill the
   // shared one, or a would grow to 4 entries too.
   ASSERT_TRUE(c.SetFromArchive(archive).IsOK());
   EXPECT_EQ(c, b);
   EXPECT_EQ(a.GetChunks().GetNumItems(), 3u);
   EXPECT_EQ(a, MakeGeometry());
}

} // namespace meter_geometry_test
