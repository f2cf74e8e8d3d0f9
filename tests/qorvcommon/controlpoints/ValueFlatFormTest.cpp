// The flat form of one value: exact bytes, the reader's statuses and counts, and round trips of every kind.
#include <gtest/gtest.h>

#include "qorvcommon/controlpoints/ControlPointValue.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBasePool.h"
#include "qorvcommon/controlpoints/ValueTestSupport.h"
#include "qorvcommon/core/CoreGeometry.h"

using namespace corvid;
using namespace qorvcommon;
using namespace value_test;

namespace
{

// Checks the byte form of a single value in both directions. The header's low four bits give the
// kind, 0x10 marks a null reference and 0x40 announces a context. With 0x20 also set, the context
// is twelve bytes (timestamp, clp, subcue); without it, just the eight-byte timestamp. Flat
// supplies the written bytes, and Unflatten is then checked for its status, its consumed count and
// what it leaves in the value after a failure.
const Bytes Z8(8, 0);

// Sets the three context fields on a by-value parameter, so the value passed in keeps its own
// context.
ControlPointValue WithContext(ControlPointValue v, int64 ts, int32 clp, int16 subcue)
{
   v.SetTimeStamp(ts);
   v.SetCLP(clp);
   v.SetSubcue(subcue);
   return v;
}

TEST(ValueFlatFormTest, ExactBytes)
{
   ControlPointValue unset, unsetTs, boolTrue, floatSubcue, text("ab"), nullMsg, nullTb, address;
   unsetTs.SetTimeStamp(5);
   boolTrue.SetValueBool(true);
   floatSubcue.SetValueFloat(1.0f);
   // Zero is a real subcue, since -1 stands for none. Setting it is enough to make the whole
   // context appear, with timestamp 0 and clp -1.
   floatSubcue.SetSubcue(0);
   nullMsg.SetValueMessage(MessageRef());
   nullTb.SetValueTPTB(ConstRef<TrajectoryPlaybackTimeBase>());
   nullTb.SetTimeStamp(1);
   address.SetValueAddress(ControlPointAddress(0x8018, 3));

   const struct
   {
      const char* name;
      const ControlPointValue& value;
      // Multi-byte fields are little-endian: address token 0x8018 becomes 18 80, and 1.0f becomes
      // 00 00 80 3F. In the float row, FF FF is clp -1 and the 00 00 after it is subcue 0.
      Bytes expected;
   } cases[] = {
       {"unset", unset, {0x20}},
       {"unset with ts", unsetTs, Cat({{0x60}, LE<int64>(5), {0xFF, 0xFF, 0xFF, 0xFF}})},
       {"bool", boolTrue, {0x21, 0x01}},
       {"float with subcue", floatSubcue, Cat({{0x62}, Z8, {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F}})},
       {"string", text, {0x24, 0x61, 0x62, 0x00}},
       {"null message", nullMsg, {0x36}},
       {"null time base with ts", nullTb, Cat({{0x7C}, LE<int64>(1), {0xFF, 0xFF, 0xFF, 0xFF}})},
       {"address", address, Cat({{0x28, 0x18, 0x80, 0x03, 0x00}, Bytes(12, 0)})},
   };
   for (const auto& c : cases)
   {
      // The same literal bytes serve as the writer's expected output and the reader's input, so a
      // matching mistake in both directions cannot cancel out.
      EXPECT_EQ(Flat(c.value), c.expected) << c.name;
      ControlPointValue back;
      uint32 consumed = 0;
      EXPECT_TRUE(back.Unflatten(c.expected.data(), static_cast<uint32>(c.expected.size()), &consumed).IsOK())
          << c.name;
      EXPECT_EQ(consumed, c.expected.size()) << c.name;
      EXPECT_TRUE(back.IsDeeplyEqualTo(c.value)) << c.name;
   }
}

Ref<CoreGeometry> MakeGeometry()
{
   Message archive;
   MessageRef single = GetMessageFromPool(0);
   // EXPECT is used throughout this helper because gtest's ASSERT macros need a function that
   // returns void.
   EXPECT_TRUE(archive.AddMessage("single", single).IsOK());
   EXPECT_TRUE(single()->AddInt32("-32758 -32744", 0x003F0000).IsOK());
   EXPECT_TRUE(archive.AddInt64("c_sn", 77).IsOK());
   Ref<CoreGeometry> g(new CoreGeometry);
   EXPECT_TRUE(g()->SetFromArchive(archive).IsOK());
   return g;
}

TEST(ValueFlatFormTest, EveryKindRoundTrips)
{
   // One slot per kind, indexed by the kind's number. The unset slot is never assigned, so it goes
   // through the loop as a default-constructed value.
   std::vector<ControlPointValue> values(NUM_VALUE_TYPES);
   values[VALUE_TYPE_BOOL].SetValueBool(false);
   values[VALUE_TYPE_FLOAT].SetValueFloat(-2.25f);
   values[VALUE_TYPE_INT32].SetValueInt32(-70000);
   values[VALUE_TYPE_STRING].SetValueString("a longer string than eight bytes");
   values[VALUE_TYPE_POINT].SetValuePoint(Point(1.5f, -3.0f));
   MessageRef msg = GetMessageFromPool('test');
   ASSERT_TRUE(msg.IsValid());
   ASSERT_TRUE(msg()->AddString("name", "x").IsOK());
   values[VALUE_TYPE_MESSAGE].SetValueMessage(msg);
   values[VALUE_TYPE_GEOMETRY].SetValueCoreGeometry(MakeGeometry());
   values[VALUE_TYPE_ADDRESS].SetValueAddress(ControlPointAddress(0x800A, 0x8018, 3, 4));
   // Minus 2^40 does not fit in 32 bits, so a payload cut to an int32 would show up.
   values[VALUE_TYPE_INT64].SetValueInt64(-(int64(1) << 40));
   // Equal entries, an entry with its own timestamp and a repeat index put duplicates, nested
   // contexts and list-level state through the round trip.
   Ref<ListValueSet> list(new ListValueSet(Int32Value(1), Int32Value(1), FloatValue(2.0f, 9)));
   list()->SetRepeatIndex(0);
   values[VALUE_TYPE_VLIST].SetValueVList(list);
   // The length is passed explicitly because the data starts with a zero byte, which would end a C
   // string at once.
   values[VALUE_TYPE_BYTES].SetValueBytes(
       GetByteBufferFromPool(5, reinterpret_cast<const uint8*>("\x00\x01\x02\x03\x04")));
   TrajectoryPlaybackTimeBase tb;
   tb.SetTrajectoryID(12);
   tb.SetRate(-0.5f);
   values[VALUE_TYPE_TPTB].SetValueTPTB(GetTrajectoryPlaybackTimeBaseFromPool(tb));

   for (uint32 withContext = 0; withContext < 2; withContext++)
      for (uint32 k = 0; k < NUM_VALUE_TYPES; k++)
      {
         const ControlPointValue v = withContext ? WithContext(values[k], -77, 12, 4) : values[k];
         const Bytes flat = Flat(v);
         ASSERT_FALSE(flat.empty());
         // An int32, kind 3, starts with 0x23 without a context and 0x63 with one; masking with
         // 0x0F gives 3 for both.
         EXPECT_EQ(flat[0] & 0x0F, static_cast<int>(k));
         EXPECT_EQ((flat[0] & 0x40) != 0, withContext == 1);
         ControlPointValue back;
         uint32 consumed = 0;
         ASSERT_TRUE(back.Unflatten(flat.data(), static_cast<uint32>(flat.size()), &consumed).IsOK()) << "kind " << k;
         EXPECT_EQ(consumed, flat.size()) << "kind " << k;
         EXPECT_TRUE(back.IsDeeplyEqualTo(v)) << "kind " << k << ": " << back.ToString(true).Cstr();
         // Writing the value again catches a difference that the deep comparison might not look
         // at.
         EXPECT_EQ(Flat(back), flat) << "kind " << k;
      }
   // One header byte, a four-byte length and an 80-byte body.
   EXPECT_EQ(values[VALUE_TYPE_TPTB].FlattenedSize(), 1u + 4u + 80u);
}

TEST(ValueFlatFormTest, ReaderOfContexts)
{
   // 0x62 with fewer than 12 context bytes: B_BAD_DATA, count left alone, value unchanged.
   const Bytes shortContext = {0x62, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
   ControlPointValue v = Int32Value(7, 3);
   // 999 is a marker: finding it unchanged shows that a short context returns without writing the
   // count.
   uint32 consumed = 999;
   EXPECT_EQ(v.Unflatten(shortContext.data(), static_cast<uint32>(shortContext.size()), &consumed), B_BAD_DATA);
   EXPECT_EQ(consumed, 999u);
   EXPECT_TRUE(v.IsDeeplyEqualTo(Int32Value(7, 3)));

   // The ts-only context of header 0x40 | kind.
   const Bytes tsOnly = Cat({{0x42}, LE<int64>(1234), LE<float32>(2.5f)});
   EXPECT_TRUE(v.Unflatten(tsOnly.data(), static_cast<uint32>(tsOnly.size()), &consumed).IsOK());
   // One header byte, eight of timestamp and four of float.
   EXPECT_EQ(consumed, 13u);
   EXPECT_EQ(v.GetValueFloat(), 2.5f);
   EXPECT_EQ(v.GetTimeStamp(), 1234);
   EXPECT_EQ(v.GetCLP(), -1);
   EXPECT_EQ(v.GetSubcue(), -1);

   // The header promises an eight-byte timestamp, but seven bytes follow.
   const Bytes tsOnlyShort = {0x42, 1, 2, 3, 4, 5, 6, 7};
   EXPECT_EQ(v.Unflatten(tsOnlyShort.data(), static_cast<uint32>(tsOnlyShort.size())), B_BAD_DATA);

   // clp clamping.
   const struct
   {
      int16 stored;
      int32 expected;
   } clps[] = {{-5, -1}, {-1, -1}, {0, 0}, {4094, 4094}, {5000, 4094}};
   for (const auto& c : clps)
   {
      // Header 0x60 is an unset value with a full context, so no payload follows and the clp can
      // be checked alone. A stored 5000 comes back as 4094, and -5 as -1.
      const Bytes b = Cat({{0x60}, LE<int64>(0), LE<int16>(c.stored), LE<int16>(-1)});
      ASSERT_TRUE(v.Unflatten(b.data(), static_cast<uint32>(b.size())).IsOK());
      EXPECT_EQ(v.GetCLP(), c.expected) << c.stored;
      EXPECT_EQ(v.GetValueType(), VALUE_TYPE_UNSET);
   }
}

TEST(ValueFlatFormTest, FailedPayloadKeepsKindAndPayloadButTakesTheContext)
{
   ControlPointValue v = Int32Value(7);
   const Bytes noBytes;
   uint32 consumed = 999;
   EXPECT_EQ(v.Unflatten(noBytes.data(), 0, &consumed), B_ERROR);
   // Empty input does write the count, as 0, whereas a short context leaves it alone.
   EXPECT_EQ(consumed, 0u);

   const Bytes shortFloat = {0x22, 0, 0, 0};
   EXPECT_EQ(v.Unflatten(shortFloat.data(), 4, &consumed), B_ERROR);
   // Only the header counts as consumed; the three bytes of the incomplete float do not.
   EXPECT_EQ(consumed, 1u);
   EXPECT_EQ(v.GetValueInt32(), 7);

   const Bytes ctxShortFloat = Cat({{0x62}, LE<int64>(9), LE<int16>(-1), LE<int16>(-1), {0, 0}});
   EXPECT_EQ(v.Unflatten(ctxShortFloat.data(), static_cast<uint32>(ctxShortFloat.size()), &consumed), B_ERROR);
   // The header and the twelve context bytes were read before the payload failed.
   EXPECT_EQ(consumed, 13u);
   EXPECT_EQ(v.GetValueInt32(), 7);
   // The context is stored before the payload is read, so after this error the value pairs its old
   // payload, 7, with the new timestamp. A caller cannot treat a failed read as having changed
   // nothing.
   EXPECT_EQ(v.GetTimeStamp(), 9);

   // These numbers fit in the header's four kind bits but name no kind, so 0x2D to 0x2F are
   // refused even with bytes to spare.
   for (uint8 kind = 13; kind <= 15; kind++)
   {
      const Bytes b = {static_cast<uint8>(0x20 | kind), 0, 0, 0, 0};
      EXPECT_EQ(v.Unflatten(b.data(), static_cast<uint32>(b.size())), B_ERROR) << int(kind);
   }
}

// Payloads whose declared or terminated length runs past the bytes are refused, and the count never runs past them.
TEST(ValueFlatFormTest, TruncatedPayloadsAreBadData)
{
   const struct
   {
      const char* name;
      // The last row declares the largest 32-bit length. Adding the 17 bytes before its payload in
      // 32-bit arithmetic would wrap to 16, which is less than the 18 bytes present, so a bounds
      // check must not add that way.
      Bytes bytes;
   } cases[] = {
       {"string without its NUL", {0x24, 'a', 'b'}},
       {"empty string payload", {0x24}},
       {"vlist longer than the bytes", Cat({{0x2A}, LE<uint32>(100), Bytes(5, 0)})},
       {"bytes longer than the bytes", Cat({{0x2B}, LE<uint32>(10), {1, 2}})},
       {"time base longer than the bytes", Cat({{0x2C}, LE<uint32>(80), Bytes(10, 0)})},
       {"with context", Cat({{0x6B}, LE<int64>(1), LE<int16>(-1), LE<int16>(-1), LE<uint32>(0xFFFFFFFF), {7}})},
   };
   for (const auto& c : cases)
   {
      ControlPointValue v = Int32Value(4);
      uint32 consumed = 0;
      // A short string or a declared length past the end gives B_BAD_DATA, while a short float
      // gives B_ERROR.
      EXPECT_EQ(v.Unflatten(c.bytes.data(), static_cast<uint32>(c.bytes.size()), &consumed), B_BAD_DATA) << c.name;
      EXPECT_LE(consumed, c.bytes.size()) << c.name;
      EXPECT_EQ(v.GetValueInt32(), 4) << c.name;
   }
}

TEST(ValueFlatFormTest, NullReferenceForms)
{
   // The 0x10 flag, or no bytes at all after the header, give a null reference of the kind.
   const Bytes cases[] = {{0x36}, {0x26}, {0x37}, {0x27}, {0x3A}, {0x2A, 1, 2}, {0x3B}, {0x2B}, {0x3C}, {0x2C, 0}};
   for (const Bytes& b : cases)
   {
      ControlPointValue v;
      uint32 consumed = 0;
      ASSERT_TRUE(v.Unflatten(b.data(), static_cast<uint32>(b.size()), &consumed).IsOK()) << int(b[0]);
      EXPECT_EQ(v.GetValueType(), static_cast<ValueType>(b[0] & 0x0F));
      EXPECT_TRUE(v.IsDefaultValue());
      EXPECT_EQ(consumed, 1u);
   }
}

// A value list inside a value inside a value list..., nested deeper than the readers accept.
Bytes NestedVList(uint32 depth)
{
   Bytes inner = {0x23, 1, 0, 0, 0}; // int32 1
   // Builds from the inside out. Each level puts 12 bytes of list fields and a 5-byte header and
   // length around the previous bytes, so 20 levels take 5 + 20 * 17 = 345 bytes.
   for (uint32 i = 0; i < depth; i++)
   {
      const Bytes list = Cat({LE<int32>(-1), LE<int32>(-1), LE<uint32>(1), inner});
      inner = Cat({{0x2A}, LE<uint32>(static_cast<uint32>(list.size())), list});
   }
   return inner;
}

TEST(ValueFlatFormTest, DeepNestingIsRefused)
{
   ControlPointValue v;
   // Twenty levels must be accepted and 200 refused; the exact limit between them is not fixed
   // here.
   const Bytes ok = NestedVList(20);
   ASSERT_TRUE(v.Unflatten(ok.data(), static_cast<uint32>(ok.size())).IsOK());
   EXPECT_EQ(Flat(v), ok);

   const Bytes deep = NestedVList(200);
   EXPECT_TRUE(v.Unflatten(deep.data(), static_cast<uint32>(deep.size())).IsError());
   // v still holds the list from the accepted read, so this shows that the refused one did not
   // reset it.
   EXPECT_EQ(v.GetValueType(), VALUE_TYPE_VLIST) << "the value read before keeps its kind";
}

TEST(ValueFlatFormTest, TravelsInMessageFields)
{
   EXPECT_EQ(ControlPointValue::TypeCode(), 0x63707676u);
   ControlPointValue v = WithContext(FloatValue(0.25f), 55, 3, 1);
   Message m;
   ASSERT_TRUE(m.AddFlat("eq_v", v).IsOK());
   ControlPointValue back;
   ASSERT_TRUE(m.FindFlat("eq_v", 0, back).IsOK());
   EXPECT_TRUE(back.IsDeeplyEqualTo(v));

   // And through the message's own flat form.
   Bytes flat(m.FlattenedSize());
   // Flatten gets a bare pointer and no size, so the buffer has to be sized from FlattenedSize
   // beforehand.
   m.Flatten(flat.data());
   Message again;
   ASSERT_TRUE(again.Unflatten(flat.data(), static_cast<uint32>(flat.size())).IsOK());
   ControlPointValue back2;
   ASSERT_TRUE(again.FindFlat("eq_v", 0, back2).IsOK());
   EXPECT_TRUE(back2.IsDeeplyEqualTo(v));
}

} // namespace
