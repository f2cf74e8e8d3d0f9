// The system geometry: lookups, archive form, text, checksum and equality, and archives from a hostile peer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "qorvcommon/core/CoreGeometry.h"
#include "qorvcommon/sets/IndexRangeSetTestSupport.h"

using namespace corvid;
using namespace qorvcommon;
using qorvcommon_test::MakeSet;

namespace
{

// Archives name an address by its words as signed 16-bit decimals: 0x800A is -32758 and 0x8018 is
// -32744, so this one is the field "-32758 -32744".
const ControlPointAddress INPUT_LEVEL(0x800A, 0x8018);
const ControlPointAddress OUTPUT_LEVEL(0x800B, 0x8018);
const ControlPointAddress AUX(0x800C);
const ControlPointAddress INPUT_OUTPUT(0x800A, 0x800B);
const ControlPointAddress LEVEL(0x8018);
// In the fixture's archive this address (-32743) appears only in the double value-range table,
// which makes it usable for a failing single lookup.
const ControlPointAddress TRIM(0x8019);

// Each word packs one range, with the maximum in the high 16 bits and the minimum in the low 16:
// 0x00050002 is 2 to 5, shown in text as 3-6. Several words under one name form one set of several
// ranges. A failed ASSERT leaves only this helper, not the calling test.
void AddWords(Message& m, const char* name, std::initializer_list<uint32> words)
{
   for (uint32 w : words) ASSERT_TRUE(m.AddInt32(name, static_cast<int32>(w)).IsOK());
}

// The child is added while still empty. Parent and caller share the same message, so whatever is
// put in through the returned reference appears in the parent too.
MessageRef Sub(Message& parent, const char* name)
{
   MessageRef m = GetMessageFromPool(0);
   // EXPECT and not ASSERT, because the ASSERT macros only compile in functions that return void.
   EXPECT_TRUE(parent.AddMessage(name, m).IsOK());
   return m;
}

/** An archive as a system sends it: every table filled, a serial number and the problematic flag. */
class GeometryArchive : public testing::Test
{
protected:
   void SetUp() override
   {
      MessageRef single = Sub(archive, "single");
      AddWords(*single(), "-32758 -32744", {0x003F0000});           // Input Level: 1-64
      ASSERT_TRUE(single()->AddBool("-32757 -32744", true).IsOK()); // Output Level: wildcard
      AddWords(*single(), "-32756", {0x7FFE7FFE});                  // Aux: None

      MessageRef dbl = Sub(archive, "double");
      MessageRef io = Sub(*dbl(), "-32758 -32757");
      // Pairs are matched by number: f0 to t0 maps 0-3 to 0-1, and f1 to t1 maps 4 to 2-5. The
      // text form counts from 1 and reads (1-4)->(1-2) (5)->(3-6).
      AddWords(*io(), "f0", {0x00030000});
      AddWords(*io(), "t0", {0x00010000});
      AddWords(*io(), "f1", {0x00040004});
      AddWords(*io(), "t1", {0x00050002});
      // This address reads "Input Delay", the double mapping that the brief text drops.
      MessageRef delay = Sub(*dbl(), "-32758 -32703");
      AddWords(*delay(), "f0", {0});
      AddWords(*delay(), "t0", {0});

      MessageRef singleVr = Sub(archive, "singlevr");
      payload = Sub(*singleVr(), "-32744");
      payload()->what = 0x61626364;
      ASSERT_TRUE(payload()->AddInt32("x", 5).IsOK());

      MessageRef doubleVr = Sub(archive, "doublevr");
      MessageRef trim = Sub(*doubleVr(), "-32743");
      // In value-range pairs the f fields are still range words, but the t fields are messages.
      AddWords(*trim(), "f0", {0x00010000});
      MessageRef t0 = Sub(*trim(), "t0");
      ASSERT_TRUE(t0()->AddString("unit", "dB").IsOK());
      // A bool in place of range words makes this side the wildcard, shown as "(*)" in the text.
      ASSERT_TRUE(trim()->AddBool("f1", true).IsOK());
      MessageRef t1 = Sub(*trim(), "t1");
      ASSERT_TRUE(t1()->AddFloat("max", 6.0f).IsOK());

      // The type matters: the WrongFlagTypes case below shows that an int32 under this name is
      // ignored.
      ASSERT_TRUE(archive.AddInt64("c_sn", 77).IsOK());
      ASSERT_TRUE(archive.AddBool("c_p", true).IsOK());
   }

