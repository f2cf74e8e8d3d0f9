// Byte-range hashes: 32-bit MurmurHash2 and 64-bit MurmurHash64A, little-endian, any alignment; and, inside a
// KeyedHashScope, SipHash-1-3 under a secret key of the process in their place.
#ifndef CORVID_UTIL_CALCULATEHASHCODE_H
#define CORVID_UTIL_CALCULATEHASHCODE_H

#include "corvid/support/CorvidSupport.h"

namespace corvid
{

uint32 CalculateHashCode(const void* key, uint32 numBytes, uint32 seed = 0);
uint64 CalculateHashCode64(const void* key, uint32 numBytes, uint32 seed = 0);

/** While one of these lives, CalculateHashCode and CalculateHashCode64 on its thread give SipHash-1-3 of the bytes
 *  (and seed) under a 128-bit key drawn at random once per process, in place of MurmurHash. So every HashCode()
 *  built on them gives, inside the scope, a hash that nobody outside the process can make keys collide under. Hash
 *  tables place their keys by it once keys of one hash crowd a bucket; outside a scope nothing changes. */
class KeyedHashScope
{
public:
   KeyedHashScope();
   ~KeyedHashScope();
   KeyedHashScope(const KeyedHashScope&) = delete;
   KeyedHashScope& operator=(const KeyedHashScope&) = delete;

   /** True while a scope lives on the calling thread. */
   static bool IsActive();

private:
   const bool _wasKeyed;
};

/** Hash of a plain value's bytes. */
template <typename T>
inline uint32 CalculateHashCode(const T& val)
{
   return CalculateHashCode(&val, sizeof(val));
}

} // namespace corvid

#endif
