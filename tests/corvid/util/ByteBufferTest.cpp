/*
 * Exercises a growable byte buffer: its block size, typed reads and writes at an offset,
 * flattening of objects, stream transfer and pooling. Typed calls take the offset by reference and
 * advance it past what they handled, so many checks chain calls on one offset and then compare it.
 * Refused calls are expected to leave the buffer and the offset as they were. Blob stands in for a
 * flattenable object, and CountingBuffer supplies bytes whose value equals their index, so a
 * misplaced copy shows up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvid/dataio/ByteBufferDataIO.h"
#include "corvid/util/ByteBuffer.h"
#include "corvid/util/String.h"

using namespace corvid;

namespace
{

// A flattenable object of any size whose bytes count up from a seed.
class Blob : public Flattenable
{
public:
   explicit Blob(uint32 size = 0, uint8 seed = 0) : bytes(size)
   {
      // The cast wraps at 256: in Blob(300, 1), byte 254 is 255 and byte 255 is 0.
      for (uint32 i = 0; i < size; i++) bytes[i] = static_cast<uint8>(seed + i);
   }
   bool IsFixedSize() const override { return false; }
   uint32 TypeCode() const override { return 0x424C4F42; }
   uint32 FlattenedSize() const override { return static_cast<uint32>(bytes.size()); }
   void Flatten(uint8* out) const override
   {
      // An empty vector may give a null data pointer, which memcpy must not receive even for zero
      // bytes.
      if (!bytes.empty()) memcpy(out, bytes.data(), bytes.size());
   }
   status_t Unflatten(const uint8* in, uint32 size) override
   {
      unflattenCalls++;
      bytes.assign(in, in + size);
      return B_NO_ERROR;
   }
   std::vector<uint8> bytes;
   // Lets a test tell a read that failed before reaching the object from one that handed it data.
   int unflattenCalls = 0;
};

ByteBuffer CountingBuffer(uint32 size)
{
   ByteBuffer b(size);
   for (uint32 i = 0; i < size; i++) b.GetBuffer()[i] = static_cast<uint8>(i);
   return b;
}

} // namespace

TEST(ByteBufferTest, SetBufferReleasesOversizedBlocks)
{
   ByteBuffer big(1000);
   // Emptying drops the 1000-byte block altogether, while the one-byte block below is kept for
   // reuse with a valid count of 0.
   ASSERT_EQ(big.SetBuffer(0, nullptr), B_NO_ERROR);
   EXPECT_EQ(big.GetNumAllocatedBytes(), 0u);
   EXPECT_EQ(big.GetBuffer(), nullptr);

   ByteBuffer tiny(1);
   ASSERT_EQ(tiny.SetBuffer(0, nullptr), B_NO_ERROR);
   EXPECT_EQ(tiny.GetNumAllocatedBytes(), 1u);
   EXPECT_EQ(tiny.GetNumBytes(), 0u);
}

TEST(ByteBufferTest, SetBufferFromInsideItself)
{
   ByteBuffer b = CountingBuffer(20);
   // The source is the second half of the buffer's own block, so bytes 10 to 19 must survive the
   // move to the front.
   EXPECT_EQ(b.SetBuffer(10, b.GetBuffer() + 10), B_NO_ERROR);
   ASSERT_EQ(b.GetNumBytes(), 10u);
   for (uint32 i = 0; i < 10; i++) EXPECT_EQ(b.GetBuffer()[i], 10 + i);

   b = CountingBuffer(20);
   testing::internal::CaptureStdout();
   // 10 + 11 = 21, one byte more than the 20 valid ones.
   EXPECT_EQ(b.SetBuffer(11, b.GetBuffer() + 10), B_BAD_ARGUMENT);
   const std::string out = testing::internal::GetCapturedStdout();
   EXPECT_NE(out.find("ByteBuffer::SetBuffer();  Attempted to read 1 bytes off the end of our internal buffer!"),
             std::string::npos)
       << out;
   EXPECT_EQ(b, CountingBuffer(20)); // unchanged
}

TEST(ByteBufferTest, GrowthWithAndWithoutExtraSpace)
{
   struct Case
   {
      uint32 initial, append;
      bool extra;
      uint32 expectedAllocated;
   };
   // With extra space these cases expect four times the new count, but at least 128: 90 + 10 gives
   // 400, while 0 + 1 gives 128. Without it the block fits exactly, as in 10 + 5 = 15.
   const Case cases[] = {
       {0, 1, true, 128}, {0, 100, true, 400}, {90, 10, true, 400}, {0, 100, false, 100}, {10, 5, false, 15},
   };
   for (const Case& c : cases)
   {
      ByteBuffer b(c.initial);
      // A null source leaves nothing to copy, so only the counts are checked, not the contents of
      // the added bytes.
      ASSERT_EQ(b.AppendBytes(nullptr, c.append, c.extra), B_NO_ERROR);
      EXPECT_EQ(b.GetNumBytes(), c.initial + c.append);
      EXPECT_EQ(b.GetNumAllocatedBytes(), c.expectedAllocated) << c.initial << "+" << c.append;
   }

   ByteBuffer b;
   ASSERT_EQ(b.SetNumBytesWithExtraSpace(10, true), B_NO_ERROR);
   ASSERT_EQ(b.SetNumBytes(3, true), B_NO_ERROR); // never shrinks
   EXPECT_EQ(b.GetNumAllocatedBytes(), 128u);
   ASSERT_EQ(b.FreeExtraBytes(), B_NO_ERROR);
   EXPECT_EQ(b.GetNumAllocatedBytes(), 3u);
}

TEST(ByteBufferTest, AppendFromInsideItself)
{
   ByteBuffer b = CountingBuffer(64);
   ASSERT_EQ(b.FreeExtraBytes(), B_NO_ERROR); // block exactly full: the append must move it
   // The source lies in the block being replaced, so its bytes must still be readable when they
   // are copied, wherever the block has moved.
   ASSERT_EQ(b.AppendBytes(b.GetBuffer(), 32), B_NO_ERROR);
   ASSERT_EQ(b.GetNumBytes(), 96u);
   for (uint32 i = 0; i < 32; i++) EXPECT_EQ(b.GetBuffer()[64 + i], i);

   // A source range running past the valid bytes is refused, and nothing changes.
   const ByteBuffer before = b;
   testing::internal::CaptureStdout();
   // 90 + 10 = 100, which is 4 past the 96 valid bytes.
   EXPECT_EQ(b.AppendBytes(b.GetBuffer() + 90, 10), B_BAD_ARGUMENT);
   const std::string out = testing::internal::GetCapturedStdout();
   EXPECT_NE(out.find("Attempted to read 4 bytes off the end"), std::string::npos) << out;
   EXPECT_EQ(b, before);
}

TEST(ByteBufferTest, TypedReadersStopAtTheValidBytes)
{
   const ByteBuffer b = CountingBuffer(10);
   int32 v[4] = {};
   uint32 offset = 0;
   // Ten bytes hold two whole int32s. The two left over are not consumed, so the offset stops at 8
   // rather than 10.
   EXPECT_EQ(b.ReadInt32s(v, 4, offset), 2u);
   EXPECT_EQ(offset, 8u);
   // An offset already past the valid bytes must not make the remaining size wrap to a huge
   // number; it reads nothing and stays put.
   offset = 12;
   EXPECT_EQ(b.ReadInt32s(v, 4, offset), 0u);
   EXPECT_EQ(offset, 12u);
   offset = 1;
   int16 s[1];
   EXPECT_EQ(b.ReadInt16s(s, 1, offset), 1u); // maxCount limits too
   EXPECT_EQ(offset, 3u);
}

TEST(ByteBufferTest, TypedWritersGrowAndOverwrite)
{
   ByteBuffer b;
   uint32 offset = 6;
   const int16 one = 0x1234;
   // Writing past the end of an empty buffer extends the valid count to the end of the write, 6 +
   // 2 = 8, and the gap before it counts as valid too.
   ASSERT_EQ(b.WriteInt16s(&one, 1, offset), B_NO_ERROR);
   EXPECT_EQ(b.GetNumBytes(), 8u);
   EXPECT_EQ(b.GetNumAllocatedBytes(), 128u);
   EXPECT_EQ(offset, 8u);

   const double d[2] = {1.5, -2.25};
   offset = 0;
   ASSERT_EQ(b.WriteDoubles(d, 2, offset), B_NO_ERROR);
   EXPECT_EQ(b.GetNumBytes(), 16u);
   offset = 0;
   const int8 small[3] = {7, 8, 9};
   ASSERT_EQ(b.WriteInt8s(small, 3, offset), B_NO_ERROR); // inside the valid bytes: count unchanged
   EXPECT_EQ(b.GetNumBytes(), 16u);

   // The second double starts at byte 8, clear of the three small values just written over the
   // first one.
   offset = 8;
   double back = 0;
   EXPECT_EQ(b.ReadDoubles(&back, 1, offset), 1u);
   EXPECT_EQ(back, -2.25);

   const Point p(1.5f, -2.0f);
   const Rect r(1, 2, 3, 4);
   offset = 16;
   ASSERT_EQ(b.WritePoints(&p, 1, offset), B_NO_ERROR);
   ASSERT_EQ(b.WriteRects(&r, 1, offset), B_NO_ERROR);
   // 16 + 8 for the point's two floats + 16 for the rect's four = 40.
   EXPECT_EQ(offset, 40u);
   Point pBack;
   Rect rBack[2];
   offset = 16;
   EXPECT_EQ(b.ReadPoints(&pBack, 1, offset), 1u);
   // Two rects are asked for, but only 16 bytes remain after the point, enough for one.
   EXPECT_EQ(b.ReadRects(rBack, 2, offset), 1u);
   EXPECT_EQ(pBack, p);
   EXPECT_EQ(rBack[0], r);
}

TEST(ByteBufferTest, Strings)
{
   const uint8 raw[4] = {'a', 'b', 0, 'c'}; // the last string ends with the valid bytes
   const ByteBuffer b(4, raw);
   String out[3];
   uint32 offset = 0;
   EXPECT_EQ(b.ReadStrings(out, 3, offset), 2u);
   EXPECT_STREQ(out[0].Cstr(), "ab");
   EXPECT_STREQ(out[1].Cstr(), "c");
   EXPECT_EQ(offset, 4u);
   EXPECT_STREQ(b.ReadString(offset).Cstr(), ""); // nothing left

   ByteBuffer w;
   const String values[3] = {String("one"), String(), String("three")};
   offset = 2;
   ASSERT_EQ(w.WriteStrings(values, 3, offset), B_NO_ERROR);
   // Each string takes its length plus a terminating zero: 4 for "one", 1 for the empty string and
   // 6 for "three", after the starting offset of 2.
   EXPECT_EQ(offset, 2u + 4 + 1 + 6);
   EXPECT_EQ(w.GetNumBytes(), offset);
   offset = 2;
   EXPECT_STREQ(w.ReadString(offset).Cstr(), "one");
   EXPECT_STREQ(w.ReadString(offset).Cstr(), "");
   EXPECT_STREQ(w.ReadString(offset).Cstr(), "three");
   EXPECT_EQ(offset, w.GetNumBytes());
}

// End offsets are computed in 64 bits: a sum that would wrap in 32 bits is refused before anything is written.
TEST(ByteBufferTest, OversizedWritesAreRefused)
{
   ByteBuffer b = CountingBuffer(16);
   const ByteBuffer before = b;
   const int32 v[1] = {0};
   uint32 offset = 0;
   EXPECT_EQ(b.WriteInt32s(v, 0x40000001, offset), B_BAD_ARGUMENT); // 4 x count wraps to 4 in 32 bits
   EXPECT_EQ(offset, 0u);
   offset = 0xFFFFFFFE;
   // 0xFFFFFFFE + 4 would wrap to 2, which looks like a harmless write inside the 16 valid bytes.
   EXPECT_EQ(b.WriteInt32s(v, 1, offset), B_BAD_ARGUMENT);
   EXPECT_EQ(offset, 0xFFFFFFFEu);

   Blob blob(300);
   // 0xFFFFFF00 + 300 would wrap to 44.
   offset = 0xFFFFFF00;
   EXPECT_EQ(b.WriteFlat(blob, offset), B_BAD_ARGUMENT);
   EXPECT_EQ(offset, 0xFFFFFF00u);

   // 16 + 0xFFFFFFF8 would wrap to 8, less than the current count.
   EXPECT_EQ(b.AppendBytes(nullptr, 0xFFFFFFF8), B_BAD_ARGUMENT);
   EXPECT_EQ(b, before);
}

TEST(ByteBufferTest, ReadFlatAndWriteFlat)
{
   ByteBuffer b;
   uint32 offset = 4;
   ASSERT_EQ(b.WriteFlat(Blob(10, 100), offset), B_NO_ERROR);
   EXPECT_EQ(offset, 14u);
   EXPECT_EQ(b.GetNumBytes(), 14u);

   Blob target;
   offset = 4;
   // Ten bytes remain from offset 4, but the limit of 6 wins: the target gets 100 to 105 and the
   // offset ends at 10.
   ASSERT_EQ(b.ReadFlat(target, offset, 6), B_NO_ERROR); // at most maxSize bytes
   EXPECT_EQ(target.bytes, Blob(6, 100).bytes);
   EXPECT_EQ(offset, 10u);

   // An offset past the valid bytes is an error, and nothing is read.
   Blob untouched;
   offset = 15;
   EXPECT_TRUE(b.ReadFlat(untouched, offset).IsError());
   EXPECT_EQ(untouched.unflattenCalls, 0);
   EXPECT_EQ(offset, 15u);

   offset = 0;
   // A buffer cannot be its own source or target here, since resizing it could move the very bytes
   // being copied.
   EXPECT_EQ(b.WriteFlat(b, offset), B_BAD_ARGUMENT);
   EXPECT_EQ(b.ReadFlat(b, offset), B_BAD_ARGUMENT);
}

TEST(ByteBufferTest, FlattenToDataIOWritesTheSizeHeader)
{
   ByteBufferDataIO io(GetByteBufferFromPool());
   ASSERT_EQ(Blob(300, 1).FlattenToDataIO(io, true), B_NO_ERROR);
   const ByteBuffer& written = *io.GetBuffer();
   ASSERT_EQ(written.GetNumBytes(), 304u);
   // The size goes out least significant byte first: 300 is 0x012C, so 2C 01 00 00.
   const uint8 header[4] = {0x2C, 0x01, 0x00, 0x00};
   EXPECT_EQ(memcmp(written.GetBuffer(), header, 4), 0);
   EXPECT_EQ(written.GetBuffer()[4], 1);

   // Writing left the position at the end, so it must go back to 0 before the header can be read.
   ASSERT_EQ(io.Seek(0, SeekableDataIO::IO_SEEK_SET), B_NO_ERROR);
   io.SetMaxTransferSize(7); // the helpers must loop over short transfers
   Blob back;
   // A size of -1 means that the size is taken from the header. At 7 bytes a transfer, the 300
   // bytes of content take at least 43 transfers.
   ASSERT_EQ(back.UnflattenFromDataIO(io, -1), B_NO_ERROR);
   EXPECT_EQ(back.bytes, Blob(300, 1).bytes);

   // Without the header, and with a stream that takes nothing.
   ByteBufferDataIO io2(GetByteBufferFromPool());
   ASSERT_EQ(Blob(5).FlattenToDataIO(io2, false), B_NO_ERROR);
   EXPECT_EQ(io2.GetBuffer()->GetNumBytes(), 5u);
   ByteBufferDataIO closed;
   EXPECT_EQ(Blob(5).FlattenToDataIO(closed, true), B_IO_ERROR);
}

TEST(ByteBufferTest, UnflattenFromDataIOFailures)
{
   const uint8 three[3] = {1, 2, 3};
   // Three bytes are too few for the four-byte size header.
   ByteBufferDataIO shortStream(GetByteBufferFromPool(3, three));
   Blob b;
   EXPECT_EQ(b.UnflattenFromDataIO(shortStream, -1), B_IO_ERROR);

   const uint8 header1000[4] = {0xE8, 0x03, 0x00, 0x00};
   ByteBufferDataIO tooBig(GetByteBufferFromPool(4, header1000));
   // The header announces 0x03E8 = 1000, one over the limit. No content follows it, so B_BAD_DATA
   // rather than B_IO_ERROR shows that the size is checked before the content is read.
   EXPECT_EQ(b.UnflattenFromDataIO(tooBig, -1, 999), B_BAD_DATA);

   ByteBufferDataIO truncated(GetByteBufferFromPool(3, three));
   // An explicit size means no header is expected: four content bytes are wanted and three are
   // there.
   EXPECT_EQ(b.UnflattenFromDataIO(truncated, 4), B_IO_ERROR);
   EXPECT_EQ(b.unflattenCalls, 0);
}

TEST(ByteBufferTest, FlattenHelpersAndCopies)
{
   const Blob blob(20, 3);
   ByteBufferRef flat = blob.FlattenToByteBuffer();
   ASSERT_TRUE(flat.IsValid());
   // The manager is the pool that the buffer returns to when its last reference goes.
   EXPECT_EQ(flat->GetManager(), &GetByteBufferPool());
   EXPECT_EQ(flat->GetNumBytes(), 20u);

   Blob back;
   EXPECT_EQ(back.UnflattenFromByteBuffer(flat), B_NO_ERROR);
   EXPECT_EQ(back.bytes, blob.bytes);
   EXPECT_EQ(back.UnflattenFromByteBuffer(ConstByteBufferRef()), B_BAD_ARGUMENT);

   Blob big(1000, 9), copy;
   EXPECT_EQ(copy.CopyFromImplementation(big), B_NO_ERROR); // through a heap scratch array
   EXPECT_EQ(copy.bytes, big.bytes);

   ByteBuffer bb;
   EXPECT_EQ(bb.CopyFromImplementation(blob), B_NO_ERROR);
   EXPECT_EQ(bb, *flat);
   EXPECT_EQ(GetFlattenedByteBufferFromPool(blob)->GetNumBytes(), 20u);

   const ByteBuffer sum = CountingBuffer(3) + CountingBuffer(2);
   const uint8 expected[5] = {0, 1, 2, 0, 1};
   EXPECT_EQ(sum, ByteBuffer(5, expected));
}

TEST(ByteBufferTest, PooledBuffersAndTheSharedEmptyBuffer)
{
   const uint8 data[3] = {1, 2, 3};
   ByteBuffer* raw;
   {
      ByteBufferRef r = GetByteBufferFromPool(3, data);
      ASSERT_TRUE(r.IsValid());
      EXPECT_EQ(r->GetNumBytes(), 3u);
      // The plain pointer outlives the reference on purpose, to inspect the object once it is back
      // in the pool. This relies on the pool keeping returned objects alive.
      raw = r();
      // Grows the block well past the original 3 bytes, so that the reset has a large allocation
      // to give up.
      r->SetNumBytes(1000, true);
   }
   EXPECT_EQ(raw->GetNumBytes(), 0u); // back in the pool, reset
   EXPECT_EQ(raw->GetNumAllocatedBytes(), 0u);
   EXPECT_EQ(raw->GetManager(), nullptr);

   const ConstByteBufferRef& a = GetEmptyByteBufferRef();
   const ConstByteBufferRef& b = GetEmptyByteBufferRef();
   EXPECT_EQ(a(), b());
   EXPECT_EQ(a(), &GetEmptyByteBuffer());
   EXPECT_FALSE(a.IsRefCounting());
   {
      // Copying and dropping a reference to the shared buffer must not touch its count, or the
      // last copy to go could try to recycle it.
      ConstByteBufferRef copy = a;
   }
   EXPECT_EQ(GetEmptyByteBuffer().GetRefCount(), 0u);
}

TEST(ByteBufferTest, BufferFromTheRestOfAStream)
{
   ByteBufferDataIO io(GetByteBufferFromPool(10, nullptr));
   for (uint32 i = 0; i < 10; i++) io.GetBuffer()->GetBuffer()[i] = static_cast<uint8>(i);
   ASSERT_EQ(io.Seek(4, SeekableDataIO::IO_SEEK_SET), B_NO_ERROR);
   // Takes what lies between the stream's current position and its end: 10 - 4 = 6 bytes, the
   // first with value 4.
   ByteBufferRef rest = GetByteBufferFromPool(io);
   ASSERT_TRUE(rest.IsValid());
   ASSERT_EQ(rest->GetNumBytes(), 6u);
   EXPECT_EQ(rest->GetBuffer()[0], 4);

   ByteBufferDataIO closed;
   // A stream with no buffer behind it yields a null reference, not an empty buffer.
   EXPECT_TRUE(GetByteBufferFromPool(closed).IsNull());
}
