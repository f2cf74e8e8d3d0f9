// Orders in which keys 0 .. n-1 come to a table kept sorted: the sorted one, a random one, and those made so that a
// table walking its order from the head does the most work. For the tests and benchmarks of sorted tables.
#ifndef TESTS_SUPPORT_KEYORDERS_H
#define TESTS_SUPPORT_KEYORDERS_H

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace corvid_test
{

inline std::vector<uint32_t> SortedOrder(uint32_t n)
{
   std::vector<uint32_t> v(n);
   for (uint32_t i = 0; i < n; i++) v[i] = i;
   return v;
}

inline std::vector<uint32_t> ShuffledOrder(uint32_t n, uint32_t seed)
{
   std::vector<uint32_t> v = SortedOrder(n);
   std::shuffle(v.begin(), v.end(), std::mt19937(seed));
   return v;
}

/** Each key goes first. */
inline std::vector<uint32_t> ReversedOrder(uint32_t n)
{
   std::vector<uint32_t> v = SortedOrder(n);
   std::reverse(v.begin(), v.end());
   return v;
}

/** After the largest, each key goes just before it, behind every key that came before. */
inline std::vector<uint32_t> LargestFirstThenAscending(uint32_t n)
{
   std::vector<uint32_t> v{n - 1};
   for (uint32_t i = 0; i + 1 < n; i++) v.push_back(i);
   return v;
}

/** The smallest and the largest left, in turn: each key goes deep inside, next to the key before the last. */
inline std::vector<uint32_t> FromBothEndsInwards(uint32_t n)
{
   std::vector<uint32_t> v;
   for (uint32_t lo = 0, hi = n; lo < hi; lo++)
   {
      v.push_back(lo);
      if (lo < --hi) v.push_back(hi);
   }
   return v;
}

} // namespace corvid_test

#endif
