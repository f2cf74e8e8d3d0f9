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

/** An order by its name, made for n keys. */
struct NamedKeyOrder
{
   const char* name;
   std::vector<uint32_t> (*make)(uint32_t n);
};

/** Every order above: the sorted one, a random one, and those that cost a table walking its order from the head the
 *  most, or that a plain search tree would grow into one long branch. */
inline const NamedKeyOrder KEY_ORDERS[] = {
    {"sorted", SortedOrder},
    {"shuffled", [](uint32_t n) { return ShuffledOrder(n, n); }},
    {"reversed", ReversedOrder},
    {"largest first, then ascending", LargestFirstThenAscending},
    {"from both ends inwards", FromBothEndsInwards},
};

/** What n sorted puts (or moved values) may cost in any of these orders: 4 log2(n) + 4 comparisons each, over twice
 *  what a search takes. A walk of the order from the head takes about n * n / 4 for shuffled keys, twice that for the
 *  crafted orders. */
inline uint64_t MaxSortedPutComparisons(uint32_t n)
{
   uint64_t log2 = 0;
   while ((1ull << log2) < n) log2++;
   return n * (4 * log2 + 4);
}

} // namespace corvid_test

#endif
