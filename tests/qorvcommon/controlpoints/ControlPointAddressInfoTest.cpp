// The address-info record: its archive, text, checksum, flags and the ownership of its default value.
#include <gtest/gtest.h>

#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/controlpoints/ControlPointAddressInfo.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"
#include "qorvcommon/controlpoints/FlatControlPointLists.h"
#include "qorvcommon/controlpoints/ValueNormalizerLookup.h"
#include "support/LogCapture.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

// Decibels between -90 and +10: normalized 0.0 is -90, 1.0 is +10.
class FakeDecibelNormalizer : public IControlPointValueNormalizer
{
public:
   uint32 TypeCode() const override { return 0; }
   DECLARE_STANDARD_CLONE_METHOD(FakeDecibelNormalizer);
   // Maps linearly and ignores the flags: -90 gives 0.0, -40 gives (-40 + 90) / 100 = 0.5, and +10
   // gives 1.0.
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags) const override
   {
      ControlPointValue v;
      v.SetValueFloat((raw.GetValueFloat() + 90.0f) / 100.0f);
      return v;
   }
   // Inverse of NormalizeValue: 0.5 gives -90 + 100 * 0.5 = -40. The ends of the range that the
   // tests expect, -90 and +10, are its results for 0.0 and 1.0.
   ControlPointValue DenormalizeValue(const ControlPointValue& n, NormFlags) const override
   {
      ControlPointValue v;
      v.SetValueFloat(-90.0f + 100.0f * n.GetValueFloat());
      return v;
   }
};

// Knows value category 12 alone and returns an empty reference for the rest, so a test can see
// both a row with a range and rows without one.
ConstControlPointValueNormalizerRef LookupDecibelsOnly(int32 vc)
{
   // The static object stays alive after the call, as the returned reference points to it; no
   // reference may ever delete it.
   static FakeDecibelNormalizer _normalizer;
   return (vc == 12) ? ConstControlPointValueNormalizerRef(&_normalizer, false) : ConstControlPointValueNormalizerRef();
}

// Installs the fake normalizer lookup for one test and puts the old one back.
class WithDecibelNormalizer
{
public:
   // Installing a lookup function returns the one it replaces, which is kept for the destructor.
   // The guard must be a named local variable: an unnamed temporary would put the old function
   // back before the test used the new one.
   WithDecibelNormalizer() : _old(SetValueNormalizerLookupFunction(LookupDecibelsOnly)) {}
   ~WithDecibelNormalizer() { (void)SetValueNormalizerLookupFunction(_old); }

private:
   ValueNormalizerLookupFunction _old;
};

// Reads back the value list that SaveToArchive stores as one flat buffer in "i_vals". It uses
// EXPECT and not ASSERT because ASSERT macros need a function returning void. If the field is
// missing, the failure is recorded and the queue returned is empty, so callers check its size
// before indexing.
Queue<ControlPointValue> ArchivedValues(const Message& m)
{
   Queue<ControlPointValue> q;
   ByteBufferRef buf;
   EXPECT_TRUE(m.FindFlat("i_vals", 0, buf).IsOK());
   if (buf())
   {
      EXPECT_TRUE(UnflattenControlPointValuesFromBuffer(q, buf()->GetBuffer(), buf()->GetNumBytes()).IsOK());
   }
   return q;
}

/** A value made by one of its setters. */
template <typename T>
ControlPointValue Value(void (ControlPointValue::*setter)(T), T payload)
{
   // T is deduced from the setter and from the payload, and both must agree exactly. That is why
   // callers write int64(0) for SetValueInt64; a plain 0 would be an int and would not compile.
   ControlPointValue v;
   (v.*setter)(payload);
   return v;
}

// A missing field is reported here under its name, and the unusual start value then makes the
// caller's comparison fail as well instead of passing by chance on a zero.
int32 FindI32(const Message& m, const char* name)
{
   int32 v = 12345;
   EXPECT_TRUE(m.FindInt32(name, 0, v).IsOK()) << name;
   return v;
}

} // namespace

