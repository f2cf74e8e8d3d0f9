// The byte-range hashes behind every table key: every length and every start alignment.
#include <gtest/gtest.h>

#include <cstring>

#include "corvid/util/CalculateHashCode.h"

using namespace corvid;

namespace
{
// Byte-at-a-time forms of the two published algorithms, to check the word-at-a-time ones against.
uint32 Murmur2Bytewise(const uint8* p, uint32 n)
{
   const uint32 m = 0x5BD1E995;
   // With a seed of 0 the state starts as the length alone, which is why empty input hashes to 0.
   uint32 h = n;
   uint32 i = 0;
   for (; i + 4 <= n; i += 4)
   {
      // Bytes are joined lowest first, whatever the machine's byte order. The top byte is cast
      // before its shift because 0x80 or more would reach the sign bit of an int.
      uint32 k = p[i] | (p[i + 1] << 8) | (p[i + 2] << 16) | ((uint32)p[i + 3] << 24);
      k *= m;
      k ^= k >> 24;
      k *= m;
      h = (h * m) ^ k;
   }
   if (i < n)
   {
      // One to three bytes remain: for n = 7, bytes 4, 5 and 6 enter at shifts 0, 8 and 16.
      for (uint32 j = 0; i + j < n; j++) h ^= (uint32)p[i + j] << (8 * j);
      h *= m;
   }
   h ^= h >> 13;
   h *= m;
   return h ^ (h >> 15);
}

uint64 Murmur64ABytewise(const uint8* p, uint32 n)
{
   const uint64 m = 0xC6A4A7935BD1E995ULL;
   uint64 h = (uint64)n * m;
   uint32 i = 0;
   for (; i + 8 <= n; i += 8)
   {
      uint64 k = 0;
      // Counting down leaves p[i] in the lowest byte, a little-endian read.
      for (int j = 7; j >= 0; j--) k = (k << 8) | p[i + j];
      k *= m;
      k ^= k >> 47;
      k *= m;
      h = (h ^ k) * m;
   }
   if (i < n)
   {
      for (uint32 j = 0; i + j < n; j++) h ^= (uint64)p[i + j] << (8 * j);
      h *= m;
   }
   h ^= h >> 47;
   h *= m;
   return h ^ (h >> 47);
}
} // namespace

TEST(HashtableHashCodeTest, EveryLengthAndAlignmentMatchesTheBytewiseForm)
{
   uint8 source[40];
   for (uint32 i = 0; i < sizeof(source); i++) source[i] = (uint8)(i * 37 + 0x81); // high bits set too
   // Eight spare bytes leave room for the largest case, offset 7 plus 40 bytes; the alignment
   // makes offset the true misalignment.
   alignas(8) uint8 buf[sizeof(source) + 8];
   for (uint32 n = 0; n <= sizeof(source); n++)
   {
      const uint32 expected32 = Murmur2Bytewise(source, n);
      const uint64 expected64 = Murmur64ABytewise(source, n);
      for (uint32 offset = 0; offset < 8; offset++)
      {
         memcpy(buf + offset, source, n);
         ASSERT_EQ(CalculateHashCode(buf + offset, n), expected32) << n << " at " << offset;
         ASSERT_EQ(CalculateHashCode64(buf + offset, n), expected64) << n << " at " << offset;
      }
   }
   EXPECT_EQ(CalculateHashCode(source, 0), 0u);
   EXPECT_EQ(CalculateHashCode64(source, 0), 0u);
   EXPECT_NE(CalculateHashCode(source, 4, 1), CalculateHashCode(source, 4, 0)); // the seed takes part
}
