// Indexed block sets with wildcards: templates and their key addresses, expansion against a lookup of our own,
// merging of sets and addresses, joining adjacent index slots and splitting category slots.
#include <gtest/gtest.h>

#include <vector>

#include "IndexedBlockTestSupport.h"
#include "qorvcommon/sets/CoreAddressPatterns.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "qorvcommon/sets/MultiAddressSet.h"

using namespace corvid;
using namespace qorvcommon;
using namespace qorvcommon_test;

namespace
{

/** A geometry of the test's own: single and double mappings by key address. */
class FakeLookup : public IWildcardLookup
{
public:
   ConstRef<IndexRangeSet> GetSingleMapping(const ControlPointAddress& key) const override
   {
      // An unknown key gives a null pointer and so an empty reference, which stands for "no
      // mapping". A found one points into singles without owning the entry, so the table must not
      // change while the reference is in use.
      return ConstRef<IndexRangeSet>(singles.Get(key), false);
   }
   ConstRef<DoubleMapping> GetDoubleMapping(const ControlPointAddress& key, bool) const override
   {
      const Ref<DoubleMapping>* d = doubles.Get(key);
      // Shares ownership with the table, unlike the single mappings.
      return d ? ConstRef<DoubleMapping>(*d) : ConstRef<DoubleMapping>();
   }
   // Builds a new mapping from pairs: the ranges of the first position, then the ranges that the
   // second position may take with them. The expansion tests rely on the entries coming back in
   // the order given.
   void AddDouble(const ControlPointAddress& key, std::initializer_list<std::pair<IndexRangeSet, IndexRangeSet>> e)
   {
      Ref<DoubleMapping> d(new DoubleMapping);
      for (const auto& kv : e) (void)d()->GetTable().Put(kv.first, kv.second);
      (void)doubles.Put(key, d);
   }

   Hashtable<ControlPointAddress, IndexRangeSet> singles;
   // Filed under the category of the second position: the tests put the MatrixRow and Output pair
   // under Output.
   Hashtable<ControlPointAddress, Ref<DoubleMapping>> doubles;
};

// Fills the pattern catalogue before each test and holds the tokens the tests build their blocks
// from. As the tokens are members, they are set before SetUp uses them.
class IndexedBlockWildcards : public testing::Test
{
protected:
   // Runs before each test and puts the same rows again, so no test depends on another having run.
   // A row has one key per empty slot, in slot order: MatrixRow Output Level has its empty slots
   // at 3 and 4, which belong to the keys MatrixRow and Output.
   void SetUp() override
   {
      // Rows of the pattern catalogue, with the index categories it gives them.
      SubcuePatternTable& t = GetAllValidSubcuePatterns();
      (void)t.Put(MakeBlock({{{input, input}}, {{level, level}}, {}}), Keys({ControlPointAddress(input)}));
      (void)t.Put(MakeBlock({{{matrix, matrix}}, {{output, output}}, {{level, level}}, {}, {}}),
                  Keys({ControlPointAddress(matrix), ControlPointAddress(output)}));
      (void)t.Put(MakeBlock({{{matrix, matrix}}, {{output, output}}, {{vgroup, vgroup}}, {}, {}, {}}),
                  Keys({ControlPointAddress(matrix), ControlPointAddress(output), ControlPointAddress(vgroup, index)}));
   }

   static Queue<ControlPointAddress> Keys(std::initializer_list<ControlPointAddress> keys)
   {
      Queue<ControlPointAddress> q;
      for (const ControlPointAddress& k : keys) (void)q.AddTail(k);
      return q;
   }

   /** The expansion as one indexed block set (it must be one). */
   static IndexedBlockAddressSet ExpandOne(const IndexedBlockAddressSet& b, const IWildcardLookup& lookup)
   {
      // Has to live until the return, because ib points into the set it holds.
      AddressSetRef r = b.ExpandWildcards(lookup);
      const IndexedBlockAddressSet* ib = dynamic_cast<const IndexedBlockAddressSet*>(r());
      EXPECT_NE(ib, nullptr);
      // A result of another kind gives an empty block, so the caller's comparison fails without a
      // null pointer being read.
      return ib ? *ib : IndexedBlockAddressSet();
   }

