// The catalogue's index against the scan it replaced: for every address of a large set the indexed lookup must give
// the very row (the same object) that trying every table pattern in table order gives. The addresses are built
// from the tables' own patterns: tokens at and just beyond every bound of every position, every word, indices from
// 0 to 32767 and negative tokens past the vocabulary, at every position, every second token after each first one,
// and addresses made to match each pattern (and to miss it by one token).
#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/controlpoints/AddressInfoRowTables.h"
#include "qorvcommon/controlpoints/AddressPattern.h"
#include "support/AddressTablePatterns.h"

using namespace qorvcommon;
using corvid::int16;
using corvid::int32;
using corvid::uint32;

namespace
{

constexpr uint32 NUM_TOKENS = ControlPointAddress::NUM_TOKENS;

/** Every pattern of the tables, compiled. */
std::vector<AddressPattern> TablePatterns()
{
   std::vector<std::string> unparsed;
   std::vector<AddressPattern> ret = test_support::CompileTablePatterns(&unparsed);
   EXPECT_TRUE(unparsed.empty()) << unparsed.front();
   return ret;
}

void AddWithNeighbours(std::set<int16>& to, int32 v)
{
   for (int32 d = -1; d <= 1; d++)
      if ((v + d >= INT16_MIN) && (v + d <= INT16_MAX)) to.insert(static_cast<int16>(v + d));
}

/** The tokens worth trying at any position: each bound of each range of each pattern and its neighbours, every
 *  token of the vocabulary and the first ones past it, indices from the bottom and the top of their range, and the
 *  most negative and most positive tokens. */
std::vector<int16> InterestingTokens(const std::vector<AddressPattern>& patterns)
{
   std::set<int16> tokens;
   for (const AddressPattern& p : patterns)
      for (uint32 i = 0; i < p.GetNumPositions(); i++)
      {
         const AddressPatternPosition& pos = p.GetPosition(i);
         for (uint32 r = 0; r < pos.numRanges; r++)
         {
            AddWithNeighbours(tokens, pos.low[r]);
            AddWithNeighbours(tokens, pos.high[r]);
         }
      }
   for (int32 t = INT16_MIN; t <= LAST_CATEGORY_TOKEN + 3; t++) tokens.insert(static_cast<int16>(t));
   for (int32 t : {0, 1, 2, 3, 4, 5, 8, 16, 100, 255, 256, 1000, 1029, 4096, 32766, 32767, -1, -2, -100})
      tokens.insert(static_cast<int16>(t));
   return std::vector<int16>(tokens.begin(), tokens.end());
}

/** A token the position accepts (any when it accepts everything), chosen by the generator. */
int16 AcceptedToken(const AddressPatternPosition& pos, const std::vector<int16>& pool, std::mt19937& rng)
{
   if ((pos.any) || (pos.negate) || (pos.numRanges == 0))
   {
      for (uint32 tries = 0; tries < 64; tries++)
      {
         const int16 t = pool[rng() % pool.size()];
         if (pos.Matches(t)) return t;
      }
      return 0;
   }
   const uint32 r = rng() % pos.numRanges;
   switch (rng() % 3)
   {
   case 0:
      return pos.low[r];
   case 1:
      return pos.high[r];
   default:
      return static_cast<int16>(pos.low[r] + static_cast<int32>(rng() % (uint32(pos.high[r] - pos.low[r]) + 1)));
   }
}

class AddressInfoIndexTest : public testing::Test
{
protected:
   void SetUp() override
   {
      _patterns = TablePatterns();
      _pool = InterestingTokens(_patterns);
   }

   /** Counts the address as checked; records it when the two lookups disagree. */
   void Check(const ControlPointAddress& a)
   {
      _numChecked++;
      const ControlPointAddressInfo& indexed = GetAddressInfo(a);
      const ControlPointAddressInfo& scanned = GetAddressInfoByScan(a);
      if (&indexed == &scanned) return;
      if (_numDifferent++ < 10)
         ADD_FAILURE() << "address " << a.ToString().Cstr() << ": index gives " << indexed.ToString().Cstr()
                       << ", the scan " << scanned.ToString().Cstr();
   }

   ControlPointAddress RandomAddress(std::mt19937& rng) const
   {
      ControlPointAddress a;
      const uint32 n = 1 + rng() % NUM_TOKENS;
      for (uint32 i = 0; i < n; i++) a.SetToken(i, _pool[rng() % _pool.size()]);
      return a;
   }

