/*
 * Tests what six record classes share through CoreDBObject: archive fields, the permission word,
 * creation data, equality, checksums and text forms. Rules common to the classes run in loops over
 * the CLASSES table, which makes fresh objects on demand. Finer points are mostly checked on
 * CoreStub, which archives creation data, and CoreTesseraLink, which does not. The usual path is
 * to fill an object, save it to a Message, read that into a second object and compare the two.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <unistd.h>

#include "DBTestSupport.h"
#include "qorvcommon/db/CoreAlias.h"
#include "qorvcommon/db/CoreStub.h"
#include "qorvcommon/db/CoreTesseraLink.h"
#include "qorvcommon/db/CoreTesseraNode.h"
#include "qorvcommon/db/CoreTrajectoryNode.h"
#include "qorvcommon/db/CoreTriset.h"

using namespace corvid;
using namespace qorvcommon;
using dbtest::FieldNames;

namespace
{

// Times are microseconds since the Unix epoch, hence seconds times 1000000. The ull suffix keeps
// the product in 64 bits; it would not fit in 32.
const uint64 JAN_1_2021 = 1609459200ull * 1000000ull; // 2021/01/01 00:00:00 UTC
const uint64 FEB_1_2021 = 1612137600ull * 1000000ull; // 2021/02/01 00:00:00 UTC

// Sets every base member away from its default.
void FillBase(CoreDBObject& obj)
{
   // The values must stay different from the defaults and from those in the change list of
   // EqualityTestsEveryBaseMember, or those tests would no longer detect anything. Created and
   // modified differ too, so that a mix-up of the two shows.
   obj.SetName("Main");
   obj.SetComment("the main one");
   obj.SetCreationTime(JAN_1_2021);
   obj.SetModificationTime(FEB_1_2021);
   obj.SetCreatorName("ann");
   obj.SetModifierName("bob");
   obj.SetExtraValue(-5);
   obj.SetIcon(3);
   // Clearing bits 2 and 31 of 0xFFFFFFFF leaves 0x7FFFFFFB, the word expected by the tests below.
   // Bit 31 has no word of its own, so text forms show just "Disabled".
   obj.ClearPermissionBit(DB_PERMISSION_BIT_ENABLED);
   obj.ClearPermissionBit(31);
}

// One row per class. The factory returns a new object on each call, so no state passes between
// tests, and creationData says whether the class archives its times and user names.
struct ClassCase
{
   const char* name;
   std::function<std::unique_ptr<CoreDBObject>()> make;
   uint32 typeCode;
   bool creationData;
};

// The type codes are spelled out as numbers instead of using the DB_OBJECT_TYPE constants, so that
// changing a constant, and with it the archive format, fails the tests.
const ClassCase CLASSES[] = {
    {"CoreAlias", [] { return std::make_unique<CoreAlias>(); }, 0x64626F82, true},
    {"CoreStub", [] { return std::make_unique<CoreStub>(); }, 0x64626F70, true},
    {"CoreTesseraNode", [] { return std::make_unique<CoreTesseraNode>(); }, 0x64626F68, false},
    {"CoreTesseraLink", [] { return std::make_unique<CoreTesseraLink>(); }, 0x64626F6F, false},
    {"CoreTriset", [] { return std::make_unique<CoreTriset>(); }, 0x64626F69, false},
    {"CoreTrajectoryNode", [] { return std::make_unique<CoreTrajectoryNode>(); }, 0x64626F6B, false},
};

} // namespace

TEST(CoreDBObjectTest, ClassIdentity)
{
   for (const ClassCase& c : CLASSES)
   {
      SCOPED_TRACE(c.name);
      const auto obj = c.make();
      EXPECT_EQ(obj->TypeCode(), c.typeCode);
      EXPECT_STREQ(obj->GetClassName(), c.name);
      EXPECT_EQ(obj->SupportsCreationDate(), c.creationData);
   }
}

TEST(CoreDBObjectTest, BaseArchiveFieldsInOrderWithDefaultsLeftOut)
{
   // A stub carries creation data, a link does not; neither adds fields of its own when at its defaults.
   CoreStub defaultStub;
   Message m;
   ASSERT_TRUE(defaultStub.SaveToArchive(m).IsOK());
   EXPECT_EQ(m.what, 0x64626F70u);
   // The four creation fields are written even when zero or empty, unlike the other base fields,
   // which are left out at their defaults.
   EXPECT_EQ(FieldNames(m), (std::vector<std::string>{"o_cdate", "o_mdate", "o_cname", "o_mname"}));
   // Starting from -1 and "x" makes sure that the 0 and the empty text really come out of the
   // message.
   int64 t = -1;
   String s("x");
   EXPECT_TRUE(m.FindInt64("o_cdate", t).IsOK());
   EXPECT_EQ(t, 0);
   EXPECT_TRUE(m.FindString("o_mname", s).IsOK());
   EXPECT_TRUE(s.IsEmpty());

   CoreTesseraLink defaultLink;
   Message l;
   ASSERT_TRUE(defaultLink.SaveToArchive(l).IsOK());
   EXPECT_EQ(l.what, 0x64626F6Fu);
   // With no creation data and all members at their defaults, the archive is nothing but its type
   // code.
   EXPECT_EQ(l.GetNumNames(), 0u);

   CoreStub fullStub;
   FillBase(fullStub);
   Message f;
   ASSERT_TRUE(fullStub.SaveToArchive(f).IsOK());
   EXPECT_EQ(FieldNames(f), (std::vector<std::string>{"o_cdate", "o_mdate", "o_cname", "o_mname", "o_name", "o_cmt",
                                                      "o_uc", "o_ic", "o_per"}));
   int32 per = 0, ic = 0, uc = 0;
   EXPECT_TRUE(f.FindInt32("o_per", per).IsOK());
   // The word travels as a signed int32, so it is cast back before being compared as a bit
   // pattern.
   EXPECT_EQ(static_cast<uint32>(per), 0x7FFFFFFBu);
   EXPECT_TRUE(f.FindInt32("o_ic", ic).IsOK());
   EXPECT_EQ(ic, 3);
   EXPECT_TRUE(f.FindInt32("o_uc", uc).IsOK());
   EXPECT_EQ(uc, -5);

   CoreTesseraLink fullLink;
   FillBase(fullLink);
   Message fl;
   ASSERT_TRUE(fullLink.SaveToArchive(fl).IsOK());
   // FillBase set times and names here too; a class without creation data drops them while saving,
   // and the save still succeeds.
   EXPECT_EQ(FieldNames(fl), (std::vector<std::string>{"o_name", "o_cmt", "o_uc", "o_ic", "o_per"}));
}

TEST(CoreDBObjectTest, BaseRoundTripForEveryClass)
{
   for (const ClassCase& c : CLASSES)
   {
      SCOPED_TRACE(c.name);
      const auto original = c.make();
      FillBase(*original);
      Message m;
      ASSERT_TRUE(original->SaveToArchive(m).IsOK());

      const auto copy = c.make();
      ASSERT_TRUE(copy->SetFromArchive(m).IsOK());
      // For classes without creation data the copy has time 0 while the original keeps its dates,
      // so this holds only because equality and checksum ignore creation data there.
      EXPECT_TRUE(copy->IsEqualTo(*original));
      EXPECT_EQ(copy->CalculateChecksum(), original->CalculateChecksum());
      EXPECT_EQ(copy->GetName(), "Main");
      EXPECT_EQ(copy->GetComment(), "the main one");
      EXPECT_EQ(copy->GetIcon(), 3u);
      EXPECT_EQ(copy->GetExtraValue(), -5);
      EXPECT_EQ(copy->GetPermissionWord(), 0x7FFFFFFBu);
      EXPECT_EQ(copy->GetCreationTime(), c.creationData ? JAN_1_2021 : 0u);
      EXPECT_EQ(copy->GetModifierName(), c.creationData ? "bob" : "");
   }
}

TEST(CoreDBObjectTest, WhatCodeZeroIsReadByEveryClassAndAnotherClassCodeIsRefused)
{
   // A what code of 0 names no class, and each class must accept it as its own.
   Message anonymous(0);
   ASSERT_TRUE(anonymous.AddString("o_name", "anon").IsOK());

   for (const ClassCase& c : CLASSES)
   {
      SCOPED_TRACE(c.name);
      const auto obj = c.make();
      ASSERT_TRUE(obj->SetFromArchive(anonymous).IsOK());
      EXPECT_EQ(obj->GetName(), "anon");

      for (const ClassCase& other : CLASSES)
      {
         if (other.typeCode == c.typeCode) continue;
         Message foreign(other.typeCode);
         ASSERT_TRUE(foreign.AddString("o_name", "foreign").IsOK());
         const bool isStub = (c.typeCode == DB_OBJECT_TYPE_STUB);
         // Only the stub takes other classes' codes. The rest must refuse and keep the name "anon"
         // from the earlier read, which shows that a refusal changes nothing.
         EXPECT_EQ(obj->SetFromArchive(foreign), isStub ? B_NO_ERROR : B_TYPE_MISMATCH) << other.name;
         EXPECT_EQ(obj->GetName(), isStub ? "foreign" : "anon") << other.name;
         // The stub has just taken the foreign name, so "anon" is read in again; otherwise the
         // next round could not tell a fresh read from a leftover.
         if (isStub)
         {
            ASSERT_TRUE(obj->SetFromArchive(anonymous).IsOK());
         }
      }
   }
}

TEST(CoreDBObjectTest, ReadingOverwritesEveryBaseMember)
{
   CoreStub stub;
   FillBase(stub);
   Message sparse(DB_OBJECT_TYPE_STUB);
   ASSERT_TRUE(sparse.AddString("o_name", "fresh").IsOK());
   ASSERT_TRUE(stub.SetFromArchive(sparse).IsOK());

   // A default stub with just the new name set is the yardstick: fields missing from the archive
   // must fall back to their defaults, not keep what FillBase put there.
   CoreStub expected;
   expected.SetName("fresh");
   EXPECT_TRUE(stub.IsEqualTo(expected));
   EXPECT_EQ(stub.GetPermissionWord(), 0xFFFFFFFFu); // "o_per" absent: every bit set
   EXPECT_EQ(stub.GetComment(), "");
   EXPECT_EQ(stub.GetModificationTime(), 0u);
}

TEST(CoreDBObjectTest, PermissionWordsAndTheirArchive)
{
   struct Case
   {
      uint32 word;
      const char* words;
      bool archived;
   };
   // Words name the cleared bits among the low six, in bit order from NoRead at bit 0 to Hidden at
   // bit 5. 0x22 is bits 1 and 5, hence "Locked Hidden". 0 and 0xFFFFFFC0 give the same words
   // because the higher bits have none.
   const Case cases[] = {
       {0xFFFFFFFF, "", false},
       {0xFFFFFFFF & ~0x22u, "Locked Hidden", true},
       {0, "NoRead Locked Disabled NoDelete NoUnlock Hidden", true},
       {0xFFFFFFC0, "NoRead Locked Disabled NoDelete NoUnlock Hidden", true},
       {0x3F, "", true}, // only unnamed bits clear: no words, but still archived
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.word);
      CoreStub stub;
      stub.SetName("s");
      stub.SetPermissionWord(c.word);
      EXPECT_EQ(stub.GetPermissionsString(), c.words);

      Message m;
      ASSERT_TRUE(stub.SaveToArchive(m).IsOK());
      int32 per = 0;
      // The field is left out only when every bit is set; FindInt32 must fail in that case.
      EXPECT_EQ(m.FindInt32("o_per", per).IsOK(), c.archived);
      if (c.archived)
      {
         EXPECT_EQ(static_cast<uint32>(per), c.word);
      }
      // The text forms follow the same condition as the archive, not whether there are words to
      // show: 0x3F prints " perms=[]" and an empty "Flags:" line.
      EXPECT_EQ(stub.ToString(),
                String("CoreStub: name=[s]") + (c.archived ? (String(" perms=[") + c.words + "]") : ""));
      EXPECT_EQ(stub.ToReportString(),
                String("s\nName:\ts\n") + (c.archived ? (String("Flags:\t") + c.words + "\n") : ""));

      CoreStub back;
      ASSERT_TRUE(back.SetFromArchive(m).IsOK());
      // Covers both paths: a stored word comes back bit for bit, and a missing field means
      // 0xFFFFFFFF.
      EXPECT_EQ(back.GetPermissionWord(), c.word);
   }

   // A peer's -1 means every bit set, and is then left out again.
   Message peer(DB_OBJECT_TYPE_STUB);
   ASSERT_TRUE(peer.AddInt32("o_per", -1).IsOK());
   CoreStub stub;
   ASSERT_TRUE(stub.SetFromArchive(peer).IsOK());
   EXPECT_EQ(stub.GetPermissionWord(), 0xFFFFFFFFu);
   Message again;
   ASSERT_TRUE(stub.SaveToArchive(again).IsOK());
   EXPECT_EQ(again.GetNumValuesInName("o_per"), 0u);
}

TEST(CoreDBObjectTest, PermissionBitsSetAndClear)
{
   // Uses one named bit (5) and one unnamed bit (20) to show that they are independent: setting
   // bit 5 again must leave bit 20 clear.
   CoreTriset t;
   t.ClearPermissionBit(DB_PERMISSION_BIT_VISIBLE);
   t.ClearPermissionBit(20);
   EXPECT_EQ(t.GetPermissionWord(), 0xFFFFFFFFu & ~((1u << 5) | (1u << 20)));
   EXPECT_FALSE(t.IsPermissionBitSet(DB_PERMISSION_BIT_VISIBLE));
   t.SetPermissionBit(DB_PERMISSION_BIT_VISIBLE);
   EXPECT_EQ(t.GetPermissionWord(), 0xFFFFFFFFu & ~(1u << 20));
}

TEST(CoreDBObjectDeathTest, PermissionBitOutOfRangeIsFatal)
{
   // Valid bit numbers are 0 to 31. EXPECT_DEATH runs its statement in a child process, so neither
   // the abort nor the redirected stdout affects the other tests.
   CoreStub stub;
   EXPECT_DEATH(
       {
          dup2(STDERR_FILENO, STDOUT_FILENO); // the log line goes to stdout
          stub.SetPermissionBit(32);
       },
       "BitChord::SetBit:  whichBit was out of range!");
   EXPECT_DEATH(
       {
          dup2(STDERR_FILENO, STDOUT_FILENO);
          stub.ClearPermissionBit(40);
       },
       "BitChord::ClearBit:  whichBit was out of range!");
}

TEST(CoreDBObjectTest, OlderTwoValueCreationForm)
{
   // In this form one field holds two values: the first is for creation, the second for the last
   // modification. Times and user names both follow it.
   Message older(DB_OBJECT_TYPE_STUB);
   ASSERT_TRUE(older.AddInt64("o_cdate", static_cast<int64>(JAN_1_2021)).IsOK());
   ASSERT_TRUE(older.AddInt64("o_cdate", static_cast<int64>(FEB_1_2021)).IsOK());
   ASSERT_TRUE(older.AddString("o_cname", "ann").IsOK());
   ASSERT_TRUE(older.AddString("o_cname", "bob").IsOK());

   CoreStub stub;
   ASSERT_TRUE(stub.SetFromArchive(older).IsOK());
   EXPECT_EQ(stub.GetCreationTime(), JAN_1_2021);
   EXPECT_EQ(stub.GetModificationTime(), FEB_1_2021);
   EXPECT_EQ(stub.GetCreatorName(), "ann");
   EXPECT_EQ(stub.GetModifierName(), "bob");

   // The separate fields win over the second values when both are there.
   ASSERT_TRUE(older.AddInt64("o_mdate", 7).IsOK());
   ASSERT_TRUE(older.AddString("o_mname", "cy").IsOK());
   ASSERT_TRUE(stub.SetFromArchive(older).IsOK());
   EXPECT_EQ(stub.GetModificationTime(), 7u);
   EXPECT_EQ(stub.GetModifierName(), "cy");

   // Written back, each of the four fields holds one value.
   Message m;
   ASSERT_TRUE(stub.SaveToArchive(m).IsOK());
   for (const char* f : {"o_cdate", "o_mdate", "o_cname", "o_mname"}) EXPECT_EQ(m.GetNumValuesInName(f), 1u) << f;
}

TEST(CoreDBObjectTest, CreationDataOnlyWhereTheClassCarriesIt)
{
   // Code 0 lets the same message be read by each class in the loop, so the differences below come
   // from the class alone.
   Message withDates(0);
   ASSERT_TRUE(withDates.AddInt64("o_cdate", static_cast<int64>(JAN_1_2021)).IsOK());
   ASSERT_TRUE(withDates.AddString("o_cname", "ann").IsOK());
   ASSERT_TRUE(withDates.AddInt64("o_mdate", static_cast<int64>(FEB_1_2021)).IsOK());

   for (const ClassCase& c : CLASSES)
   {
      SCOPED_TRACE(c.name);
      const auto obj = c.make();
      // Classes without creation data must clear this name on reading instead of ignoring the
      // fields and keeping it.
      obj->SetCreatorName("left over");
      ASSERT_TRUE(obj->SetFromArchive(withDates).IsOK());
      EXPECT_EQ(obj->GetCreationTime(), c.creationData ? JAN_1_2021 : 0u);
      EXPECT_EQ(obj->GetModificationTime(), c.creationData ? FEB_1_2021 : 0u);
      EXPECT_EQ(obj->GetCreatorName(), c.creationData ? "ann" : "");

      // Two objects that differ only in their creation data.
      const auto a = c.make();
      const auto b = c.make();
      b->SetCreationTime(JAN_1_2021);
      b->SetModifierName("bob");
      // Equality and checksum must agree with the archive on what belongs to the record. Otherwise
      // an object of a class that drops these fields would differ from its own saved copy.
      EXPECT_EQ(a->IsEqualTo(*b), !c.creationData);
      EXPECT_EQ(a->CalculateChecksum() == b->CalculateChecksum(), !c.creationData);
   }
}

TEST(CoreDBObjectTest, EqualityTestsEveryBaseMember)
{
   // Each entry changes exactly one member to something FillBase did not set: bit 31 is set
   // because FillBase clears it, and the icon goes from 3 to 4. Keep the two in step when adding a
   // member.
   const std::function<void(CoreDBObject&)> changes[] = {
       [](CoreDBObject& o) { o.SetName("main"); }, // case matters
       [](CoreDBObject& o) { o.SetComment("other"); }, [](CoreDBObject& o) { o.SetIcon(4); },
       [](CoreDBObject& o) { o.SetExtraValue(6); },    [](CoreDBObject& o) { o.SetPermissionBit(31); },
       [](CoreDBObject& o) { o.SetCreationTime(1); },  [](CoreDBObject& o) { o.SetModificationTime(1); },
       [](CoreDBObject& o) { o.SetCreatorName("x"); }, [](CoreDBObject& o) { o.SetModifierName("x"); },
   };
   CoreStub base;
   FillBase(base);
   EXPECT_TRUE(base.IsEqualTo(base));
   for (size_t i = 0; i < std::size(changes); i++)
   {
      CoreStub changed(base);
      EXPECT_TRUE(changed.IsEqualTo(base));
      changes[i](changed);
      // Asked in both directions, so that a one-sided comparison would show. The index printed on
      // failure is the position in the change list.
      EXPECT_FALSE(changed.IsEqualTo(base)) << i;
      EXPECT_FALSE(base.IsEqualTo(changed)) << i;
      EXPECT_NE(changed.CalculateChecksum(), base.CalculateChecksum()) << i;
   }
}

TEST(CoreDBObjectTest, BaseChecksum)
{
   // The empty texts hash to 0 and the permission bits add 0xFFFFFFFF.
   const CoreTesseraLink link;
   // The qualified call skips any override in the derived class and so measures the base part
   // alone.
   EXPECT_EQ(link.CoreDBObject::CalculateChecksum(), 0xFFFFFFFFu);

   CoreTesseraLink named;
   named.SetName("ab");
   named.SetIcon(2);
   named.SetExtraValue(-1);
   // Icon and extra value are added as plain numbers in wrapping 32-bit arithmetic: 0xFFFFFFFF + 2
   // - 1 wraps to 0, leaving just the hash of "ab". Raising the icon by one and lowering the extra
   // value by one would therefore give the same checksum.
   EXPECT_EQ(named.CoreDBObject::CalculateChecksum(), CalculateHashCode("ab", 2, 0) + 0xFFFFFFFFu + 2u - 1u);

   // With creation data the times hash by their eight bytes and the names by their characters.
   CoreStub stub;
   stub.SetCreationTime(JAN_1_2021);
   stub.SetCreatorName("ann");
   // The unset modification time still goes through the hash as eight zero bytes, while the empty
   // modifier name adds nothing.
   EXPECT_EQ(stub.CalculateChecksum(),
             0xFFFFFFFFu + dbtest::Uint64Hash(JAN_1_2021) + dbtest::Uint64Hash(0) + CalculateHashCode("ann", 3, 0));
}

TEST(CoreDBObjectTest, TextForms)
{
   CoreStub stub;
   stub.SetName("Main");
   // Members at their defaults are left out of the line, so a plain stub shows only its name.
   EXPECT_EQ(stub.ToString(), "CoreStub: name=[Main]");
   stub.SetIcon(3);
   stub.ClearPermissionBit(DB_PERMISSION_BIT_ENABLED);
   EXPECT_EQ(stub.ToString(), "CoreStub: name=[Main] icon=[3] perms=[Disabled]");

   // Unmatched brackets are balanced before printing: "a]b" becomes "[a]b" and "x[" becomes "x[]",
   // each then set in the field's own brackets.
   stub.SetComment("a]b");
   stub.SetName("x[");
   EXPECT_EQ(stub.ToString(), "CoreStub: name=[x[]] comment=[[a]b] icon=[3] perms=[Disabled]");

   // A placeholder-like text in a name or comment is shown as it stands.
   CoreStub percent;
   percent.SetName("50%1 %2");
   percent.SetComment("%1");
   // Larger than the signed 32-bit maximum of 2147483647, so the icon must be printed as unsigned
   // or it would come out negative.
   percent.SetIcon(4000000000u);
   EXPECT_EQ(percent.ToString(), "CoreStub: name=[50%1 %2] comment=[%1] icon=[4000000000]");
}

TEST(CoreDBObjectTest, ReportForms)
{
   CoreStub empty;
   EXPECT_EQ(empty.ToReportString(), "(Unnamed)\n");

   CoreStub full;
   FillBase(full);
   // The report shows the comment exactly as stored, whereas ToString would balance the bracket.
   full.SetComment("[unbalanced");
   EXPECT_EQ(full.ToReportString(), "Main\n"
                                    "Name:\tMain\n"
                                    "Comment:\t[unbalanced\n"
                                    "Icon:\t3\n"
                                    "Created:\t2021/01/01 00:00:00 by ann\n"
                                    "Modified:\t2021/02/01 00:00:00 by bob\n"
                                    "Flags:\tDisabled\n");

   // The report shows the times that are set, whatever the class archives.
   CoreTriset t;
   t.SetModificationTime(JAN_1_2021);
   EXPECT_EQ(t.ToReportString(), "(Unnamed)\nModified:\t2021/01/01 00:00:00\n");
}

TEST(CoreDBObjectTest, DateAndAttribution)
{
   struct Case
   {
      uint64 time;
      const char* who;
      const char* expected;
   };
   // A time of 0 counts as not set, and " by " appears only when there is both a time and a name
   // to join.
   const Case cases[] = {
       {0, "ann", "ann"},
       {JAN_1_2021, "", "2021/01/01 00:00:00"},
       {0, "", ""},
       {JAN_1_2021, "ann", "2021/01/01 00:00:00 by ann"},
   };
   for (const Case& c : cases) EXPECT_EQ(GetDateAndAttributionString(c.time, c.who), c.expected) << c.expected;

   CoreStub stub;
   FillBase(stub);
   // The flag picks the pair: false for created, true for modified.
   EXPECT_EQ(stub.GetDateAndAttributionString(false), "2021/01/01 00:00:00 by ann");
   EXPECT_EQ(stub.GetDateAndAttributionString(true), "2021/02/01 00:00:00 by bob");
}

TEST(CoreDBObjectTest, SanitizeBrackets)
{
   // Each unmatched ']' adds a '[' at the front and each unmatched '[' adds a ']' at the end.
   // Counting alone is not enough: "][" has one of each, yet becomes "[][]". For "]]][[" three go
   // in front and two behind, giving "[[[]]][[]]".
   const std::pair<const char*, const char*> cases[] = {
       {"a]b[", "[a]b[]"}, {"][", "[][]"}, {"x]]", "[[x]]"},   {"[[x", "[[x]]"},
       {"[a]b", "[a]b"},   {"", ""},       {"plain", "plain"}, {"]]][[", "[[[]]][[]]"},
   };
   for (const auto& [in, out] : cases) EXPECT_EQ(SanitizeBrackets(in), out) << in;
}

TEST(CoreDBObjectTest, CopiesAreIndependentObjects)
{
   CoreStub a;
   FillBase(a);
   CoreStub b(a);
   EXPECT_TRUE(b.IsEqualTo(a));
   // The reference count belongs to the object, not to its content, so a new copy must start at 0.
   EXPECT_EQ(b.GetRefCount(), 0u);
   b.SetName("other");
   EXPECT_EQ(a.GetName(), "Main");
}

TEST(CoreDBObjectTest, PrintToStreamWritesTheTextLine)
{
   CoreTriset t(4, 5, 6);
   t.SetName("T");
   // Capturing has to start before the print. GetCapturedStdout ends it and returns the text,
   // including the newline that PrintToStream adds after the line.
   testing::internal::CaptureStdout();
   t.PrintToStream();
   EXPECT_EQ(testing::internal::GetCapturedStdout(), "CoreTriset: name=[T] nodes=4,5,6\n");
}
