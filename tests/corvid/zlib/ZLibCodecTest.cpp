#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "corvid/dataio/ByteBufferDataIO.h"
#include "corvid/support/ByteOrder.h"
#include "corvid/zlib/ZLibUtilityFunctions.h"

using namespace corvid;

namespace
{

std::vector<uint8> Bytes(const ByteBufferRef& b)
{
   return b() ? std::vector<uint8>(b()->GetBuffer(), b()->GetBuffer() + b()->GetNumBytes()) : std::vector<uint8>();
}

// Compressible but not trivial test data.
std::vector<uint8> MakeData(uint32 n, uint32 seed)
{
   std::vector<uint8> v(n);
   uint32 x = seed;
   for (uint32 i = 0; i < n; i++)
   {
      x = x * 1103515245 + 12345;
      v[i] = static_cast<uint8>("corvid zlib block "[(x >> 16) % 18]);
   }
   return v;
}

// A block with its size field changed by delta.
std::vector<uint8> WithSizeDelta(std::vector<uint8> block, int32 delta)
{
   StoreLittleEndian<uint32>(block.data() + 4, LoadLittleEndian<uint32>(block.data() + 4) + delta);
   return block;
}

// Reads from a memory stream without offering to seek, as a socket would.
class OneWayDataIO : public DataIO
{
public:
   explicit OneWayDataIO(DataIO& inner) : _inner(inner) {}
   int32 Read(void* buffer, uint32 size) override
   {
      _largestRead = std::max(_largestRead, size);
      return _inner.Read(buffer, size);
   }
   int32 Write(const void* buffer, uint32 size) override { return _inner.Write(buffer, size); }
   void FlushOutput() override {}
   void Shutdown() override {}
   const ConstSocketRef& GetReadSelectSocket() const override { return _inner.GetReadSelectSocket(); }
   const ConstSocketRef& GetWriteSelectSocket() const override { return _inner.GetWriteSelectSocket(); }
   uint32 _largestRead = 0;

private:
   DataIO& _inner;
};

ByteBufferDataIO MemoryStream(const std::vector<uint8>& content = {})
{
   return ByteBufferDataIO(GetByteBufferFromPool(static_cast<uint32>(content.size()), content.data()));
}

} // namespace

TEST(ZLibCodecTest, BlockFormatByteForByte)
{
   ZLibCodec codec(6);
   const uint8* abc = reinterpret_cast<const uint8*>("abc");
   EXPECT_EQ(Bytes(codec.Deflate(abc, 3, true)), (std::vector<uint8>{0x63, 0x69, 0x6C, 0x7A, 0x03, 0, 0, 0, 0x78, 0x9c,
                                                                     0x4a, 0x4c, 0x4a, 0x06, 0, 0, 0, 0xff, 0xff}));
   // A dependent block continues the stream: no zlib header, and it can refer back to the first block.
   EXPECT_EQ(Bytes(codec.Deflate(reinterpret_cast<const uint8*>("abcabc"), 6, false)),
             (std::vector<uint8>{0x62, 0x69, 0x6C, 0x7A, 0x06, 0, 0, 0, 0x4a, 0x04, 0x23, 0, 0, 0, 0, 0xff, 0xff}));

   // Reserved room around the block is left to the caller.
   ByteBufferRef framed = codec.Deflate(abc, 3, true, 5, 3);
   ASSERT_TRUE(framed());
   EXPECT_EQ(framed()->GetNumBytes(), 5u + 19u + 3u);
   EXPECT_EQ(LoadLittleEndian<uint32>(framed()->GetBuffer() + 5), ZLIB_CODEC_HEADER_INDEPENDENT);

   bool independent = false;
   EXPECT_EQ(codec.GetInflatedSize(framed()->GetBuffer() + 5, 19, &independent), 3);
   EXPECT_TRUE(independent);
   EXPECT_EQ(codec.GetInflatedSize(framed()->GetBuffer() + 5, 7), -1);
   EXPECT_EQ(codec.GetInflatedSize(abc, 3), -1);

   EXPECT_EQ(ZLibCodec(42).GetCompressionLevel(), 9);
   EXPECT_EQ(ZLibCodec(-3).GetCompressionLevel(), 0);
}

