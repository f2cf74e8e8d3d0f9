/*
 * Checks the module type catalogue against a hand-written copy of its rows, then checks the
 * queries built on it: conversion between types and texts, mode names, unit numbers, jack counts,
 * capability flags and yes/no questions. A type is a 32-bit number whose bytes carry separate
 * meanings, with the platform in the lowest one. Row order is part of the contract, because
 * shortened or shared texts resolve to the first matching row and some expectations are written as
 * row indexes. The expected values hold for a process that loaded the library without debug
 * markers.
 */
#include <gtest/gtest.h>

#include <string>

#include "qorvcommon/db/ModuleTypeInfo.h"
#include "qorvcommon/db/ModuleTypeQueries.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

// One expected catalogue row. The array of these is sized by the library's own row count, so a
// surplus row fails to compile, while a forgotten one would be zero-filled with null texts.
struct RowCase
{
   uint32 type;
   const char* name;
   const char* modelCode;
   const char* shortName;
   // Not unique: four rows share "Anx" and two share "Xbar".
   const char* abbreviation;
   bool publicByDefault;
};

// The whole catalogue in its order, as a process without debug flags sees it.
const RowCase _rows[NUM_MODULE_TYPE_INFOS] = {
    {0x00100D0B, "Pellion 30", "PL-30", "PN30", "30", true},
    {0x00100E0B, "Pellion 30 Digital", "PL-30DIG", "PN30DIG", "PNDIG", true},
    {0x000F0C0B, "Pellion 15", "PL-15", "PN15", "15", true},
    {0x0000140B, "Pellion 30 Zephyrine", "PL-ZEPHYRINE", "PN30ZE", "PNZE", false},
    {0x0000130B, "Pellion RBKM", "PL-RBKM", "PNRBKM", "PNRBKM", false},
    {0x00000015, "Talvex-A-S", "TalvexA-S", "TalvexAS", "TalvexAS", true},
    {0x01000015, "Talvex-A-M", "TalvexA-M", "TalvexAM", "TalvexAM", true},
    {0x02000015, "Talvex-A-L", "TalvexA-L", "TalvexAL", "TalvexAL", true},
    {0x0000160B, "Voltery-12", "Voltery-12", "VLT", "VLT", true},
    {0x0018170B, "Pellion 60", "PL-60", "PN60", "60", false},
    {0x0018130B, "Pellion 60R", "PL-60R", "PN60R", "60R", false},
    {0x00020202, "Analog Trio In", "ZQA-3", "In3", "Anx", true},
    {0x00030303, "Analog Trio Out", "ZQB-3", "Out3", "Anx", true},
    {0x00030202, "Analog Duo In", "ZQC-21", "In2Out1", "Anx", true},
    {0x00030302, "Analog Duo Out", "ZQC-12", "In1Out2", "Anx", true},
    {0x00040404, "CobraNet Trio", "ZQN-3", "NetTrio", "Nx3", true},
    {0x00050505, "AES3 Trio", "KELM-3", "AesTrio", "AesTrio", true},
    {0x00000006, "GPIO", "ZGPIO", "GPIO", "GPIO", true},
    {0x00000701, "Ostrel Core", "ZXP", "Ostrel Core", "OCor", true},
    {0x01000801, "Ostrel Crossbar-2", "ZXR-2", "Crossbar2", "Xbar", true},
    {0x02000801, "Ostrel Crossbar-4", "ZXR-4", "Crossbar4", "Xbar", true},
    {0x00000901, "Reelbank", "ZRBKM", "Reelbank", "RBKM", true},
    {0x00000A01, "PRAX", "ZPRAX", "PRAX", "PRAX", true},
    {0x0000110B, "Pellion PRAX", "PL-PRAX", "PNPRAX", "PNPRAX", false},
    {0x0000120B, "Pellion Brisa", "PL-BRISA", "PNBRISA", "PNBRISA", false},
    {0x0000150B, "Talvex-B-S", "TalvexB-S", "TalvexBS", "TalvexBS", false},
    {0x0100150B, "Talvex-B-M", "TalvexB-M", "TalvexBM", "TalvexBM", false},
    {0x0200150B, "Talvex-B-L", "TalvexB-L", "TalvexBL", "TalvexBL", false},
};

/** The first row (in catalogue order) whose abbreviation is the given one. */
uint32 FirstTypeWithAbbreviation(const char* abbreviation)
{
   for (const RowCase& r : _rows)
      if (std::string(r.abbreviation) == abbreviation) return r.type;
   // Zero is also what GetModuleTypeFromString gives for text it can't match, so the two results
   // compare directly.
   return 0;
}

} // namespace

