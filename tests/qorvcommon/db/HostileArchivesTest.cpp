/*
 * Puts the archive code of six database classes through input they would not have written
 * themselves: mistyped, absent and clashing fields, very long texts and thousands of values. A
 * table of factories lets the same loop build a new object of each class, and a table of fields
 * builds one message that is wrong for all the classes together. Reading is expected to succeed
 * and fall back to defaults, while saving into a message with conflicting fields has to report the
 * conflict. The last test also covers how alias values are split out of a single text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "qorvcommon/db/CoreAlias.h"
#include "qorvcommon/db/CoreStub.h"
#include "qorvcommon/db/CoreTesseraLink.h"
#include "qorvcommon/db/CoreTesseraNode.h"
#include "qorvcommon/db/CoreTrajectoryNode.h"
#include "qorvcommon/db/CoreTriset.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

struct ArchivedClass
{
   // Also compared with "CoreAlias" in the long-text test to pick the expected report length, so
   // the spelling matters beyond trace output.
   const char* name;
   std::function<std::unique_ptr<CoreDBObject>()> make;
};

const ArchivedClass ARCHIVED_CLASSES[] = {
    {"CoreAlias", [] { return std::make_unique<CoreAlias>(); }},
    {"CoreStub", [] { return std::make_unique<CoreStub>(); }},
    {"CoreTesseraNode", [] { return std::make_unique<CoreTesseraNode>(); }},
    {"CoreTesseraLink", [] { return std::make_unique<CoreTesseraLink>(); }},
    {"CoreTriset", [] { return std::make_unique<CoreTriset>(); }},
    {"CoreTrajectoryNode", [] { return std::make_unique<CoreTrajectoryNode>(); }},
};

// Every field any class reads, with the type it is read as.
const std::pair<const char*, uint32> FIELDS[] = {
    {"o_name", B_STRING_TYPE},  {"o_cmt", B_STRING_TYPE},   {"o_cdate", B_INT64_TYPE}, {"o_mdate", B_INT64_TYPE},
    {"o_cname", B_STRING_TYPE}, {"o_mname", B_STRING_TYPE}, {"o_per", B_INT32_TYPE},   {"o_uc", B_INT32_TYPE},
    {"o_ic", B_INT32_TYPE},     {"gal_v", B_STRING_TYPE},   {"sn_pos", B_POINT_TYPE},  {"sn_type", B_INT32_TYPE},
    {"sn_ocat", B_INT16_TYPE},  {"sn_out", B_INT16_TYPE},   {"sn_atn", B_FLOAT_TYPE},  {"sl_trg", B_INT32_TYPE},
    {"sl_wgt", B_FLOAT_TYPE},   {"ts_n", B_INT32_TYPE},     {"p", B_POINT_TYPE},       {"w", B_INT64_TYPE},
    {"n", B_INT64_TYPE},        {"d", B_FLOAT_TYPE},        {"cmd", B_STRING_TYPE},    {"sp", B_INT32_TYPE},
};

// A value of the wrong type under the field's name: numbers where a text belongs and texts elsewhere.
status_t AddMistyped(Message& m, const char* field, uint32 rightType)
{
   if (rightType == B_STRING_TYPE) return m.AddInt32(field, 1);
   if (rightType == B_INT32_TYPE) return m.AddInt64(field, 1); // a near miss: a wider integer
   if (rightType == B_INT16_TYPE) return m.AddInt32(field, 1);
   // Reached by the 64-bit integer, point and float fields.
   return m.AddString(field, "1");
}

} // namespace

TEST(HostileArchivesTest, MistypedAndMissingFieldsGiveDefaults)
{
   Message mistyped(0), empty(0);
   // Field names of all the classes share one message. A failed add stops the test, since it would
   // otherwise pass for a missing field.
   for (const auto& [field, type] : FIELDS) ASSERT_TRUE(AddMistyped(mistyped, field, type).IsOK()) << field;

   for (const ArchivedClass& c : ARCHIVED_CLASSES)
   {
      SCOPED_TRACE(c.name);
      const auto fresh = c.make();
      for (const Message* archive : {&mistyped, &empty})
      {
         const auto obj = c.make();
         // Start away from the defaults: a reader that merely skipped bad or absent fields would
         // keep this name and the cleared bit, and the comparison with the untouched object would
         // fail.
         obj->SetName("stale");
         obj->ClearPermissionBit(0);
         EXPECT_TRUE(obj->SetFromArchive(*archive).IsOK());
         EXPECT_TRUE(obj->IsEqualTo(*fresh)) << obj->ToString().Cstr();
      }
   }
}

TEST(HostileArchivesTest, SavingIntoAMessageWithClashingFieldsReportsTheClash)
{
   for (const ArchivedClass& c : ARCHIVED_CLASSES)
   {
      SCOPED_TRACE(c.name);
      const auto obj = c.make();
      // An empty name is left out of an archive, so a name is needed to make the save add a string
      // to the int32 field "o_name".
      obj->SetName("n");
      Message clash;
      ASSERT_TRUE(clash.AddInt32("o_name", 1).IsOK());
      ASSERT_TRUE(clash.AddInt32("o_cdate", 1).IsOK());
      EXPECT_EQ(obj->SaveToArchive(clash), B_TYPE_MISMATCH);
   }
}

TEST(HostileArchivesTest, HugeTextsAreCarriedWhole)
{
   // One bracket plus 300000 pairs gives 600001 characters.
   const String huge = String("]").Append("x]", 300000);
   for (const ArchivedClass& c : ARCHIVED_CLASSES)
   {
      SCOPED_TRACE(c.name);
      const auto obj = c.make();
      obj->SetName(huge);
      obj->SetComment(huge);
      Message m;
      ASSERT_TRUE(obj->SaveToArchive(m).IsOK());

      const auto back = c.make();
      ASSERT_TRUE(back->SetFromArchive(m).IsOK());
      EXPECT_TRUE(back->IsEqualTo(*obj));
      EXPECT_EQ(back->GetName().Length(), huge.Length());

      // The text form balances 300001 closing brackets.
      const String text = back->ToString();
      // Name and comment both have to appear in full, so the text exceeds 1200002 characters.
      EXPECT_GT(text.Length(), 2 * huge.Length());
      const bool isAlias = (std::strcmp(c.name, "CoreAlias") == 0);
      // Three texts of 600001 characters plus 18 characters of labels make 1800021; an alias has
      // 13 more for its extra line.
      EXPECT_EQ(back->ToReportString().Length(), 3 * huge.Length() + std::strlen("\nName:\t\nComment:\t\n") +
                                                     (isAlias ? std::strlen("Expands To:\t\n") : 0));
   }

   CoreTrajectoryNode node;
   node.SetCommand(huge);
   Message m;
   ASSERT_TRUE(node.SaveToArchive(m).IsOK());
   CoreTrajectoryNode back;
   ASSERT_TRUE(back.SetFromArchive(m).IsOK());
   EXPECT_EQ(back.GetCommand(), huge);
}

TEST(HostileArchivesTest, ManyAliasValuesAndOddTexts)
{
   Message m(DB_OBJECT_TYPE_ALIAS);
   // Every third value is empty, and the empty ones count towards the 20000 as well.
   for (int i = 0; i < 20000; i++) ASSERT_TRUE(m.AddString("gal_v", (i % 3 == 0) ? "" : "v;\\").IsOK());
   CoreAlias alias;
   ASSERT_TRUE(alias.SetFromArchive(m).IsOK());
   EXPECT_EQ(alias.GetValues().GetNumItems(), 20000u);
   const String text = CoreAlias::GetAliasValuesString(alias.GetValues());
   EXPECT_FALSE(text.IsEmpty());

   // Control bytes and stray escapes: a 0x01 byte reads as a ';', blank pieces are dropped, a lone '\' stays.
   const Queue<String> parsed = CoreAlias::GetAliasValuesFromString(String("\\;\\;;\x01;\\\\;; ;\\"));
   ASSERT_EQ(parsed.GetNumItems(), 4u);
   EXPECT_EQ(parsed[0], ";;");
   EXPECT_EQ(parsed[1], ";");
   // Of two backslashes before a ';', the first stays as text and the second escapes the ';', so
   // the piece does not end there.
   EXPECT_EQ(parsed[2], "\\;");
   EXPECT_EQ(parsed[3], "\\");
}