TEST(ZLibCodecTest, DependentAndIndependentBlocks)
{
   const std::vector<uint8> a = MakeData(5000, 1), b = MakeData(7000, 2);
   ZLibCodec writer(9);
   const std::vector<uint8> blockA = Bytes(writer.Deflate(a.data(), 5000, false));
   const std::vector<uint8> blockB = Bytes(writer.Deflate(b.data(), 7000, false));
   ASSERT_FALSE(blockA.empty() || blockB.empty());

   ZLibCodec reader(1);
   EXPECT_EQ(Bytes(reader.Inflate(blockA.data(), (uint32)blockA.size())), a);
   EXPECT_EQ(Bytes(reader.Inflate(blockB.data(), (uint32)blockB.size())), b);

   ZLibCodec fresh;
   EXPECT_FALSE(fresh.Inflate(blockB.data(), (uint32)blockB.size())());

   // An independent block inflates with any codec, whatever came before.
   const std::vector<uint8> blockC = Bytes(writer.Deflate(b.data(), 7000, true));
   EXPECT_EQ(Bytes(fresh.Inflate(blockC.data(), (uint32)blockC.size())), b);
   ByteBuffer out;
   EXPECT_EQ(ZLibCodec(3).Inflate(blockC.data(), (uint32)blockC.size(), out), B_NO_ERROR);
   EXPECT_EQ(out.GetNumBytes(), 7000u);

   // Level 0 stores: still a valid block.
   const std::vector<uint8> stored = Bytes(DeflateByteBuffer(a.data(), 5000, 0));
   EXPECT_GT(stored.size(), 5000u);
   EXPECT_EQ(Bytes(InflateByteBuffer(stored.data(), (uint32)stored.size(), 5000)), a);
   EXPECT_FALSE(DeflateByteBuffer(a.data(), 5000, 10)());
   EXPECT_FALSE(DeflateByteBuffer(a.data(), 5000, -1)());
}

TEST(ZLibCodecTest, ResetInflateStreamStartsAFreshStream)
{
   const std::vector<uint8> a = MakeData(5000, 1), b = MakeData(5000, 1);
   ZLibCodec writer1(6), writer2(6);
   const std::vector<uint8> first1 = Bytes(writer1.Deflate(a.data(), 5000, false));
   const std::vector<uint8> second1 = Bytes(writer1.Deflate(b.data(), 5000, false)); // refers back to first1
   const std::vector<uint8> first2 = Bytes(writer2.Deflate(b.data(), 5000, false));  // starts its own stream
   ASSERT_FALSE(first1.empty() || second1.empty() || first2.empty());
   ASSERT_LT(second1.size(), first2.size());

   ZLibCodec reader;
   EXPECT_EQ(Bytes(reader.Inflate(first1.data(), (uint32)first1.size())), a);
   // A dependent block that starts a stream does not read right against another stream's history...
   EXPECT_NE(Bytes(reader.Inflate(first2.data(), (uint32)first2.size())), b);
   // ... until the history is dropped.
   EXPECT_EQ(reader.ResetInflateStream(), B_NO_ERROR);
   EXPECT_EQ(Bytes(reader.Inflate(first2.data(), (uint32)first2.size())), b);
   // A continuation block read after a reset has nothing to refer back to: refused, never inflated wrongly.
   EXPECT_EQ(reader.ResetInflateStream(), B_NO_ERROR);
   EXPECT_FALSE(reader.Inflate(second1.data(), (uint32)second1.size())());
}