TEST(ModuleTypeCatalogueTest, EveryRowReadsAndConvertsBothWays)
{
   for (uint32 i = 0; i < NUM_MODULE_TYPE_INFOS; i++)
   {
      const RowCase& r = _rows[i];
      SCOPED_TRACE(r.name);
      const ModuleTypeInfo* info = GetModuleTypeInfoByIndex(i);
      // Stops here on null because the lines below dereference the pointer.
      ASSERT_NE(info, nullptr);
      EXPECT_EQ(info->moduleType, r.type);
      EXPECT_STREQ(info->name, r.name);
      EXPECT_STREQ(info->modelCode, r.modelCode);
      EXPECT_STREQ(info->shortName, r.shortName);
      EXPECT_STREQ(info->abbreviation, r.abbreviation);
      EXPECT_NE(info->description[0], '\0');
      // Compares addresses: lookup by type and lookup by index must lead to the same row object,
      // not to equal copies.
      EXPECT_EQ(GetModuleTypeInfoByType(r.type), info);
      EXPECT_EQ((info->flags & MODULE_TYPE_FLAG_PUBLIC) != 0, r.publicByDefault);
      EXPECT_EQ(IsModuleTypePublic(r.type), r.publicByDefault);
      // Bit 1 goes with bit 0 everywhere but on the Ostrel platform units.
      const bool ostrelUnit = (r.type & 0xFF) == MODULE_PLATFORM_OSTREL;
      EXPECT_EQ((info->flags & MODULE_TYPE_FLAG_NOT_OSTREL_PLATFORM) != 0, r.publicByDefault && !ostrelUnit);

      // The second argument selects the abbreviation; without it the model code is shown.
      EXPECT_STREQ(GetModuleTypeString(r.type, false).Cstr(), r.modelCode);
      EXPECT_STREQ(GetModuleTypeString(r.type, true).Cstr(), r.abbreviation);
      EXPECT_EQ(GetModuleTypeFromString(r.modelCode), r.type);
      EXPECT_EQ(GetModuleTypeFromString(r.name), r.type);
      EXPECT_EQ(GetModuleTypeFromString(r.shortName), r.type);
      EXPECT_EQ(GetModuleTypeFromString(String(r.modelCode).ToLowerCase()), r.type);
      // A shared abbreviation can't lead back to every row that uses it. "Anx" from Analog Duo Out
      // (0x00030302) reads as 0x00020202, the first row carrying it.
      EXPECT_EQ(GetModuleTypeFromString(r.abbreviation), FirstTypeWithAbbreviation(r.abbreviation));
   }
   // One past the last row, the nearest index that has to be refused.
   EXPECT_EQ(GetModuleTypeInfoByIndex(NUM_MODULE_TYPE_INFOS), nullptr);
   EXPECT_EQ(GetModuleTypeInfoByType(0), nullptr);
   // Differs from Talvex-B-S (0x0000150B) in the lowest byte alone, so a lookup has to compare the
   // whole number.
   EXPECT_EQ(GetModuleTypeInfoByType(0x0000150C), nullptr);
}

TEST(ModuleTypeCatalogueTest, TextFormsAndFirstMatches)
{
   // In the MISC form the numbers fill the bytes from the lowest up, so 1-2-3-4 becomes
   // 0x04030201. Each number keeps its low 8 bits (300 becomes 0x2C), an empty or non-numeric
   // piece counts as 0 but still takes its place (1--3 becomes 0x00030001), and a fifth number is
   // ignored.
   const struct
   {
      const char* text;
      uint32 expected;
   } cases[] = {
       {"PL-60", 0x0018170B}, // a prefix of PL-60R too: the first row wins
       {"pl-60r", 0x0018130B},
       {"Anx", 0x00020202},
       {"Xbar", 0x01000801},
       {"pl-3", 0x00100D0B},
       {"p", 0x00100D0B},
       {"t", 0x00000015},
       {"misc-1-2-3-4", 0x04030201},
       {"MISC-300", 0x0000002C},
       {"MISC-1--3", 0x00030001},
       {"MISC-", 0},
       {"MISC-12-21-0-0-99", 0x0000150C},
       {"MISC-x-7", 0x00000700},
       {"qorv-PL-60", 0x0018170B},
       {"QORV-qorv-30", 0x00100D0B},
       {"qorv-MISC-11-21-35-1", 0x0123150B},
       {"qorv-", 0},
       {" PL-30", 0},
       {"", 0},
       {"PL-30X", 0},
       {"zz", 0},
   };
   // A text may be a shortened name, so "pl-3" finds PL-30, but it may not be longer than the name
   // or start with a space: "PL-30X" and " PL-30" give 0. Leading "qorv-" prefixes are dropped in
   // either case and may repeat.
   for (const auto& c : cases) EXPECT_EQ(GetModuleTypeFromString(c.text), c.expected) << '"' << c.text << '"';
}

