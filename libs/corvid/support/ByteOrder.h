// Byte swapping and little-endian access, as the flat forms of the library store every number little-endian.
#ifndef CORVID_SUPPORT_BYTEORDER_H
#define CORVID_SUPPORT_BYTEORDER_H

#include <bit>
#include <cstring>
#include <type_traits>

#include "corvid/support/CorvidSupport.h"

namespace corvid
{

inline constexpr uint16 SwapInt16(uint16 v) noexcept
{
   return static_cast<uint16>((v << 8) | (v >> 8));
}
inline constexpr uint32 SwapInt32(uint32 v) noexcept
{
   return __builtin_bswap32(v);
}
inline constexpr uint64 SwapInt64(uint64 v) noexcept
{
   return __builtin_bswap64(v);
}

inline float32 SwapFloat(float32 v) noexcept
{
   return std::bit_cast<float32>(SwapInt32(std::bit_cast<uint32>(v)));
}
inline float64 SwapDouble(float64 v) noexcept
{
   return std::bit_cast<float64>(SwapInt64(std::bit_cast<uint64>(v)));
}

/** Reverses the bytes of any 1, 2, 4 or 8 byte arithmetic value. */
template <typename T>
inline T SwapBytes(T v) noexcept
{
   static_assert(std::is_trivially_copyable_v<T>);
   if constexpr (sizeof(T) == 1)
      return v;
   else if constexpr (sizeof(T) == 2)
      return std::bit_cast<T>(SwapInt16(std::bit_cast<uint16>(v)));
   else if constexpr (sizeof(T) == 4)
      return std::bit_cast<T>(SwapInt32(std::bit_cast<uint32>(v)));
   else
   {
      static_assert(sizeof(T) == 8, "unsupported size");
      return std::bit_cast<T>(SwapInt64(std::bit_cast<uint64>(v)));
   }
}

/** Host value to little-endian and back (the same operation). */
template <typename T>
inline T HostToLittleEndian(T v) noexcept
{
   if constexpr (std::endian::native == std::endian::little)
      return v;
   else
      return SwapBytes(v);
}
template <typename T>
inline T LittleEndianToHost(T v) noexcept
{
   return HostToLittleEndian(v);
}

/** Host value to big-endian and back. */
template <typename T>
inline T HostToBigEndian(T v) noexcept
{
   if constexpr (std::endian::native == std::endian::big)
      return v;
   else
      return SwapBytes(v);
}
template <typename T>
inline T BigEndianToHost(T v) noexcept
{
   return HostToBigEndian(v);
}

/** Reads a little-endian value from any (possibly unaligned) address. */
template <typename T>
inline T LoadLittleEndian(const void* p) noexcept
{
   T v;
   memcpy(&v, p, sizeof(T));
   return LittleEndianToHost(v);
}

/** Writes a value little-endian at any (possibly unaligned) address. */
template <typename T>
inline void StoreLittleEndian(void* p, T v) noexcept
{
   v = HostToLittleEndian(v);
   memcpy(p, &v, sizeof(T));
}

/** Reads a big-endian value from any address. */
template <typename T>
inline T LoadBigEndian(const void* p) noexcept
{
   T v;
   memcpy(&v, p, sizeof(T));
   return BigEndianToHost(v);
}

/** Writes a value big-endian at any address. */
template <typename T>
inline void StoreBigEndian(void* p, T v) noexcept
{
   v = HostToBigEndian(v);
   memcpy(p, &v, sizeof(T));
}

/** Start-up check of the swap routines: exits the process with code 10 and a report when one is wrong. */
void CheckByteSwapRoutines();

/** One step of that check, exposed for tests; null copies are not compared. */
void CheckByteSwapOp(uint32 numBytes, const void* value, const void* swapOne, const void* swapTwo, const void* origOne,
                     const void* origTwo, const char* reason);

} // namespace corvid

#endif
