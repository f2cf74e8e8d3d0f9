// Keys of letters and digits that share one 32-bit MurmurHash2, made the two ways an outsider can: a solved last
// block, and pieces whose two forms leave the hash state alike under every seed. For the tests and benchmarks of
// hostile table keys.
#ifndef CORVID_TEST_SUPPORT_COLLIDINGHASHKEYS_H
#define CORVID_TEST_SUPPORT_COLLIDINGHASHKEYS_H

#include <cstdint>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace corvid_test
{

namespace colliding_detail
{
constexpr uint32_t MURMUR_M = 0x5BD1E995;
constexpr char ALPHABET[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The block step of MurmurHash2 and its inverse (the step is a bijection of 32-bit words).
inline uint32_t Mix(uint32_t k)
{
   k *= MURMUR_M;
   k ^= k >> 24;
   return k * MURMUR_M;
}

inline uint32_t Unmix(uint32_t k)
{
   uint32_t inverse = MURMUR_M; // Newton's iteration for the inverse of an odd number modulo 2^32
   for (int i = 0; i < 5; i++) inverse *= 2 - MURMUR_M * inverse;
   k *= inverse;
   k ^= k >> 24;
   return k * inverse;
}

inline bool IsAlphanumeric(uint32_t block, bool lowerCaseOnly = false)
{
   for (int i = 0; i < 4; i++)
   {
      const char c = static_cast<char>(block >> (8 * i));
      const bool upper = (c >= 'A') && (c <= 'Z');
      if (!(((c >= '0') && (c <= '9')) || (upper && !lowerCaseOnly) || ((c >= 'a') && (c <= 'z')))) return false;
   }
   return true;
}

inline uint32_t BlockOf(const char* p)
{
   return static_cast<uint8_t>(p[0]) | (static_cast<uint8_t>(p[1]) << 8) | (static_cast<uint8_t>(p[2]) << 16) |
          (static_cast<uint32_t>(static_cast<uint8_t>(p[3])) << 24);
}

inline void AppendBlock(std::string& s, uint32_t block)
{
   for (int i = 0; i < 4; i++) s.push_back(static_cast<char>(block >> (8 * i)));
}

// Digits of n in the alphabet (or its digits and lower-case letters), least significant first, as many as asked.
inline std::string Digits(uint64_t n, int count, bool lowerCaseOnly = false)
{
   std::string s;
   for (int i = 0; i < count; i++)
   {
      const uint64_t digit = lowerCaseOnly ? (n % 36) : (n % 62);
      n = lowerCaseOnly ? (n / 36) : (n / 62);
      s.push_back(ALPHABET[(lowerCaseOnly && (digit >= 10)) ? (digit + 26) : digit]);
   }
   return s;
}
} // namespace colliding_detail

/** count distinct 12-byte keys of one MurmurHash2 under seed 0: counted characters, then the last full block solved
 *  for the hash (counts whose solution is not letters and digits are skipped). With lowerCaseOnly, digits and
 *  lower-case letters only (keys that stay alike when a table folds case; some 2 500 tries a key). With a prefix (of
 *  at most 8 characters), the prefix followed by each key shares one hash instead: the last full block of the whole is
 *  solved, and the characters past it are zeros. */
inline std::vector<std::string> SolvedLastBlockKeys(uint32_t count, bool lowerCaseOnly = false,
                                                    const std::string& prefix = std::string())
{
   using namespace colliding_detail;
   const uint32_t total = static_cast<uint32_t>(prefix.size()) + 12, blocks = total / 4;
   const uint32_t counted = 4 * (blocks - 1) - static_cast<uint32_t>(prefix.size()); // key characters before it
   std::vector<std::string> keys;
   keys.reserve(count);
   for (uint64_t i = 0; keys.size() < count; i++)
   {
      std::string s = prefix + Digits(i, static_cast<int>(counted), lowerCaseOnly);
      uint32_t h = total; // seed 0 xor the length
      for (uint32_t b = 0; b + 1 < blocks; b++) h = (h * MURMUR_M) ^ Mix(BlockOf(s.data() + 4 * b));
      const uint32_t last = Unmix((h * MURMUR_M) ^ 0x600DF00D);
      if (!IsAlphanumeric(last, lowerCaseOnly)) continue;
      AppendBlock(s, last);
      s.append(total % 4, '0');
      keys.push_back(s.substr(prefix.size()));
   }
   return keys;
}

/** The 2^bits keys of bits pieces, each piece one of two 8-byte twins. The twins' first blocks mix to words that
 *  differ in the top bit only, which multiplying by an odd number keeps, and their second blocks are the same two
 *  swapped; so either twin leaves the hash state alike, and the keys share one hash under every seed. One of the two
 *  blocks is letters and digits; the other then has a byte of 0x80 or more (their first bytes differ by 0x80), and
 *  no zero byte. */
inline std::vector<std::string> TopBitTwinKeys(uint32_t bits)
{
   using namespace colliding_detail;
   uint32_t a = 0, b = 0;
   for (uint64_t i = 0;; i++)
   {
      a = BlockOf(Digits(i, 4).data());
      b = Unmix(Mix(a) ^ 0x80000000);
      if (((b & 0xFF) != 0) && ((b & 0xFF00) != 0) && ((b & 0xFF0000) != 0) && ((b & 0xFF000000) != 0)) break;
   }
   std::string twin[2];
   AppendBlock(twin[0], a);
   AppendBlock(twin[0], b);
   AppendBlock(twin[1], b);
   AppendBlock(twin[1], a);

   std::vector<std::string> keys;
   keys.reserve(size_t(1) << bits);
   for (uint32_t i = 0; i < (1u << bits); i++)
   {
      std::string s;
      for (uint32_t j = 0; j < bits; j++) s += twin[(i >> j) & 1];
      keys.push_back(s);
   }
   return keys;
}

/** Distinct random keys of the same letters and digits, as many and as long as the given ones: what colliding keys
 *  are measured against. */
inline std::vector<std::string> RandomKeysLike(const std::vector<std::string>& like, bool lowerCaseOnly = false)
{
   std::mt19937 rng(static_cast<uint32_t>(like.size()));
   std::unordered_set<std::string> seen;
   std::vector<std::string> keys;
   while (keys.size() < like.size())
   {
      std::string s;
      for (size_t i = 0; i < like[keys.size()].size(); i++)
      {
         const uint32_t digit = rng() % (lowerCaseOnly ? 36 : 62);
         s.push_back(colliding_detail::ALPHABET[(lowerCaseOnly && (digit >= 10)) ? (digit + 26) : digit]);
      }
      if (seen.insert(s).second) keys.push_back(std::move(s));
   }
   return keys;
}

} // namespace corvid_test

#endif