TEST(ModuleTypeCatalogueTest, TypesWithoutARowUseTheNumericForm)
{
   // Bytes are printed lowest first in decimal: 0x0123150B splits into 0x0B, 0x15, 0x23 and 0x01,
   // which gives 11-21-35-1.
   const struct
   {
      uint32 type;
      const char* text;
   } cases[] = {{0x0000150C, "MISC-12-21-0-0"}, {0x0123150B, "MISC-11-21-35-1"}, {0xFFFFFFFF, "MISC-255-255-255-255"}};
   for (const auto& c : cases)
   {
      EXPECT_STREQ(GetModuleTypeString(c.type, false).Cstr(), c.text);
      // With no row there is no abbreviation to show, so both forms give the same text.
      EXPECT_STREQ(GetModuleTypeString(c.type, true).Cstr(), c.text);
      EXPECT_EQ(GetModuleTypeFromString(c.text), c.type);
   }
   // Type 0 prints as an empty text, not as four zeros.
   EXPECT_TRUE(GetModuleTypeString(0, false).IsEmpty());
   EXPECT_TRUE(GetModuleTypeString(0, true).IsEmpty());
}

// The prefix text may come from a peer: a long run of prefixes must not exhaust the stack.
TEST(ModuleTypeCatalogueTest, LongRunsOfPrefixesAreStrippedWithoutRecursion)
{
   std::string text;
   // Builds two million characters and alternates the case, so both spellings are stripped within
   // one run.
   for (int i = 0; i < 400000; i++) text += (i & 1) ? "QORV-" : "qorv-";
   EXPECT_EQ(GetModuleTypeFromString(String((text + "PL-60").c_str())), 0x0018170Bu);
   EXPECT_EQ(GetModuleTypeFromString(String((text + "MISC-1-2").c_str())), 0x00000201u);
   // Nothing is left after the prefixes, which counts as no match and not as a match with the
   // first row.
   EXPECT_EQ(GetModuleTypeFromString(String(text.c_str())), 0u);
}

TEST(ModuleTypeCatalogueTest, ModeTexts)
{
   const struct
   {
      uint32 type;
      uint32 mode;
      const char* text;
   } toText[] = {
       {0x00100D0B, 1, "Edge"},  {0x00100D0B, 3, "Core"},         {0x00100D0B, 4, "CoreFirmware"},
       {0x00100D0B, 2, "???"},   {0x0000150B, 4, "CoreFirmware"}, {0x00000701, 1, "Single"},
       {0x00000701, 2, "Multi"}, {0x00000701, 3, "???"},          {0x01000801, 1, "Normal"},
       {0x02000801, 1, "None"},  {0x01000801, 2, "???"},          {0x00020202, 1, "None"},
       {0x00020202, 0, "???"},
   };
   for (const auto& c : toText)
      EXPECT_STREQ(GetModuleModeString(c.type, c.mode).Cstr(), c.text) << std::hex << c.type << " mode " << c.mode;

   // Names are found inside longer text, ignoring case. "my corefirmware!" has to give 4 although
   // it also contains "core", which alone gives 3. Names belonging to another type don't count, so
   // "Multi" gives 0 on PL-30 but "multiple" gives 2 on 0x00000701. An empty text or "Default"
   // gives mode 1 there, and 0 means no match.
   const struct
   {
      uint32 type;
      const char* text;
      uint32 mode;
   } fromText[] = {
       {0x00100D0B, "", 1},         {0x00020202, "NONE", 1},
       {0x00000701, "none", 1},     {0x00100D0B, "my corefirmware!", 4},
       {0x00100D0B, "core", 3},     {0x00100D0B, "edge of town", 1},
       {0x00100D0B, "Default", 1},  {0x00100D0B, "Multi", 0},
       {0x00000701, "multiple", 2}, {0x00000701, "SINGLE", 1},
       {0x00000701, "Edge", 0},     {0x01000801, "normally", 1},
       {0x01000801, "Single", 0},   {0x00000A01, "Edge", 0},
       {0x00000A01, "None ", 0},
   };
   for (const auto& c : fromText)
      EXPECT_EQ(GetModuleModeFromString(c.type, c.text), c.mode) << std::hex << c.type << " \"" << c.text << '"';
}

