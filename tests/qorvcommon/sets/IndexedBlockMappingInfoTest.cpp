// Indexed block sets with page and mapping information: the "+pg" suffix reader and writer, the flat form and its
// truncated inputs, checksum and equality.
#include <gtest/gtest.h>

#include <vector>

#include "IndexedBlockTestSupport.h"
#include "qorvcommon/sets/CoreAddressPatterns.h"
#include "qorvcommon/sets/IndexedBlockAddressSetAndMappingInfo.h"
#include "support/LogCapture.h"

using namespace corvid;
using namespace qorvcommon;

namespace indexed_block_mapping_info_test
{
using namespace qorvcommon_test;

using Bytes = std::vector<uint8>;
using Info = IndexedBlockAddressSetAndMappingInfo;

// Flatten is given a bare pointer and no length, so the buffer must already have FlattenedSize
// bytes when it is called.
Bytes Flat(const Info& info)
{
   Bytes b(info.FlattenedSize());
   info.Flatten(b.data());
   return b;
}

// Reads text without a wildcard lookup and without reduction to the first address. A failure is
// recorded but not fatal, so the caller goes on with whatever the object then holds.
Info Parse(const char* text)
{
   Info info;
   EXPECT_TRUE(info.SetFromString(text, nullptr, false).IsOK()) << text;
   return info;
}

TEST(IndexedBlockMappingInfo, ReadsPrintsAndFlattensAMappedSlot)
{
   const int16 input = Tok("Input");
   // Indices and pages are one-based in text and zero-based in memory: "1-8" becomes 0 to 7 and
   // "pg2" becomes page 1. The count after the star is kept as written.
   const Info info = Parse("Input 1-8+pg2a*4");
   EXPECT_EQ(info.GetBlock(), MakeBlock({{{input, input}}, {{0, 7}}}));
   EXPECT_EQ(info.GetPage(), 1);
   // A mapping address has one token per slot of the block. Slot 0, the word Input, carries no
   // suffix and stays 0, while slot 1 gets the 4.
   EXPECT_EQ(info.GetAMapping(), ControlPointAddress(0, 4));
   EXPECT_EQ(info.GetBMapping(), ControlPointAddress());
   EXPECT_EQ(info.ToString(), "Input 1-8+pg2a*4");
   EXPECT_EQ(Parse(info.ToString().Cstr()), info);

   const Bytes flat = Flat(info);
   // 4 bytes of block length, 20 bytes of block, 1 byte of page and two mappings of 8 tokens at 2
   // bytes each: 4 + 20 + 1 + 32 = 57.
   ASSERT_EQ(flat.size(), 57u);
   EXPECT_EQ(flat[0], 20u); // the block's own flat size comes first
   EXPECT_EQ(flat[24], 1u); // the page
   // The A mapping starts at offset 25. Slot 1 is its second token, 2 bytes further on, with the
   // low byte first.
   EXPECT_EQ(flat[25 + 2], 4u);
   Info back;
   ASSERT_TRUE(back.Unflatten(flat.data(), static_cast<uint32>(flat.size())).IsOK());
   EXPECT_EQ(back, info);
   EXPECT_EQ(back.CalculateChecksum(), info.CalculateChecksum());
   // The page adds 1 and the A mapping adds its 4. The B mapping is all zeros here and adds
   // nothing.
   EXPECT_EQ(info.CalculateChecksum(), info.GetBlock().CalculateChecksum() + 1u + 4u);

   // The B side counts twice in the checksum, and every field takes part in equality.
   Info other = info;
   other.SetBMapping(ControlPointAddress(0, 4));
   EXPECT_EQ(other.CalculateChecksum(), info.CalculateChecksum() + 8u);
   EXPECT_NE(other, info);
   other = info;
   other.SetPage(2);
   EXPECT_NE(other, info);
}

struct SuffixCase
{
   const char* text;
   // Zero-based, with -1 for no page.
   int page;
   ControlPointAddress a, b;
   // Null leaves the printed form of the case unchecked.
   const char* printed;
};

TEST(IndexedBlockMappingInfo, SuffixRulesAndClamps)
{
   // Page 0 in the text leaves both page and mapping unset. A suffix without a side letter goes to
   // A, and a count left out is 1, which is also why "*1" vanishes in print. Page 200 is held at
   // 127 and prints as 128. In the MatrixRow case the words take slots 0 and 1, so the index
   // mappings land in tokens 2 and 3. The set has a single page, so both suffixes print as pg4.
   const std::vector<SuffixCase> cases = {
       {"Input 1-8+pg0a", -1, ControlPointAddress(), ControlPointAddress(), "Input 1-8"},
       {"Input 1-8+pg200a", 127, ControlPointAddress(0, 1), ControlPointAddress(), "Input 1-8+pg128a"},
       {"Input 1-8+pg3", 2, ControlPointAddress(0, 1), ControlPointAddress(), "Input 1-8+pg3a"},
       {"Input 1-8+pg3a*1", 2, ControlPointAddress(0, 1), ControlPointAddress(), "Input 1-8+pg3a"},
       {"Input 1-8+pg1b*2", 0, ControlPointAddress(), ControlPointAddress(0, 2), "Input 1-8+pg1b*2"},
       {"MatrixRow 1+pg1a Output 2+pg4b*3", 3, ControlPointAddress(0, 0, 1), ControlPointAddress(0, 0, 0, 3),
        "MatrixRow 1+pg4a Output 2+pg4b*3"},
       {"+pg2a Input 3", -1, ControlPointAddress(), ControlPointAddress(), nullptr}, // read as plain slots
       {"5 6", -1, ControlPointAddress(), ControlPointAddress(), "5 6"},
   };
   for (const SuffixCase& c : cases)
   {
      // Adds the text of the case to failure messages, which the checks below do not name
      // themselves.
      SCOPED_TRACE(c.text);
      Info info;
      ASSERT_TRUE(info.SetFromString(c.text, nullptr, false).IsOK());
      EXPECT_EQ(info.GetPage(), c.page);
      EXPECT_EQ(info.GetAMapping(), c.a);
      EXPECT_EQ(info.GetBMapping(), c.b);
      if (c.printed)
      {
         EXPECT_EQ(info.ToString(), c.printed);
      }
   }

   // A slot mapped on both sides prints its B suffix only; mappings without a page print nothing.
   Info both = Parse("Input 1-8+pg1a");
   both.SetBMapping(ControlPointAddress(0, 1));
   EXPECT_EQ(both.ToString(), "Input 1-8+pg1b");
   both.SetPage(-1);
   EXPECT_EQ(both.ToString(), "Input 1-8");

   // The last token that names a page wins; reduction keeps the first address.
   Info reduced;
   // The third argument asks for the reduction. "1-4" is 0 to 3 and keeps 0, "3-5" is 2 to 4 and
   // keeps 2. Both slots keep their A mapping.
   ASSERT_TRUE(reduced.SetFromString("1-4+pg2a 3-5+pg5a", nullptr, true).IsOK());
   EXPECT_EQ(reduced.GetPage(), 4);
   EXPECT_EQ(reduced.GetBlock(), MakeBlock({{{0, 0}}, {{2, 2}}}));
   EXPECT_EQ(reduced.GetAMapping(), ControlPointAddress(1, 1));
}

TEST(IndexedBlockMappingInfo, ManySlotsNeverReachPastTheMappings)
{
   Info info;
   // Ten words for a mapping of eight tokens. Only the ninth and tenth name side B, so an empty B
   // mapping shows that they wrote nothing.
   ASSERT_TRUE(
       info.SetFromString("1+pg1a 2+pg1a 3+pg1a 4+pg1a 5+pg1a 6+pg1a 7+pg1a 8+pg1a 9+pg1b 10+pg1b", nullptr, false)
           .IsOK());
   EXPECT_EQ(info.GetBlock().GetNumSlots(), 8u);
   EXPECT_EQ(info.GetBMapping(), ControlPointAddress());
   EXPECT_EQ(info.ToString(), "1+pg1a 2+pg1a 3+pg1a 4+pg1a 5+pg1a 6+pg1a 7+pg1a 8+pg1a");
}

TEST(IndexedBlockMappingInfo, EmptyFormAndTruncatedInput)
{
   const Info empty;
   // The length 4 with its low byte first, four zero bytes for a block without slots, and page -1
   // as the single byte 0xFF.
   Bytes expected = {4, 0, 0, 0, 0, 0, 0, 0, 0xFF};
   // The two empty mappings add 32 zero bytes to these 9.
   expected.resize(41, 0);
   EXPECT_EQ(Flat(empty), expected);

   const Bytes full = Flat(Parse("Input 1-8+pg2a*4"));
   struct Case
   {
      const char* name;
      size_t length;
   };
   // The cuts follow the 57-byte layout: the block ends at 24, the page at 25, the A mapping at 41
   // and the B mapping at 57.
   const std::vector<Case> shortOnes = {
       {"no bytes", 0},
       {"three bytes", 3},
       {"block cut", 10},
       {"ends after the block", 24},
       {"ends after the page", 25},
       {"ends inside the A mapping", 30},
       {"one byte short of the end", 56},
   };
   for (const Case& c : shortOnes)
   {
      Info info;
      EXPECT_EQ(info.Unflatten(full.data(), static_cast<uint32>(c.length)), B_BAD_DATA) << c.name;
   }
   Bytes lying = full;
   // Together with byte 3 this turns the length from 20 into 0xFF0000FF.
   lying[0] = 0xFF; // a block length far beyond the data
   lying[3] = 0xFF;
   Info info;
   EXPECT_EQ(info.Unflatten(lying.data(), static_cast<uint32>(lying.size())), B_BAD_DATA);
   Bytes longer = full;
   longer.push_back(7);
   // A surplus byte at the end is accepted and ignored.
   ASSERT_TRUE(info.Unflatten(longer.data(), static_cast<uint32>(longer.size())).IsOK());
   EXPECT_EQ(info, Parse("Input 1-8+pg2a*4"));
}

TEST(IndexedBlockMappingInfo, WildcardsFilledFromTheGeometryOrReported)
{
   const int16 input = Tok("Input"), level = Tok("Level");
   (void)GetAllValidSubcuePatterns().Put(MakeBlock({{{input, input}}, {{level, level}}, {}}),
                                         Queue<ControlPointAddress>());
   Queue<ControlPointAddress>* keys =
       GetAllValidSubcuePatterns().Get(MakeBlock({{{input, input}}, {{level, level}}, {}}));
   ASSERT_NE(keys, nullptr);
   // The row is changed in place through the pointer. The key is added just to an empty queue, so
   // it is not listed twice.
   if (keys->IsEmpty()) (void)keys->AddTail(ControlPointAddress(input));

   // Gives the same ranges for whatever key is asked, so the test changes the geometry by
   // assigning values between two reads.
   class Lookup : public IWildcardLookup
   {
   public:
      ConstRef<IndexRangeSet> GetSingleMapping(const ControlPointAddress&) const override
      {
         // The false keeps the reference from owning values, which is a member of a local object
         // and must not be deleted through it.
         return ConstRef<IndexRangeSet>(&values, false);
      }
      ConstRef<DoubleMapping> GetDoubleMapping(const ControlPointAddress&, bool) const override
      {
         return ConstRef<DoubleMapping>();
      }
      IndexRangeSet values;
   } lookup;

   lookup.values = MakeSet({{0, 31}});
   Info info;
   // Category words come before index slots in the block, so the star written in the middle ends
   // up as slot 2 and is filled with 0 to 31.
   ASSERT_TRUE(info.SetFromString("Input * Level", &lookup, false).IsOK());
   EXPECT_EQ(info.GetBlock(), MakeBlock({{{input, input}}, {{level, level}}, {{0, 31}}}));

   lookup.values = MakeSet({{INDEX_NONE_VALUE, INDEX_NONE_VALUE}});
   // Has to exist before the failing read, or the message would not be captured.
   LogCapture log;
   const status_t ret = info.SetFromString("Input * Level", &lookup, false);
   EXPECT_TRUE(ret.IsError());
   EXPECT_STREQ(ret(), "Wildcard Expansion failed");
   EXPECT_TRUE(log.Contains("Unable to expand wildcards in string [Input Level *]"));
   // The failed read still replaced the block: it holds the parsed slots with the wildcard open,
   // not the 0 to 31 of the read before.
   EXPECT_EQ(info.GetBlock(), MakeBlock({{{input, input}}, {{level, level}}, {}}));
}

TEST(IndexedBlockMappingInfo, BuiltFromAnAddressAndMappings)
{
   // The address gives one slot for each of its two tokens, and its zero tokens after them give
   // none. Index 3 and page 5 print as 4 and 6.
   const Info info(ControlPointAddress(Tok("Angle"), 3), ControlPointAddress(0, 2), ControlPointAddress(), 5);
   EXPECT_EQ(info.GetBlock(), MakeBlock({{{Tok("Angle"), Tok("Angle")}}, {{3, 3}}}));
   EXPECT_EQ(info.GetPage(), 5);
   EXPECT_EQ(info.GetAMapping(), ControlPointAddress(0, 2));
   EXPECT_EQ(info.ToString(), "Angle 4+pg6a*2");
   Info copy = info;
   copy.Reset();
   EXPECT_EQ(copy, Info());
}

} // namespace indexed_block_mapping_info_test