   const int16 input = Tok("Input"), output = Tok("Output"), level = Tok("Level"), mute = Tok("Mute"),
               fade = Tok("FadeTime"), matrix = Tok("MatrixRow"), vgroup = Tok("VGroup"), index = Tok("Index");
};

TEST_F(IndexedBlockWildcards, TemplatesKeepOneTokenPerCategoryAndDropALeadingModifier)
{
   IndexedBlockAddressSet tmpl;
   // Starts at a value that no case expects, which shows that the call writes the count, including
   // the 0 further down.
   uint32 stripped = 9;
   MakeBlock({{{fade, fade}}, {{input, input}}, {{level, level}}, {{0, 3}}}).GetWildcardTemplate(tmpl, stripped);
   // FadeTime in front is dropped and counted as stripped, the two category slots stay, and the
   // index slot 0 to 3 turns into a wildcard.
   EXPECT_EQ(tmpl, MakeBlock({{{input, input}}, {{level, level}}, {}}));
   EXPECT_EQ(stripped, 1u);

   MakeBlock({{{input, output}}, {{0, 3}}}).GetWildcardTemplate(tmpl, stripped);
   EXPECT_EQ(tmpl, MakeBlock({{{input, input}}, {}}));
   EXPECT_EQ(stripped, 0u);
   // The template keeps Input although Output is stored first, so the order of the ranges does not
   // matter.
   EXPECT_EQ(MakeBlock({{{output, output}, {input, input}}}).GetWildcardTemplate(), MakeBlock({{{input, input}}}));

   IndexedBlockAddressSet b = MakeBlock({{{input, input}}, {{0, 3}}, {}});
   EXPECT_TRUE(b.HasWildcards());
   EXPECT_EQ(b.GetNumWildcards(), 1u);
   // Puts the single index 0 into the empty slot and leaves 0 to 3 alone.
   b.ReplaceWildcardsWithNumbers();
   EXPECT_EQ(b, MakeBlock({{{input, input}}, {{0, 3}}, {{0, 0}}}));
   // Not the reverse of the call before: this empties the index slot with 0 to 3 as well, and its
   // values are lost. The category slot is kept.
   b.ReplaceNumbersWithWildcards();
   EXPECT_EQ(b, MakeBlock({{{input, input}}, {}, {}}));
}

TEST_F(IndexedBlockWildcards, KeysNameTheIndexSlotsOfKnownTemplates)
{
   // Slot 4 has the fixed value 2. Its key is still found, because the template used for the
   // search has numbers replaced by wildcards.
   const IndexedBlockAddressSet mr =
       MakeBlock({{{matrix, matrix}}, {{output, output}}, {{level, level}}, {}, {{2, 2}}});
   EXPECT_EQ(mr.GetIndexForKey(ControlPointAddress(matrix)), 3u);
   EXPECT_EQ(mr.GetIndexForKey(ControlPointAddress(output)), 4u);
   // All bits set is the answer for a key that the pattern does not have.
   EXPECT_EQ(mr.GetIndexForKey(ControlPointAddress(input)), 0xFFFFFFFFu);
   const IndexedBlockAddressSet faded =
       MakeBlock({{{fade, fade}}, {{matrix, matrix}}, {{output, output}}, {{level, level}}, {}, {}});
   // The leading modifier is dropped for the search but counted in the result: Output sits at slot
   // 4 of the template and at slot 5 here.
   EXPECT_EQ(faded.GetIndexForKey(ControlPointAddress(output)), 5u);

   const Queue<ControlPointAddress>* keys = mr.GetSubstitutionKeys();
   ASSERT_NE(keys, nullptr);
   EXPECT_EQ(keys->GetNumItems(), 2u);
   // No row is put in for Mute with Level, so there are neither keys nor slots to report.
   const IndexedBlockAddressSet unknown = MakeBlock({{{mute, mute}}, {{level, level}}, {}});
   EXPECT_EQ(unknown.GetSubstitutionKeys(), nullptr);
   EXPECT_EQ(unknown.GetIndexForKey(ControlPointAddress(input)), 0xFFFFFFFFu);
   // Without a lookup it is enough that the pattern is known. With one, as below, the keys need
   // mappings too.
   EXPECT_TRUE(mr.AreWildcardsExpandable(nullptr));
   EXPECT_FALSE(unknown.AreWildcardsExpandable(nullptr));

   FakeLookup lookup;
   Hashtable<uint32, ControlPointAddress> table;
   EXPECT_EQ(unknown.GetWildcardKeys(lookup, table), B_DATA_NOT_FOUND);
   EXPECT_FALSE(mr.AreWildcardsExpandable(&lookup)); // neither key has a mapping yet
   (void)lookup.singles.Put(ControlPointAddress(matrix), MakeSet({{0, 7}}));
   // Completes the keys: MatrixRow has just received a single mapping and Output gets a double
   // one.
   lookup.AddDouble(ControlPointAddress(output), {{MakeSet({{0, 7}}), MakeSet({{0, 3}})}});
   EXPECT_TRUE(mr.AreWildcardsExpandable(&lookup));

   // Preset to 5 so that the 3 and 4 expected below must have been written by the call. They are
   // the two slots that the double mapping ties together.
   int32 a = 5, b = 5;
   ASSERT_TRUE(mr.GetWildcardKeys(lookup, table, &a, &b).IsOK());
   EXPECT_EQ(a, 3);
   EXPECT_EQ(b, 4);
   // The table goes from slot number to key, the opposite direction of GetIndexForKey.
   ASSERT_EQ(table.GetNumItems(), 2u);
   EXPECT_EQ(table.GetWithDefault(3), ControlPointAddress(matrix));
   EXPECT_EQ(table.GetWithDefault(4), ControlPointAddress(output));
}

TEST_F(IndexedBlockWildcards, SingleMappingsFillWildcardSlots)
{
   FakeLookup lookup;
   const IndexedBlockAddressSet b = MakeBlock({{{input, input}}, {{level, level}}, {}});
   // No mapping: the wildcard stays.
   EXPECT_EQ(ExpandOne(b, lookup), b);

   (void)lookup.singles.Put(ControlPointAddress(input), MakeSet({{0, 63}}));
   EXPECT_EQ(ExpandOne(b, lookup), MakeBlock({{{input, input}}, {{level, level}}, {{0, 63}}}));
   const ConstRef<IndexedBlockAddressSet> one = b.ExpandWildcardsAsIndexedBlockAddressSet(lookup);
   ASSERT_FALSE(one.IsNull());
   // One Input, one Level and 64 indices multiply to 64 addresses.
   EXPECT_EQ(one()->GetSize(), 64u);

   // Without wildcards: a plain copy. A "None" mapping: nothing at all.
   const IndexedBlockAddressSet fixed = MakeBlock({{{input, input}}, {{level, level}}, {{4, 4}}});
   // The slot keeps its 4, although the lookup maps Input to 0 to 63 at this point.
   EXPECT_EQ(ExpandOne(fixed, lookup), fixed);
   (void)lookup.singles.Put(ControlPointAddress(input), MakeSet({{INDEX_NONE_VALUE, INDEX_NONE_VALUE}}));
   // Unlike an absent mapping, which leaves the wildcard in place, "None" makes both calls return
   // an empty reference.
   EXPECT_TRUE(b.ExpandWildcards(lookup).IsNull());
   EXPECT_TRUE(b.ExpandWildcardsAsIndexedBlockAddressSet(lookup).IsNull());
}

TEST_F(IndexedBlockWildcards, DoubleMappingsExpandPairsOfSlots)
{
   FakeLookup lookup;
   // Two entries: rows 0 to 1 go with outputs 0 to 3, and row 2 goes with outputs 4 to 5.
   lookup.AddDouble(ControlPointAddress(output),
                    {{MakeSet({{0, 1}}), MakeSet({{0, 3}})}, {MakeSet({{2, 2}}), MakeSet({{4, 5}})}});
   const IndexedBlockAddressSet both = MakeBlock({{{matrix, matrix}}, {{output, output}}, {{level, level}}, {}, {}});

   // One block cannot hold this result: 0 to 2 by 0 to 5 would also contain pairs such as (0,4)
   // that the mapping does not allow. So a multi set comes back with one block per entry.
   AddressSetRef r = both.ExpandWildcards(lookup);
   const MultiAddressSet* multi = dynamic_cast<const MultiAddressSet*>(r());
   ASSERT_NE(multi, nullptr);
   ASSERT_EQ(multi->GetSubsets().GetNumItems(), 2u);
   const IndexedBlockAddressSet* first = dynamic_cast<const IndexedBlockAddressSet*>(multi->GetSubsets()[0]());
   const IndexedBlockAddressSet* second = dynamic_cast<const IndexedBlockAddressSet*>(multi->GetSubsets()[1]());
   // Both pointers are read below, so a failed cast must end the test here.
   ASSERT_TRUE((first) && (second));
   EXPECT_EQ(*first, MakeBlock({{{matrix, matrix}}, {{output, output}}, {{level, level}}, {{0, 1}}, {{0, 3}}}));
   EXPECT_EQ(*second, MakeBlock({{{matrix, matrix}}, {{output, output}}, {{level, level}}, {{2, 2}}, {{4, 5}}}));
   // Of several blocks this call hands back the first, so its result can cover less than the full
   // expansion.
   const ConstRef<IndexedBlockAddressSet> found = both.ExpandWildcardsAsIndexedBlockAddressSet(lookup);
   ASSERT_FALSE(found.IsNull());
   EXPECT_EQ(*found(), *first);

   // A fixed first position keeps only the entries it meets: one usable entry gives one block, not a multi set.
   const IndexedBlockAddressSet fixedA =
       MakeBlock({{{matrix, matrix}}, {{output, output}}, {{level, level}}, {{1, 1}}, {}});
   // The 1 lies in the entry for 0 to 1 and not in the one for 2. Slot 3 keeps its own 1 and is
   // not widened to 0 to 1, and slot 4 takes 0 to 3.
   EXPECT_EQ(ExpandOne(fixedA, lookup),
             MakeBlock({{{matrix, matrix}}, {{output, output}}, {{level, level}}, {{1, 1}}, {{0, 3}}}));

   // A fixed second position: the first takes every key of the mapping; both fixed: a copy.
   const IndexedBlockAddressSet fixedB =
       MakeBlock({{{matrix, matrix}}, {{output, output}}, {{level, level}}, {}, {{3, 3}}});
   // The keys 0 to 1 and 2 join to 0 to 2. Row 2 is included although its entry lists 4 to 5 and
   // not the fixed 3.
   EXPECT_EQ(ExpandOne(fixedB, lookup),
             MakeBlock({{{matrix, matrix}}, {{output, output}}, {{level, level}}, {{0, 2}}, {{3, 3}}}));
   const IndexedBlockAddressSet fixedAB =
       MakeBlock({{{matrix, matrix}}, {{output, output}}, {{level, level}}, {{1, 1}}, {{3, 3}}});
   EXPECT_EQ(ExpandOne(fixedAB, lookup), fixedAB);

   // Entries whose values are empty are skipped: an empty multi set, and no indexed block set in it.
   FakeLookup empty;
   empty.AddDouble(ControlPointAddress(output), {{MakeSet({{0, 1}}), MakeSet({})}});
   // Assigning r lets go of the earlier result, so first and second must not be used from here on,
   // and multi has to be fetched again.
   r = both.ExpandWildcards(empty);
   multi = dynamic_cast<const MultiAddressSet*>(r());
   ASSERT_NE(multi, nullptr);
   // The result is an empty set and not an empty reference, which is what tells this case apart
   // from a "None" mapping.
   EXPECT_EQ(multi->GetSubsets().GetNumItems(), 0u);
   EXPECT_TRUE(both.ExpandWildcardsAsIndexedBlockAddressSet(empty).IsNull());
}

TEST_F(IndexedBlockWildcards, AThirdPositionTakesItsSingleMapping)
{
   FakeLookup lookup;
   lookup.AddDouble(ControlPointAddress(output), {{MakeSet({{0, 1}}), MakeSet({{0, 3}})}});
   (void)lookup.singles.Put(ControlPointAddress(vgroup, index), MakeSet({{0, 15}}));
   // Three wildcards: the double mapping fills slots 3 and 4, and the single one under VGroup and
   // Index fills slot 5. The mapping has one entry, so the result is one block.
   const IndexedBlockAddressSet b = MakeBlock({{{matrix, matrix}}, {{output, output}}, {{vgroup, vgroup}}, {}, {}, {}});
   EXPECT_EQ(ExpandOne(b, lookup),
             MakeBlock({{{matrix, matrix}}, {{output, output}}, {{vgroup, vgroup}}, {{0, 1}}, {{0, 3}}, {{0, 15}}}));
}

TEST_F(IndexedBlockWildcards, FindsIndexedBlocksOnlyWhereTheyAre)
{
   EXPECT_TRUE(FindIndexedBlockAddressSetIn(AddressSetRef()).IsNull());
   EXPECT_TRUE(FindIndexedBlockAddressSetIn(AddressSetRef(new ListAddressSet)).IsNull());
   Ref<MultiAddressSet> multi(new MultiAddressSet);
   Ref<MultiAddressSet> inner(new MultiAddressSet);
   (void)multi()->GetSubsets().AddTail(AddressSetRef(new ListAddressSet));
   (void)multi()->GetSubsets().AddTail(AddressSetRef(inner));
   // Nothing to find yet: the outer set holds a list set and an inner multi set that is still
   // empty.
   EXPECT_TRUE(FindIndexedBlockAddressSetIn(AddressSetRef(multi)).IsNull());
   // Goes into the inner set after that was added to the outer one. The outer set sees it because
   // both references share one object.
   Ref<IndexedBlockAddressSet> ib(new IndexedBlockAddressSet(MakeBlock({{{4, 4}}})));
   (void)inner()->GetSubsets().AddTail(AddressSetRef(ib));
   const ConstRef<IndexedBlockAddressSet> found = FindIndexedBlockAddressSetIn(AddressSetRef(multi));
   // Compares pointers: the search returns the very object that was put in, not an equal copy.
   EXPECT_EQ(found(), ib());
}

struct MergeCase
{
   const char* name;
   IndexedBlockAddressSet a, b;
   bool mergeCategories;
   bool ok;
   IndexedBlockAddressSet expected; // the result, or `a` unchanged on failure
};

TEST_F(IndexedBlockWildcards, MergesSetsOnlyWhenNoAddressIsAdded)
{
   // A merge is allowed when the slot-wise union holds no more addresses than both sides together.
   // "diagonal" would grow from 2 to 4 and is refused, while "side by side" has 2 + 2 and the
   // union has 4. In "beyond 32 bits" the union has 2^32 addresses, a count that would wrap to 0
   // in 32 bits.
   const std::vector<MergeCase> cases = {
       {"adjacent runs", MakeBlock({{{1, 2}}}), MakeBlock({{{3, 4}}}), false, true, MakeBlock({{{1, 4}}})},
       {"diagonal", MakeBlock({{{1, 1}}, {{1, 1}}}), MakeBlock({{{2, 2}}, {{2, 2}}}), false, false,
        MakeBlock({{{1, 1}}, {{1, 1}}})},
       {"side by side", MakeBlock({{{1, 1}}, {{1, 2}}}), MakeBlock({{{2, 2}}, {{1, 2}}}), false, true,
        MakeBlock({{{1, 2}}, {{1, 2}}})},
       {"categories without permission", MakeBlock({{{input, input}}}), MakeBlock({{{output, output}}}), false, false,
        MakeBlock({{{input, input}}})},
       {"categories with permission", MakeBlock({{{input, input}}}), MakeBlock({{{output, output}}}), true, true,
        MakeBlock({{{input, output}}})},
       {"slot counts differ", MakeBlock({{{1, 1}}}), MakeBlock({{{1, 1}}, {{2, 2}}}), false, false,
        MakeBlock({{{1, 1}}})},
       // Two halves of 2^31 addresses each: the union cannot be counted in 32 bits and is refused.
       {"beyond 32 bits", MakeBlock({{{0, 32767}}, {{0, 32767}}, {{0, 1}}}),
        MakeBlock({{{0, 32767}}, {{0, 32767}}, {{2, 3}}}), false, false,
        MakeBlock({{{0, 32767}}, {{0, 32767}}, {{0, 1}}})},
   };
   for (const MergeCase& c : cases)
   {
      // Merge works in place, so each case runs on a copy and c.a stays as written.
      IndexedBlockAddressSet a = c.a;
      const status_t ret = a.Merge(c.b, c.mergeCategories);
      EXPECT_EQ(ret.IsOK(), c.ok) << c.name;
      if (!c.ok)
      {
         EXPECT_EQ(ret, B_DATA_NOT_FOUND) << c.name;
      }
      // Checked for failures too, so a refused merge must leave no partial change behind.
      EXPECT_EQ(a, c.expected) << c.name;
   }
}

TEST_F(IndexedBlockWildcards, MergesAddressesPaddingTheShorterSide)
{
   IndexedBlockAddressSet b = MakeBlock({{{1, 1}}});
   ASSERT_TRUE(b.Merge(ControlPointAddress(1, 0, 4), false).IsOK());
   // The block is padded with zeros to three slots and stands for (1,0,0). Together with (1,0,4)
   // that is 2 addresses, and so is the union, 1 by 1 by 2.
   EXPECT_EQ(b, MakeBlock({{{1, 1}}, {{0, 0}}, {{0, 0}, {4, 4}}}));

   b = MakeBlock({{{1, 2}}, {{0, 0}}});
   ASSERT_TRUE(b.Merge(ControlPointAddress(3), false).IsOK());
   // Here the address is the shorter side and counts as (3,0), which extends slot 0 from 1-2 to
   // 1-3.
   EXPECT_EQ(b, MakeBlock({{{1, 3}}, {{0, 0}}}));

   b = MakeBlock({{{1, 2}}});
   // Padded, the block holds (1,0) and (2,0). With (1,4) the union would be {1-2} by {0, 4}, 4
   // addresses instead of 3.
   EXPECT_EQ(b.Merge(ControlPointAddress(1, 4), false), B_DATA_NOT_FOUND);
   // The padding is undone as well: the block has one slot again.
   EXPECT_EQ(b, MakeBlock({{{1, 2}}}));
}

TEST_F(IndexedBlockWildcards, JoinsAdjacentIndexSlots)
{
   IndexedBlockAddressSet b = MakeBlock({{{input, input}}, {{1, 2}}, {{5, 6}}});
   ASSERT_TRUE(b.MergeAdjacentNumericIndices(false).IsOK());
   // The category slot is left alone. The two index slots become one that keeps both ranges apart.
   EXPECT_EQ(b, MakeBlock({{{input, input}}, {{1, 2}, {5, 6}}}));

   b = MakeBlock({{{1, 1}}, {}, {{3, 3}}});
   // With false, the empty slot between the two keeps them from being joined.
   ASSERT_TRUE(b.MergeAdjacentNumericIndices(false).IsOK());
   EXPECT_EQ(b, MakeBlock({{{1, 1}}, {}, {{3, 3}}}));
   // With true, the empty slot is dropped and its neighbours become one slot.
   ASSERT_TRUE(b.MergeAdjacentNumericIndices(true).IsOK());
   EXPECT_EQ(b, MakeBlock({{{1, 1}, {3, 3}}}));
}

TEST_F(IndexedBlockWildcards, SplitsCategorySlotsIntoSingleTokens)
{
   Queue<IndexedBlockAddressSet> out;
   ASSERT_TRUE(MakeBlock({{{input, output}}, {{0, 3}}}).SplitNegativeIndices(out).IsOK());
   ASSERT_EQ(out.GetNumItems(), 2u);
   // The category slot is divided into its tokens, while the index slot goes into each piece
   // whole.
   EXPECT_EQ(out[0], MakeBlock({{{input, input}}, {{0, 3}}}));
   EXPECT_EQ(out[1], MakeBlock({{{output, output}}, {{0, 3}}}));

   // Results are appended to the queue, so it has to be emptied before the next count.
   out.Clear();
   const IndexedBlockAddressSet single = MakeBlock({{{input, input}}, {{0, 3}}});
   ASSERT_TRUE(single.SplitNegativeIndices(out).IsOK());
   ASSERT_EQ(out.GetNumItems(), 1u);
   // With one token per category slot there is nothing to divide, and the set comes back as it
   // was.
   EXPECT_EQ(out[0], single);

   out.Clear();
   ASSERT_TRUE(
       MakeBlock({{{input, output}}, {{level, level}, {mute, mute}}, {{7, 7}}}).SplitNegativeIndices(out).IsOK());
   // Two tokens in slot 0 times two in slot 1. The last category slot changes fastest, so Input
   // with Mute comes before Output with Level.
   ASSERT_EQ(out.GetNumItems(), 4u);
   EXPECT_EQ(out[1], MakeBlock({{{input, input}}, {{mute, mute}}, {{7, 7}}}));
   EXPECT_EQ(out[2], MakeBlock({{{output, output}}, {{level, level}}, {{7, 7}}}));

   // Two category slots of every token: a billion sets would follow; refused before anything is appended.
   out.Clear();
   // 32768 by 32768 tokens would make 2^30 pieces, so the refusal has to come from the count and
   // not from trying.
   EXPECT_EQ(MakeBlock({{{-32768, -1}}, {{-32768, -1}}}).SplitNegativeIndices(out), B_TIMED_OUT);
   EXPECT_EQ(out.GetNumItems(), 0u);

   // A slot without values leaves no address to split, wherever it stands: the set comes back whole, not as one
   // empty piece per combination of the other slots.
   for (const IndexedBlockAddressSet& empty :
        {MakeBlock({{{-40, -1}}, {{-50, -1}}, {}}), MakeBlock({{{-40, -1}}, {}, {{-50, -1}}})})
   {
      // The category slots have 40 and 50 tokens, which would otherwise make 2000 pieces, none of
      // them holding an address.
      out.Clear();
      ASSERT_TRUE(empty.SplitNegativeIndices(out).IsOK());
      ASSERT_EQ(out.GetNumItems(), 1u);
      EXPECT_EQ(out[0], empty);
   }
}

} // namespace
