/*
 * Pins down the exact results of small value helpers: packed time bases, listen and hold actions,
 * code tables, CRC, complex division, count tables in text form, and name suffixes. Most tests
 * walk a table of inputs and expected outputs. Listen tables are built by Table() and turned back
 * into text by Describe(), so one string comparison covers keys, side bits and order together.
 * Several results are numeric codes or text formats, so a change in an expected value here is a
 * change of format, not just of behaviour.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <zlib.h>

#include "qorvcommon/util/CoreUtilityFunctions.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

ListenSideFlags Sides(bool s0, bool s1)
{
   ListenSideFlags f;
   f.SetBit(0, s0);
   f.SetBit(1, s1);
   return f;
}

ListenTable Table(std::initializer_list<std::pair<uint32, ListenSideFlags>> entries)
{
   ListenTable t;
   for (const auto& e : entries) (void)t.Put(e.first, e.second);
   return t;
}

/** "key:s0s1" per entry, in table order. */
std::string Describe(const ListenTable& t)
{
   std::string out;
   for (auto it = t.GetIterator(); it.HasCurrent(); it++)
      out += std::to_string(it.CurrentKey()) + ":" + (it.CurrentValue().IsBitSet(0) ? "1" : "0") +
             (it.CurrentValue().IsBitSet(1) ? "1" : "0") + " ";
   return out;
}

} // namespace

TEST(ReelbankTimeBase, EncodeDecodeRoundTripsWithEitherFlag)
{
   // The flag is carried by flipping bit 62, so 5 becomes 0x4000000000000005. INT64_MAX with the
   // flag becomes 2^62 - 1, which is why the list of values below stops at 2^62 - 2.
   EXPECT_EQ(EncodeReelbankTimeBase(5, true), 0x4000000000000005LL);
   EXPECT_EQ(EncodeReelbankTimeBase(INT64_MAX, true), 0x3FFFFFFFFFFFFFFFLL);
   const int64 values[] = {5, -5, 0, INT64_MAX, -(1LL << 62), (1LL << 62) - 2, 1000, -1};
   for (int64 t : values)
      for (bool flag : {false, true})
      {
         // Both outputs start out wrong, the flag as the opposite of what is expected, so a
         // decoder that leaves them untouched fails.
         int64 gotT = 12345;
         bool gotFlag = !flag;
         DecodeReelbankTimeBase(EncodeReelbankTimeBase(t, flag), gotT, gotFlag);
         EXPECT_EQ(gotT, t) << t << " " << flag;
         EXPECT_EQ(gotFlag, flag) << t << " " << flag;
      }
}

TEST(ReelbankTimeBase, AdjustFollowsTheAction)
{
   struct Case
   {
      int64 encoded;
      uint32 action;
      bool hold, keepFlag;
      int64 now;
      int64 want;
   };
   // A running deck stores its start time and a standing one stores its position negated. With
   // start 1000 and now 1500 the position is 500, so standing gives -500. Going the other way,
   // -500 at time 2000 runs from 2000 - 500 = 1500, with the flag set. A start later than now
   // would give a negative position and is clamped to 0.
   const Case cases[] = {
       {1000, 1, false, false, 1500, -500}, // running: stand at the current position
       {1000, 2, false, false, 1500, 1000}, // running on from where it is
       {1000, 0, false, false, 1500, 0},    // back to the start
       {1000, 7, false, false, 1500, 1000}, // unknown action: unchanged
       {1000, 0, true, true, 1500, -500},   // hold with kept flag: stand wherever the action
       {1000, 2, true, true, 1500, -500},   //
       {1000, 9, true, true, 1500, -500},   //
       {-500, 3, false, false, 2000, EncodeReelbankTimeBase(1500, true)}, // standing deck runs with the flag
       {-500, 3, true, false, 2000, EncodeReelbankTimeBase(-500, true)},  // hold: stands, flag set
       {2000, 1, false, false, 1500, 0},                                  // started in the future: position 0
       {INT64_MAX, 1, false, false, 1500, 0},                             // no position: clamps, no overflow
       {EncodeReelbankTimeBase(-500, true), 1, false, true, 0, EncodeReelbankTimeBase(-500, true)},
   };
   for (const Case& c : cases)
      EXPECT_EQ(AdjustReelbankTimeBaseValue(c.encoded, c.action, c.hold, c.keepFlag, c.now), c.want)
          << c.encoded << " action " << c.action;
}