// A record built without arguments is not all zeros: its set policy is 3, its synthesis policy 38,
// and both isolate categories are -32765. This differs from a record restored from an empty
// archive, where the same fields become 0.
TEST(ControlPointAddressInfoTest, DefaultRecordArchivesBlankRowFields)
{
   const ControlPointAddressInfo info;
   Message m;
   ASSERT_TRUE(info.SaveToArchive(m).IsOK());

   EXPECT_EQ(FindI32(m, "i_win"), 0);
   EXPECT_EQ(FindI32(m, "i_setp"), 3);
   EXPECT_EQ(FindI32(m, "i_synp"), 38);
   EXPECT_EQ(FindI32(m, "i_vc"), 0);
   EXPECT_EQ(FindI32(m, "i_flag"), 0);
   int16 cat1 = 0, cat2 = 0;
   EXPECT_TRUE(m.FindInt16("i_icat", 0, cat1).IsOK());
   EXPECT_TRUE(m.FindInt16("i_icat", 1, cat2).IsOK());
   // -32765 is 0x8003 as a signed 16-bit number, the token that the text form below shows as
   // "Unknown".
   EXPECT_EQ(cat1, -32765);
   EXPECT_EQ(cat2, -32765);
   // The start value 9 differs from the expected 0, so the comparisons prove that the zeros came
   // from the archive.
   int8 iidx = 9, nt = 9;
   EXPECT_TRUE(m.FindInt8("i_iidx", 0, iidx).IsOK());
   EXPECT_TRUE(m.FindInt8("i_nt", 0, nt).IsOK());
   EXPECT_EQ(iidx, 0);
   EXPECT_EQ(nt, 0);

   const Queue<ControlPointValue> vals = ArchivedValues(m); // category 0 has no normalizer: the default alone
   ASSERT_EQ(vals.GetNumItems(), 1u);
   EXPECT_EQ(vals[0].GetValueType(), VALUE_TYPE_UNSET);

   // the fields in their order
   const char* const order[] = {"i_win", "i_setp", "i_synp", "i_vc", "i_flag", "i_icat", "i_iidx", "i_nt", "i_vals"};
   uint32 i = 0;
   for (auto it = m.GetFieldNameIterator(); it.HasData(); it++, i++)
   {
      // Stops the test before order[i] would be read past its end if the archive had gained a
      // field; the count after the loop catches a lost one.
      ASSERT_LT(i, 9u);
      EXPECT_STREQ(it.GetFieldName().Cstr(), order[i]);
   }
   EXPECT_EQ(i, 9u);

   EXPECT_STREQ(info.ToString().Cstr(), "(WinType=0 ValueCat=0 NumTokens=0 Flags=[00 00 00] IsolateCat=Unknown "
                                        "IsolateIdx=0 DefaultVal=[unset] setP=3 synP=38)");
}

// Restoring must reproduce the row in full, but with a default value of its own. The restored
// record owns a separate copy that is equal in content, so it does not depend on the catalogue's
// object.
TEST(ControlPointAddressInfoTest, ArchiveRoundTripOfACatalogueRow)
{
   const ControlPointAddressInfo& row = GetAddressInfo(ControlPointAddress(0x80AA, 0x8035, 3)); // MatrixRow Position
   Message m;
   ASSERT_TRUE(row.SaveToArchive(m).IsOK());

   ControlPointAddressInfo back;
   ASSERT_TRUE(back.SetFromArchive(m).IsOK());
   EXPECT_EQ(back.GetWindowType(), row.GetWindowType());
   EXPECT_EQ(back.GetSetPolicy(), row.GetSetPolicy());
   EXPECT_EQ(back.GetSynthesisPolicy(), row.GetSynthesisPolicy());
   EXPECT_EQ(back.GetFlags(), row.GetFlags());
   EXPECT_EQ(back.GetIsolateCategory1(), row.GetIsolateCategory1());
   EXPECT_EQ(back.GetIsolateCategory2(), row.GetIsolateCategory2());
   EXPECT_EQ(back.GetIsolateIndex(), row.GetIsolateIndex());
   EXPECT_EQ(back.GetNumTokens(), row.GetNumTokens());
   EXPECT_EQ(back.GetValueCategory(), row.GetValueCategory());
   EXPECT_TRUE(back.OwnsDefaultValue());
   EXPECT_NE(&back.GetDefaultValue(), &row.GetDefaultValue());
   EXPECT_TRUE(back.GetDefaultValue().IsDeeplyEqualTo(row.GetDefaultValue()));
   EXPECT_EQ(back.CalculateChecksum(), row.CalculateChecksum());
   EXPECT_STREQ(back.ToString().Cstr(), row.ToString().Cstr());
}