TEST(ModuleTypeCatalogueTest, UnitIDs)
{
   // Indexes start at 0 and the printed numbers at 1; a negative index has no text.
   EXPECT_TRUE(GetModuleUnitIDString(0x00100D0B, "x", -1).IsEmpty());
   EXPECT_STREQ(GetModuleUnitIDString(0x00100D0B, "x", 0).Cstr(), "1");
   EXPECT_STREQ(GetProcessorUnitIDString("p", 254).Cstr(), "255");

   // Leading digits are read and lowered by one, so "3x" gives 2. Zero, a sign, a leading space or
   // no digits give -1. Large numbers stop at 254, even 4294967297, which would wrap to 1 in 32
   // bits, and a twenty-digit number too long for 64 bits. The name matters as well: "a.b" spoils
   // an otherwise good "3".
   const struct
   {
      const char* name;
      const char* text;
      int32 index;
   } cases[] = {
       {"", "3", 2},
       {"", "1", 0},
       {"", "0", -1},
       {"", "255", 254},
       {"", "999", 254},
       {"", "99999999999999999999", 254},
       {"", "4294967297", 254},
       {"", "3x", 2},
       {"", " 3", -1},
       {"", "-3", -1},
       {"", "", -1},
       {"a.b", "3", -1},
       {"Main", "12", 11},
   };
   for (const auto& c : cases)
   {
      // Both parsers must agree on the whole table; the module parser works here with type 0,
      // which has no catalogue row.
      EXPECT_EQ(ParseModuleUnitIDString(0, c.name, c.text), c.index) << '"' << c.name << "\" \"" << c.text << '"';
      EXPECT_EQ(ParseProcessorUnitIDString(c.name, c.text), c.index);
   }
}

TEST(ModuleTypeCatalogueTest, JacksAndProcessingLocations)
{
   // The three groups are independent of each other. 0x00040404 has 12 jacks each way but no
   // analog ones, 0x0000130B has 64 each way but no processing locations, and 0x0100150B has 4
   // inputs but 8 matrix rows.
   const struct
   {
      uint32 type;
      uint32 inputs, outputs;       // physical jacks
      uint32 analogIn, analogOut;   // analog jacks only
      uint32 locIn, locRow, locOut; // processing locations
   } cases[] = {
       {0x00100D0B, 8, 16, 8, 16, 8, 8, 16},     {0x000F0C0B, 4, 8, 4, 8, 4, 8, 8},
       {0x0018170B, 16, 32, 16, 32, 16, 16, 32}, {0x0018130B, 16, 32, 16, 32, 16, 16, 32},
       {0x0000130B, 64, 64, 64, 64, 0, 0, 0},    {0x0000110B, 32, 32, 32, 32, 0, 0, 0},
       {0x0000120B, 0, 16, 0, 16, 0, 0, 0},      {0x0000140B, 8, 16, 8, 16, 8, 8, 16},
       {0x00020202, 24, 0, 24, 0, 0, 0, 0},      {0x00030202, 16, 8, 16, 8, 0, 0, 0},
       {0x00040404, 12, 12, 0, 0, 0, 0, 0},      {0x00050505, 12, 12, 0, 0, 0, 0, 0},
       {0x01000015, 3, 0, 3, 0, 0, 0, 0},        {0x0100150B, 4, 0, 4, 0, 4, 8, 0},
       {0x0000160B, 8, 0, 8, 0, 8, 8, 0},        {0x00000701, 0, 0, 0, 0, 0, 0, 0},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(testing::Message() << std::hex << c.type);
      EXPECT_EQ(GetNumPhysicalAudioJacksForModuleType(c.type, 0, false), c.inputs);
      // The second argument is 0 for inputs, and other values mean outputs: 7 here and 1 below are
      // treated alike.
      EXPECT_EQ(GetNumPhysicalAudioJacksForModuleType(c.type, 7, false), c.outputs);
      EXPECT_EQ(GetNumPhysicalAudioJacksForModuleType(c.type, 0, true), c.analogIn);
      EXPECT_EQ(GetNumPhysicalAudioJacksForModuleType(c.type, 1, true), c.analogOut);
      EXPECT_EQ(GetNumProcessingLocationsForModuleType(c.type, MODULE_IO_CATEGORY_INPUT), c.locIn);
      EXPECT_EQ(GetNumProcessingLocationsForModuleType(c.type, MODULE_IO_CATEGORY_MATRIX_ROW), c.locRow);
      EXPECT_EQ(GetNumProcessingLocationsForModuleType(c.type, MODULE_IO_CATEGORY_OUTPUT), c.locOut);
   }
}

