// The interface's defaults (archive of the data type key, checksum, category test) and the channel-number
// normalizer.
#include <gtest/gtest.h>

#include "qorvcommon/norm/ChannelSendNormalizer.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

ControlPointValue Text(const char* s)
{
   ControlPointValue v;
   v.SetValueString(s);
   return v;
}

} // namespace

// Two archives drive this test: m, saved without a key, and k, saved with key 0. Both are loaded
// into a normalizer that held key 7, so every load has to replace the old key.
TEST(NormalizerInterfaceTest, DataTypeKeyArchive)
{
   ChannelSendNormalizer n(64);
   EXPECT_EQ(n.GetDataTypeKey(), -1);
   EXPECT_TRUE(n.AcceptsDataTypeKey(-1));
   // The checksum with key -1 is one below the type code in unsigned arithmetic, so a type code of
   // 0 would give 4294967295.
   EXPECT_EQ(n.CalculateChecksum(), n.TypeCode() - 1u); // wraps

   // The 1234 must be overwritten, which shows that saving sets the what code itself.
   Message m(1234);
   ASSERT_TRUE(n.SaveToArchive(m).IsOK());
   EXPECT_EQ(m.what, 0u);
   EXPECT_FALSE(m.HasNames()); // key -1: no "_dtk"

   // Key 0 is a real key and must be written; only a negative key means that there is none.
   ChannelSendNormalizer keyed(64);
   keyed.SetDataTypeKey(0);
   Message k;
   ASSERT_TRUE(keyed.SaveToArchive(k).IsOK());
   // Starts at -5, which is neither 0 nor -1, so the 0 below can only come from the archive.
   int32 key = -5;
   ASSERT_TRUE(k.FindInt32("_dtk", 0, key).IsOK());
   EXPECT_EQ(key, 0);
   EXPECT_FALSE(keyed.AcceptsDataTypeKey(-1));
   EXPECT_TRUE(keyed.AcceptsDataTypeKey(0));

   ChannelSendNormalizer back(64);
   back.SetDataTypeKey(7);
   ASSERT_TRUE(back.SetFromArchive(k).IsOK());
   EXPECT_EQ(back.GetDataTypeKey(), 0);
   ASSERT_TRUE(back.SetFromArchive(m).IsOK()); // absent: -1
   EXPECT_EQ(back.GetDataTypeKey(), -1);

   // A key field of the wrong type counts as absent: the load succeeds and gives -1, neither 12
   // nor the old 7.
   Message wrongType;
   (void)wrongType.AddString("_dtk", "12");
   back.SetDataTypeKey(7);
   ASSERT_TRUE(back.SetFromArchive(wrongType).IsOK());
   EXPECT_EQ(back.GetDataTypeKey(), -1);

   Message negative;
   (void)negative.AddInt32("_dtk", -7);
   ASSERT_TRUE(back.SetFromArchive(negative).IsOK());
   EXPECT_EQ(back.GetDataTypeKey(), -1);

   // A foreign what code is refused before the key is touched, so 7 survives the failed load.
   Message otherClass(0x6E6F726D);
   (void)otherClass.AddInt32("_dtk", 3);
   back.SetDataTypeKey(7);
   EXPECT_EQ(back.SetFromArchive(otherClass), B_TYPE_MISMATCH);
   EXPECT_EQ(back.GetDataTypeKey(), 7);

   String entry("1");
   EXPECT_EQ(n.FilterInputCharacter(entry, "2"), B_UNIMPLEMENTED);
   Queue<ControlPointValue> q;
   EXPECT_EQ(n.EnumerateDenormalizedValueSequence(5, q), B_UNIMPLEMENTED);
   EXPECT_TRUE(q.IsEmpty());
}

TEST(NormalizerInterfaceTest, ChannelSendNormalizerParsesAndClamps)
{
   const ChannelSendNormalizer n(64);
   // Parsing skips leading white space, stops at the first other character and clamps to 0..64,
   // both ends included. 4294967297 is 2^32 + 1: cut to 32 bits it would become channel 1, but it
   // has to clamp to 64.
   const struct
   {
      const char* text;
      int32 channel;
   } cases[] = {
       {"70", 64}, {"-3", 0},     {"abc", 0},         {" 12a", 12},       {"+7", 7},
       {"", 0},    {"\t 33", 33}, {"4294967297", 64}, {"-4294967297", 0}, {"99999999999999999999999", 64},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.text);
      const ControlPointValue v = n.DenormalizeValue(Text(c.text), NormFlags());
      ASSERT_EQ(v.GetValueType(), VALUE_TYPE_INT32);
      EXPECT_EQ(v.GetValueInt32(), c.channel);
   }
   // A float is not converted, so 12.0 gives channel 0. The -1 default tells a real int32 0 from a
   // result of another type.
   ControlPointValue notText;
   notText.SetValueFloat(12.0f);
   EXPECT_EQ(n.DenormalizeValue(notText, NormFlags()).GetValueInt32(-1), 0);

   ControlPointValue five;
   five.SetValueInt32(5);
   EXPECT_STREQ(n.NormalizeValue(five, NormFlags()).GetValueString().Cstr(), "5");
   EXPECT_STREQ(n.NormalizeValue(notText, NormFlags()).GetValueString().Cstr(), "0");

   // n is a local object, so this ref must not own it. The clone is a separate object that keeps
   // the concrete class and the channel limit.
   const ConstRef<IControlPointValueNormalizer> clone = ConstRef<IControlPointValueNormalizer>(&n, false).Clone();
   ASSERT_TRUE(clone());
   EXPECT_EQ(dynamic_cast<const ChannelSendNormalizer*>(clone())->GetMaxChannel(), 64);
}
