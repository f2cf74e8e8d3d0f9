/*
 * Checks the lookup tables that pair command reference names with data node names, and the archive
 * handling of the subcue base class. The second part uses a minimal subclass whose type code is
 * given at construction, so that one class can play both the kind that saved an archive and a
 * different kind that tries to read it.
 */
#include <gtest/gtest.h>

#include "qorvcommon/cues/SubcueData.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

// The smallest kind: only the base's archive behaviour is under test.
class FixedTypeSubcue : public SubcueData
{
public:
   explicit FixedTypeSubcue(uint32 type) : _type(type) {}
   uint32 GetSubcueType() const override { return _type; }
   uint32 CalculateChecksum() const override { return 0; }
   String ToString() const override { return "fixed"; }
   void CalculateMetaData(uint32&) const override {}
   SubcueReferences GetReferences() const override { return SubcueReferences(); }

private:
   uint32 _type;
};

} // namespace

TEST(SubcueDataTest, ReferenceAndNodeNames)
{
   const char* const refs[] = {"subcue",          "cue",        "cuelist", "indexset",   "keymapping", "supportfile",
                               "controlpointset", "subcuetype", "tessera", "trajectory", "spacenode"};
   const char* const nodes[] = {"subcues", "cues",   "cuelists", "csets", "kmaps", "sfiles",
                                "psets",   "stypes", "maps",     "traj",  "nodes"};
   // The bound comes from the code under test and indexes these two arrays, so a new name needs an
   // entry in both, in index order. Each pair is checked by index and in both directions.
   for (uint32 i = 0; i < NUM_COMMAND_REFERENCE_NAMES; i++)
   {
      EXPECT_STREQ(GetCommandReferenceNameByIndex(i), refs[i]);
      EXPECT_STREQ(GetDataNodeNamesByIndex(i), nodes[i]);
      EXPECT_STREQ(CommandReferenceNameToNodeName(refs[i]), nodes[i]);
      EXPECT_STREQ(NodeNameToCommandReferenceName(nodes[i]), refs[i]);
   }
   EXPECT_EQ(GetCommandReferenceNameByIndex(11), nullptr);
   EXPECT_EQ(GetDataNodeNamesByIndex(11), nullptr);
   EXPECT_EQ(CommandReferenceNameToNodeName("Cue"), nullptr);  // case matters
   EXPECT_EQ(CommandReferenceNameToNodeName("maps"), nullptr); // a node name is no reference name
   EXPECT_EQ(NodeNameToCommandReferenceName("tessera"), nullptr);
   EXPECT_EQ(CommandReferenceNameToNodeName(nullptr), nullptr);
}

TEST(SubcueDataTest, BaseArchiveIsTheWhatCode)
{
   FixedTypeSubcue deck(SUBCUE_TYPE_REELBANK_DECK);
   // Starts with the code 7, so the 3 found afterwards must have been written by SaveToArchive.
   Message msg(7);
   ASSERT_TRUE(msg.AddInt32("x", 1).IsOK());
   ASSERT_TRUE(deck.SaveToArchive(msg).IsOK());
   EXPECT_EQ(msg.what, 3u);
   EXPECT_EQ(msg.GetNumNames(), 1u); // the base adds no field and removes none

   EXPECT_TRUE(deck.SetFromArchive(msg, false).IsOK());
   // The archive carries the deck's code, 3, so a commands subcue refuses it.
   EXPECT_EQ(FixedTypeSubcue(SUBCUE_TYPE_COMMANDS).SetFromArchive(msg, true), B_TYPE_MISMATCH);
   EXPECT_EQ(deck.ToReportString(), "fixed");
}
