/*
 * Checks a CoreIOPoint from its archive and checksum to its texts, labels, locations and control
 * addresses. IOPoint builds points from literals, and Locations turns their location list into
 * plain strings that can be compared. Many tests walk a table of inputs and expected results, with
 * edge values such as index -1 or an unknown type beside the ordinary ones. Output variables start
 * with a value the call would not give, so a skipped write shows.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "DBTestSupport.h"
#include "corvid/util/HashtableIterator.h"
#include "qorvcommon/db/CoreAlias.h"
#include "qorvcommon/db/CoreIOPoint.h"
#include "qorvcommon/db/DBObjectHashing.h"

using namespace corvid;
using namespace qorvcommon;
using dbtest::FieldNames;

namespace
{

// A location that cannot be added is reported but the point is still returned, because the ASSERT_
// macros work only in functions returning void.
CoreIOPoint IOPoint(uint32 type, int32 logicalIndex, const char* name, std::initializer_list<const char*> locations,
                    uint32 side = 0, uint32 mode = 0)
{
   CoreIOPoint p;
   p.SetIOType(type);
   p.SetLogicalIndex(logicalIndex);
   p.SetName(name);
   p.SetSide(side);
   p.SetMode(mode);
   for (const char* l : locations) EXPECT_TRUE(p.GetProcessingLocations().AddTail(String(l)).IsOK());
   return p;
}

std::vector<std::string> Locations(const CoreIOPoint& p)
{
   std::vector<std::string> ret;
   for (uint32 i = 0; i < p.GetProcessingLocations().GetNumItems(); i++)
      ret.push_back(p.GetProcessingLocations()[i].Cstr());
   return ret;
}

// The index is not masked, so a negative one overwrites the type bits: with -1 the key is all ones
// whatever the type.
uint32 Key(uint32 type, int32 logicalIndex)
{
   return (type << IO_KEY_TYPE_SHIFT) | static_cast<uint32>(logicalIndex);
}

} // namespace

TEST(CoreIOPointTest, ArchiveRoundTrips)
{
   // Among these are an empty location between two others and a list holding just one empty
   // location, which must not come back as an empty list.
   const CoreIOPoint cases[] = {
       CoreIOPoint(),
       IOPoint(IO_TYPE_INPUT, 1, "Kick", {"E.M.C"}),
       IOPoint(IO_TYPE_AUX, 35, "Fold", {"A.B.c1", "", "x"}, IO_SIDE_RIGHT, 7),
       IOPoint(IO_TYPE_OUTPUT, 0, "", {}),
       IOPoint(IO_TYPE_LISTEN, -1, "L", {""}),
   };
   for (const CoreIOPoint& p : cases)
   {
      SCOPED_TRACE(p.ToString().Cstr());
      Message m;
      ASSERT_EQ(p.SaveToArchive(m), B_NO_ERROR);
      EXPECT_EQ(m.what, DB_OBJECT_TYPE_IO_POINT);
      // Type, index, name, location, side and mode start with foreign values, so a member the load
      // fails to overwrite breaks the comparison.
      CoreIOPoint back = IOPoint(IO_TYPE_MATRIX_ROW, 99, "old", {"stale"}, 1, 1);
      ASSERT_EQ(back.SetFromArchive(m), B_NO_ERROR);
      EXPECT_TRUE(back.IsEqualTo(p));
      EXPECT_EQ(back.CalculateChecksum(), p.CalculateChecksum());
      EXPECT_EQ(Locations(back), Locations(p));
   }
}

TEST(CoreIOPointTest, ArchiveFields)
{
   // A reset point writes its logical index -1 and none of the zero members.
   Message reset;
   ASSERT_EQ(CoreIOPoint().SaveToArchive(reset), B_NO_ERROR);
   int32 v = 0;
   ASSERT_EQ(reset.FindInt32("io_lidx", v), B_NO_ERROR);
   EXPECT_EQ(v, -1);
   for (const char* f : {"io_type", "io_side", "io_mode", "io_ploc"}) EXPECT_EQ(reset.GetNumValuesInName(f), 0u) << f;

   // Index 0 is left out, and an absent index loads as 0, not -1.
   Message zero;
   ASSERT_EQ(IOPoint(IO_TYPE_OUTPUT, 0, "", {}).SaveToArchive(zero), B_NO_ERROR);
   EXPECT_EQ(zero.GetNumValuesInName("io_lidx"), 0u);
   // A fresh point holds -1, so the 0 read below must have been written by the load.
   CoreIOPoint back;
   ASSERT_EQ(back.SetFromArchive(zero), B_NO_ERROR);
   EXPECT_EQ(back.GetLogicalIndex(), 0);

   // Locations come first, empty ones included, then the numbers in order.
   Message full;
   ASSERT_EQ(IOPoint(IO_TYPE_AUX, 3, "", {"A.B.c1", ""}, 2, 1).SaveToArchive(full), B_NO_ERROR);
   const std::vector<std::string> expected = {"o_cdate", "o_mdate", "o_cname", "o_mname", "io_ploc",
                                              "io_type", "io_lidx", "io_side", "io_mode"};
   EXPECT_EQ(FieldNames(full), expected);
   // FieldNames lists a field once however many values it holds, so the empty second location
   // needs its own count.
   EXPECT_EQ(full.GetNumValuesInName("io_ploc"), 2u);

   // Mistyped numbers read as 0; the locations stop at the first value that is not a string.
   Message odd(DB_OBJECT_TYPE_IO_POINT);
   ASSERT_EQ(odd.AddString("io_type", "3"), B_NO_ERROR);
   ASSERT_EQ(odd.AddInt64("io_lidx", 5), B_NO_ERROR);
   ASSERT_EQ(odd.AddInt32("io_side", 2), B_NO_ERROR);
   ASSERT_EQ(odd.AddInt32("io_ploc", 1), B_NO_ERROR);
   // None of this fails the load. Side is the one number of the right type, and its 2 shows that
   // the bad fields do not stop the reading.
   ASSERT_EQ(back.SetFromArchive(odd), B_NO_ERROR);
   EXPECT_EQ(back.GetIOType(), 0u);
   EXPECT_EQ(back.GetLogicalIndex(), 0);
   EXPECT_EQ(back.GetSide(), 2u);
   EXPECT_TRUE(Locations(back).empty());
}

// A message with another class's type code is refused, yet the refusal changes the point: its own
// members return to their reset values, index -1 included, while the name stays.
TEST(CoreIOPointTest, RefusedArchiveResetsThePointAndKeepsTheBase)
{
   CoreIOPoint p = IOPoint(IO_TYPE_INPUT, 4, "Keep", {"a.b"}, 0, 2);
   Message alias;
   CoreAlias a;
   a.SetName("other");
   ASSERT_EQ(a.SaveToArchive(alias), B_NO_ERROR);
   EXPECT_EQ(p.SetFromArchive(alias), B_TYPE_MISMATCH);
   EXPECT_STREQ(p.GetName().Cstr(), "Keep");
   EXPECT_EQ(p.GetIOType(), 0u);
   EXPECT_EQ(p.GetLogicalIndex(), -1);
   EXPECT_EQ(p.GetMode(), 0u);
   EXPECT_TRUE(Locations(p).empty());
}

TEST(CoreIOPointTest, EqualityAndChecksum)
{
   const CoreIOPoint a = IOPoint(IO_TYPE_INPUT, 2, "n", {"x.y", "p.q"});
   const CoreIOPoint swapped = IOPoint(IO_TYPE_INPUT, 2, "n", {"p.q", "x.y"});
   EXPECT_FALSE(a.IsEqualTo(swapped));
   EXPECT_NE(a.CalculateChecksum(), swapped.CalculateChecksum()) << "each location is weighted by its position";

   // The point's own part of the checksum, against a point that differs only there.
   CoreIOPoint plain = a;
   // Clears the point's own members but keeps the name, so the base parts cancel out in the
   // difference below.
   plain.Reset();
   // Side and mode are 0 in a and add nothing. Positions count from 1, so the first hash is taken
   // once and the second twice.
   const uint32 own = IO_TYPE_INPUT + 2 + 1 * HashDBText("x.y") + 2 * HashDBText("p.q");
   // The reset point's own part is its index -1 as an unsigned 0xFFFFFFFF. Both subtractions wrap
   // at 32 bits, so they agree even when a result would be negative.
   EXPECT_EQ(a.CalculateChecksum() - plain.CalculateChecksum(), own - 0xFFFFFFFFu);

   const CoreIOPoint variants[] = {
       IOPoint(IO_TYPE_OUTPUT, 2, "n", {"x.y", "p.q"}),
       IOPoint(IO_TYPE_INPUT, 3, "n", {"x.y", "p.q"}),
       IOPoint(IO_TYPE_INPUT, 2, "n", {"x.y", "p.q"}, 1),
       IOPoint(IO_TYPE_INPUT, 2, "n", {"x.y", "p.q"}, 0, 1),
       IOPoint(IO_TYPE_INPUT, 2, "n", {"x.y"}),
       IOPoint(IO_TYPE_INPUT, 2, "m", {"x.y", "p.q"}),
       IOPoint(IO_TYPE_INPUT, 2, "n", {"x.y", "p.q", ""}),
   };
   for (const CoreIOPoint& v : variants)
   {
      EXPECT_FALSE(a.IsEqualTo(v)) << v.ToString().Cstr();
      // Tested both ways round, since a comparison that walks only its own list could miss an
      // extra location in one direction.
      EXPECT_FALSE(v.IsEqualTo(a)) << v.ToString().Cstr();
   }
   EXPECT_TRUE(a.IsEqualTo(IOPoint(IO_TYPE_INPUT, 2, "n", {"x.y", "p.q"})));
   CoreAlias alias;
   EXPECT_FALSE(CoreIOPoint().IsEqualTo(alias));
}

TEST(CoreIOPointTest, TextsAndLikeness)
{
   const struct
   {
      CoreIOPoint point;
      const char* text;
      const char* likeness;
   } cases[] = {
       {IOPoint(IO_TYPE_INPUT, 1, "Kick", {"E.M.C"}),
        "Input 1b: ProcessingLocations=[E.M.C] DefaultLabel=[Kick] Mode=[None]", "Kick/In/E.M.C/Input-1b/None"},
       {IOPoint(IO_TYPE_OUTPUT, 0, "Main", {}), "Output 1: ProcessingLocations=[] DefaultLabel=[Main] Mode=[(default)]",
        "Main/Out//Output-1/(default)"},
       {IOPoint(IO_TYPE_AUX, 17, "Mon", {"A.B.c1", "", "d"}, IO_SIDE_LEFT),
        "Aux-Left 2b: ProcessingLocations=[A.B.c1; d] DefaultLabel=[Mon] Mode=[(default)]",
        "Mon/Aux-L/A.B.c1; d/Aux-2b/(default)"},
       {IOPoint(IO_TYPE_LISTEN, 0, "%2 [x", {"%1"}),
        "Listen 1: ProcessingLocations=[%1] DefaultLabel=[%2 [x]] Mode=[(default)]",
        "%2 [x/Listen/%1/Listen-1/(default)"},
       {IOPoint(9, -1, "", {}), "\?\?\? : ProcessingLocations=[] DefaultLabel=[] Mode=[(default)]",
        "/\?\?\?//None-65536p/(default)"},
   };
   for (const auto& c : cases)
   {
      EXPECT_STREQ(c.point.ToString().Cstr(), c.text);
      EXPECT_STREQ(c.point.GetLikeness(false).Cstr(), c.likeness);
      EXPECT_STREQ(c.point.GetLikeness(true).Cstr(), c.likeness);
   }

   CoreIOPoint p = IOPoint(IO_TYPE_INPUT, 16, "N", {"a.b"}, 0, IO_INPUT_MODE_AVB);
   p.SetComment("note]");
   p.ClearPermissionBit(DB_PERMISSION_BIT_UNLOCKED);
   EXPECT_STREQ(p.ToString().Cstr(),
                "Input 2: ProcessingLocations=[a.b] DefaultLabel=[N] Mode=[AVB] [[note]] (Locked)");
   const std::string report = p.ToReportString().Cstr();
   EXPECT_NE(report.find("Type:\tInput\nIndex:\t2\nProcessing:\ta.b\nMode:\tAVB\n"), std::string::npos) << report;
}

// Every type has its own word in a key (the matrix row included), so no type borrows its neighbour's.
TEST(CoreIOPointTest, LogicalIndexKeys)
{
   // Type 6 has no word and leaves just the index, while 7 reads as None. Index -1 makes the index
   // part 1048575, which is 65535 * 16 + 15, hence 65536p. Index 16 * 65536 is one more than that
   // part can hold, so it reads as 0.
   const struct
   {
      uint32 key;
      const char* text;
   } cases[] = {
       {Key(IO_TYPE_NONE, 0), "None-1"},
       {Key(IO_TYPE_INPUT, 1), "Input-1b"},
       {Key(IO_TYPE_MATRIX_ROW, 17), "MatrixRow-2b"},
       {Key(IO_TYPE_OUTPUT, 17), "Output-2b"},
       {Key(IO_TYPE_AUX, 0), "Aux-1"},
       {Key(IO_TYPE_LISTEN, 0), "Listen-1"},
       {Key(6, 15), "-1p"},
       {Key(7, 0), "None-1"},
       {Key(IO_TYPE_OUTPUT, -1), "None-65536p"},
       {Key(IO_TYPE_INPUT, 16 * 65536), "Input-1"},
   };
   for (const auto& c : cases) EXPECT_STREQ(CoreIOPoint::GetLogicalIndexKeyString(c.key).Cstr(), c.text) << c.text;
}

TEST(CoreIOPointTest, LogicalIndexTextBothWays)
{
   const struct
   {
      int32 index;
      const char* text;
   } toText[] = {{0, "1"}, {1, "1b"}, {15, "1p"}, {16, "2"}, {33, "3b"}, {-1, ""}, {-16, ""}, {9200, "576"}};
   for (const auto& c : toText) EXPECT_STREQ(CoreIOPoint::GetLogicalIndexString(c.index).Cstr(), c.text);

   // Empty text gives -1, but numbers below 1 give the first group and numbers above 576 are cut
   // to 576, so 100000c is 575 * 16 + 2 = 9202. A letter alone counts in the first group, and
   // letters after p are ignored, so 7 x y c is 6 * 16 + 2 = 98.
   const struct
   {
      const char* text;
      int32 index;
   } fromText[] = {
       {"", -1},          {"0", 0},
       {"-5", 0},         {"1", 0},
       {"3b", 33},        {"b", 1},
       {"1a", 0},         {"q", 0},
       {"576", 9200},     {"999", 9200},
       {"100000c", 9202}, {"2P", 31},
       {"7 x y c", 98},   {"99999999999999999999999", 9200},
   };
   for (const auto& c : fromText)
      EXPECT_EQ(CoreIOPoint::GetLogicalIndexFromString(c.text), c.index) << '"' << c.text << '"';
}

TEST(CoreIOPointTest, TypeCategoryAndModeTexts)
{
   const struct
   {
      uint32 type, side;
      const char *longText, *shortText;
   } types[] = {
       {0, 0, "", ""},
       {1, 0, "Input", "In"},
       {2, 0, "MatrixRow", "Row"},
       {3, 0, "Output", "Out"},
       {4, 0, "Aux-Mono", "Aux-M"},
       {4, 1, "Aux-Left", "Aux-L"},
       {4, 2, "Aux-Right", "Aux-R"},
       {4, 3, "Aux-???", "Aux-?"},
       {5, 1, "Listen", "Listen"},
       {6, 0, "???", "???"},
   };
   for (const auto& c : types)
   {
      EXPECT_STREQ(CoreIOPoint::GetIOTypeString(c.type, c.side, false).Cstr(), c.longText);
      EXPECT_STREQ(CoreIOPoint::GetIOTypeString(c.type, c.side, true).Cstr(), c.shortText);
   }

   // The beginning of a type word is enough, whatever its case, but Outputs is longer than its
   // word and gives 0. Text after a dash is ignored except for Aux, where it selects the side.
   const struct
   {
      const char* text;
      uint32 type, side;
   } fromText[] = {
       {"in", 1, 0},      {"Row", 2, 0},      {"m", 2, 0},           {"A-R", 4, 2},      {"aux", 4, 0},
       {"Outputs", 0, 0}, {"Aux-Left", 4, 1}, {"Aux-x-Right", 4, 2}, {"Listen-L", 5, 0}, {"", 0, 0},
       {"-Input", 0, 0},  {"Aux-", 4, 0},     {"Aux-Mono", 4, 0},    {"OUT-put", 3, 0},  {"Lis", 5, 0},
   };
   for (const auto& c : fromText)
   {
      // Not a valid side, so the call must store one even for text it does not recognise.
      uint32 side = 99;
      EXPECT_EQ(CoreIOPoint::GetIOTypeFromString(c.text, side), c.type) << c.text;
      EXPECT_EQ(side, c.side) << c.text;
   }

   const struct
   {
      uint32 category;
      const char* text;
      const char* node;
      uint32 defaultType;
      uint32 numModes;
   } categories[] = {
       {0xFFFFFFFF, "None", nullptr, 0, 1}, {0, "Input", "inputs", 1, 5},  {1, "MatrixRow", "matrixrows", 2, 1},
       {2, "Output", "outputs", 3, 1},      {3, "Unknown", nullptr, 0, 1},
   };
   for (const auto& c : categories)
   {
      EXPECT_STREQ(CoreIOPoint::GetIOCategoryString(c.category).Cstr(), c.text);
      // EXPECT_STREQ treats null as different from an empty string, so a missing node name must
      // really be null.
      EXPECT_STREQ(CoreIOPoint::GetNodeNameForIOCategory(c.category), c.node);
      EXPECT_EQ(CoreIOPoint::GetDefaultIOTypeForIOCategory(c.category), c.defaultType);
      EXPECT_EQ(GetNumIOModesForIOCategory(c.category), c.numModes);
      if (c.category != 3)
      {
         EXPECT_EQ(CoreIOPoint::GetIOCategoryFromString(c.text), static_cast<int32>(c.category));
      }
   }
   EXPECT_EQ(CoreIOPoint::GetIOCategoryFromString("OUTPUT"), 2);
   EXPECT_EQ(CoreIOPoint::GetIOCategoryFromString(" input"), 3);
   // Types above the matrix row fall into category 2, the unknown 6 and 7 included.
   for (uint32 t = 0; t < 8; t++)
      EXPECT_EQ(CoreIOPoint::GetIOCategoryForIOType(t), (t == 0) ? -1 : ((t == 1) ? 0 : ((t == 2) ? 1 : 2)));

   const char* const inputModes[] = {"None", "Analog", "AES3L", "AES3R", "AVB", "???"};
   for (uint32 m = 0; m < 6; m++) EXPECT_STREQ(CoreIOPoint::GetIOModeString(0, m).Cstr(), inputModes[m]);
   EXPECT_STREQ(CoreIOPoint::GetIOModeString(0xFFFFFFFF, 3).Cstr(), "(default)");
   EXPECT_STREQ(CoreIOPoint::GetIOModeString(2, 3).Cstr(), "(default)");

   const struct
   {
      uint32 category;
      const char* text;
      uint32 mode;
   } modes[] = {{0, "", 0},  {0, "a", 1}, {0, "ae", 2},   {0, "aes3r", 3}, {0, " av ", 4},
                {0, "?", 5}, {0, "x", 0}, {0, "AVBX", 0}, {1, "AVB", 0},   {2, "Analog", 0}};
   for (const auto& c : modes)
      EXPECT_EQ(CoreIOPoint::GetIOModeFromString(c.category, c.text), c.mode) << '"' << c.text << '"';
}

TEST(CoreIOPointTest, SuggestedLabels)
{
   // Channels count from 0 and are shown from 1. Dashes are dropped and at most four characters of
   // the name remain, so AVB-Card becomes AVBC. Category 1 ignores the name.
   const struct
   {
      const char* name;
      uint32 category, channel;
      const char* label;
   } cases[] = {
       {"AVB-Card", 0, 4, "AVBC-i5"},   {"X", 2, 0, "X-o1"},       {"X", 1, 0, "Row-1"},
       {"a-b-c-d-e", 3, 9, "abcd-o10"}, {" ab cd", 0, 0, "ab-i1"}, {"", 0, 0, "-i1"},
   };
   for (const auto& c : cases)
      EXPECT_STREQ(CoreIOPoint::GetSuggestedDefaultLabel(c.name, c.category, c.channel).Cstr(), c.label) << c.name;

   // The label is what follows the last dot of the first location. With nodot in front it is empty
   // although a.b comes next.
   const struct
   {
      std::initializer_list<const char*> locations;
      const char* label;
   } points[] = {{{"E.M.Kick"}, "Kick"},
                 {{"M.Snare", "x.y.z"}, "Snare"},
                 {{"nodot", "a.b"}, ""},
                 {{}, ""},
                 {{"external:E.M.Hat"}, "Hat"}};
   for (const auto& c : points)
      EXPECT_STREQ(IOPoint(IO_TYPE_INPUT, 0, "", c.locations).GetSuggestedDefaultLabel().Cstr(), c.label) << c.label;
}

TEST(CoreIOPointTest, LocationsTextAndModuleNames)
{
   CoreIOPoint p = IOPoint(IO_TYPE_INPUT, 0, "", {"old"});
   // Replaces the old list; pieces are trimmed and the blank ones dropped.
   p.SetProcessingLocationsFromString(" a ; ;b, ");
   EXPECT_EQ(Locations(p), (std::vector<std::string>{"a", "b"}));
   p.SetProcessingLocationsFromString("E.M.c1,\tE.M.c2\r\n;F.c3;nodot;E.M.c4");
   EXPECT_EQ(Locations(p), (std::vector<std::string>{"E.M.c1", "E.M.c2", "F.c3", "nodot", "E.M.c4"}));
   EXPECT_STREQ(p.GetProcessingLocationsAsString().Cstr(), "E.M.c1; E.M.c2; F.c3; nodot; E.M.c4");

   std::vector<std::string> names;
   const Hashtable<String, Void> set = p.GetEffectiveModuleNamesFromProcessingLocations();
   for (HashtableIterator<String, Void> it(set); it.HasCurrent(); it++) names.push_back(it.CurrentKey().Cstr());
   // Names keep the order of first appearance; the three E.M locations give one entry and nodot
   // gives none.
   EXPECT_EQ(names, (std::vector<std::string>{"E.M", "F"}));

   EXPECT_STREQ(p.GetEffectiveModuleNameAux("E.M.c").Cstr(), "E.M");
   EXPECT_STREQ(p.GetEffectiveModuleNameAux("M.c").Cstr(), "M");
   EXPECT_STREQ(p.GetEffectiveModuleNameAux("nodot").Cstr(), "");

   p.SetProcessingLocationsFromString("");
   EXPECT_TRUE(Locations(p).empty());
}

TEST(CoreIOPointTest, AddressBasesAndStandardPairs)
{
   // The second number is index / 16, so 35 gives 2 and 31 gives 1. Index -1 gives 0xFFFF rather
   // than the default address, which is the result for matrix row, none and the unknown type.
   const struct
   {
      uint32 type;
      int32 index;
      ControlPointAddress expected;
   } cases[] = {
       {IO_TYPE_AUX, 35, ControlPointAddress(0x800C, 2)},
       {IO_TYPE_INPUT, 0, ControlPointAddress(0x800A, 0)},
       {IO_TYPE_OUTPUT, 31, ControlPointAddress(0x800B, 1)},
       {IO_TYPE_LISTEN, 16, ControlPointAddress(0x802A, 1)},
       {IO_TYPE_INPUT, -1, ControlPointAddress(0x800A, 0xFFFF)},
       {IO_TYPE_MATRIX_ROW, 35, ControlPointAddress()},
       {IO_TYPE_NONE, 35, ControlPointAddress()},
       {6, 35, ControlPointAddress()},
   };
   for (const auto& c : cases)
   {
      const CoreIOPoint p = IOPoint(c.type, c.index, "", {});
      EXPECT_EQ(p.GetControlPointAddressBase(), c.expected) << c.type << " " << c.index;
   }

   // Type 4 takes three places, one for each side, so type 5 comes at 7 and not at 5.
   const uint32 pairs[8][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {4, 2}, {5, 0}};
   for (uint32 i = 0; i < 8; i++)
   {
      uint32 type = 99, side = 99;
      ASSERT_EQ(GetStandardIOTypeAndSide(i, type, side), B_NO_ERROR);
      EXPECT_EQ(type, pairs[i][0]);
      EXPECT_EQ(side, pairs[i][1]);
   }
   uint32 type = 99, side = 98;
   EXPECT_EQ(GetStandardIOTypeAndSide(8, type, side), B_BAD_ARGUMENT);
   EXPECT_EQ(type, 99u);
   EXPECT_EQ(side, 98u);
}
