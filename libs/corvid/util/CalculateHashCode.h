// Byte-range hashes: 32-bit MurmurHash2 and 64-bit MurmurHash64A, little-endian, any alignment; and the keyed hash
// that tables place their keys by once keys of one hash crowd them.
#ifndef CORVID_UTIL_CALCULATEHASHCODE_H
#define CORVID_UTIL_CALCULATEHASHCODE_H

#include "corvid/support/CorvidSupport.h"

namespace corvid
{

uint32 CalculateHashCode(const void* key, uint32 numBytes, uint32 seed = 0);
uint64 CalculateHashCode64(const void* key, uint32 numBytes, uint32 seed = 0);

/** SipHash-1-3 of the bytes under a 128-bit key drawn from the kernel once per process, the chain value folded into
 *  the key's first half: a hash that nobody outside the process can make keys collide under. Chaining each part's
 *  hash into the next part's (see HashParts) hashes a key of several parts. Reads nothing that other threads write
 *  after the key is drawn. */
uint64 CalculateKeyedHashCode64(const void* key, uint32 numBytes, uint64 chain = 0);

/** Hash of a plain value's bytes. */
template <typename T>
inline uint32 CalculateHashCode(const T& val)
{
   return CalculateHashCode(&val, sizeof(val));
}

} // namespace corvid

#endif
