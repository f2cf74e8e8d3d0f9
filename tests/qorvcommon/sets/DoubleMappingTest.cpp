// Double mappings: lookups, intersection with primaries and with another mapping, tidying, checksum and text.
#include <gtest/gtest.h>

#include <vector>

#include "qorvcommon/sets/DoubleMapping.h"
#include "qorvcommon/sets/IndexRangeSetTestSupport.h"

using namespace corvid;
using namespace qorvcommon;
using qorvcommon::IndexRangeSet;
using qorvcommon_test::MakeSet;
using qorvcommon_test::RangeList;

namespace
{

using qorvcommon_test::NONE;

// Checks DoubleMapping, a table from one index range set to another, mostly by comparing its
// entries in table order. MakeMapping() fills a mapping from a list of entries, Entries() reads
// one back through the table's iterator, and ExpectEntries() compares the two pairwise, so order
// counts as much as content. Order also decides results: a lookup takes the first entry whose key
// holds the index, while unpacking and collapsing keys let the later entry win.
struct Entry
{
   IndexRangeSet key, value;
};

// The order of the list becomes the order of the table, which the tests rely on. EXPECT_TRUE is
// used because ASSERT_TRUE cannot return from a function with a result, so a failed Put() is
// reported and the test goes on.
DoubleMapping MakeMapping(std::initializer_list<Entry> entries)
{
   DoubleMapping m;
   for (const Entry& e : entries) EXPECT_TRUE(m.GetTable().Put(e.key, e.value).IsOK());
   return m;
}

std::vector<Entry> Entries(const DoubleMapping& m)
{
   std::vector<Entry> out;
   for (auto it = m.GetTable().GetIterator(); it.HasCurrent(); it++)
      out.push_back({it.CurrentKey(), it.CurrentValue()});
   return out;
}

// The size check must come first, as it keeps got[i] in range. Its ASSERT leaves only this helper;
// the calling test carries on.
void ExpectEntries(const DoubleMapping& m, std::initializer_list<Entry> expected)
{
   const std::vector<Entry> got = Entries(m);
   ASSERT_EQ(got.size(), expected.size()) << m.ToString(true).Cstr();
   size_t i = 0;
   for (const Entry& e : expected)
   {
      EXPECT_EQ(got[i].key, e.key) << "entry " << i;
      EXPECT_EQ(got[i].value, e.value) << "entry " << i;
      i++;
   }
}

TEST(DoubleMappingLookup, FirstEntryForLookupLastForUnpack)
{
   // Both keys hold 5, so the two ways of reading differ there: the lookup gives 1 and unpacking
   // gives 2.
   const DoubleMapping m =
       MakeMapping({{MakeSet({{0, 9}}), MakeSet({{1, 1}})}, {MakeSet({{4, 6}}), MakeSet({{2, 2}})}});
   const IndexRangeSet* v = m.GetValuesFor(5);
   ASSERT_NE(v, nullptr);
   EXPECT_EQ(*v, MakeSet({{1, 1}}));
   EXPECT_EQ(m.GetValuesFor(20), nullptr);

   Hashtable<int16, void*> primaries;
   ASSERT_TRUE(m.UnpackPrimaryValues(primaries).IsOK());
   // Ten and not thirteen: 4 to 6 lie within 0 to 9, so the second entry replaces three indices
   // and adds none.
   EXPECT_EQ(primaries.GetNumItems(), 10u);
   EXPECT_EQ(*static_cast<const IndexRangeSet*>(*primaries.Get(5)), MakeSet({{2, 2}}));
   EXPECT_EQ(*static_cast<const IndexRangeSet*>(*primaries.Get(0)), MakeSet({{1, 1}}));

   // A miss succeeds and leaves the queue alone. A hit keeps what was there and leaves the whole
   // queue ascending: 7 joined by 9, 10 and 2 reads 2, 7, 9, 10.
   Queue<int16> q;
   ASSERT_TRUE(q.AddTail(static_cast<int16>(7)).IsOK());
   EXPECT_TRUE(m.GetValuesFor(20, q).IsOK());
   EXPECT_EQ(q.GetNumItems(), 1u);
   const DoubleMapping wide = MakeMapping({{MakeSet({{0, 0}}), MakeSet({{9, 10}, {2, 2}})}});
   ASSERT_TRUE(wide.GetValuesFor(0, q).IsOK());
   std::vector<int> values;
   for (int16 x : q) values.push_back(x);
   EXPECT_EQ(values, (std::vector<int>{2, 7, 9, 10}));
}

TEST(DoubleMappingIntersect, WithPrimaries)
{
   // The key 0-1 shares nothing with 2-3, so its entry goes; 2-5 narrows to 2-3 and keeps its
   // value.
   DoubleMapping m = MakeMapping({{MakeSet({{0, 1}}), MakeSet({{7, 7}})}, {MakeSet({{2, 5}}), MakeSet({{8, 8}})}});
   ASSERT_TRUE(m.Intersect(MakeSet({{2, 3}})).IsOK());
   ExpectEntries(m, {{MakeSet({{2, 3}}), MakeSet({{8, 8}})}});

   DoubleMapping w =
       MakeMapping({{MakeSet({{0, 1}}), MakeSet({{7, 7}})}, {MakeSet({{NONE, NONE}}), MakeSet({{8, 8}})}});
   ASSERT_TRUE(w.Intersect(MakeSet({})).IsOK()); // the wildcard empties every ordinary key
   ExpectEntries(w, {{MakeSet({{NONE, NONE}}), MakeSet({{8, 8}})}});

   // Keys that reduce to the same set collapse, the later value winning.
   DoubleMapping c = MakeMapping({{MakeSet({{0, 5}}), MakeSet({{1, 1}})}, {MakeSet({{2, 9}}), MakeSet({{2, 2}})}});
   ASSERT_TRUE(c.Intersect(MakeSet({{3, 4}})).IsOK());
   ExpectEntries(c, {{MakeSet({{3, 4}}), MakeSet({{2, 2}})}});
}

TEST(DoubleMappingIntersect, WithAnotherMapping)
{
   struct Case
   {
      const char* name;
      DoubleMapping a, b;
      std::vector<Entry> expected;
   };
   // Keys and values are both intersected: in the first case 0-3 with 2-5 leaves 2-3, and 0-9 with
   // 5-7 leaves 5-7. An entry whose keys meet but whose values do not stays, with an empty value,
   // and here comes ahead of the other one; an entry with no common key goes.
   Case cases[] = {
       {"narrowed",
        MakeMapping({{MakeSet({{0, 3}}), MakeSet({{0, 9}})}}),
        MakeMapping({{MakeSet({{2, 5}}), MakeSet({{5, 7}})}}),
        {{MakeSet({{2, 3}}), MakeSet({{5, 7}})}}},
       {"two groups",
        MakeMapping({{MakeSet({{0, 1}}), MakeSet({{0, 3}})}, {MakeSet({{2, 3}}), MakeSet({{4, 5}})}}),
        MakeMapping({{MakeSet({{0, 3}}), MakeSet({{0, 9}})}}),
        {{MakeSet({{0, 1}}), MakeSet({{0, 3}})}, {MakeSet({{2, 3}}), MakeSet({{4, 5}})}}},
       {"empty secondary first",
        MakeMapping({{MakeSet({{0, 1}}), MakeSet({{0, 3}})}, {MakeSet({{2, 3}}), MakeSet({{4, 5}})}}),
        MakeMapping({{MakeSet({{0, 3}}), MakeSet({{0, 3}})}}),
        {{MakeSet({{2, 3}}), MakeSet({})}, {MakeSet({{0, 1}}), MakeSet({{0, 3}})}}},
       {"no common primary",
        MakeMapping({{MakeSet({{0, 1}}), MakeSet({{0, 3}})}}),
        MakeMapping({{MakeSet({{5, 6}}), MakeSet({{0, 3}})}}),
        {}},
   };
   // Intersect() changes the mapping in place, so the cases are taken by non-const reference.
   for (Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      ASSERT_TRUE(c.a.Intersect(c.b).IsOK());
      const std::vector<Entry> got = Entries(c.a);
      ASSERT_EQ(got.size(), c.expected.size()) << c.a.ToString(true).Cstr();
      for (size_t i = 0; i < got.size(); i++)
      {
         EXPECT_EQ(got[i].key, c.expected[i].key);
         EXPECT_EQ(got[i].value, c.expected[i].value);
      }
   }
}

TEST(DoubleMappingTidy, MergeRedundantRanges)
{
   // Ranges that touch are joined whatever their order: 5 followed by 4 becomes 4-5.
   DoubleMapping m = MakeMapping({{MakeSet({{0, 1}, {2, 3}}), MakeSet({{5, 5}, {4, 4}})}});
   m.MergeRedundantRanges();
   ExpectEntries(m, {{MakeSet({{0, 3}}), MakeSet({{4, 5}})}});

   // Once merged, the second key equals the first, so one entry is left, with the later value.
   DoubleMapping collapsing =
       MakeMapping({{MakeSet({{0, 3}}), MakeSet({{1, 1}})}, {MakeSet({{0, 1}, {2, 3}}), MakeSet({{2, 2}})}});
   collapsing.MergeRedundantRanges();
   ExpectEntries(collapsing, {{MakeSet({{0, 3}}), MakeSet({{2, 2}})}});
}

TEST(DoubleMappingText, ChecksumAndText)
{
   // The number works out as the first indices, 1 + 3 = 4, plus 65536 times the last ones, 2 + 3 =
   // 5.
   EXPECT_EQ(MakeMapping({{MakeSet({{1, 2}}), MakeSet({{3, 3}})}}).CalculateChecksum(), 4u + 5u * 65536u);
   EXPECT_EQ(DoubleMapping().CalculateChecksum(), 0u);
   // The same two entries in either order must give one checksum.
   const DoubleMapping ab =
       MakeMapping({{MakeSet({{0, 3}}), MakeSet({{0, 1}})}, {MakeSet({{4, 4}}), MakeSet({{2, 5}})}});
   const DoubleMapping ba =
       MakeMapping({{MakeSet({{4, 4}}), MakeSet({{2, 5}})}, {MakeSet({{0, 3}}), MakeSet({{0, 1}})}});
   EXPECT_EQ(ab.CalculateChecksum(), ba.CalculateChecksum());

   // Text counts from one: the range 0-3 prints as 1-4, and the lone index 4 as 5.
   EXPECT_STREQ(ab.ToString(true).Cstr(), "(1-4)->(1-2) (5)->(3-6)");
   EXPECT_STREQ(DoubleMapping().ToString(true).Cstr(), "");
   // An empty key prints as a star only when the argument is true.
   const DoubleMapping wild = MakeMapping({{MakeSet({}), MakeSet({{0, 0}})}});
   EXPECT_STREQ(wild.ToString(true).Cstr(), "(*)->(1)");
   EXPECT_STREQ(wild.ToString(false).Cstr(), "()->(1)");
}

} // namespace
