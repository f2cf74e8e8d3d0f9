// Hash functors of the hash tables: each gives a key's 32-bit hash, its keyed hash (which a table places its keys by
// once a chain crowds) and decides when two keys are equal.
#ifndef CORVID_UTIL_HASHFUNCTORS_H
#define CORVID_UTIL_HASHFUNCTORS_H

#include <concepts>
#include <cstring>
#include <functional>
#include <thread>
#include <type_traits>

#include "corvid/support/CorvidSupport.h"
#include "corvid/util/CalculateHashCode.h"
#include "corvid/util/HashParts.h"

namespace corvid
{

/** Every hash functor: operator() gives the key's hash, KeyedHash() the hash under the process's key of every part
 *  that AreKeysEqual() compares (a table turns to it once a chain crowds), AreKeysEqual() whether two keys are one. */
template <typename FunctorType, typename KeyType>
concept HashFunctorFor = requires(const FunctorType& f, const KeyType& k)
{
   {
      f(k)
      } -> std::convertible_to<uint32>;
   {
      f.KeyedHash(k)
      } -> std::convertible_to<uint32>;
   {
      f.AreKeysEqual(k, k)
      } -> std::convertible_to<bool>;
};

/** Hashes a key's own bytes; keys are equal by ==. For integers, enums, pointers and padding-free structs. */
template <typename KeyType>
class PODHashFunctor
{
public:
   uint32 operator()(const KeyType& key) const
   {
      if constexpr (std::is_floating_point_v<KeyType>)
         return HashParts().BytesOf(key).Result(); // 0.0 and -0.0 compare equal, so they must hash alike
      else
         return CalculateHashCode(&key, sizeof(key), 0);
   }
   uint32 KeyedHash(const KeyType& key) const
   {
      if constexpr (std::is_floating_point_v<KeyType>)
         return HashParts(true).BytesOf(key).Result();
      else
         return static_cast<uint32>(CalculateKeyedHashCode64(&key, sizeof(key)));
   }
   bool AreKeysEqual(const KeyType& a, const KeyType& b) const { return a == b; }
};

/** C-string keys: hashed and compared by their characters (a null pointer counts as the empty text). */
template <>
class PODHashFunctor<const char*>
{
public:
   uint32 operator()(const char* key) const { return key ? CalculateHashCode(key, (uint32)strlen(key), 0) : 0; }
   uint32 KeyedHash(const char* key) const
   {
      return key ? static_cast<uint32>(CalculateKeyedHashCode64(key, (uint32)strlen(key))) : 0;
   }
   bool AreKeysEqual(const char* a, const char* b) const { return strcmp(a ? a : "", b ? b : "") == 0; }
};

template <>
class PODHashFunctor<char*> : public PODHashFunctor<const char*>
{
};

/** Thread identifiers: the standard library's hash, cut to 32 bits. */
template <>
class PODHashFunctor<std::thread::id>
{
public:
   uint32 operator()(const std::thread::id& key) const { return (uint32)std::hash<std::thread::id>()(key); }
   uint32 KeyedHash(const std::thread::id& key) const
   {
      const size_t h = std::hash<std::thread::id>()(key);
      return static_cast<uint32>(CalculateKeyedHashCode64(&h, sizeof(h)));
   }
   bool AreKeysEqual(const std::thread::id& a, const std::thread::id& b) const { return a == b; }
};

/** A key type with a HashCode() method. */
template <typename T>
concept HasHashCodeMethod = requires(const T& t)
{
   {
      t.HashCode()
      } -> std::convertible_to<uint32>;
};

/** Keys of class type: hashed by their HashCode() method, keyed through the parts their AddHashParts() lists (see
 *  HashParts), equal by ==. */
template <typename KeyType>
class MethodHashFunctor
{
public:
   uint32 operator()(const KeyType& key) const { return (uint32)key.HashCode(); }
   uint32 KeyedHash(const KeyType& key) const
   {
      static_assert(HasHashParts<KeyType>,
                    "a key type with HashCode() lists its parts in AddHashParts(HashParts&) too");
      return HashParts::KeyedHashOf(key);
   }
   bool AreKeysEqual(const KeyType& a, const KeyType& b) const { return a == b; }
};

/** Pointer keys hashed and compared through the objects they point to (a null pointer hashes as 0). */
template <typename T>
class MethodHashFunctor<T*>
{
public:
   uint32 operator()(T* key) const { return key ? (uint32)key->HashCode() : 0; }
   uint32 KeyedHash(T* key) const { return key ? MethodHashFunctor<std::remove_cv_t<T>>().KeyedHash(*key) : 0; }
   bool AreKeysEqual(T* a, T* b) const { return (a == b) || ((a != nullptr) && (b != nullptr) && (*a == *b)); }
};

namespace hashtable_detail
{
template <typename KeyType>
struct DefaultHashFunctorFor
{
   using Type = PODHashFunctor<KeyType>;
   static_assert(std::is_scalar_v<KeyType> || std::has_unique_object_representations_v<KeyType> ||
                     std::is_same_v<KeyType, std::thread::id>,
                 "this key type has no HashCode() method and its bytes are not a faithful hash input: "
                 "give it a HashCode() method or name a hash functor");
};

template <HasHashCodeMethod KeyType>
struct DefaultHashFunctorFor<KeyType>
{
   using Type = MethodHashFunctor<KeyType>;
};
} // namespace hashtable_detail

/** The functor a table uses unless told otherwise: HashCode() where the key type has it, else the key's bytes
 *  (characters for C strings). Pointers key by identity; use MethodHashFunctor<T*> to key by the pointed-to object. */
template <typename KeyType>
using DefaultHashFunctor = typename hashtable_detail::DefaultHashFunctorFor<KeyType>::Type;

} // namespace corvid

#endif
