#include "corvid/util/CalculateHashCode.h"

#include "corvid/support/ByteOrder.h"

namespace corvid
{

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