// SetFromArchive returns OK for missing fields, fields of the wrong type and unreadable values
// alike. Such fields become 0, or no default value, rather than keeping what the record held
// before.
TEST(ControlPointAddressInfoTest, RestoreFromEmptyOrOddArchives)
{
   ControlPointAddressInfo info;
   ASSERT_TRUE(info.SetFromArchive(Message()).IsOK());
   EXPECT_EQ(info.GetWindowType(), 0u);
   EXPECT_EQ(info.GetSetPolicy(), 0);
   EXPECT_EQ(info.GetSynthesisPolicy(), 0);
   EXPECT_EQ(info.GetIsolateCategory1(), 0); // not Unknown
   EXPECT_EQ(info.GetIsolateCategory2(), 0);
   // Without a default the pointer is null, but GetDefaultValue still returns a usable reference,
   // to the shared empty value. Callers of the reference form need no null check.
   EXPECT_EQ(info.GetDefaultValuePointer(), nullptr);
   EXPECT_FALSE(info.OwnsDefaultValue());
   EXPECT_EQ(&info.GetDefaultValue(), &GetSharedEmptyControlPointValue());
   EXPECT_NE(info.ToString().IndexOf("DefaultVal=[None]"), -1) << info.ToString().Cstr();

   // every flag bit set: only the 19 defined ones stay; a field of the wrong type reads as 0
   Message m;
   ASSERT_TRUE(m.AddInt32("i_flag", static_cast<int32>(0xFFFFFFFF)).IsOK());
   ASSERT_TRUE(m.AddInt8("i_win", 5).IsOK());
   ASSERT_TRUE(m.AddInt8("i_icat", 5).IsOK());
   ASSERT_TRUE(info.SetFromArchive(m).IsOK());
   // 19 defined bits give the mask 2^19 - 1 = 0x7FFFF; the upper 13 bits of the archived word are
   // dropped.
   EXPECT_EQ(GetCPFlagsWord(info.GetFlags()), 0x7FFFFu);
   EXPECT_EQ(info.GetWindowType(), 0u);
   EXPECT_EQ(info.GetIsolateCategory1(), 0);

   // an unreadable value list leaves no default
   Message bad;
   const uint8 junk[] = {9, 0, 0, 0, 1};
   // The field exists and has the right name, so the failure occurs while its bytes are being read
   // as values, not while it is being looked up.
   ASSERT_TRUE(bad.AddFlat("i_vals", Ref<FlatCountable>(GetByteBufferFromPool(sizeof(junk), junk))).IsOK());
   ASSERT_TRUE(info.SetFromArchive(bad).IsOK());
   EXPECT_EQ(&info.GetDefaultValue(), &GetSharedEmptyControlPointValue());
}

TEST(ControlPointAddressInfoTest, RestoringTwiceReplacesTheOwnedDefault)
{
   ControlPointValue first, second;
   first.SetValueString("a string long enough to live on the heap, so that a leak or double free shows");
   second.SetValueInt32(7);
   ControlPointAddressInfo a, b;
   // Passing false lends the value without handing over ownership, as these values live on the
   // stack. They are declared before the records and so are destroyed after them.
   a.SetDefaultValue(&first, false);
   b.SetDefaultValue(&second, false);
   Message ma, mb;
   ASSERT_TRUE(a.SaveToArchive(ma).IsOK());
   ASSERT_TRUE(b.SaveToArchive(mb).IsOK());

   ControlPointAddressInfo info;
   ASSERT_TRUE(info.SetFromArchive(ma).IsOK());
   EXPECT_EQ(info.GetDefaultValue(), first);
   ASSERT_TRUE(info.SetFromArchive(mb).IsOK()); // the first copy is deleted here (ASan reports a leak otherwise)
   EXPECT_EQ(info.GetDefaultValue(), second);
   // An archive without values must also free the owned default and clear the pointer, not merely
   // skip the replacement.
   ASSERT_TRUE(info.SetFromArchive(Message()).IsOK());
   EXPECT_EQ(info.GetDefaultValuePointer(), nullptr);
}

