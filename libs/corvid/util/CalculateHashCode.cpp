/*
 * Turns byte ranges into hash codes, either under a secret key or from the bytes and a seed alone.
 * The unkeyed pair repeats its results from run to run, while the keyed hash depends on the key of
 * this process. That key is the only shared state: it is made on the first keyed call and only
 * read afterwards. Each function mixes whole words first, then the leftover bytes, then scrambles
 * the state once more.
 */
#include "corvid/util/CalculateHashCode.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>

#include "corvid/support/ByteOrder.h"

namespace corvid
{

namespace
{

struct HashSecret
{
   uint64 k0;
   uint64 k1;
};

// Drawn from the kernel's random source on first use. Should that fail, the clock and the addresses of this
// process (randomised at load) still give a key no peer can read.
const HashSecret& GetHashSecret()
{
   // A function-local static is initialised once even when several threads arrive together, so all
   // of them hash under the same key.
   static const HashSecret secret = []
   {
      HashSecret s{};
      uint8* p = reinterpret_cast<uint8*>(&s);
      size_t got = 0;
      while (got < sizeof(s))
      {
         const ssize_t r = getrandom(p + got, sizeof(s) - got, 0);
         // getrandom() may deliver fewer bytes than asked, so the next call continues at got.
         if (r > 0)
            got += (size_t)r;
         else if ((r < 0) && (errno == EINTR))
            continue;
         else
            break;
      }
      if (got < sizeof(s))
      {
         s.k0 ^= (uint64)std::chrono::steady_clock::now().time_since_epoch().count();
         s.k1 ^=
             (uint64) reinterpret_cast<uintptr_t>(&s) ^ ((uint64) reinterpret_cast<uintptr_t>(&GetHashSecret) << 17);
      }
      return s;
   }();
   return secret;
}

// b must lie in 1 to 63, as a shift by 64 is undefined.
inline uint64 Rotl(uint64 x, int b)
{
   return (x << b) | (x >> (64 - b));
}

inline void SipRound(uint64& v0, uint64& v1, uint64& v2, uint64& v3)
{
   v0 += v1;
   v1 = Rotl(v1, 13);
   v1 ^= v0;
   v0 = Rotl(v0, 32);
   v2 += v3;
   v3 = Rotl(v3, 16);
   v3 ^= v2;
   v0 += v3;
   v3 = Rotl(v3, 21);
   v3 ^= v0;
   v2 += v1;
   v1 = Rotl(v1, 17);
   v1 ^= v2;
   v2 = Rotl(v2, 32);
}

} // namespace

// SipHash-1-3: one round per 8-byte block, three to finish. The chain value is folded into the first key half.
uint64 CalculateKeyedHashCode64(const void* key, uint32 numBytes, uint64 chain)
{
   const HashSecret& secret = GetHashSecret();
   const uint64 k0 = secret.k0 ^ chain, k1 = secret.k1;
   uint64 v0 = 0x736F6D6570736575ULL ^ k0;
   uint64 v1 = 0x646F72616E646F6DULL ^ k1;
   uint64 v2 = 0x6C7967656E657261ULL ^ k0;
   uint64 v3 = 0x7465646279746573ULL ^ k1;

   const uint8* data = static_cast<const uint8*>(key);
   uint32 len = numBytes;
   while (len >= 8)
   {
      const uint64 m = LoadLittleEndian<uint64>(data);
      v3 ^= m;
      SipRound(v0, v1, v2, v3);
      v0 ^= m;
      data += 8;
      len -= 8;
   }
   // The length's low byte fills the top byte, and the tail of at most 7 bytes goes below it. For
   // 11 bytes, 3 remain after one block: they take bits 0 to 23, and 0x0B sits in bits 56 to 63. A
   // length divisible by 8 still gets this block.
   uint64 last = static_cast<uint64>(numBytes) << 56;
   for (uint32 j = 0; j < len; j++) last |= static_cast<uint64>(data[j]) << (8 * j);
   v3 ^= last;
   SipRound(v0, v1, v2, v3);
   v0 ^= last;
   v2 ^= 0xFF;
   SipRound(v0, v1, v2, v3);
   SipRound(v0, v1, v2, v3);
   SipRound(v0, v1, v2, v3);
   return v0 ^ v1 ^ v2 ^ v3;
}

uint32 CalculateHashCode(const void* key, uint32 numBytes, uint32 seed)
{
   constexpr uint32 m = 0x5BD1E995;
   constexpr int r = 24;

   const uint8* data = static_cast<const uint8*>(key);
   uint32 h = seed ^ numBytes;
   uint32 len = numBytes;
   while (len >= 4)
   {
      uint32 k = LoadLittleEndian<uint32>(data);
      k *= m;
      k ^= k >> r;
      k *= m;
      h *= m;
      h ^= k;
      data += 4;
      len -= 4;
   }
   // The cases fall through to gather the tail: 7 bytes mix one word, then data[2], data[1] and
   // data[0] of the rest.
   switch (len)
   {
   case 3:
      h ^= static_cast<uint32>(data[2]) << 16;
      [[fallthrough]];
   case 2:
      h ^= static_cast<uint32>(data[1]) << 8;
      [[fallthrough]];
   case 1:
      h ^= data[0];
      h *= m;
      break;
   default:
      break;
   }
   h ^= h >> 13;
   h *= m;
   h ^= h >> 15;
   return h;
}

uint64 CalculateHashCode64(const void* key, uint32 numBytes, uint32 seed)
{
   constexpr uint64 m = 0xC6A4A7935BD1E995ULL;
   constexpr int r = 47;

   const uint8* data = static_cast<const uint8*>(key);
   uint64 h = static_cast<uint64>(seed) ^ (static_cast<uint64>(numBytes) * m);
   uint32 len = numBytes;
   while (len >= 8)
   {
      uint64 k = LoadLittleEndian<uint64>(data);
      k *= m;
      k ^= k >> r;
      k *= m;
      h ^= k;
      h *= m;
      data += 8;
      len -= 8;
   }
   // This multiply belongs to a tail only; doing it without one would change the hashes of lengths
   // divisible by 8.
   if (len > 0)
   {
      for (uint32 j = 0; j < len; j++) h ^= static_cast<uint64>(data[j]) << (8 * j);
      h *= m;
   }
   h ^= h >> r;
   h *= m;
   h ^= h >> r;
   return h;
}

} // namespace corvid
