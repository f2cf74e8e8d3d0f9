/*
 * Pins down how a fixed-size bit set stores, combines, flattens and prints its bits. Writes to
 * single bits or whole words are read back through the 32-bit words, the flat bytes or the hex
 * text. An index past the end is answered with false and a message when reading, but aborts the
 * process when writing.
 */
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "corvid/util/BitChord.h"

using namespace corvid;

namespace
{
struct TestFlags;
using Flags19 = BitChord<19, TestFlags>;
} // namespace

TEST(BitChordTest, BitsLiveInTheirWords)
{
   BitChord<40> c;
   EXPECT_FALSE(c.HasAnyBitsSet());
   c.SetBit(0);
   c.SetBit(35);
   EXPECT_EQ(c.GetWord(0), 0x1u);
   // Bit 35 is bit 3 of the second word (35 - 32), hence 0x8.
   EXPECT_EQ(c.GetWord(1), 0x8u);
   EXPECT_TRUE(c.IsBitSet(35));
   EXPECT_FALSE(c.IsBitSet(34));
   c.ClearBit(0);
   c.SetBit(39, false);
   EXPECT_FALSE(c.IsBitSet(0));
   EXPECT_TRUE(c.HasAnyBitsSet());

   // Whole-set operations never raise bits past the end.
   c.SetAllBits();
   EXPECT_EQ(c.GetWord(1), 0xFFu);
   EXPECT_FALSE((~c).HasAnyBitsSet());
   BitChord<40> d;
   d.SetWord(1, 0xFFFFFF01u);
   EXPECT_EQ(d.GetWord(1), 0x01u);
   EXPECT_EQ((c & d), d);
   EXPECT_EQ((c ^ d).GetWord(1), 0xFEu);
   EXPECT_EQ((d | BitChord<40>()), d);

   uint8 flat[BitChord<40>::FlattenedSize()];
   d.Flatten(flat);
   BitChord<40> e;
   EXPECT_EQ(e.Unflatten(flat, 7), B_BAD_DATA);
   ASSERT_TRUE(e.Unflatten(flat, 8).IsOK());
   EXPECT_EQ(e, d);
}

TEST(BitChordTest, HexTextIsMostSignificantByteFirst)
{
   Flags19 f;
   EXPECT_STREQ(f.ToHexString().Cstr(), "00 00 00");
   // Nineteen bits need three bytes, and 0x42034 has bit 18, the highest valid one, set.
   f.SetWord(0, 0x42034);
   EXPECT_STREQ(f.ToHexString().Cstr(), "04 20 34");

   BitChord<2> two;
   two.SetBit(1);
   EXPECT_STREQ(two.ToHexString().Cstr(), "02");
   BitChord<8> eight;
   eight.SetAllBits();
   EXPECT_STREQ(eight.ToHexString().Cstr(), "ff");
}

TEST(BitChordDeathTest, OutOfRangeBits)
{
   BitChord<4> c;
   c.SetAllBits();
   testing::internal::CaptureStdout();
   EXPECT_FALSE(c.IsBitSet(4));
   const std::string out = testing::internal::GetCapturedStdout();
   EXPECT_NE(out.find("BitChord::IsBitSet:  whichBit was out of range!"), std::string::npos) << out;

   // The abort happens in a child process. EXPECT_EXIT matches against stderr, so stdout is
   // pointed there first.
   EXPECT_EXIT(
       {
          dup2(2, 1);
          c.SetBit(4);
       },
       testing::KilledBySignal(SIGABRT), "ASSERTION FAILED: \\(.*\\) BitChord::SetBit:  whichBit was out of range!");
   EXPECT_EXIT(
       {
          dup2(2, 1);
          c.ClearBit(4);
       },
       testing::KilledBySignal(SIGABRT), "ASSERTION FAILED: \\(.*\\) BitChord::ClearBit:  whichBit was out of range!");
}