   std::vector<AddressPattern> _patterns;
   std::vector<int16> _pool;
   uint32 _numChecked = 0;
   uint32 _numDifferent = 0;
};

TEST_F(AddressInfoIndexTest, IndexIsBuiltAndLeavesFewPatternsToTry)
{
   const AddressInfoCatalogueStats s = GetAddressInfoCatalogueStats();
   EXPECT_GT(s.numIndexNodes, 0u); // 0 would mean every lookup falls back to the first token's patterns
   EXPECT_LE(s.maxLeafPatterns, 4u);
   EXPECT_EQ(s.numBuildErrors, 0u);
}

TEST_F(AddressInfoIndexTest, EveryFirstTokenWithSecondTokensOverTheWholeRange)
{
   // Each first token of the vocabulary (and the first past it) with each token of the pool and every 61st token
   // of the 16-bit range as the second, the rest of the address taken from the patterns of that first token or at
   // random.
   std::set<int16> seconds(_pool.begin(), _pool.end());
   for (int32 t = INT16_MIN; t <= INT16_MAX; t += 61) seconds.insert(static_cast<int16>(t));
   std::mt19937 rng(7);
   for (int32 t0 = INT16_MIN; t0 <= LAST_CATEGORY_TOKEN + 1; t0++)
   {
      std::vector<const AddressPattern*> ofFirst;
      for (const AddressPattern& p : _patterns)
         if (p.GetPosition(0).Matches(static_cast<int16>(t0))) ofFirst.push_back(&p);
      for (const int16 t1 : seconds)
      {
         ControlPointAddress a = RandomAddress(rng);
         if ((!ofFirst.empty()) && (rng() % 2))
         {
            const AddressPattern& p = *ofFirst[rng() % ofFirst.size()];
            for (uint32 i = 2; i < p.GetNumPositions(); i++) a.SetToken(i, AcceptedToken(p.GetPosition(i), _pool, rng));
         }
         a.SetToken(0, static_cast<int16>(t0));
         a.SetToken(1, static_cast<int16>(t1));
         Check(a);
      }
   }
   EXPECT_GT(_numChecked, 212u * 1074u); // first tokens times the stepped second tokens at least
   EXPECT_EQ(_numDifferent, 0u);
}

TEST_F(AddressInfoIndexTest, AddressesMadeToMatchEachPatternAndToMissItByOneToken)
{
   std::mt19937 rng(11);
   uint32 numMatching = 0;
   for (const AddressPattern& p : _patterns)
      for (uint32 round = 0; round < 40; round++)
      {
         ControlPointAddress a = RandomAddress(rng);
         for (uint32 i = 0; i < p.GetNumPositions(); i++) a.SetToken(i, AcceptedToken(p.GetPosition(i), _pool, rng));
         if (p.Matches(a)) numMatching++;
         Check(a);
         // The same address with one position just outside one of its bounds, or any token of the pool.
         for (uint32 i = 0; i < NUM_TOKENS; i++)
         {
            ControlPointAddress b = a;
            const int32 t = a.GetToken(i);
            b.SetToken(i, static_cast<int16>(std::clamp<int32>(t + ((round % 2) ? 1 : -1), INT16_MIN, INT16_MAX)));
            Check(b);
            b.SetToken(i, _pool[rng() % _pool.size()]);
            Check(b);
         }
         // And behind the prefixes that look the rest of the address up again.
         for (int32 prefix : {0x8004, 0x80B6, 0x8090, 0x8006})
         {
            ControlPointAddress c;
            c.SetToken(0, static_cast<int16>(prefix));
            for (uint32 i = 0; i + 1 < NUM_TOKENS; i++) c.SetToken(i + 1, a.GetToken(i));
            Check(c);
         }
      }
   EXPECT_EQ(numMatching, 40u * _patterns.size()); // the generator made matching addresses
   EXPECT_EQ(_numDifferent, 0u);
}

TEST_F(AddressInfoIndexTest, RandomAddressesOfInterestingTokens)
{
   std::mt19937 rng(13);
   for (uint32 i = 0; i < 300000; i++) Check(RandomAddress(rng));
   EXPECT_EQ(_numDifferent, 0u);
}

} // namespace