   // Each call makes a new geometry, but value-range messages are shared with the archive and not
   // copied, so two geometries read from one archive can hold the same message. A failed read is
   // recorded and the geometry is returned all the same.
   Ref<CoreGeometry> Read(const Message& m)
   {
      Ref<CoreGeometry> g(newnothrow CoreGeometry);
      EXPECT_NE(g(), nullptr);
      EXPECT_TRUE(g()->SetFromArchive(m).IsOK());
      return g;
   }

   Message archive;
   // The message inside "singlevr", kept so that ReadsEveryTable can compare pointers and not just
   // contents.
   MessageRef payload;
};

TEST_F(GeometryArchive, ReadsEveryTable)
{
   const Ref<CoreGeometry> g = Read(archive);
   EXPECT_EQ(g()->GetSerialNumber(), 77);
   EXPECT_TRUE(g()->IsProblematic());
   EXPECT_EQ(g()->GetSingleMappings().GetNumItems(), 3u);
   EXPECT_EQ(g()->GetDoubleMappings().GetNumItems(), 2u);
   EXPECT_EQ(g()->GetSingleValueRangeMappings().GetNumItems(), 1u);
   ASSERT_EQ(g()->GetDoubleValueRangeMappings().GetNumItems(), 1u);
   // Two pairs, one keyed by 0-1 and one by the wildcard.
   EXPECT_EQ(g()->GetDoubleValueRangeMappings().Get(TRIM)->GetItemPointer()->GetTable().GetNumItems(), 2u);

   // The single value-range table holds the archive's very message.
   EXPECT_EQ(g()->GetSingleValueRangeMappings().Get(LEVEL)->GetItemPointer(), payload());
}

TEST_F(GeometryArchive, Lookups)
{
   const Ref<CoreGeometry> g = Read(archive);
   const IWildcardLookup& lookup = *g();

   // The address has a value-range mapping but no single mapping. A failed lookup gives a null
   // reference, not an empty set.
   EXPECT_TRUE(lookup.GetSingleMapping(TRIM).IsNull());
   // The reference points at the set inside the table without keeping it alive, so it must not
   // outlive g.
   const ConstRef<IndexRangeSet> input = lookup.GetSingleMapping(INPUT_LEVEL);
   ASSERT_TRUE(input.IsValid());
   EXPECT_FALSE(input.IsRefCounting()); // holds no count on the stored set
   EXPECT_EQ(input()->GetRefCount(), 0u);
   EXPECT_EQ(*input(), MakeSet({{0, 63}}));
   const ConstRef<IndexRangeSet> output = lookup.GetSingleMapping(OUTPUT_LEVEL);
   ASSERT_TRUE(output.IsValid());
   EXPECT_TRUE(output()->IsWildcard());
   // None is a stored answer and differs from the null reference returned for an address without a
   // mapping.
   EXPECT_TRUE(lookup.GetSingleMapping(AUX)()->IsNone());

   // Unlike the single sets, double mappings are handed out as counted references. The flag makes
   // no difference here: both calls return the same object.
   const ConstRef<DoubleMapping> a = lookup.GetDoubleMapping(INPUT_OUTPUT, false);
   const ConstRef<DoubleMapping> b = lookup.GetDoubleMapping(INPUT_OUTPUT, true);
   ASSERT_TRUE(a.IsValid());
   EXPECT_EQ(a(), b());
   EXPECT_EQ(a()->GetRefCount(), 3u); // the table's reference and the two handed out
   EXPECT_STREQ(a()->ToString(true).Cstr(), "(1-4)->(1-2) (5)->(3-6)");
   EXPECT_TRUE(lookup.GetDoubleMapping(AUX, false).IsNull());
}

TEST_F(GeometryArchive, WritesTheSameFieldsAndReadsBackEqual)
{
   const Ref<CoreGeometry> g = Read(archive);
   Message written;
   ASSERT_TRUE(g()->SaveToArchive(written).IsOK());

   MessageRef single, dbl, entry;
   ASSERT_TRUE(written.FindMessage("single", single).IsOK());
   int32 word = 0;
   // None is written as a range word of its own, while the wildcard checked below is written as a
   // bool field, the same two forms that the fixture's archive uses.
   ASSERT_TRUE(single()->FindInt32("-32756", word).IsOK()); // "None"
   EXPECT_EQ(static_cast<uint32>(word), 0x7FFE7FFEu);
   bool flag = false;
   EXPECT_TRUE(single()->FindBool("-32757 -32744", flag).IsOK()); // the wildcard
   ASSERT_TRUE(written.FindMessage("double", dbl).IsOK());
   ASSERT_TRUE(dbl()->FindMessage("-32758 -32757", entry).IsOK());
   // The pairs keep their numbering, and each field holds one word because each side of these
   // pairs is a single range.
   for (const char* name : {"f0", "t0", "f1", "t1"}) EXPECT_EQ(entry()->GetNumValuesInName(name, B_INT32_TYPE), 1u);
   int64 serial = 0;
   EXPECT_TRUE(written.FindInt64("c_sn", serial).IsOK());
   EXPECT_EQ(serial, 77);

   const Ref<CoreGeometry> back = Read(written);
   EXPECT_TRUE(*back() == *g());
   EXPECT_EQ(back()->CalculateChecksum(), g()->CalculateChecksum());
   // Equality ignores the order of entries but the text follows it, so this adds that the order
   // survived the trip.
   EXPECT_STREQ(back()->ToString(false).Cstr(), g()->ToString(false).Cstr());

   // The same geometry written twice gives the same bytes.
   Message again;
   // Saves the copy and not g, so anything that changes on a second trip would show up as well.
   ASSERT_TRUE(back()->SaveToArchive(again).IsOK());
   EXPECT_TRUE(again == written);
}

TEST_F(GeometryArchive, BriefTextLeavesOutDelayMappingsAndValueRanges)
{
   const Ref<CoreGeometry> g = Read(archive);
   const std::string full = g()->ToString(false).Cstr();
   const std::string brief = g()->ToString(true).Cstr();

   // rfind() with position 0 is a test for how the text starts. The stored range 0-63 prints as
   // 1-64.
   EXPECT_EQ(full.rfind("Begin CoreGeometry #77 (PROBLEMATIC!)\nSingle mappings (3):\nInput Level -> 1-64\n", 0), 0u)
       << full;
   EXPECT_NE(full.find("Output Level -> *\nAux -> None\nDouble mappings (2):\n"), std::string::npos) << full;
   EXPECT_NE(full.find("Input Output -> (1-4)->(1-2) (5)->(3-6)\nInput Delay -> (1)->(1)\n"), std::string::npos);
   EXPECT_NE(full.find("Single value-range mappings (1):\n  Level -> "), std::string::npos);
   EXPECT_NE(full.find("Double value-range mappings (1):\n  Trim -> DoubleValueRangeMapping: [((1-2): "),
             std::string::npos);
   EXPECT_NE(full.find("((*): "), std::string::npos);
   // The last 17 characters include the newline in front, so nothing may follow the closing word.
   EXPECT_EQ(full.substr(full.size() - 17), "\nEnd CoreGeometry");

   // The brief form also drops the section headings and their counts. It is compared as a whole,
   // so a single extra line fails the test.
   EXPECT_EQ(brief, "Begin CoreGeometry #77 (PROBLEMATIC!)\nInput Level -> 1-64\nOutput Level -> *\nAux -> None\n"
                    "Input Output -> (1-4)->(1-2) (5)->(3-6)\nEnd CoreGeometry");
}

TEST_F(GeometryArchive, EqualityCountsSerialNumberAndProblematicFlag)
{
   const Ref<CoreGeometry> g = Read(archive);

   Message notProblematic(archive);
   // Without the field the flag reads as false; EmptyGeometry below shows that a clear flag is not
   // written either.
   ASSERT_TRUE(notProblematic.RemoveName("c_p").IsOK());
   const Ref<CoreGeometry> ok = Read(notProblematic);
   EXPECT_FALSE(*ok() == *g()); // an update that only clears the flag is a change
   // The flag adds exactly 1 to the checksum. Unsigned subtraction gives the right difference even
   // if the sum wraps around.
   EXPECT_EQ(g()->CalculateChecksum() - ok()->CalculateChecksum(), 1u);

   Message otherSerial(archive);
   ASSERT_TRUE(otherSerial.ReplaceInt64(false, "c_sn", 0, 78).IsOK());
   const Ref<CoreGeometry> renumbered = Read(otherSerial);
   EXPECT_FALSE(*renumbered() == *g());

   EXPECT_TRUE(*g() == *g());
}

TEST_F(GeometryArchive, EntryOrderDoesNotMatterButRangeOrderDoes)
{
   // The result comes back through dst, because the ASSERT macros need a function without a return
   // value.
   auto reversedSingles = [](const Message& src, Message& dst)
   {
      MessageRef single;
      ASSERT_TRUE(src.FindMessage("single", single).IsOK());
      MessageRef reversed = GetMessageFromPool(0);
      // Walking the names from last to first and copying each field gives the same three entries
      // in reverse insertion order.
      for (MessageFieldNameIterator it(*single(), B_ANY_TYPE, ITERATE_BACKWARDS); it.HasData(); it++)
         ASSERT_TRUE(single()->CopyName(it.GetFieldName(), *reversed()).IsOK());
      ASSERT_TRUE(dst.ReplaceMessage(false, "single", 0, reversed).IsOK());
   };
   Message other(archive);
   reversedSingles(archive, other);
   const Ref<CoreGeometry> a = Read(archive), b = Read(other);
   EXPECT_TRUE(*a() == *b());
   EXPECT_EQ(a()->CalculateChecksum(), b()->CalculateChecksum());
   // The text follows table order, so Aux now comes first and Input Level last although the
   // geometries are equal.
   EXPECT_STRNE(a()->ToString(false).Cstr(), b()->ToString(false).Cstr());

   // 0..3 then 5..5 against 5..5 then 0..3 under the same key.
   Message x, y;
   AddWords(*Sub(x, "single")(), "-32744", {0x00030000, 0x00050005});
   AddWords(*Sub(y, "single")(), "-32744", {0x00050005, 0x00030000});
   // Both sets cover the same indexes, 0-3 and 5, yet the order of ranges within a set is part of
   // its value.
   EXPECT_FALSE(*Read(x)() == *Read(y)());
}

TEST(CoreGeometryText, EmptyGeometry)
{
   CoreGeometry g;
   EXPECT_STREQ(g.ToString(false).Cstr(), "Begin CoreGeometry #0\nSingle mappings (0):\nDouble mappings (0):\n"
                                          "Single value-range mappings (0):\nDouble value-range mappings (0):\n"
                                          "End CoreGeometry");
   EXPECT_STREQ(g.ToString(true).Cstr(), "Begin CoreGeometry #0\nEnd CoreGeometry");

   Message archive;
   ASSERT_TRUE(g.SaveToArchive(archive).IsOK());
   // The four tables only: a serial number of 0 and a clear flag are not written, and reading
   // falls back to those same values.
   EXPECT_EQ(archive.GetNumNames(), 4u);
   for (const char* name : {"single", "double", "singlevr", "doublevr"})
   {
      MessageRef sub;
      ASSERT_TRUE(archive.FindMessage(name, sub).IsOK()) << name;
      EXPECT_EQ(sub()->GetNumNames(), 0u);
      EXPECT_EQ(sub()->what, 0u);
   }
   CoreGeometry back;
   ASSERT_TRUE(back.SetFromArchive(archive).IsOK());
   EXPECT_TRUE(back == g);
   EXPECT_EQ(back.GetSerialNumber(), 0);
   EXPECT_FALSE(back.IsProblematic());

   Message minusOne;
   ASSERT_TRUE(minusOne.AddInt64("c_sn", -1).IsOK());
   ASSERT_TRUE(back.SetFromArchive(minusOne).IsOK());
   // The serial number is stored signed but printed as an unsigned 64-bit number, so -1 appears as
   // 2^64 - 1.
   EXPECT_STREQ(back.ToString(true).Cstr(), "Begin CoreGeometry #18446744073709551615\nEnd CoreGeometry");
}

// One case of the parameterized test: build fills an empty message and check examines the geometry
// read from it. The name becomes part of the test name, so it must be unique and use only letters,
// digits and underscores.
struct HostileCase
{
   const char* name;
   std::function<void(Message&)> build;
   std::function<void(const CoreGeometry&)> check;
};

// googletest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const HostileCase& c, std::ostream* os)
{
   *os << c.name;
}

class CoreGeometryHostileArchive : public testing::TestWithParam<HostileCase>
{
};

TEST_P(CoreGeometryHostileArchive, ReadsWhatItCanAndNeverFails)
{
   const HostileCase& c = GetParam();
   Message archive;
   c.build(archive);

   // Start from a filled geometry: whatever the archive holds, the old contents go.
   CoreGeometry g;
   Message filled;
   // No case below uses address -32700, so finding it after the second read can only mean that the
   // old table was kept.
   AddWords(*Sub(filled, "single")(), "-32700", {0x00010000});
   // Set so that cases such as Empty can check that the flag is cleared as well.
   ASSERT_TRUE(filled.AddBool("c_p", true).IsOK());
   ASSERT_TRUE(g.SetFromArchive(filled).IsOK());

   // Fields that cannot be used are left out of the result; they do not turn the read into an
   // error.
   EXPECT_TRUE(g.SetFromArchive(archive).IsOK());
   EXPECT_FALSE(g.GetSingleMappings().ContainsKey(ControlPointAddress(-32700)));
   c.check(g);

   // Whatever was read writes and reads back equal.
   Message written;
   ASSERT_TRUE(g.SaveToArchive(written).IsOK());
   CoreGeometry back;
   ASSERT_TRUE(back.SetFromArchive(written).IsOK());
   // Entries skipped on the first read must not come back in another form, and odd ones that were
   // kept, such as a mapping without pairs, must survive saving.
   EXPECT_TRUE(back == g);
   EXPECT_EQ(back.CalculateChecksum(), g.CalculateChecksum());
   EXPECT_GT(g.ToString(false).Length(), 0u);
}

// The address that builders and checks below share; its field name in the archives is "-32744 3".
const ControlPointAddress A(0x8018, 3);

INSTANTIATE_TEST_SUITE_P(
    Archives, CoreGeometryHostileArchive,
    testing::Values(HostileCase{"Empty", [](Message&) {},
                                [](const CoreGeometry& g)
                                {
                                   EXPECT_EQ(g.GetSingleMappings().GetNumItems(), 0u);
                                   EXPECT_FALSE(g.IsProblematic());
                                }},
                    HostileCase{"WrongFlagTypes",
                                [](Message& m)
                                {
                                   // An int32 is the wrong type for the serial number, so it stays
                                   // 0.
                                   ASSERT_TRUE(m.AddInt32("c_sn", 5).IsOK());
                                   // The field is present but false, so its value decides and not
                                   // its presence.
                                   ASSERT_TRUE(m.AddBool("c_p", false).IsOK());
                                },
                                [](const CoreGeometry& g)
                                {
                                   EXPECT_EQ(g.GetSerialNumber(), 0);
                                   EXPECT_FALSE(g.IsProblematic());
                                }},
                    HostileCase{"SingleFieldsOfOtherTypes",
                                [](Message& m)
                                {
                                   MessageRef s = Sub(m, "single");
                                   // The string is read as the wildcard and not parsed as the
                                   // range 1-4. The float field also yields an entry, hence the
                                   // count of 2.
                                   ASSERT_TRUE(s()->AddString("-32744 3", "1-4").IsOK());
                                   ASSERT_TRUE(s()->AddFloat("-32744 4", 1.0f).IsOK());
                                },
                                [](const CoreGeometry& g)
                                {
                                   ASSERT_EQ(g.GetSingleMappings().GetNumItems(), 2u);
                                   EXPECT_TRUE(g.GetSingleMapping(A)()->IsWildcard());
                                }},
                    HostileCase{"FieldNames",
                                [](Message& m)
                                {
                                   MessageRef s = Sub(m, "single");
                                   // The three fields have different upper bounds, 1, 2 and 3, so
                                   // the surviving set tells where it came from: 0-2 belongs to
                                   // "-32744,3", which means a comma separates the numbers as well
                                   // as a space does.
                                   AddWords(*s(), "Level 3", {0x00010000});
                                   AddWords(*s(), "-32744,3", {0x00020000});
                                   AddWords(*s(), "x", {0x00030000});
                                },
                                [](const CoreGeometry& g)
                                {
                                   ASSERT_EQ(g.GetSingleMappings().GetNumItems(), 1u);
                                   EXPECT_EQ(*g.GetSingleMapping(A)(), MakeSet({{0, 2}}));
                                }},
                    HostileCase{"InvertedRangesAreSkipped",
                                [](Message& m)
                                {
                                   MessageRef s = Sub(m, "single");
                                   // The high half 0x8000 is -32768 as a signed 16-bit number and
                                   // the low half is 0, so the maximum lies below the minimum.
                                   // With its only range gone the address gets no mapping at all;
                                   // an empty set would mean the wildcard.
                                   AddWords(*s(), "-32744 3", {0x80000000});
                                   AddWords(*s(), "-32744 4", {0x00010000});
                                   MessageRef d = Sub(m, "double");
                                   MessageRef e = Sub(*d(), "-32744 3");
                                   // Minimum 5 and maximum 1, so pair 0 is dropped. Reading still
                                   // goes on to pair 1, whose key 0-1 is the only one left.
                                   AddWords(*e(), "f0", {0x00010005});
                                   AddWords(*e(), "t0", {0x00010000});
                                   AddWords(*e(), "f1", {0x00010000});
                                   AddWords(*e(), "t1", {0x00010000});
                                },
                                [](const CoreGeometry& g)
                                {
                                   EXPECT_TRUE(g.GetSingleMapping(A).IsNull());
                                   EXPECT_TRUE(g.GetSingleMapping(ControlPointAddress(0x8018, 4)).IsValid());
                                   const ConstRef<DoubleMapping> d = g.GetDoubleMapping(A, false);
                                   ASSERT_TRUE(d.IsValid());
                                   ASSERT_EQ(d()->GetTable().GetNumItems(), 1u);
                                   EXPECT_EQ(*d()->GetTable().GetFirstKey(), MakeSet({{0, 1}}));
                                }},
                    HostileCase{"DoublePairsWithGaps",
                                [](Message& m)
                                {
                                   MessageRef d = Sub(m, "double");
                                   MessageRef gap = Sub(*d(), "-32744 3");
                                   for (const char* n : {"f0", "t0", "f2", "t2"}) AddWords(*gap(), n, {0});
                                   MessageRef noFirst = Sub(*d(), "-32744 4");
                                   // Without an f0 no pair can be formed, but the address still
                                   // gets a mapping, with an empty table.
                                   AddWords(*noFirst(), "t0", {0});
                                   ASSERT_TRUE(d()->AddInt32("-32744 5", 1).IsOK()); // not a message: skipped
                                },
                                [](const CoreGeometry& g)
                                {
                                   ASSERT_EQ(g.GetDoubleMappings().GetNumItems(), 2u);
                                   EXPECT_EQ(g.GetDoubleMapping(A, false)()->GetTable().GetNumItems(), 1u);
                                   const ConstRef<DoubleMapping> empty =
                                       g.GetDoubleMapping(ControlPointAddress(0x8018, 4), false);
                                   ASSERT_TRUE(empty.IsValid());
                                   EXPECT_EQ(empty()->GetTable().GetNumItems(), 0u);
                                }},
                    HostileCase{"ValueRangeFieldsOfOtherTypes",
                                [](Message& m)
                                {
                                   MessageRef s = Sub(m, "singlevr");
                                   // This table takes messages only, so the number yields no
                                   // entry.
                                   ASSERT_TRUE(s()->AddInt32("-32744 3", 1).IsOK());
                                   MessageRef d = Sub(m, "doublevr");
                                   MessageRef e = Sub(*d(), "-32744 3");
                                   AddWords(*e(), "f0", {0});
                                   // Pair 0 is dropped because its t0 is not a message, while pair
                                   // 1 is kept even though its message is empty.
                                   ASSERT_TRUE(e()->AddInt32("t0", 1).IsOK());
                                   AddWords(*e(), "f1", {0x00010001});
                                   Sub(*e(), "t1");
                                   // An entry that is not a message itself is skipped, which
                                   // leaves one mapping.
                                   ASSERT_TRUE(d()->AddString("-32744 4", "x").IsOK());
                                },
                                [](const CoreGeometry& g)
                                {
                                   EXPECT_EQ(g.GetSingleValueRangeMappings().GetNumItems(), 0u);
                                   ASSERT_EQ(g.GetDoubleValueRangeMappings().GetNumItems(), 1u);
                                   const DoubleValueRangeMapping* m =
                                       g.GetDoubleValueRangeMappings().Get(A)->GetItemPointer();
                                   ASSERT_EQ(m->GetTable().GetNumItems(), 1u);
                                   EXPECT_EQ(*m->GetTable().GetFirstKey(), MakeSet({{1, 1}}));
                                }},
                    HostileCase{"SubMessagesOfOtherTypes",
                                [](Message& m)
                                {
                                   // A table field of the wrong type is treated like a missing
                                   // one, and the rest of the geometry is still read.
                                   ASSERT_TRUE(m.AddInt32("single", 1).IsOK());
                                   ASSERT_TRUE(m.AddString("double", "x").IsOK());
                                },
                                [](const CoreGeometry& g)
                                {
                                   EXPECT_EQ(g.GetSingleMappings().GetNumItems(), 0u);
                                   EXPECT_EQ(g.GetDoubleMappings().GetNumItems(), 0u);
                                }}),
    [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

TEST(CoreGeometryValueRanges, TextChecksumAndEquality)
{
   DoubleValueRangeMapping empty;
   EXPECT_STREQ(empty.ToString().Cstr(), "DoubleValueRangeMapping: []");
   EXPECT_TRUE(empty == DoubleValueRangeMapping());

   MessageRef m1 = GetMessageFromPool(7), m2 = GetMessageFromPool(7);
   ASSERT_TRUE(m1()->AddInt32("v", 1).IsOK());
   ASSERT_TRUE(m2()->AddInt32("v", 1).IsOK());
   DoubleValueRangeMapping a, b;
   ASSERT_TRUE(a.GetTable().Put(MakeSet({{0, 1}}), m1).IsOK());
   // MakeSet({}) is the wildcard key, and a null reference is a legal value. The other mapping
   // gets equal pairs in the opposite order.
   ASSERT_TRUE(a.GetTable().Put(MakeSet({}), MessageRef()).IsOK());
   ASSERT_TRUE(b.GetTable().Put(MakeSet({}), MessageRef()).IsOK());
   ASSERT_TRUE(b.GetTable().Put(MakeSet({{0, 1}}), m2).IsOK());
   EXPECT_TRUE(a == b); // distinct equal messages, any order
   EXPECT_EQ(a.CalculateChecksum(), b.CalculateChecksum());
   // The range 0-1 counts as its packed word 0x00010000, to which the message's checksum is added;
   // the wildcard with its null message adds nothing.
   EXPECT_EQ(a.CalculateChecksum(), 0x00010000u + m1()->CalculateChecksum(false));
   const std::string text = a.ToString().Cstr();
   EXPECT_EQ(text.rfind("DoubleValueRangeMapping: [((1-2): ", 0), 0u);
   EXPECT_NE(text.find(")((*): <null>)]"), std::string::npos) << text;

   // Put() on an existing key replaces the value, so there are still two pairs and only the null
   // message has changed.
   ASSERT_TRUE(b.GetTable().Put(MakeSet({}), m1).IsOK());
   EXPECT_FALSE(a == b); // null against non-null

   Queue<int16> values;
   ASSERT_TRUE(a.UnpackRanges(values).IsOK());
   // Ranges are unpacked into single indexes: 0-1 gives 0 and 1, and the wildcard contributes
   // none.
   EXPECT_EQ(values.GetNumItems(), 2u);
   Hashtable<int16, void*> table;
   ASSERT_TRUE(a.UnpackRanges(table).IsOK());
   // The table's void pointer leads to a MessageRef and not to the message itself, so it has to be
   // cast to exactly that type first.
   EXPECT_EQ(static_cast<const MessageRef*>(*table.Get(1))->GetItemPointer(), m1());
}

TEST_F(GeometryArchive, MergeRedundantRangesTidiesOnlyIndexMappings)
{
   MessageRef single;
   ASSERT_TRUE(archive.FindMessage("single", single).IsOK());
   // The ranges 0-1 and 2-3 touch without overlapping, and merging turns them into 0-3.
   AddWords(*single(), "-32744 9", {0x00010000, 0x00030002});
   const Ref<CoreGeometry> g = Read(archive);
   // Taken before the merge, because that call changes g in place.
   const uint32 vrChecksum = g()->GetSingleValueRangeMappings().Get(LEVEL)->GetItemPointer()->CalculateChecksum();
   g()->MergeRedundantRanges();
   EXPECT_EQ(*g()->GetSingleMapping(ControlPointAddress(0x8018, 9))(), MakeSet({{0, 3}}));
   EXPECT_EQ(g()->GetSingleValueRangeMappings().Get(LEVEL)->GetItemPointer()->CalculateChecksum(), vrChecksum);
   EXPECT_EQ(g()->GetSingleValueRangeMappings().GetNumItems(), 1u);
}

TEST_F(GeometryArchive, SharedGeometryReadFromSeveralThreads)
{
   const Ref<CoreGeometry> g = Read(archive);
   // A second object with the same contents, so the threads compare two geometries and not g with
   // itself.
   const Ref<CoreGeometry> twin = Read(archive);
   const std::string text = g()->ToString(false).Cstr();
   const uint32 checksum = g()->CalculateChecksum();

   std::vector<std::thread> readers;
   // Sized before the threads start and not resized afterwards. Each thread writes only its own
   // element, so no lock is needed.
   std::vector<int> failures(4, 0);
   for (int t = 0; t < 4; t++)
   {
      // The loop changes t while earlier threads are running, so each thread takes its own copy.
      // The other locals are captured by reference and must stay alive until the threads are
      // joined.
      readers.emplace_back(
          [&, t]
          {
             for (int i = 0; i < 200; i++)
             {
                // GetDoubleMapping() hands out a counted reference, so the threads also raise and
                // lower one shared reference count at the same time.
                const bool same = (text == g()->ToString(false).Cstr()) && (checksum == g()->CalculateChecksum()) &&
                                  (*g() == *twin()) && (g()->GetDoubleMapping(INPUT_OUTPUT, false).IsValid());
                if (!same) failures[t]++;
                Message out;
                if (g()->SaveToArchive(out).IsError()) failures[t]++;
             }
          });
   }
   // Every thread has to finish before failures is read and before the locals they refer to go
   // away.
   for (std::thread& r : readers) r.join();
   EXPECT_EQ(failures, std::vector<int>(4, 0));
}

} // namespace