TEST(ControlPointAddressInfoTest, MovingHandsOverTheOwnedDefault)
{
   ControlPointValue v;
   v.SetValueString("owned by exactly one record at a time, or freed twice");
   ControlPointAddressInfo source;
   // Passing true makes the record the owner, which will delete the value; it must therefore come
   // from new and have no other owner.
   source.SetDefaultValue(new ControlPointValue(v), true);

   ControlPointAddressInfo moved(static_cast<ControlPointAddressInfo&&>(source));
   EXPECT_TRUE(moved.OwnsDefaultValue());
   EXPECT_EQ(moved.GetDefaultValue(), v);
   // Reading the source after the move is intended here: it must have given up both the pointer
   // and the ownership, or two destructors would delete the same value.
   EXPECT_FALSE(source.OwnsDefaultValue());
   EXPECT_EQ(&source.GetDefaultValue(), &GetSharedEmptyControlPointValue());

   ControlPointAddressInfo target;
   target = static_cast<ControlPointAddressInfo&&>(moved);
   EXPECT_TRUE(target.OwnsDefaultValue());
   EXPECT_FALSE(moved.OwnsDefaultValue());
   // Copying is ruled out at compile time, since two copies that both own one default would free
   // it twice.
   static_assert(!std::is_copy_constructible_v<ControlPointAddressInfo>);
   static_assert(!std::is_copy_assignable_v<ControlPointAddressInfo>);
}

// Record b differs from a only in the second isolate category, and c only in the first. Equal
// checksums therefore do not prove that two records are equal.
TEST(ControlPointAddressInfoTest, ChecksumIgnoresOnlyTheSecondIsolateCategory)
{
   const ControlPointAddressInfo a(1, CP_SET_POLICY_0, CP_SYNTHESIS_POLICY_NONE, MakeCPFlags(0x40), 0x800A, 0x8003, 2,
                                   12, 3, nullptr);
   const ControlPointAddressInfo b(1, CP_SET_POLICY_0, CP_SYNTHESIS_POLICY_NONE, MakeCPFlags(0x40), 0x800A, 0x800B, 2,
                                   12, 3, nullptr);
   const ControlPointAddressInfo c(1, CP_SET_POLICY_0, CP_SYNTHESIS_POLICY_NONE, MakeCPFlags(0x40), 0x800B, 0x8003, 2,
                                   12, 3, nullptr);
   EXPECT_EQ(a.CalculateChecksum(), b.CalculateChecksum());
   EXPECT_NE(a.CalculateChecksum(), c.CalculateChecksum());
   // the sum of the fields, isolate category 1 sign-extended, no default
   EXPECT_EQ(a.CalculateChecksum(), 0x40u + 1u + 0u + 0u + 12u + static_cast<uint32>(int32(int16(0x800A))) + 2u + 3u);
}

TEST(ControlPointAddressInfoTest, FlagHexText)
{
   // The text shows three bytes in lower-case hex, highest byte first: 0x42034 gives "04 20 34".
   // Bits beyond the 19 defined ones are dropped, so 0xFFFFFFFF prints like 0x7FFFF.
   const struct
   {
      uint32 word;
      const char* text;
   } cases[] = {
       {0x0, "00 00 00"}, {0x1, "00 00 01"}, {0x42034, "04 20 34"}, {0x7FFFF, "07 ff ff"}, {0xFFFFFFFF, "07 ff ff"}};
   for (const auto& c : cases) EXPECT_STREQ(MakeCPFlags(c.word).ToHexString().Cstr(), c.text) << c.word;

   const ControlPointAddressInfo info(0, CP_SET_POLICY_0, CP_SYNTHESIS_POLICY_NONE, MakeCPFlags(0x1), 0x8003, 0x8003, 0,
                                      0, 0, nullptr);
   EXPECT_NE(info.ToString().IndexOf("Flags=[00 00 01]"), -1);
   // The first character goes into the highest byte: 'q' is 0x71, 'n' 0x6E, 'w' 0x77 and '0' 0x30.
   EXPECT_EQ(MakeFourCharCode("qnw0"), 0x716E7730u);
}