TEST(ZLibCodecTest, SizeFieldMustBeTrue)
{
   const std::vector<uint8> data = MakeData(3000, 3);
   const std::vector<uint8> block = Bytes(DeflateByteBuffer(data.data(), 3000, 6));
   ASSERT_FALSE(block.empty());
   ZLibCodec codec;
   ByteBuffer out;
   EXPECT_EQ(codec.Inflate(block.data(), (uint32)block.size(), out), B_NO_ERROR);

   // Neither more nor fewer bytes than stated are accepted.
   for (int32 delta : {1, -1, -2999})
   {
      const std::vector<uint8> bad = WithSizeDelta(block, delta);
      EXPECT_FALSE(codec.Inflate(bad.data(), (uint32)bad.size())()) << delta;
      EXPECT_EQ(codec.Inflate(bad.data(), (uint32)bad.size(), out), B_ZLIB_ERROR) << delta;
   }

   // A size field near the format's limit is not trusted with memory: it fails once the data runs out.
   const std::vector<uint8> huge = WithSizeDelta(block, 0x7FFFF000 - 3000);
   EXPECT_EQ(codec.Inflate(huge.data(), (uint32)huge.size(), out), B_ZLIB_ERROR);
   EXPECT_LT(out.GetNumAllocatedBytes(), 1u << 20);

   // The caller's limit refuses larger blocks before inflating; the format refuses 2 GiB and more.
   EXPECT_EQ(codec.Inflate(block.data(), (uint32)block.size(), out, 2999), B_INFLATED_SIZE_OVER_LIMIT);
   EXPECT_EQ(codec.Inflate(block.data(), (uint32)block.size(), out, 3000), B_NO_ERROR);
   EXPECT_EQ(codec.Inflate(WithSizeDelta(block, 0x80000000 - 3000).data(), (uint32)block.size(), out), B_BAD_ARGUMENT);
   EXPECT_FALSE(InflateByteBuffer(block.data(), (uint32)block.size(), 100)());

   // Damaged data and junk after the block fail cleanly.
   std::vector<uint8> damaged = block;
   for (size_t i = 10; i < damaged.size(); i += 7) damaged[i] ^= 0x5A;
   EXPECT_FALSE(codec.Inflate(damaged.data(), (uint32)damaged.size())());
   std::vector<uint8> trailing = block;
   trailing.insert(trailing.end(), {1, 2, 3, 4, 5, 6, 7, 8});
   EXPECT_FALSE(ZLibCodec().Inflate(trailing.data(), (uint32)trailing.size())());
   EXPECT_EQ(codec.Inflate(nullptr, 10, out), B_BAD_ARGUMENT);
}

TEST(ZLibCodecTest, StreamsConsumeOnlyTheirBlock)
{
   const std::vector<uint8> big = MakeData(200000, 4), small = MakeData(300, 5);

   // Two blocks and a trailer in one stream: one streamed, one made in memory.
   ByteBufferDataIO compressed = MemoryStream();
   {
      ByteBufferDataIO rawBig = MemoryStream(big);
      ZLibCodec writer(6);
      ASSERT_EQ(writer.ReadAndDeflateAndWrite(rawBig, compressed, true, 200000), B_NO_ERROR);
      const std::vector<uint8> smallBlock = Bytes(writer.Deflate(small.data(), 300, false));
      EXPECT_EQ(compressed.WriteFully(smallBlock.data(), (uint32)smallBlock.size()), smallBlock.size());
      EXPECT_EQ(compressed.WriteFully("TAIL", 4), 4u);
   }
   const std::vector<uint8> all = Bytes(compressed.GetBuffer());

   for (bool seekable : {true, false})
   {
      ByteBufferDataIO source = MemoryStream(all);
      OneWayDataIO oneWay(source);
      DataIO& in = seekable ? static_cast<DataIO&>(source) : oneWay;
      ZLibCodec reader;
      ByteBufferDataIO out1 = MemoryStream(), out2 = MemoryStream();
      ASSERT_EQ(reader.ReadAndInflateAndWrite(in, out1), B_NO_ERROR) << seekable;
      EXPECT_EQ(Bytes(out1.GetBuffer()), big);
      ASSERT_EQ(reader.ReadAndInflateAndWrite(in, out2), B_NO_ERROR) << seekable;
      EXPECT_EQ(Bytes(out2.GetBuffer()), small);
      char tail[8];
      EXPECT_EQ(in.Read(tail, sizeof(tail)), 4) << seekable; // everything after the blocks is still there
      EXPECT_EQ(memcmp(tail, "TAIL", 4), 0);
      if (!seekable)
      {
         EXPECT_LT(oneWay._largestRead, 32768u);
      }
   }

   // A streamed block inflates in memory too.
   ByteBufferDataIO rawSmall = MemoryStream(small), oneBlock = MemoryStream();
   ASSERT_EQ(ReadAndDeflateAndWrite(rawSmall, oneBlock, true, 300, 9), B_NO_ERROR);
   const std::vector<uint8> streamed = Bytes(oneBlock.GetBuffer());
   EXPECT_EQ(Bytes(InflateByteBuffer(streamed.data(), (uint32)streamed.size(), 300)), small);
}

