// Control-point addresses: classification, the three orders, display order and reshaping.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "AddressTestTokens.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/Queue.h"
#include "qorvcommon/controlpoints/PrefixTokens.h"

using namespace corvid;
using namespace qorvcommon;
using namespace addresstest;

namespace
{

// Prints all eight tokens as plain numbers for failure messages, so CPA(INPUT, 1) becomes "-32758
// 1 0 0 0 0 0 0". Unlike ToString, it shows trailing zeros and does not depend on a translator.
std::string Text(const CPA& a)
{
   std::string ret;
   for (uint32 i = 0; i < CPA::NUM_TOKENS; i++) ret += ((i > 0) ? " " : "") + std::to_string(a.GetToken(i));
   return ret;
}

// Reduces a comparison result to -1, 0 or 1, for functions where only the sign is laid down and
// not the size.
int Sign(int v)
{
   return (v > 0) - (v < 0);
}

TEST(ControlPointAddress, LengthChecksumAndZeroAddress)
{
   const CPA zero;
   EXPECT_EQ(zero.GetLength(), 0u);
   EXPECT_EQ(zero.CalculateChecksum(), 0u);
   EXPECT_EQ(zero.ToUserFriendly(-1), zero);
   EXPECT_EQ(GetNullAddress(), zero);
   // Each call must return a reference to the same object, so callers may keep it or compare its
   // address.
   EXPECT_EQ(&GetNullAddress(), &GetNullAddress());

   // The checksum adds the tokens with their signs: -32744 + 3 = -32741, then converted to
   // unsigned. Eight tokens of -1 likewise give -8 below.
   EXPECT_EQ(CPA(LEVEL, 3).CalculateChecksum(), static_cast<uint32>(-32741));
   // The length reaches to the last token that is not zero, so the two zeros in between count and
   // the result is 4, not 2.
   EXPECT_EQ(CPA(LEVEL, 0, 0, 4).GetLength(), 4u);
   EXPECT_EQ(CPA(0, 0, 0, 0, 0, 0, 0, 1).GetLength(), 8u);
   EXPECT_EQ(CPA(-1, -1, -1, -1, -1, -1, -1, -1).CalculateChecksum(), static_cast<uint32>(-8));
}

TEST(ControlPointAddress, FlatFormIsEightLittleEndianTokens)
{
   const CPA a(LEVEL, 3, -2);
   uint8 buf[16];
   // ASSERT is needed here: if the flat form were larger than the buffer, Flatten would write past
   // its end.
   ASSERT_EQ(CPA::FlattenedSize(), sizeof(buf));
   a.Flatten(buf);
   // Each token is stored low byte first: 0x8018 becomes 18 80, and -2, which is 0xFFFE, becomes
   // FE FF. The order is fixed by the format, not by the machine.
   const uint8 expected[16] = {0x18, 0x80, 0x03, 0x00, 0xFE, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
   EXPECT_EQ(memcmp(buf, expected, sizeof(buf)), 0);

   CPA back(INPUT, 9);
   // One byte too few must be refused before anything is written, so the address keeps its old
   // tokens.
   EXPECT_EQ(back.Unflatten(buf, 15), B_BAD_DATA);
   EXPECT_EQ(back, CPA(INPUT, 9));
   ASSERT_TRUE(back.Unflatten(buf, 16).IsOK());
   EXPECT_EQ(back, a);
}

TEST(ControlPointAddress, EqualAddressesHashAlikeAndWorkAsTableKeys)
{
   Hashtable<CPA, int> table;
   // The keys are chosen to be easily confused: the same tokens in another order, and two
   // addresses that differ only in the last position.
   const CPA keys[] = {CPA(), CPA(LEVEL, 1), CPA(LEVEL, 2), CPA(1, LEVEL), CPA(LEVEL, 1, 0, 0, 0, 0, 0, 1)};
   for (int i = 0; i < 5; i++) ASSERT_TRUE(table.Put(keys[i], i).IsOK());
   EXPECT_EQ(table.GetNumItems(), 5u);
   for (int i = 0; i < 5; i++)
   {
      const CPA copy = keys[i];
      EXPECT_EQ(copy.HashCode(), keys[i].HashCode());
      ASSERT_NE(table.Get(copy), nullptr);
      EXPECT_EQ(*table.Get(copy), i);
   }
   // Equal hashes would be legal for different keys, but this pair checks that the position of a
   // token matters; a plain sum of tokens would give both the same code.
   EXPECT_NE(CPA(LEVEL, 1).HashCode(), CPA(1, LEVEL).HashCode());
}

// Tokens are compared as signed numbers from position 0 on. LEVEL is -32744 and so sorts before 5,
// and -3 sorts before 2; an unsigned comparison would reverse both.
TEST(ControlPointAddress, PlainOrder)
{
   EXPECT_TRUE(CPA(LEVEL, 5) < CPA(5, LEVEL)); // category tokens are negative
   EXPECT_TRUE(CPA(LEVEL, 1, 2, 3) < CPA(LEVEL, 1, 2, 4));
   EXPECT_FALSE(CPA(LEVEL, 1) < CPA(LEVEL, 1));
   EXPECT_TRUE(CPA(LEVEL, -3) < CPA(LEVEL, 2));
   EXPECT_TRUE(CPA(LEVEL) < CPA(LEVEL, 0, 0, 0, 0, 0, 0, 1));
}

struct CompareCase
{
   CPA a, b;
   int smart; // SmartCompare(a, b)
   int plain; // plain order of a and b
};

// When the leading category tokens are the same, SmartCompare looks at the second index, then at
// the first, and at nothing after them. (INPUT, 5, 1) comes before (INPUT, 4, 2) because 1 < 2,
// though the plain order has 5 > 4. A result of 0 therefore does not mean that two addresses are
// equal.
const CompareCase compareCases[] = {
    // Differing only past the second index: equal to SmartCompare, not to the plain order.
    {CPA(INPUT, 1, 2, 3), CPA(INPUT, 1, 2, 4), 0, -1},
    // The second index decides first.
    {CPA(INPUT, 5, 1), CPA(INPUT, 4, 2), -1, 1},
    {CPA(INPUT, 4, 2), CPA(INPUT, 5, 1), 1, -1},
    // Same second index: the first decides.
    {CPA(INPUT, LEVEL, 7, 3), CPA(INPUT, LEVEL, 2, 3), 1, 1},
    {CPA(INPUT, LEVEL, 2, 3), CPA(INPUT, LEVEL, 2, 3), 0, 0},
    // Different category runs: plain order.
    {CPA(INPUT, LEVEL, 9), CPA(INPUT, 1, 1), -1, -1},
    {CPA(INPUT, 9, 1), CPA(OUTPUT, 1, 2), -1, -1},
    {CPA(OUTPUT, 1, 2), CPA(INPUT, 9, 1), 1, 1},
    // Seven leading category tokens: plain order even though only the last token differs.
    {CPA(INPUT, LEVEL, MUTE, AUX, SET, SYSTEM, ANGLE, 1), CPA(INPUT, LEVEL, MUTE, AUX, SET, SYSTEM, ANGLE, 2), -1, -1},
    // No category token at all: the second token first.
    {CPA(5, 1), CPA(4, 2), -1, 1},
};

TEST(ControlPointAddress, SmartCompareSortsSecondIndexFirst)
{
   for (const CompareCase& c : compareCases)
   {
      // The result is compared directly and without Sign, so SmartCompare must return exactly -1,
      // 0 or 1. Swapping the operands must give the negated result, or sorting with it would be
      // unreliable.
      EXPECT_EQ(c.a.SmartCompare(c.b), c.smart) << Text(c.a) << " vs " << Text(c.b);
      EXPECT_EQ(c.b.SmartCompare(c.a), -c.smart) << Text(c.b) << " vs " << Text(c.a);
      // Checked in both directions: where the plain result is 0, neither address may be less than
      // the other.
      EXPECT_EQ(c.a < c.b, c.plain < 0) << Text(c.a) << " vs " << Text(c.b);
      EXPECT_EQ(c.b<c.a, c.plain> 0) << Text(c.a) << " vs " << Text(c.b);
   }

   // As a sort order: a whole channel's first index before the next channel's.
   Queue<CPA> q;
   // Adds the addresses with the higher second index first and the first indices shuffled, so the
   // queue is not in the expected order to begin with.
   for (int16 second : {2, 1})
      for (int16 first : {3, 1, 2}) ASSERT_TRUE(q.AddTail(CPA(INPUT, first, second)).IsOK());
   // Adapts SmartCompare to the functor that Queue::Sort calls; the third argument is not used.
   struct SmartFunctor
   {
      int Compare(const CPA& a, const CPA& b, void*) const { return a.SmartCompare(b); }
   };
   q.Sort(SmartFunctor());
   const CPA expected[] = {CPA(INPUT, 1, 1), CPA(INPUT, 2, 1), CPA(INPUT, 3, 1),
                           CPA(INPUT, 1, 2), CPA(INPUT, 2, 2), CPA(INPUT, 3, 2)};
   ASSERT_EQ(q.GetNumItems(), 6u);
   for (uint32 i = 0; i < 6; i++) EXPECT_EQ(q[i], expected[i]) << i;
}

struct FriendlyCase
{
   CPA a, b;
   int friendly;     // sign of UserFriendlyCompare(a, b)
   int indicesFirst; // sign of IndicesFirstUserFriendlyCompare(a, b)
};

// The two orders can disagree. For (INPUT, 5) and (LEVEL, 3) the words decide first, "Input"
// before "Level", giving -1; with indices first, 5 > 3 gives 1. In the last row the indices 2 and
// 7 are equal, so the words decide in both orders.
const FriendlyCase friendlyCases[] = {
    // A word before a number.
    {CPA(LEVEL, 9), CPA(5, 1), -1, 1},
    // Two words by their text, not their token value: "Aux" (0x800C) before "Input" (0x800A).
    {CPA(AUX, 1), CPA(INPUT, 1), -1, -1},
    {CPA(INPUT, 1), CPA(LEVEL, 1), -1, -1},
    // Numbers by value, negative ones included.
    {CPA(INPUT, -4), CPA(INPUT, 3), -1, -1},
    {CPA(INPUT, 3), CPA(INPUT, 3), 0, 0},
    // The category without a word counts as a number.
    {CPA(NO_WORD), CPA(ANGLE), 1, 1},
    // Indices first: the channel number decides before the category word.
    {CPA(INPUT, 5), CPA(LEVEL, 3), -1, 1},
    {CPA(INPUT, LEVEL, 2, 7), CPA(OUTPUT, MUTE, 2, 7), -1, -1},
};

TEST(ControlPointAddress, UserFriendlyOrders)
{
   for (const FriendlyCase& c : friendlyCases)
   {
      // Only the sign is compared, as the text comparison of two words may return any positive or
      // negative number.
      EXPECT_EQ(Sign(c.a.UserFriendlyCompare(c.b)), c.friendly) << Text(c.a) << " vs " << Text(c.b);
      EXPECT_EQ(Sign(c.b.UserFriendlyCompare(c.a)), -c.friendly) << Text(c.b) << " vs " << Text(c.a);
      EXPECT_EQ(Sign(c.a.IndicesFirstUserFriendlyCompare(c.b)), c.indicesFirst) << Text(c.a) << " vs " << Text(c.b);
   }
}

// Index tokens move to the front and category tokens to the very end, each group keeping its
// order, with zeros filling the gap. Two categories always land in positions 6 and 7, even if an
// index stood between them.
TEST(ControlPointAddress, MakeIndicesPrimary)
{
   EXPECT_EQ(CPA(INPUT, LEVEL, 1, 2).MakeIndicesPrimary(), CPA(1, 2, 0, 0, 0, 0, INPUT, LEVEL));
   EXPECT_EQ(CPA(INPUT, 4, LEVEL).MakeIndicesPrimary(), CPA(4, 0, 0, 0, 0, 0, INPUT, LEVEL));
   EXPECT_EQ(CPA().MakeIndicesPrimary(), CPA());
}

TEST(ControlPointAddress, CategoryRunsAndIndexLookup)
{
   // Only the unbroken run at the front counts, so the LEVEL after the index 4 is not included.
   // CategoryMatches below likewise needs both runs to be equal in length and content, and two
   // empty runs match.
   EXPECT_EQ(CPA(INPUT, 4, LEVEL).GetNumCategoryTokens(), 1u);
   EXPECT_EQ(CPA(INPUT, LEVEL, MUTE, AUX, SET, SYSTEM, ANGLE, NO_WORD).GetNumCategoryTokens(), 8u);
   EXPECT_EQ(CPA(3).GetNumCategoryTokens(), 0u);

   EXPECT_TRUE(CPA(3).CategoryMatches(CPA(5)));
   EXPECT_TRUE(CPA(INPUT, LEVEL, 1).CategoryMatches(CPA(INPUT, LEVEL, 7, 2)));
   EXPECT_FALSE(CPA(INPUT, LEVEL, 1).CategoryMatches(CPA(INPUT, 1)));
   EXPECT_FALSE(CPA(INPUT, 1).CategoryMatches(CPA(INPUT, LEVEL, 1)));
   EXPECT_FALSE(CPA(INPUT, LEVEL).CategoryMatches(CPA(INPUT, MUTE)));

   const CPA a(INPUT, LEVEL, 7);
   const struct
   {
      uint8 n;
      int16 value;
      int32 slot;
   } lookups[] = {{0, 7, 2}, {1, 0, 3}, {5, 0, 7}, {6, -1, -1}, {200, -1, -1}};
   // The address has two category tokens, leaving six index slots. n = 1 finds the unused slot 3
   // with the value 0, n = 5 finds the last slot, and from n = 6 on the value is the given default
   // and the slot is -1. A value of 0 therefore does not show whether the slot is in use.
   for (const auto& l : lookups)
   {
      EXPECT_EQ(a.GetNthIndexValue(l.n, -1), l.value) << int(l.n);
      EXPECT_EQ(a.GetNthIndexSlot(l.n), l.slot) << int(l.n);
   }
   // Index tokens after a category token in the middle count too.
   EXPECT_EQ(CPA(INPUT, 4, LEVEL, 9).GetNthIndexValue(1, -1), 9);
   EXPECT_EQ(CPA(INPUT, 4, LEVEL, 9).GetNthIndexSlot(1), 3);
}

struct DisplayCase
{
   CPA canonical;
   int32 numTokens;
   CPA display;
   bool roundTrips; // FromUserFriendly(n) of the display form gives the canonical form back
};

// SET is one of the prefix tokens and the other three are not, which decides whether a leading
// token stays in front of the interleaving.
constexpr int16 C1 = INPUT, C2 = LEVEL, C3 = MUTE, P = SET;

// In display order each category is followed by its index, after any leading prefix token: (SET,
// LEVEL, MUTE, 1, 2) becomes (SET, LEVEL, 1, MUTE, 2). What is left over of either kind goes to
// the end. The count limits the positions taken in, and -1 stands for the length of the address; a
// count of 3 for (INPUT, LEVEL, 1, 2) loses the 2, so that row cannot be converted back.
const DisplayCase displayCases[] = {
    {CPA(C1, C2, 1, 2), -1, CPA(C1, 1, C2, 2), true},
    {CPA(C1, C2, 1, 2), 4, CPA(C1, 1, C2, 2), true},
    {CPA(P, C2, 1), -1, CPA(P, C2, 1), true},
    {CPA(P, C2, C3, 1, 2), -1, CPA(P, C2, 1, C3, 2), true},
    {CPA(SYSTEM, C2, 5), -1, CPA(SYSTEM, C2, 5), true}, // System is a prefix token
    {CPA(TIMEBASE, C1, C2, 1, 2), -1, CPA(TIMEBASE, C1, 1, C2, 2), true},
    {CPA(SELECT, C2, 5), -1, CPA(SELECT, 5, C2), true}, // Select is not
    {CPA(C1, C2, C3, 1), -1, CPA(C1, 1, C2, C3), true}, // more categories than indices
    {CPA(C1, 1, 2, 3), -1, CPA(C1, 1, 2, 3), true},     // more indices than categories
    {CPA(C1, 0, 4), -1, CPA(C1, 0, 4), true},           // zeros before the length are indices
    {CPA(C1, C2), 4, CPA(C1, 0, C2, 0), true},          // free positions counted in become indices
    {CPA(1, 2, 3), -1, CPA(1, 2, 3), true},             // no category token
    {CPA(C1, C2, 1, 2), 0, CPA(), false},               // no positions at all
    {CPA(C1, C2, 1, 2), 3, CPA(C1, 1, C2), false},      // the fourth position is dropped
    {CPA(C1, C2, C3, 1, 2, 3, 4, 5), -1, CPA(C1, 1, C2, 2, C3, 3, 4, 5), true},
    {CPA(C1, C2, C3, 1, 2, 3, 4, 5), 12, CPA(C1, 1, C2, 2, C3, 3, 4, 5), true}, // counts above 8 mean 8
    {CPA(), -1, CPA(), true},
};

TEST(ControlPointAddress, DisplayOrderRoundTrips)
{
   for (const DisplayCase& c : displayCases)
   {
      const CPA shown = c.canonical.ToUserFriendly(c.numTokens);
      EXPECT_EQ(shown, c.display) << Text(c.canonical) << " n=" << c.numTokens << " gave " << Text(shown);
      if (c.roundTrips)
      {
         // The same count is passed in both directions, since it decides which positions belong to
         // the address.
         EXPECT_EQ(shown.FromUserFriendly(c.numTokens), c.canonical) << Text(c.canonical) << " n=" << c.numTokens;
      }
   }
   // FromUserFriendly on its own: categories of the first n positions, then their indices.
   EXPECT_EQ(CPA(C1, 1, C2, 2, 9).FromUserFriendly(4), CPA(C1, C2, 1, 2));
   EXPECT_EQ(CPA(C1, 1, C2, 2).FromUserFriendly(0), CPA());
}

struct ReshapeCase
{
   const char* what;
   CPA result, expected;
};

TEST(ControlPointAddress, Reshaping)
{
   const CPA a(C1, C2, 1, 2);
   // All eight positions are in use, so this address shows what each operation does when there is
   // no room: prefixes and insertions push out the last token, while suffixes are dropped.
   const CPA full(C1, C2, C3, 1, 2, 3, 4, 5);
   // An added prefix or suffix address counts up to its last nonzero token, so the inner zero of
   // (SET, 0, 7) is kept. GetDeltaOverlay does not add: where the delta is not zero, the token is
   // replaced by delta times multiplier, so 1 becomes 3 * 2 = 6, and elsewhere it stays. The
   // product is cut to 16 bits: 0x4000 * 4 is 0x10000 and gives 0, and 0x10005 gives 5.
   const ReshapeCase cases[] = {
       {"WithPrefix token", a.WithPrefix(P), CPA(P, C1, C2, 1, 2)},
       {"WithPrefix token drops position 7", full.WithPrefix(P), CPA(P, C1, C2, C3, 1, 2, 3, 4)},
       {"WithPrefix address", a.WithPrefix(CPA(P, SYSTEM)), CPA(P, SYSTEM, C1, C2, 1, 2)},
       {"WithPrefix address with inner zero", a.WithPrefix(CPA(P, 0, 7)), CPA(P, 0, 7, C1, C2, 1, 2)},
       {"WithPrefix empty address", a.WithPrefix(CPA()), a},
       {"WithPrefix long address", full.WithPrefix(CPA(P, SYSTEM, 9)), CPA(P, SYSTEM, 9, C1, C2, C3, 1, 2)},
       {"WithoutPrefix present", CPA(P, C1, 1).WithoutPrefix(P), CPA(C1, 1)},
       {"WithoutPrefix absent", a.WithoutPrefix(P), a},
       {"WithoutPrefix only at the front", CPA(C1, P, 1).WithoutPrefix(P), CPA(C1, P, 1)},
       {"WithoutPrefix full", full.WithoutPrefix(C1), CPA(C2, C3, 1, 2, 3, 4, 5)},
       {"WithoutInfix first only", CPA(C1, 4, C2, 4).WithoutInfix(4), CPA(C1, C2, 4)},
       {"WithoutInfix absent", a.WithoutInfix(C3), a},
       {"WithoutInfix last position", full.WithoutInfix(5), CPA(C1, C2, C3, 1, 2, 3, 4)},
       {"WithoutInfix zero", CPA(C1, 0, 3).WithoutInfix(0), CPA(C1, 3)},
       {"WithSuffix token", a.WithSuffix(7), CPA(C1, C2, 1, 2, 7)},
       {"WithSuffix token after inner zero", CPA(C1, 0, 3).WithSuffix(7), CPA(C1, 0, 3, 7)},
       {"WithSuffix token on full", full.WithSuffix(7), full},
       {"WithSuffix token on zero address", CPA().WithSuffix(7), CPA(7)},
       {"WithSuffix address", CPA(C1, 1).WithSuffix(CPA(C2, 2)), CPA(C1, 1, C2, 2)},
       {"WithSuffix address cut at 8", CPA(C1, C2, C3, 1, 2, 3).WithSuffix(CPA(7, 8, 9)),
        CPA(C1, C2, C3, 1, 2, 3, 7, 8)},
       {"WithSuffix address on full", full.WithSuffix(CPA(7)), full},
       {"WithInsertion front", a.WithInsertion(0, P), CPA(P, C1, C2, 1, 2)},
       {"WithInsertion middle", a.WithInsertion(2, C3), CPA(C1, C2, C3, 1, 2)},
       {"WithInsertion at 7", full.WithInsertion(7, 9), CPA(C1, C2, C3, 1, 2, 3, 4, 9)},
       {"WithInsertion past 7", a.WithInsertion(8, 9), a},
       {"WithInsertion far past 7", a.WithInsertion(0xFFFFFFFF, 9), a},
       {"GetDeltaOverlay", CPA(C1, 1, 2).GetDeltaOverlay(CPA(0, 3), 2), CPA(C1, 6, 2)},
       {"GetDeltaOverlay zero multiplier", CPA(C1, 1, 2).GetDeltaOverlay(CPA(0, 3), 0), CPA(C1, 0, 2)},
       {"GetDeltaOverlay negative delta", CPA(C1, 1, 2).GetDeltaOverlay(CPA(0, 0, -3), 5), CPA(C1, 1, -15)},
       {"GetDeltaOverlay wraps at 16 bits", CPA(C1, 1).GetDeltaOverlay(CPA(0, 0x4000), 4), CPA(C1, 0)},
       {"GetDeltaOverlay huge multiplier", CPA(C1, 1).GetDeltaOverlay(CPA(0, 1), 0x10005), CPA(C1, 5)},
   };
   for (const ReshapeCase& c : cases) EXPECT_EQ(c.result, c.expected) << c.what << ": got " << Text(c.result);
}

TEST(PrefixTokens, HoldsExactlyTheTwelve)
{
   const auto& prefixes = GetPrefixTokens();
   EXPECT_EQ(&prefixes, &GetPrefixTokens());
   EXPECT_EQ(prefixes.GetNumItems(), 12u);
   // Twelve different tokens found in a set of exactly twelve items leave no room for another one.
   // The cast is needed because the set holds signed tokens.
   for (uint16 t : {0x8000, 0x8001, 0x8090, 0x80B6, 0x8004, 0x8005, 0x8009, 0x8002, 0x8006, 0x8007, 0x8008, 0x8034})
      EXPECT_TRUE(prefixes.ContainsKey(static_cast<int16>(t))) << std::hex << t;
   // 0x8003 lies between the prefix tokens 0x8002 and 0x8004, so testing for a range of values
   // could not replace the set.
   for (int16 t : {SELECT, INPUT, int16(3), int16(0), NO_WORD, int16(0x8003)})
      EXPECT_FALSE(prefixes.ContainsKey(t)) << t;
}

// Every test runs in a process of its own, so this is the set's first use.
TEST(PrefixTokens, FirstUseFromManyThreadsFillsOnce)
{
   constexpr int numThreads = 8;
   // The threads wait on this flag so that they call GetPrefixTokens at nearly the same moment,
   // while the set may still be unfilled.
   std::atomic<bool> go{false};
   // Sized in advance, with one element for each thread, so that the threads never write to the
   // same place. Only the identity of the set matters here, hence the untyped pointers.
   std::vector<const void*> seen(numThreads);
   std::vector<uint32> counts(numThreads);
   std::vector<std::thread> threads;
   for (int i = 0; i < numThreads; i++)
   {
      threads.emplace_back(
          [&, i]
          {
             while (!go.load()) std::this_thread::yield();
             const auto& p = GetPrefixTokens();
             seen[i] = &p;
             // The count is read in the thread, right after the call. A set that was handed out
             // while still being filled would show up as fewer than twelve items, which a count
             // taken after the join would miss.
             counts[i] = p.GetNumItems();
          });
   }
   go = true;
   for (auto& th : threads) th.join();
   for (int i = 0; i < numThreads; i++)
   {
      EXPECT_EQ(seen[i], seen[0]);
      EXPECT_EQ(counts[i], 12u);
   }
}

} // namespace