TEST(ListenAndHoldActions, ApplyToTablesAndFlags)
{
   const ListenSideFlags both = Sides(true, true), side0 = Sides(true, false), side1 = Sides(false, true);

   ListenTable cur = Table({{1, side0}, {2, both}});
   ApplyListenAction(cur, Table({{2, side0}}), 0, both);
   EXPECT_EQ(Describe(cur), "2:10 ");

   // Action 0 replaces, but just on the sides in the mask. Key 1 had side 0 alone and disappears,
   // key 2 keeps side 1, and key 3 receives side 0 although both were offered.
   cur = Table({{1, side0}, {2, both}});
   ApplyListenAction(cur, Table({{3, both}}), 0, side0); // replaces only side 0
   EXPECT_EQ(Describe(cur), "2:01 3:10 ");

   // Action 2 removes the given sides. Key 1 has none left and is dropped from the table, while
   // key 2 goes from 11 to 10.
   cur = Table({{1, side0}, {2, both}});
   ApplyListenAction(cur, Table({{1, both}, {2, side1}}), 2, both);
   EXPECT_EQ(Describe(cur), "2:10 ");

   // Action 3 toggles: key 1 goes from 10 to 01, and key 4, absent until now, gains side 1.
   cur = Table({{1, side0}});
   ApplyListenAction(cur, Table({{1, both}, {4, side1}}), 3, both);
   EXPECT_EQ(Describe(cur), "1:01 4:01 ");

   cur = Table({{1, side0}});
   ApplyListenAction(cur, Table({{1, side1}, {5, both}}), 1, side1); // masked by sides
   EXPECT_EQ(Describe(cur), "1:11 5:01 ");

   cur = Table({{1, side0}});
   ApplyListenAction(cur, Table({{1, both}}), 4, both);
   EXPECT_EQ(Describe(cur), "1:10 ");

   // The same table is passed as target and source, so the function must not lose source entries
   // while it changes the target.
   cur = Table({{1, side0}, {2, both}});
   ApplyListenAction(cur, cur, 0, both); // replacing with itself changes nothing
   EXPECT_EQ(Describe(cur), "1:10 2:11 ");
   ApplyListenAction(cur, cur, 2, both); // clearing itself empties it
   EXPECT_EQ(Describe(cur), "");

   struct HoldCase
   {
      uint32 action;
      bool before, after;
   };
   // For hold, action 1 releases and 2 sets, the reverse of what one might expect from the listen
   // actions, where 1 adds and 2 removes. Action 3 toggles and other codes leave the state alone.
   const HoldCase holds[] = {{1, true, false}, {2, false, true},  {3, false, true}, {3, true, false},
                             {0, true, true},  {0, false, false}, {9, true, true}};
   for (const HoldCase& h : holds)
   {
      bool held = h.before;
      ApplyHoldAction(h.action, held);
      EXPECT_EQ(held, h.after) << h.action;
   }
}

TEST(CodeTables, EQGainAndSerialPorts)
{
   const std::map<int32, bool> gain = {{-1, true},  {0, true},   {1, true},   {2, true}, {3, false}, {4, false},
                                       {5, true},   {6, false},  {7, false},  {8, true}, {9, true},  {10, true},
                                       {11, false}, {12, false}, {13, false}, {14, true}};
   for (const auto& [type, want] : gain) EXPECT_EQ(EQTypeHasGain(type), want) << type;

   // The tokens are above 0x7FFF and so are negative as int16; the casts keep both sides of the
   // comparison in the same signed form.
   const int16 tokens[] = {static_cast<int16>(0x804C), static_cast<int16>(0x8082), static_cast<int16>(0x8083)};
   for (uint16 p = 0; p < 3; p++)
   {
      EXPECT_EQ(ZGPIOPortToToken(p), tokens[p]);
      EXPECT_EQ(TokenToZGPIOPort(ZGPIOPortToToken(p)), p);
   }
   // Ports from 3 upward share one token, and tokens that are not in the table map back to port 3.
   // The round trip therefore holds for ports 0 to 2 but not for 65535.
   EXPECT_EQ(ZGPIOPortToToken(3), static_cast<int16>(0x8003));
   EXPECT_EQ(ZGPIOPortToToken(65535), static_cast<int16>(0x8003));
   EXPECT_EQ(TokenToZGPIOPort(static_cast<int16>(0x8003)), 3);
   EXPECT_EQ(TokenToZGPIOPort(0), 3);
}