TEST(ZLibCodecTest, StreamFailures)
{
   ByteBufferDataIO out = MemoryStream();

   // A size field of 0 writes nothing and reads nothing more.
   std::vector<uint8> empty = {0x63, 0x69, 0x6C, 0x7A, 0, 0, 0, 0, 'X'};
   ByteBufferDataIO in0 = MemoryStream(empty);
   EXPECT_EQ(ReadAndInflateAndWrite(in0, out, 0), B_NO_ERROR);
   EXPECT_EQ(out.GetBuffer()()->GetNumBytes(), 0u);
   EXPECT_EQ(in0.GetPosition(), 8);

   ByteBufferDataIO bad = MemoryStream({1, 2, 3, 4, 5, 6, 7, 8, 9});
   EXPECT_EQ(ReadAndInflateAndWrite(bad, out, 1000), B_BAD_DATA);
   ByteBufferDataIO shortHeader = MemoryStream({0x63, 0x69, 0x6C});
   EXPECT_EQ(ReadAndInflateAndWrite(shortHeader, out, 1000), B_IO_ERROR);

   const std::vector<uint8> data = MakeData(40000, 6);
   const std::vector<uint8> block = Bytes(DeflateByteBuffer(data.data(), 40000));
   ByteBufferDataIO tooMuch = MemoryStream(WithSizeDelta(block, -1));
   EXPECT_EQ(ReadAndInflateAndWrite(tooMuch, out, 40000), B_ZLIB_ERROR);
   ByteBufferDataIO tooLittle = MemoryStream(WithSizeDelta(block, 1));
   EXPECT_TRUE(ReadAndInflateAndWrite(tooLittle, out, 40001).IsError());
   ByteBufferDataIO overLimit = MemoryStream(block);
   EXPECT_EQ(ReadAndInflateAndWrite(overLimit, out, 39999), B_INFLATED_SIZE_OVER_LIMIT);

   // A source that ends early.
   ByteBufferDataIO raw = MemoryStream(data);
   EXPECT_EQ(ReadAndDeflateAndWrite(raw, out, true, 50000, 6), B_IO_ERROR);
   EXPECT_EQ(ReadAndDeflateAndWrite(raw, out, true, 1, 11), B_BAD_ARGUMENT);
}

TEST(ZLibCodecTest, ThreadCodecsGoWithTheirThread)
{
   ZLibCodecRef seen;
   std::thread t(
       [&seen]
       {
          seen = GetThreadLocalZLibCodec(3);
          EXPECT_EQ(GetThreadLocalZLibCodec(3)(), seen());
          EXPECT_NE(GetThreadLocalZLibCodec(4)(), seen());
       });
   t.join();
   ASSERT_TRUE(seen());
   EXPECT_EQ(seen()->GetRefCount(), 1u); // the ended thread let go of its codec
   EXPECT_NE(GetThreadLocalZLibCodec(3)(), seen());
   EXPECT_FALSE(GetThreadLocalZLibCodec(10)());
}
