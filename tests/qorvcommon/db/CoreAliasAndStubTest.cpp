/*
 * Exercises an alias, which is a name with a list of text values, and a stub, which keeps only the
 * common fields of whatever record it reads. The alias tests cover the list's text form, its
 * ordering, archiving, equality, checksum and printed forms. Values and Alias build the test data,
 * and archives travel through a Message into objects that already hold other data, so that
 * anything not overwritten shows.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "DBTestSupport.h"
#include "qorvcommon/db/CoreAlias.h"
#include "qorvcommon/db/CoreStub.h"
#include "qorvcommon/db/CoreTesseraNode.h"

using namespace corvid;
using namespace qorvcommon;
using dbtest::FieldNames;

namespace
{

// A failed AddTail is reported but does not stop the helper, so the caller would go on with a
// shorter list.
Queue<String> Values(std::initializer_list<const char*> items)
{
   Queue<String> q;
   for (const char* s : items) EXPECT_TRUE(q.AddTail(String(s)).IsOK());
   return q;
}

// Items go in untrimmed, blank and empty ones included; the archive and equality tests depend on
// that.
CoreAlias Alias(const char* name, std::initializer_list<const char*> items)
{
   CoreAlias a;
   a.SetName(name);
   a.SetValues(Values(items));
   return a;
}

} // namespace

TEST(CoreAliasTest, ValuesTextBothWays)
{
   // The initializer_list member only points at its items. They live as long as the table because
   // the table is brace-initialised in place; a Case copied out of it must not outlive it.
   struct Case
   {
      std::initializer_list<const char*> items;
      const char* text;
   };
   // Writing trims each item, skips those left empty, puts a backslash before ';' and joins with
   // "; ". A backslash itself is not escaped, so "a\" followed by "b" gives the same text as the
   // single item "a; b".
   const Case toText[] = {
       {{" a ", "", "b;c"}, "a; b\\;c"},
       {{}, ""},
       {{"", " \t\r\n"}, ""},
       {{"x;y"}, "x\\;y"},
       {{"a\\", "b"}, "a\\; b"},
       {{"one", "two", "three"}, "one; two; three"},
   };
   for (const Case& c : toText) EXPECT_EQ(CoreAlias::GetAliasValuesString(Values(c.items)), c.text) << c.text;

   // Reading splits at each ';' that has no backslash before it, then trims and drops empty
   // pieces: "a; b\;c ;; " leaves just "a" and "b;c".
   const Case fromText[] = {
       {{"a", "b;c"}, "a; b\\;c ;; "}, {{}, ""}, {{}, ";;"}, {{}, "  \t "}, {{"x;y"}, "x\\;y"},
       {{"a; b"}, "a\\; b"}, // an item ending in '\' is not told apart from an escaped ';'
       {{"one", "two"}, "one;two;"},
   };
   for (const Case& c : fromText) EXPECT_EQ(CoreAlias::GetAliasValuesFromString(c.text), Values(c.items)) << c.text;
}

TEST(CoreAliasTest, CompareAliasValues)
{
   struct Case
   {
      std::initializer_list<const char*> a, b;
      int expected;
   };
   // The first differing item decides whatever the lengths, so {"b"} sorts after {"a", "z"}. If
   // one list is the start of the other, the shorter comes first.
   const Case cases[] = {
       {{"a"}, {"a", "b"}, -1},     {{"b"}, {"a", "z"}, 1}, {{}, {}, 0},
       {{"B"}, {"a"}, -1}, // byte order: upper case first
       {{"a", "b"}, {"a", "b"}, 0}, {{"a", "b"}, {"a"}, 1},
   };
   for (const Case& c : cases)
   {
      // Swapping the arguments must negate the result exactly, which holds the function to -1, 0
      // and 1.
      EXPECT_EQ(CoreAlias::CompareAliasValues(Values(c.a), Values(c.b)), c.expected);
      EXPECT_EQ(CoreAlias::CompareAliasValues(Values(c.b), Values(c.a)), -c.expected);
   }
}

TEST(CoreAliasTest, ArchiveRoundTrip)
{
   CoreAlias alias = Alias("home", {" x ", "", "y;z"});
   alias.SetComment("c");
   alias.SetCreationTime(5);
   Message m;
   ASSERT_TRUE(alias.SaveToArchive(m).IsOK());
   EXPECT_EQ(m.what, 0x64626F82u);
   // Comparing vectors fixes the order of the fields as well as their presence. The creation
   // fields come first, even those never set, and the list comes last.
   EXPECT_EQ(FieldNames(m),
             (std::vector<std::string>{"o_cdate", "o_mdate", "o_cname", "o_mname", "o_name", "o_cmt", "gal_v"}));
   EXPECT_EQ(m.GetNumValuesInName("gal_v", B_STRING_TYPE), 3u);

   CoreAlias back;
   // Reading has to replace the list, not append to it, so the stale item must be gone.
   back.SetValues(Values({"stale"}));
   ASSERT_TRUE(back.SetFromArchive(m).IsOK());
   EXPECT_TRUE(back.IsEqualTo(alias));
   EXPECT_EQ(back.GetValues(), Values({" x ", "", "y;z"})); // blanks and empty items kept in the archive
   EXPECT_EQ(back.CalculateChecksum(), alias.CalculateChecksum());

   // An empty list: no field, and the list read back is empty.
   CoreAlias empty = Alias("e", {});
   Message e;
   ASSERT_TRUE(empty.SaveToArchive(e).IsOK());
   EXPECT_EQ(e.GetNumValuesInName("gal_v"), 0u);
   // The object still holds three items from the earlier read, so the absent field must clear
   // them.
   ASSERT_TRUE(back.SetFromArchive(e).IsOK());
   EXPECT_EQ(back.GetValues().GetNumItems(), 0u);
}

TEST(CoreAliasTest, RefusedArchiveKeepsTheList)
{
   CoreAlias alias = Alias("home", {"x"});
   // The type code must be checked before any member is touched: after the refusal both list and
   // name are as before.
   Message foreign(DB_OBJECT_TYPE_STUB);
   ASSERT_TRUE(foreign.AddString("gal_v", "y").IsOK());
   EXPECT_EQ(alias.SetFromArchive(foreign), B_TYPE_MISMATCH);
   EXPECT_EQ(alias.GetValues(), Values({"x"}));
   EXPECT_EQ(alias.GetName(), "home");
}

TEST(CoreAliasTest, EqualityAndChecksumCoverTheList)
{
   const CoreAlias base = Alias("home", {"x", "y"});
   // Equality looks at the stored items, not at their text form: {"x", "y", ""} is written as "x;
   // y" just like the base, yet must differ from it.
   const CoreAlias variants[] = {
       Alias("home", {"x"}),      Alias("home", {"x", "y", ""}), Alias("home", {"x", " y"}),
       Alias("home", {"X", "y"}), Alias("home", {"y", "x"}),
   };
   for (const CoreAlias& v : variants)
   {
      EXPECT_FALSE(v.IsEqualTo(base)) << v.ToString().Cstr();
      EXPECT_FALSE(base.IsEqualTo(v)) << v.ToString().Cstr();
   }
   // The list adds the sum of its items' hashes to the base checksum. A sum does not depend on
   // order, so equal checksums do not prove equal lists.
   EXPECT_EQ(base.CalculateChecksum(),
             base.CoreDBObject::CalculateChecksum() + CalculateHashCode("x", 1, 0) + CalculateHashCode("y", 1, 0));

   CoreAlias later(base);
   later.SetCreationTime(1);
   EXPECT_FALSE(later.IsEqualTo(base));

   // The same name is not enough: the class takes part in equality, whichever side is asked.
   CoreStub stub;
   stub.SetName("home");
   EXPECT_FALSE(base.IsEqualTo(stub));
   EXPECT_FALSE(stub.IsEqualTo(base));
}

TEST(CoreAliasTest, TextAndReportForms)
{
   CoreAlias alias = Alias("home", {"x", "y"});
   EXPECT_EQ(alias.ToString(), "[home] -> [x; y]");
   EXPECT_EQ(alias.GetLikeness(false), "home/x; y");
   EXPECT_EQ(alias.GetLikeness(true), "home/x; y");
   alias.ClearPermissionBit(DB_PERMISSION_BIT_ENABLED);
   EXPECT_EQ(alias.ToString(), "[home] -> [x; y] (Disabled)");
   // The unmatched bracket in the comment is balanced to "[c]" before it is put in brackets of its
   // own.
   alias.SetComment("c]");
   EXPECT_EQ(alias.ToString(), "[home] -> [x; y] [[c]] (Disabled)");

   CoreAlias empty = Alias("e", {" ", ""});
   EXPECT_EQ(empty.ToString(), "[e] -> []");
   // The report keeps the "Expands To:" line even when no item has any text.
   EXPECT_EQ(empty.ToReportString(), "e\nName:\te\nExpands To:\t\n");

   // A placeholder-like name does not take in the values.
   EXPECT_EQ(Alias("%2", {"v]"}).ToString(), "[%2] -> [[v]]");
}

TEST(CoreStubTest, ReadsAnyRecordsCommonFields)
{
   CoreTesseraNode node;
   node.SetName("Spk");
   node.SetComment("left");
   node.SetPosition(Point(1, 2));
   Message nodeArchive;
   ASSERT_TRUE(node.SaveToArchive(nodeArchive).IsOK());
   ASSERT_TRUE(nodeArchive.AddInt64("o_cdate", 99).IsOK()); // not the node's, but a stub must not keep it

   CoreStub stub;
   // Set beforehand to prove that reading overwrites: 5 becomes the archive's 99, and the modifier
   // name, which the archive lacks, becomes empty.
   stub.SetCreationTime(5);
   stub.SetModifierName("old");
   ASSERT_TRUE(stub.SetFromArchive(nodeArchive).IsOK());
   EXPECT_EQ(stub.GetName(), "Spk");
   EXPECT_EQ(stub.GetComment(), "left");
   EXPECT_EQ(stub.GetCreationTime(), 99u);
   EXPECT_EQ(stub.GetModificationTime(), 0u);
   EXPECT_EQ(stub.GetModifierName(), "");

   Message again;
   ASSERT_TRUE(stub.SaveToArchive(again).IsOK());
   // A stub saves under its own type code, not under that of the record it was read from.
   EXPECT_EQ(again.what, 0x64626F70u);

   // Every type code is accepted, another class's stub-like object is never equal.
   EXPECT_TRUE(stub.AcceptsTypeCode(0));
   EXPECT_TRUE(stub.AcceptsTypeCode(0x12345678));
   CoreStub twin(stub);
   EXPECT_TRUE(twin.IsEqualTo(stub));
   CoreTesseraNode sameBase;
   sameBase.SetName("Spk");
   sameBase.SetComment("left");
   EXPECT_FALSE(stub.IsEqualTo(sameBase));
   EXPECT_FALSE(sameBase.IsEqualTo(stub));
}
