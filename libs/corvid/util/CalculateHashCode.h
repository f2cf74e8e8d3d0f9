// Byte-range hashes: 32-bit MurmurHash2 and 64-bit MurmurHash64A, little-endian, any alignment.
#ifndef CORVID_UTIL_CALCULATEHASHCODE_H
#define CORVID_UTIL_CALCULATEHASHCODE_H

#include "corvid/support/CorvidSupport.h"

namespace corvid
{

uint32 CalculateHashCode(const void* key, uint32 numBytes, uint32 seed = 0);
uint64 CalculateHashCode64(const void* key, uint32 numBytes, uint32 seed = 0);

/** Hash of a plain value's bytes. */
template <typename T>
inline uint32 CalculateHashCode(const T& val)
{
   return CalculateHashCode(&val, sizeof(val));
}

} // namespace corvid

#endif