TEST(ControlPointAddressInfoTest, NormalizerRangeInArchiveAndText)
{
   // Must be in place before the row is archived or printed, because the range is looked up at
   // that time and is not stored in the row.
   const WithDecibelNormalizer normalizer;
   const ControlPointAddressInfo& level = GetAddressInfo(ControlPointAddress(0x800A, 0x8018, 4)); // Input Level
   ASSERT_EQ(level.GetValueCategory(), 12);

   Message m;
   ASSERT_TRUE(level.SaveToArchive(m).IsOK());
   const Queue<ControlPointValue> vals = ArchivedValues(m);
   // The order is default, minimum, maximum. The minimum and the default are both -90 for this
   // row, so only the third value shows that a range was really added.
   ASSERT_EQ(vals.GetNumItems(), 3u);
   EXPECT_EQ(vals[0].GetValueFloat(), -90.0f);
   EXPECT_EQ(vals[1].GetValueFloat(), -90.0f);
   EXPECT_EQ(vals[2].GetValueFloat(), 10.0f);

   ControlPointAddressInfo back;
   ASSERT_TRUE(back.SetFromArchive(m).IsOK()); // only the first value becomes the default
   EXPECT_EQ(back.GetDefaultValue().GetValueFloat(), -90.0f);

   const String text = level.ToString();
   EXPECT_NE(text.IndexOf("DefaultVal=[value(f)=-90.000000] MinVal=[value(f)=-90.000000] "
                          "MaxVal=[value(f)=10.000000] setP=0 synP=2)"),
             -1)
       << text.Cstr();

   // categories without a normalizer print no range
   EXPECT_EQ(GetAddressInfo(ControlPointAddress(0x800A, 0x801B, 4)).ToString().IndexOf("MinVal"), -1);
}

// Runs with the library's own lookup function, so it relies on WithDecibelNormalizer having put
// that function back if both tests share a process.
TEST(ControlPointAddressInfoTest, RowsCarryTheRangesOfTheCatalogueNormalizers)
{
   // Nothing here names the normalizers: the library's catalogue answers for every program that links it.
   const struct
   {
      ControlPointAddress address;
      ValueCategory category;
      ControlPointValue minimum, maximum; // unset: no normalizer
   } cases[] = {
       {ControlPointAddress(0x800A, 0x8018, 4), 12, Value(&ControlPointValue::SetValueFloat, -90.0f),
        Value(&ControlPointValue::SetValueFloat, 10.0f)},
       {ControlPointAddress(0x800A, 0x801B, 4), 3, Value(&ControlPointValue::SetValueBool, false),
        Value(&ControlPointValue::SetValueBool, true)},
       {ControlPointAddress(0x800A, 0x8041, 4), 79, Value(&ControlPointValue::SetValueInt64, int64(0)),
        Value(&ControlPointValue::SetValueInt64, int64(500000000))},
       {ControlPointAddress(0x800A, 0x8026, 4), 16, ControlPointValue(), ControlPointValue()},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.category);
      const ControlPointAddressInfo& row = GetAddressInfo(c.address);
      // Guards the table itself: if the address led to a row of another category, the ranges
      // compared below would mean nothing.
      ASSERT_EQ(row.GetValueCategory(), c.category);
      Message m;
      ASSERT_TRUE(row.SaveToArchive(m).IsOK());
      const Queue<ControlPointValue> vals = ArchivedValues(m);
      // An unset minimum marks a category without a normalizer. Its archive must hold the default
      // alone and its text no range, and the rest of the loop, which indexes three values, is
      // skipped.
      if (c.minimum.GetValueType() == VALUE_TYPE_UNSET)
      {
         EXPECT_EQ(vals.GetNumItems(), 1u);
         EXPECT_EQ(row.ToString().IndexOf("MinVal"), -1);
         continue;
      }
      ASSERT_EQ(vals.GetNumItems(), 3u);
      // Index 0 is the default value and is not checked here; the range begins at index 1.
      EXPECT_EQ(vals[1], c.minimum);
      EXPECT_EQ(vals[2], c.maximum);
   }
   EXPECT_NE(GetAddressInfo(ControlPointAddress(0x800A, 0x8018, 4))
                 .ToString()
                 .IndexOf("MinVal=[value(f)=-90.000000] MaxVal=[value(f)=10.000000]"),
             -1);
}

TEST(ControlPointAddressInfoTest, SetFromStringIsNotSupported)
{
   // The capture has to exist before the call, since the message is logged during SetFromString.
   LogCapture log;
   ControlPointAddressInfo info;
   EXPECT_EQ(info.SetFromString("(WinType=1)"), B_UNIMPLEMENTED);
   EXPECT_TRUE(log.Contains("ControlPointAddressInfo::SetFromString not implemented!  Can not parse [(WinType=1)]"));
   // The failed call must leave the record as it was constructed, still with the blank synthesis
   // policy.
   EXPECT_EQ(info.GetSynthesisPolicy(), CP_SYNTHESIS_POLICY_BLANK);
}