TEST(ModuleTypeCatalogueTest, CapabilityFlags)
{
   // Flags of a type built from two cards are combined: 0x00030202 has the input flags of
   // 0x00020202 (0x0D) and the output flags of 0x00030303 (0x06).
   const struct
   {
      uint32 type;
      uint32 input, row, output;
   } cases[] = {
       {0x00020202, 0x0D, 0, 0},    {0x00030202, 0x0D, 0, 0x06}, {0x00030303, 0, 0, 0x06},
       {0x00040404, 0x41, 0, 0x42}, {0x00050505, 0x81, 0, 0x82}, {0x00000901, 0x11, 0, 0x12},
       {0x00000A01, 0x21, 0, 0x22}, {0x00100D0B, 0x01, 0, 0x02}, {0x0018130B, 0x11, 0, 0x12},
       {0x0018170B, 0x01, 0, 0x02}, {0x0000110B, 0x20, 0, 0x20}, {0x0000140B, 0, 0, 0},
       {0x05030202, 0x0D, 0, 0x06}, // the variant byte is no card
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(testing::Message() << std::hex << c.type);
      EXPECT_EQ(GetChannelCapabilityFlagsForModuleType(c.type, MODULE_IO_CATEGORY_INPUT), c.input);
      EXPECT_EQ(GetChannelCapabilityFlagsForModuleType(c.type, MODULE_IO_CATEGORY_MATRIX_ROW), c.row);
      EXPECT_EQ(GetChannelCapabilityFlagsForModuleType(c.type, MODULE_IO_CATEGORY_OUTPUT), c.output);
      // Category 3 must yield no flags, even for types that have some elsewhere.
      EXPECT_EQ(GetChannelCapabilityFlagsForModuleType(c.type, 3), 0u);
   }
   // Card 24 is 0x18, the third byte of PL-60 and PL-60R, and its flag 0x02 is part of the output
   // flags of both.
   EXPECT_EQ(GetChannelCapabilityFlagsForCardType(24, MODULE_IO_CATEGORY_OUTPUT), 0x02u);
   EXPECT_EQ(GetChannelCapabilityFlagsForCardType(1, MODULE_IO_CATEGORY_INPUT), 0u);
}

TEST(ModuleTypeCatalogueTest, YesNoQuestions)
{
   for (uint32 i = 0; i < NUM_MODULE_TYPE_INFOS; i++)
   {
      const uint32 t = _rows[i].type;
      SCOPED_TRACE(_rows[i].name);
      EXPECT_TRUE(DoesModuleTypeCommunicateOverAVB(t));
      // Written as row positions: rows 0 to 10 and the three Talvex-B rows at the end. Inserting a
      // catalogue row shifts these limits and the ones for Ostrel below.
      EXPECT_EQ(DoesModuleTypeSupportDynamicSinks(t), (i <= 10) || (i >= 25));
      const uint8 platform = t & 0xFF;
      // Decided by the lowest byte alone, so the Talvex-A rows (0x15) don't use IP although the
      // Talvex-B rows (0x0B) do.
      EXPECT_EQ(DoesModuleTypeCommunicateOverIP(t), (platform == 0x0B) || (platform == 0x01));
      EXPECT_EQ(DoesModuleTypeSupportRepDB(t), DoesModuleTypeCommunicateOverIP(t));
      EXPECT_EQ(IsModuleTypeOstrel(t), (i >= 11) && (i <= 22));
   }
   // The third byte matters for platform 0x0B: 0x28 here refuses what PL-60R with 0x18 is granted.
   // For 0x15 on the next line, even 0xFF there changes nothing.
   EXPECT_FALSE(DoesModuleTypeSupportDynamicSinks(0x0028130B));
   EXPECT_TRUE(DoesModuleTypeSupportDynamicSinks(0x00FF0015));
   EXPECT_FALSE(IsModuleTypeOstrel(0x00000007));
   EXPECT_FALSE(IsModuleTypePublic(0));
   EXPECT_FALSE(IsModuleTypePublic(0x0000150C));

   // The fuzzy form drops the size byte of Talvex-A, so M and L both become S. Talvex-B keeps its
   // size.
   EXPECT_EQ(GetFuzzyModuleType(0x02000015), 0x00000015u);
   EXPECT_EQ(GetFuzzyModuleType(0x01000015), 0x00000015u);
   EXPECT_EQ(GetFuzzyModuleType(0x0100150B), 0x0100150Bu);
   // Holds only without debug markers, as enable_vep and enable_core_rbkm change the default.
   for (uint32 systemType : {0u, 1u, 2u, 4u}) EXPECT_EQ(GetDefaultModuleType(systemType), 0x00100D0Bu);
}
