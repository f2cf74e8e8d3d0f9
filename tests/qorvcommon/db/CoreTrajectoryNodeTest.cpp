/*
 * Checks a CoreTrajectoryNode in its archive, text and checksum forms and in how a new total
 * duration is shared out. Full supplies a node with its values set away from the defaults. It
 * serves as the source of a save and also as the filled target of a load, so that values missing
 * from an archive are seen to return to their defaults.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iterator>

#include "DBTestSupport.h"
#include "qorvcommon/db/CoreTrajectoryNode.h"

using namespace corvid;
using namespace qorvcommon;
using dbtest::FieldNames;
using dbtest::FloatHash;
using dbtest::Uint64Hash;

namespace
{

// The fractions are exact in binary, so results can be compared with ==. The move time needs more
// than 32 bits, and SMPTE position 0 is a set position, as opposed to the unset 0xFFFFFFFF.
CoreTrajectoryNode Full()
{
   CoreTrajectoryNode n;
   n.SetName("n1");
   n.SetPosition(Point(0.5f, -1.25f));
   n.SetWaitDurationNanoseconds(1000);
   n.SetMoveDurationNanoseconds(5000000000ull);
   n.SetCrossfade(0.25f);
   n.SetSpread(0.75f);
   n.SetLevel(-3.5f);
   n.SetCommand("go [there]");
   n.SetSMPTEPosition(0);
   return n;
}

} // namespace

TEST(CoreTrajectoryNodeTest, ArchiveFieldsAndRoundTrip)
{
   const CoreTrajectoryNode def;
   Message m;
   ASSERT_TRUE(def.SaveToArchive(m).IsOK());
   EXPECT_EQ(m.what, 0x64626F6Bu);
   EXPECT_EQ(FieldNames(m), (std::vector<std::string>{"p", "d"}));
   // Crossfade, spread and level share this field, in that order.
   EXPECT_EQ(m.GetNumValuesInName("d", B_FLOAT_TYPE), 3u);
   CoreTrajectoryNode back = Full();
   ASSERT_TRUE(back.SetFromArchive(m).IsOK());
   EXPECT_TRUE(back.IsEqualTo(def));

   const CoreTrajectoryNode full = Full();
   Message f;
   ASSERT_TRUE(full.SaveToArchive(f).IsOK());
   EXPECT_EQ(FieldNames(f), (std::vector<std::string>{"o_name", "n", "w", "p", "cmd", "sp", "d"}));
   float level = 0;
   EXPECT_TRUE(f.FindFloat("d", 2, level).IsOK());
   EXPECT_EQ(level, -3.5f);
   ASSERT_TRUE(back.SetFromArchive(f).IsOK());
   EXPECT_TRUE(back.IsEqualTo(full));
   EXPECT_EQ(back.GetSMPTEPosition(), 0u);
   EXPECT_EQ(back.GetMoveDurationNanoseconds(), 5000000000ull);
   EXPECT_EQ(back.CalculateChecksum(), full.CalculateChecksum());

   // Wait 0 and move set: "n" without "w"; no SMPTE position: no "sp".
   CoreTrajectoryNode moveOnly;
   moveOnly.SetMoveDurationNanoseconds(5000000000ull);
   Message mo;
   ASSERT_TRUE(moveOnly.SaveToArchive(mo).IsOK());
   EXPECT_EQ(FieldNames(mo), (std::vector<std::string>{"n", "p", "d"}));
}

TEST(CoreTrajectoryNodeTest, ShortDataFieldGivesDefaults)
{
   // The load accepts type code 0 and a field with one float: that one is the crossfade, and the
   // missing two become 0 instead of keeping Full's values.
   Message m(0);
   ASSERT_TRUE(m.AddFloat("d", 0.5f).IsOK());
   CoreTrajectoryNode n = Full();
   ASSERT_TRUE(n.SetFromArchive(m).IsOK());
   EXPECT_EQ(n.GetCrossfade(), 0.5f);
   EXPECT_EQ(n.GetSpread(), 0.0f);
   EXPECT_EQ(n.GetLevel(), 0.0f);
   EXPECT_EQ(n.GetCommand(), "");
   EXPECT_EQ(n.GetSMPTEPosition(), 0xFFFFFFFFu);
   EXPECT_EQ(n.GetWaitDurationNanoseconds(), 0u);
}

TEST(CoreTrajectoryNodeTest, TextForm)
{
   EXPECT_EQ(CoreTrajectoryNode().ToString(),
             "CoreTrajectoryNode: name=[] pos=[0,0] waitDur=[0] moveDur=[0] crossfade=[0] spread=[0] level=[0dB] "
             "cmd=[] smptePos=[4294967295]");
   EXPECT_EQ(Full().ToString(),
             "CoreTrajectoryNode: name=[n1] pos=[0.5,-1.25] waitDur=[1000] moveDur=[5000000000] crossfade=[0.25] "
             "spread=[0.75] level=[-3.5dB] cmd=[go [there]] smptePos=[0]");

   // Brackets and percent signs are copied as they are; %9 must not be taken as a placeholder.
   CoreTrajectoryNode odd;
   odd.SetCommand("a]b %9");
   odd.SetSMPTEPosition(30);
   EXPECT_EQ(odd.ToString(), "CoreTrajectoryNode: name=[] pos=[0,0] waitDur=[0] moveDur=[0] crossfade=[0] spread=[0] "
                             "level=[0dB] cmd=[[a]b %9] smptePos=[30]");
}

TEST(CoreTrajectoryNodeTest, SetCombinedDuration)
{
   struct Case
   {
      uint64 wait, move, total, newWait, newMove;
      bool exact; // false: only the sum is checked, the split being subject to double rounding
   };
   // The old ratio is kept: 1000 and 3000 scaled to 3000 give 1000 * 3000 / 4000 = 750 for the
   // wait and the remainder, 2250, for the move. With both at 0 there is no ratio and the move
   // gets everything. In the last two rows the old sum comes close to or reaches the 64-bit limit
   // without passing it.
   const Case cases[] = {
       {1000, 3000, 3000, 750, 2250, true},
       {1000, 0, 3000, 3000, 0, true},
       {0, 0, 3000, 0, 3000, true},
       {1, 2, 10, 3, 7, true}, // 3.33 truncated; the move takes the rest
       {0, 500, 20, 0, 20, true},
       {7, 7, 0, 0, 0, true},
       {UINT64_MAX / 2, UINT64_MAX / 2, UINT64_MAX, 0, 0, false},
       {UINT64_MAX - 1, 1, UINT64_MAX, 0, 0, false},
   };
   for (const Case& c : cases)
   {
      CoreTrajectoryNode n;
      n.SetWaitDurationNanoseconds(c.wait);
      n.SetMoveDurationNanoseconds(c.move);
      // Comes last because it splits by the two durations set above.
      n.SetCombinedDurationNanoseconds(c.total);
      EXPECT_EQ(n.GetWaitDurationNanoseconds() + n.GetMoveDurationNanoseconds(), c.total);
      if (c.exact)
      {
         EXPECT_EQ(n.GetWaitDurationNanoseconds(), c.newWait) << c.wait << "/" << c.move << " -> " << c.total;
         EXPECT_EQ(n.GetMoveDurationNanoseconds(), c.newMove) << c.wait << "/" << c.move << " -> " << c.total;
      }
   }
}

TEST(CoreTrajectoryNodeTest, ChecksumAndEquality)
{
   const CoreTrajectoryNode def;
   // Sums wrap at 32 bits. Of the seven float shares y takes three, as the atY case shows.
   EXPECT_EQ(def.CalculateChecksum(), 0xFFFFFFFFu + 7 * FloatHash(0.0f) + 2 * Uint64Hash(0) + 0xFFFFFFFFu);

   // -0.0 equals 0.0 but has other bytes, so hashing the raw bytes would give equal nodes
   // different checksums.
   CoreTrajectoryNode negZero;
   negZero.SetPosition(Point(-0.0f, -0.0f));
   negZero.SetLevel(-0.0f);
   EXPECT_EQ(negZero.CalculateChecksum(), def.CalculateChecksum());
   EXPECT_TRUE(negZero.IsEqualTo(def));

   CoreTrajectoryNode atY;
   atY.SetPosition(Point(0, 1.5f));
   EXPECT_EQ(atY.CalculateChecksum() - def.CalculateChecksum(), 3 * (FloatHash(1.5f) - FloatHash(0.0f)));

   // Each change touches one field, the position by the sign of y alone.
   const std::function<void(CoreTrajectoryNode&)> changes[] = {
       [](CoreTrajectoryNode& n) { n.SetCommand("go [here]"); },
       [](CoreTrajectoryNode& n) { n.SetPosition(Point(0.5f, 1.25f)); },
       [](CoreTrajectoryNode& n) { n.SetWaitDurationNanoseconds(1001); },
       [](CoreTrajectoryNode& n) { n.SetMoveDurationNanoseconds(1); },
       [](CoreTrajectoryNode& n) { n.SetCrossfade(0.5f); },
       [](CoreTrajectoryNode& n) { n.SetSpread(0.5f); },
       [](CoreTrajectoryNode& n) { n.SetLevel(0.5f); },
       [](CoreTrajectoryNode& n) { n.SetSMPTEPosition(1); },
   };
   const CoreTrajectoryNode base = Full();
   for (size_t i = 0; i < std::size(changes); i++)
   {
      // A fresh copy each time, so that a difference comes from this one change.
      CoreTrajectoryNode changed(base);
      changes[i](changed);
      EXPECT_FALSE(changed.IsEqualTo(base)) << i;
      EXPECT_NE(changed.CalculateChecksum(), base.CalculateChecksum()) << i;
   }
}
