// The one way the libraries' keys of several parts combine them into a hash: plain, as their HashCode() documents,
// or keyed, as a table places its keys once a chain crowds.
#ifndef CORVID_UTIL_HASHPARTS_H
#define CORVID_UTIL_HASHPARTS_H

#include <concepts>
#include <type_traits>

#include "corvid/support/ByteOrder.h"
#include "corvid/support/CorvidSupport.h"
#include "corvid/util/CalculateHashCode.h"

namespace corvid
{

/** Combines the parts of a key into its hash. A key type lists its parts once, in
 *     void AddHashParts(HashParts& parts) const;
 *  every part that its == compares, and a HashCode() made of several parts returns PlainHashOf(*this).
 *
 *  Plain (HashCode(), and a table's placement until a chain crowds): each part contributes a value times its weight,
 *  summed modulo 2^32: a run of bytes its CalculateHashCode(), a number itself, a nested key its HashCode(). Each key
 *  keeps the hash value it has always had.
 *
 *  Keyed (a table that places its keys by the keyed hash): every part, numbers and the parts of nested keys too, goes
 *  through CalculateKeyedHashCode64() chained to the hash of the parts before it, and weights play no part. Whoever
 *  chooses a key's parts (ports, serial numbers, names) can solve a sum for any value, but not this: keys collide
 *  only by chance. A key whose number of parts varies says how many follow, with Count(), so that no two lists of
 *  parts run together into one. */
class HashParts
{
public:
   /** A plain combination; a keyed one when asked. */
   explicit HashParts(bool keyed = false) : _keyed(keyed) {}

   bool IsKeyed() const { return _keyed; }

   /** A run of bytes. */
   HashParts& Bytes(const void* bytes, uint32 numBytes, uint32 weight = 1)
   {
      if (_keyed) [[unlikely]]
         _value = CalculateKeyedHashCode64(bytes, numBytes, _value);
      else
         _value += static_cast<uint32>(weight * CalculateHashCode(bytes, numBytes, 0));
      return *this;
   }

   /** A number's bytes as they lie in memory; a floating-point zero as +0.0, since == takes -0.0 for it. */
   template <typename T>
   requires std::is_arithmetic_v<T> HashParts& BytesOf(T value, uint32 weight = 1)
   {
      if constexpr (std::is_floating_point_v<T>)
         if (value == 0) value = 0;
      return Bytes(&value, sizeof(value), weight);
   }

   /** An integer's bytes, least significant first: the same hash on every host. */
   template <std::integral T>
   HashParts& LittleEndianBytesOf(T value, uint32 weight = 1)
   {
      uint8 bytes[sizeof(T)];
      StoreLittleEndian(bytes, value);
      return Bytes(bytes, sizeof(bytes), weight);
   }

   /** A number that the plain hash adds as it is. */
   HashParts& Number(uint32 number, uint32 weight = 1)
   {
      if (_keyed) [[unlikely]]
         return BytesOf(number);
      _value += static_cast<uint32>(weight * number);
      return *this;
   }

   /** How many parts of a varying number follow; only the keyed hash takes it in. */
   HashParts& Count(uint32 count)
   {
      if (_keyed) [[unlikely]]
         BytesOf(count);
      return *this;
   }

   /** A key of its own within this one: its HashCode() times the weight, or, keyed, its parts in turn. */
   template <typename KeyType>
   HashParts& Key(const KeyType& key, uint32 weight = 1)
   {
      if (_keyed) [[unlikely]]
         key.AddHashParts(*this);
      else
         _value += static_cast<uint32>(weight * static_cast<uint32>(key.HashCode()));
      return *this;
   }

   uint32 Result() const { return static_cast<uint32>(_value); }

   /** The key's HashCode(), from its parts. */
   template <typename KeyType>
   static uint32 PlainHashOf(const KeyType& key)
   {
      HashParts parts;
      key.AddHashParts(parts);
      return parts.Result();
   }

   /** The key's hash under the process's key, from its parts. */
   template <typename KeyType>
   static uint32 KeyedHashOf(const KeyType& key)
   {
      HashParts parts(true);
      key.AddHashParts(parts);
      return parts.Result();
   }

private:
   uint64 _value = 0; // plain: the sum, whose low 32 bits count; keyed: the chained hash
   bool _keyed;
};

/** A key type that lists its hash parts. */
template <typename T>
concept HasHashParts = requires(const T& t, HashParts& parts)
{
   t.AddHashParts(parts);
};

} // namespace corvid

#endif
