/*
 * Pins down the archive layout, text form, checksum and equality of tessera nodes, links and
 * trisets. Most tests change an object, send it through a helper that saves it and reads it back
 * into a default one, and then look at both the copy and the field names in the message. Nodes and
 * links leave default values out of the archive, so reading has to restore those defaults, even in
 * an object that held other values. Checksums are compared with sums worked out by hand, which
 * fixes the formula and not just its consistency.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>

#include "DBTestSupport.h"
#include "qorvcommon/db/CoreTesseraLink.h"
#include "qorvcommon/db/CoreTesseraNode.h"
#include "qorvcommon/db/CoreTriset.h"

using namespace corvid;
using namespace qorvcommon;
using dbtest::FieldNames;
using dbtest::FloatHash;

namespace
{

// Shared starting point with a name, position, output and attenuation away from their defaults.
// Node type and output category stay at their defaults, which the text and change tests rely on.
CoreTesseraNode Speaker()
{
   CoreTesseraNode n;
   n.SetName("Spk");
   n.SetPosition(Point(1.5f, -2.0f));
   n.SetOutputIndex(3);
   n.SetAttenuation(-6.0f);
   return n;
}

// Uses EXPECT throughout because gtest's ASSERT can't be used in a function that returns a value.
// The caller may ask for a copy of the archive to inspect its fields.
template <class T>
T RoundTrip(const T& obj, Message* optArchive = nullptr)
{
   Message m;
   EXPECT_TRUE(obj.SaveToArchive(m).IsOK());
   T back;
   EXPECT_TRUE(back.SetFromArchive(m).IsOK());
   if (optArchive) *optArchive = m;
   return back;
}

} // namespace

TEST(CoreTesseraNodeTest, DefaultsAndTheirAbsenceFromTheArchive)
{
   CoreTesseraNode n;
   EXPECT_EQ(n.GetPosition(), Point(0, 0));
   EXPECT_EQ(n.GetNodeType(), 1);
   EXPECT_EQ(n.GetOutputCategory(), 0x800B);
   EXPECT_EQ(n.GetOutputIndex(), -1);
   EXPECT_EQ(n.GetAttenuation(), 0.0f);
   EXPECT_TRUE(n.IsAssociatedWithSpeaker());

   Message m;
   ASSERT_TRUE(n.SaveToArchive(m).IsOK());
   EXPECT_EQ(m.what, 0x64626F68u);
   // Every value is at its default and the name is empty, so nothing is written.
   EXPECT_EQ(m.GetNumNames(), 0u);

   // A node filled with other values and then read from a base-only archive takes the defaults again.
   CoreTesseraNode stale = Speaker();
   // With these two, no node field is left at its default, so a field that the read below fails to
   // reset shows up in the comparison.
   stale.SetNodeType(3);
   stale.SetOutputCategory(0x800C);
   Message baseOnly(0);
   ASSERT_TRUE(baseOnly.AddString("o_name", "n").IsOK());
   ASSERT_TRUE(stale.SetFromArchive(baseOnly).IsOK());
   CoreTesseraNode expected;
   expected.SetName("n");
   EXPECT_TRUE(stale.IsEqualTo(expected));
}

TEST(CoreTesseraNodeTest, FullArchiveOrderAndRoundTrip)
{
   CoreTesseraNode n = Speaker();
   n.SetNodeType(2);
   n.SetOutputCategory(0x800C);
   Message m;
   const CoreTesseraNode back = RoundTrip(n, &m);
   // The base class's name comes first, and the attenuation precedes the position.
   EXPECT_EQ(FieldNames(m), (std::vector<std::string>{"o_name", "sn_atn", "sn_pos", "sn_type", "sn_ocat", "sn_out"}));
   EXPECT_EQ(m.GetFieldTypeForName("sn_ocat"), B_INT16_TYPE);
   EXPECT_EQ(m.GetFieldTypeForName("sn_pos"), B_POINT_TYPE);
   EXPECT_TRUE(back.IsEqualTo(n));
   EXPECT_EQ(back.GetOutputCategory(), 0x800C);
   EXPECT_EQ(back.GetPosition(), Point(1.5f, -2.0f));
   EXPECT_FALSE(back.IsAssociatedWithSpeaker());

   // Only x away from zero still writes the position; NaN counts as away from the default.
   CoreTesseraNode onlyY;
   // Position is written as a whole point as soon as one coordinate differs: x is 0 and y is 4
   // here.
   onlyY.SetPosition(Point(0, 4));
   onlyY.SetAttenuation(NAN);
   Message y;
   const CoreTesseraNode yBack = RoundTrip(onlyY, &y);
   EXPECT_EQ(FieldNames(y), (std::vector<std::string>{"sn_atn", "sn_pos"}));
   EXPECT_TRUE(std::isnan(yBack.GetAttenuation()));
}

TEST(CoreTesseraNodeTest, TextForm)
{
   EXPECT_EQ(Speaker().ToString(),
             "CoreTesseraNode: name=[Spk] pos=[1.5,-2] type=[1] ocat=[Output] output=[3] attenuation=[-6]");

   CoreTesseraNode aux;
   aux.SetOutputCategory(0x800C);
   aux.SetAttenuation(0.25f);
   EXPECT_EQ(aux.ToString(), "CoreTesseraNode: name=[] pos=[0,0] type=[1] ocat=[Aux] output=[-1] attenuation=[0.25]");
   // An unknown category also prints as "Aux", so the text does not reveal the raw number.
   aux.SetOutputCategory(0x1234);
   aux.SetNodeType(4);
   EXPECT_EQ(aux.ToString(), "CoreTesseraNode: name=[] pos=[0,0] type=[4] ocat=[Aux] output=[-1] attenuation=[0.25]");
}

TEST(CoreTesseraNodeTest, ChecksumAndEquality)
{
   CoreTesseraNode plus, minus;
   plus.SetPosition(Point(0.0f, 1.0f));
   minus.SetPosition(Point(-0.0f, 1.0f));
   // Equal objects need equal checksums, and 0.0f equals -0.0f although their bits differ.
   EXPECT_EQ(plus.CalculateChecksum(), minus.CalculateChecksum());
   EXPECT_TRUE(plus.IsEqualTo(minus));

   // x counts once, y three times; the 16-bit members are widened with their sign.
   const CoreTesseraNode origin;
   CoreTesseraNode atX, atY;
   atX.SetPosition(Point(2.5f, 0));
   atY.SetPosition(Point(0, 2.5f));
   // The unsigned subtraction cancels the terms both nodes share and leaves only the effect of x,
   // even if a sum wrapped around.
   EXPECT_EQ(atX.CalculateChecksum() - origin.CalculateChecksum(), FloatHash(2.5f) - FloatHash(0.0f));
   EXPECT_EQ(atY.CalculateChecksum() - origin.CalculateChecksum(), 3 * (FloatHash(2.5f) - FloatHash(0.0f)));
   // The parts in order: the base value, the position (x once and y three times, so 4 hashes of
   // zero), type 1, category, output -1 and attenuation. Category 0x800B is 32779, which is -32757
   // as a signed 16-bit number.
   EXPECT_EQ(origin.CalculateChecksum(), 0xFFFFFFFFu + 4 * FloatHash(0.0f) + 1u + static_cast<uint32>(-32757) +
                                             static_cast<uint32>(-1) + FloatHash(0.0f));

   // Each entry changes one field to a value Speaker() doesn't have, so a field forgotten in the
   // comparison or the checksum is identified by its index.
   const std::function<void(CoreTesseraNode&)> changes[] = {
       [](CoreTesseraNode& n) { n.SetAttenuation(-6.5f); },
       [](CoreTesseraNode& n) { n.SetPosition(Point(1.5f, -2.5f)); },
       [](CoreTesseraNode& n) { n.SetNodeType(3); },
       [](CoreTesseraNode& n) { n.SetOutputCategory(0x800C); },
       [](CoreTesseraNode& n) { n.SetOutputIndex(4); },
   };
   const CoreTesseraNode base = Speaker();
   for (size_t i = 0; i < std::size(changes); i++)
   {
      // A new copy each time, so changes don't add up.
      CoreTesseraNode changed(base);
      changes[i](changed);
      EXPECT_FALSE(changed.IsEqualTo(base)) << i;
      EXPECT_NE(changed.CalculateChecksum(), base.CalculateChecksum()) << i;
   }
}

TEST(CoreTesseraLinkTest, ArchiveTextAndChecksum)
{
   CoreTesseraLink link;
   Message m;
   CoreTesseraLink back = RoundTrip(link, &m);
   EXPECT_EQ(m.GetNumNames(), 0u); // weight 1.0 and target -1 are left out
   EXPECT_EQ(back.GetWeight(), 1.0f);
   EXPECT_EQ(back.GetTargetNodeID(), -1);

   link.SetTargetNodeID(12);
   link.SetWeight(0.5f);
   back = RoundTrip(link, &m);
   EXPECT_EQ(FieldNames(m), (std::vector<std::string>{"sl_trg", "sl_wgt"}));
   EXPECT_TRUE(back.IsEqualTo(link));
   EXPECT_EQ(link.ToString(), "CoreTesseraLink: name=[] targetSpeaker=[12] weight=[0.5]");
   // Base value plus target ID plus the hash of the weight, with no factors.
   EXPECT_EQ(link.CalculateChecksum(), 0xFFFFFFFFu + 12u + FloatHash(0.5f));

   CoreTesseraLink nan;
   nan.SetWeight(NAN);
   back = RoundTrip(nan, &m);
   EXPECT_EQ(FieldNames(m), (std::vector<std::string>{"sl_wgt"}));
   EXPECT_TRUE(std::isnan(back.GetWeight()));
   // An ordinary float comparison would call NaN unequal to itself, yet an object has to equal
   // itself.
   EXPECT_TRUE(nan.IsEqualTo(nan));

   CoreTesseraLink other(link);
   other.SetWeight(0.75f);
   EXPECT_FALSE(other.IsEqualTo(link));
}

TEST(CoreTrisetTest, ArchiveAndText)
{
   CoreTriset none;
   Message m;
   CoreTriset back = RoundTrip(none, &m);
   EXPECT_EQ(FieldNames(m), (std::vector<std::string>{"ts_n"}));
   EXPECT_EQ(m.GetNumValuesInName("ts_n", B_INT32_TYPE), 3u); // also when all are -1

   CoreTriset t(1, 2, 3);
   t.SetName("T");
   back = RoundTrip(t, &m);
   EXPECT_TRUE(back.IsEqualTo(t));
   EXPECT_EQ(t.ToString(), "CoreTriset: name=[T] nodes=1,2,3");
   // The IDs enter as a plain sum, 1 + 2 + 3 = 6, next to the hash of the name. Their order
   // therefore doesn't affect the checksum, though it does affect equality, as the swapped triset
   // below shows.
   EXPECT_EQ(t.CalculateChecksum(), 0xFFFFFFFFu + CalculateHashCode("T", 1, 0) + 6u);

   // Missing values read as -1 each on their own; a refill drops what was there.
   Message two(0);
   ASSERT_TRUE(two.AddInt32("ts_n", 7).IsOK());
   ASSERT_TRUE(two.AddInt32("ts_n", 8).IsOK());
   // The object still holds 1, 2, 3 and the name "T" from the round trip, so the -1 and the empty
   // name below come from the reset.
   ASSERT_TRUE(back.SetFromArchive(two).IsOK());
   EXPECT_EQ(back.GetNodeID(0), 7);
   EXPECT_EQ(back.GetNodeID(1), 8);
   EXPECT_EQ(back.GetNodeID(2), -1);
   EXPECT_EQ(back.GetName(), "");

   CoreTriset swapped(1, 3, 2);
   EXPECT_FALSE(swapped.IsEqualTo(t));
}

TEST(CoreTrisetTest, NodeIDComparisons)
{
   const CoreTriset a(1, 2, 3), rotated(3, 1, 2);
   EXPECT_EQ(a.HashCodeByNodeIDs(), rotated.HashCodeByNodeIDs());
   EXPECT_NE(a.HashCodeByNodeIDs(), CoreTriset(1, 2, 4).HashCodeByNodeIDs());
   const int32 one = 1, two = 2, three = 3;
   // Each ID is hashed on its own over its 4 bytes and the hashes are added, which is why rotation
   // makes no difference.
   EXPECT_EQ(a.HashCodeByNodeIDs(),
             CalculateHashCode(&one, 4, 0) + CalculateHashCode(&two, 4, 0) + CalculateHashCode(&three, 4, 0));

   struct CompareCase
   {
      CoreTriset self, other;
      int32 expected;
   };
   // The result is the other ID minus this one at the first position that differs: 1,5,3 against
   // 1,2,9 stops at the second position and gives 2 - 5 = -3.
   const CompareCase compares[] = {
       {CoreTriset(1, 2, 3), CoreTriset(3, 1, 2), 2},
       {CoreTriset(3, 1, 2), CoreTriset(1, 2, 3), -2},
       {CoreTriset(1, 2, 3), CoreTriset(1, 2, 3), 0},
       {CoreTriset(1, 2, 3), CoreTriset(1, 2, 9), 6},
       {CoreTriset(1, 5, 3), CoreTriset(1, 2, 9), -3},
       {CoreTriset(INT32_MIN, 0, 0), CoreTriset(1, 0, 0), INT32_MIN + 1}, // 32-bit wrap-around
   };
   for (const CompareCase& c : compares) EXPECT_EQ(c.self.CompareNodeIDs(c.other), c.expected);

   struct MatchCase
   {
      CoreTriset self, other;
      uint32 expected;
   };
   // Each point can be matched only once. For 1,1,2 against 2,3,1, one of the 1s and the 2 find
   // partners and the second 1 finds none, giving 2; 4,4,4 against 4,0,0 gives 1. Position does
   // not matter.
   const MatchCase matches[] = {
       {CoreTriset(1, 1, 2), CoreTriset(2, 3, 1), 2}, {CoreTriset(5, 6, 7), CoreTriset(7, 6, 5), 3},
       {CoreTriset(1, 2, 3), CoreTriset(4, 5, 6), 0}, {CoreTriset(4, 4, 4), CoreTriset(4, 0, 0), 1},
       {CoreTriset(1, 2, 1), CoreTriset(1, 2, 9), 2},
   };
   for (const MatchCase& c : matches) EXPECT_EQ(c.self.GetMatchingPointCount(c.other), c.expected);
}