TEST(Crc32, StandardValueAndChaining)
{
   const char* check = "123456789";
   // 0xCBF43926 is the published check value of CRC-32 for these nine digits. The first argument
   // is the CRC so far: zero bytes return it unchanged, and 4 bytes followed by 5 must equal one
   // pass over all 9.
   EXPECT_EQ(qorvcommon_us_crc32(0, check, 9), 0xCBF43926u);
   EXPECT_EQ(qorvcommon_us_crc32(0x1234u, check, 0), 0x1234u);
   const uint32 part = qorvcommon_us_crc32(0, check, 4);
   EXPECT_EQ(qorvcommon_us_crc32(part, check + 4, 5), 0xCBF43926u);
   const char* text = "The quick brown fox jumps over the lazy dog";
   EXPECT_EQ(qorvcommon_us_crc32(0, text, strlen(text)),
             crc32(0, reinterpret_cast<const Bytef*>(text), static_cast<uInt>(strlen(text))));
}

TEST(ComplexDivision, DividesAndGivesNonFiniteForZero)
{
   // Multiplying by the conjugate gives (1+2i)(3-4i) = 11+2i, and dividing by 3*3 + 4*4 = 25 gives
   // 0.44 and 0.08.
   const Complex q = Complex{1.0f, 2.0f} / Complex{3.0f, 4.0f}; // (1+2i)/(3+4i) = 0.44 + 0.08i
   EXPECT_NEAR(q.re, 0.44f, 1e-6f);
   EXPECT_NEAR(q.im, 0.08f, 1e-6f);
   const Complex r = Complex{5.0f, -3.0f} / Complex{0.0f, 1.0f}; // / i = -3 - 5i
   EXPECT_NEAR(r.re, -3.0f, 1e-6f);
   EXPECT_NEAR(r.im, -5.0f, 1e-6f);
   const Complex z = Complex{1.0f, 1.0f} / Complex{0.0f, 0.0f};
   EXPECT_FALSE(std::isfinite(z.re));
}

TEST(CountsTableText, PrintsAndAddsBack)
{
   CountsTable t;
   (void)t.Put(3, 5);
   (void)t.Put(7, 1);
   EXPECT_STREQ(CountsTableToString(t).Cstr(), ",3:5,7:1");
   EXPECT_STREQ(CountsTableToString(CountsTable()).Cstr(), "");

   // An existing key is added to in place and a new one goes to the end: 7 becomes 10 + 1 = 11 and
   // stays first, then 3 follows.
   CountsTable other;
   (void)other.Put(7, 10);
   AddStringToCountsTable(CountsTableToString(t), other);
   EXPECT_STREQ(CountsTableToString(other).Cstr(), ",7:11,3:5");

   // An item is recognised by its leading comma, so "3:5" on its own adds nothing. The trailing
   // ",7" has no count and is skipped without harming the item before it.
   CountsTable u;
   AddStringToCountsTable("3:5", u);
   EXPECT_TRUE(u.IsEmpty());
   AddStringToCountsTable(",3:5,7", u);
   EXPECT_STREQ(CountsTableToString(u).Cstr(), ",3:5");
}

TEST(SubcueTypeNames, TrailingIndexSuffixIsRemoved)
{
   // A suffix is cut when its brackets hold an index list, a star or nothing. Letters inside, or a
   // closing bracket with no opening one, leave the name whole. Blanks around the remaining name
   // go as well.
   const std::pair<const char*, const char*> cases[] = {
       {"Mixer (1-3,5)", "Mixer"},
       {"Mixer (*)", "Mixer"},
       {"Mixer ()", "Mixer"},
       {" Mixer\t(2)", "Mixer"},
       {"Mixer (a)", "Mixer (a)"},
       {"Mixer 5)", "Mixer 5)"},
       {"Mixer", "Mixer"},
       {")", ")"},
       {"", ""},
   };
   for (const auto& c : cases) EXPECT_STREQ(RemoveSubcueTypeStringSuffix(c.first).Cstr(), c.second) << c.first;
}
