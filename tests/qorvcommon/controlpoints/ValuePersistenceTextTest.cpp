// The persistence text of values (round trips for every kind, quoting) and the deck key strings.
#include <functional>
#include <gtest/gtest.h>

#include "qorvcommon/controlpoints/ControlPointValue.h"
#include "qorvcommon/controlpoints/ReelbankDeckKeyString.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBase.h"

using namespace corvid;
using namespace qorvcommon;

namespace value_persistence_text_test
{

// Checks the text a value is saved as and read back from, then the key strings that carry both an
// address and a value. SaveValueToString writes the payload and, when passed true, adds quoting;
// SetValueFromString needs the kind from its caller, since the text does not name it. A key string
// has address tokens before the equals sign and, after it, a kind letter followed by the payload
// text. The tokens u, f, d and t stand for numbers that the caller supplies.
constexpr int32 INPUT = 0x800A, LEVEL = 0x8018, AUX = 0x800C, REELBANK = 0x8014, DECK = 0x802B, ISOLATE = 0x8021;

ControlPointValue Bytes(std::initializer_list<uint8> bytes)
{
   // The buffer gets its full size up front, because the loop below writes through a raw pointer
   // and does not grow it.
   ByteBufferRef buf = GetByteBufferFromPool(static_cast<uint32>(bytes.size()));
   uint32 i = 0;
   for (uint8 b : bytes) buf()->GetBuffer()[i++] = b;
   ControlPointValue v;
   v.SetValueBytes(buf);
   return v;
}

// Gives the value its kind's default, then lets the callback set the payload, so that a table row
// can build a value in one expression.
ControlPointValue Make(ValueType k, const std::function<void(ControlPointValue&)>& set)
{
   ControlPointValue v;
   v.SetToDefaultForValueType(k);
   set(v);
   return v;
}

TEST(ValuePersistenceTextTest, RoundTripsByKind)
{
   struct Case
   {
      const char* what;
      ControlPointValue value;
      const char* text; // SaveValueToString(false)
   };
   // Indices count from zero in an address and from one in its text: index 3 reads "Input 4
   // Level". In the Reelbank row, indices 1 and 2 become 2 and 3 and go with the first two tokens,
   // leaving Isolate without a number.
   const Case cases[] = {
       {"bool", Make(VALUE_TYPE_BOOL, [](ControlPointValue& v) { v.SetValueBool(true); }), "true"},
       {"float", Make(VALUE_TYPE_FLOAT, [](ControlPointValue& v) { v.SetValueFloat(1.5f); }), "1.500000"},
       {"int32", Make(VALUE_TYPE_INT32, [](ControlPointValue& v) { v.SetValueInt32(-42); }), "-42"},
       {"int64", Make(VALUE_TYPE_INT64, [](ControlPointValue& v) { v.SetValueInt64(-9000000000LL); }), "-9000000000"},
       {"string", Make(VALUE_TYPE_STRING, [](ControlPointValue& v) { v.SetValueString(" two words "); }),
        " two words "},
       {"point", Make(VALUE_TYPE_POINT, [](ControlPointValue& v) { v.SetValuePoint(Point(1.5f, -2.0f)); }),
        "1.500000,-2.000000"},
       {"bytes", Bytes({0x01, 0x02, 0xAB}), "01 02 ab"},
       {"address",
        Make(VALUE_TYPE_ADDRESS, [](ControlPointValue& v) { v.SetValueAddress(ControlPointAddress(INPUT, LEVEL, 3)); }),
        "Input 4 Level"},
       {"address with an extra token counts its row's",
        Make(VALUE_TYPE_ADDRESS,
             [](ControlPointValue& v) { v.SetValueAddress(ControlPointAddress(REELBANK, DECK, ISOLATE, 1, 2)); }),
        "Reelbank 2 Deck 3 Isolate"},
       {"address without a row",
        Make(VALUE_TYPE_ADDRESS, [](ControlPointValue& v) { v.SetValueAddress(ControlPointAddress(AUX, LEVEL, 3)); }),
        "Aux 4 Level"},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      EXPECT_STREQ(c.value.SaveValueToString(false).Cstr(), c.text);
      ControlPointValue back;
      // A context set before reading shows whether SetValueFromString disturbs it.
      back.SetTimeStamp(77);
      back.SetValueFromString(c.value.SaveValueToString(false), c.value.GetValueType());
      // The table's value has no timestamp, so the comparison uses a copy that is given the same
      // 77.
      EXPECT_TRUE(back.IsDeeplyEqualTo(
          [&]
          {
             ControlPointValue expected = c.value;
             expected.SetTimeStamp(77); // the context stays as it was
             return expected;
          }()))
          << back.ToString(true).Cstr();
   }
}

TEST(ValuePersistenceTextTest, ReferenceKindsAndUnset)
{
   EXPECT_STREQ(ControlPointValue().SaveValueToString(true).Cstr(), "null");
   ControlPointValue m;
   m.SetToDefaultForValueType(VALUE_TYPE_MESSAGE);
   // Null messages, geometries and lists are saved as a zero pointer after a short prefix, while a
   // null time base or byte buffer gives an empty text.
   EXPECT_STREQ(m.SaveValueToString(false).Cstr(), "msg=0x0");
   ControlPointValue g;
   g.SetToDefaultForValueType(VALUE_TYPE_GEOMETRY);
   EXPECT_STREQ(g.SaveValueToString(false).Cstr(), "geom=0x0");
   ControlPointValue l;
   l.SetToDefaultForValueType(VALUE_TYPE_VLIST);
   EXPECT_STREQ(l.SaveValueToString(false).Cstr(), "vlist=0x0");
   ControlPointValue tb;
   tb.SetToDefaultForValueType(VALUE_TYPE_TPTB);
   EXPECT_STREQ(tb.SaveValueToString(true).Cstr(), "");
   ControlPointValue b;
   b.SetToDefaultForValueType(VALUE_TYPE_BYTES);
   EXPECT_STREQ(b.SaveValueToString(true).Cstr(), "");

   // messages come back as null references of their kind
   m.SetValueMessage(GetMessageFromPool(7));
   ControlPointValue back;
   // The saved text holds just a pointer, from which the message cannot be rebuilt, so reading
   // restores the kind and leaves the reference null.
   back.SetValueFromString(m.SaveValueToString(false), VALUE_TYPE_MESSAGE);
   EXPECT_EQ(back.GetValueType(), VALUE_TYPE_MESSAGE);
   EXPECT_EQ(back.GetValueMessage()(), nullptr);
   // 14 names no kind, so the value becomes unset whatever the text says.
   back.SetValueFromString("anything", static_cast<ValueType>(14));
   EXPECT_EQ(back.GetValueType(), VALUE_TYPE_UNSET);
}

TEST(ValuePersistenceTextTest, Quoting)
{
   // Whitespace decides whether outer quotes are added, and inner quotes are escaped either way:
   // a"b gets a backslash but no outer quotes. A tab leads to outer quotes yet is itself written
   // unchanged.
   const struct
   {
      const char* text;
      const char* quoted;
   } strings[] = {
       {"say \"hi\" now", "\"say \\\"hi\\\" now\""},
       {"a\"b", "a\\\"b"},
       {"tab\there", "\"tab\there\""},
       {"", ""},
       {"plain", "plain"},
   };
   for (const auto& s : strings)
   {
      ControlPointValue v;
      v.SetValueString(s.text);
      EXPECT_STREQ(v.SaveValueToString(true).Cstr(), s.quoted) << s.text;
   }
   // Bytes and addresses use parentheses instead of quotes, and a single byte has no space in its
   // text and so gets none.
   EXPECT_STREQ(Bytes({0x01, 0x02}).SaveValueToString(true).Cstr(), "(01 02)");
   EXPECT_STREQ(Bytes({0x0A}).SaveValueToString(true).Cstr(), "0a");
   ControlPointValue a;
   a.SetValueAddress(ControlPointAddress(INPUT, LEVEL, 3));
   EXPECT_STREQ(a.SaveValueToString(true).Cstr(), "(Input 4 Level)");
   ControlPointValue f;
   f.SetValueFloat(1.5f);
   EXPECT_STREQ(f.SaveValueToString(true).Cstr(), "1.500000"); // other kinds are never quoted
}

TEST(ValuePersistenceTextTest, ReadingTexts)
{
   // Words that are not recognised, such as "yes", read as false and do not fail, while "10"
   // counts as true.
   const struct
   {
      const char* text;
      bool expected;
   } bools[] = {{"t", true},      {"true", true}, {"TRUE", true}, {"1", true},    {"10", true},
                {"false", false}, {"0", false},   {"no", false},  {"yes", false}, {"", false}};
   for (const auto& c : bools)
   {
      ControlPointValue v;
      v.SetValueFromString(c.text, VALUE_TYPE_BOOL);
      // Passing the opposite of the expected result means that a getter echoing its argument would
      // fail.
      EXPECT_EQ(v.GetValueBool(!c.expected), c.expected) << c.text;
   }

   ControlPointValue v;
   // A missing second coordinate reads as 0.
   v.SetValueFromString("3", VALUE_TYPE_POINT);
   EXPECT_EQ(v.GetValuePoint(), Point(3, 0));
   // Outer spaces are ignored. The number is 2^32 + 1, and its low 32 bits are 1.
   v.SetValueFromString(" 4294967297 ", VALUE_TYPE_INT32);
   EXPECT_EQ(v.GetValueInt32(), 1);
   v.SetValueFromString("99999999999999999999999", VALUE_TYPE_INT32); // past 64 bits: defined, not undefined
   EXPECT_EQ(v.GetValueType(), VALUE_TYPE_INT32);
   v.SetValueFromString("x", VALUE_TYPE_FLOAT);
   EXPECT_EQ(v.GetValueFloat(), 0.0f);
   // Words that match no address give the default address, and no error is reported.
   v.SetValueFromString("no such words here", VALUE_TYPE_ADDRESS);
   EXPECT_EQ(v.GetValueAddress(), ControlPointAddress());
}

TEST(ReelbankDeckKeyStringTest, Examples)
{
   // The address and the -1 below are markers that let the failing calls show they wrote nothing.
   ControlPointAddress a(9, 9);
   ControlPointValue v;
   v.SetValueInt32(-1);

   EXPECT_EQ(ParseReelbankControlDeckKeyString("", a, v, 0, 0, 0, 0), B_BAD_ARGUMENT);
   // Without an equals sign the key is refused before either output is touched.
   EXPECT_EQ(ParseReelbankControlDeckKeyString("7 d i5", a, v, 0, 0, 2, 0), B_BAD_ARGUMENT);
   EXPECT_EQ(a, ControlPointAddress(9, 9)); // nothing changed
   EXPECT_EQ(v.GetValueInt32(), -1);

   ASSERT_TRUE(ParseReelbankControlDeckKeyString("7 d=i5", a, v, 0, 0, 2, 0).IsOK());
   // The address begins with 5, then come the literal 7 and the third supplied number, 2, which d
   // stands for.
   EXPECT_EQ(a, ControlPointAddress(5, 7, 2));
   EXPECT_EQ(v.GetValueType(), VALUE_TYPE_INT32);
   EXPECT_EQ(v.GetValueInt32(), 5);

   struct Case
   {
      const char* key;
      // With 1, 2, 3 and 4 supplied, u, f, d and t become those numbers in that order, and x packs
      // the last two as 3 * 512 + 4 = 1540.
      ControlPointAddress address;
      std::function<void(const ControlPointValue&)> check;
   };
   const Case cases[] = {
       {"u f d t x=p1.5,2", ControlPointAddress(5, 1, 2, 3, 4, 3 * 512 + 4),
        [](const ControlPointValue& r) { EXPECT_EQ(r.GetValuePoint(), Point(1.5f, 2.0f)); }},
       {"d=b", ControlPointAddress(5, 3), [](const ControlPointValue& r) { EXPECT_TRUE(r.GetValueBool(false)); }},
       {"d=b0", ControlPointAddress(5, 3), [](const ControlPointValue& r) { EXPECT_FALSE(r.GetValueBool(true)); }},
       {"d=I-9000000000", ControlPointAddress(5, 3),
        [](const ControlPointValue& r) { EXPECT_EQ(r.GetValueInt64(), -9000000000LL); }},
       {"d=sa b", ControlPointAddress(5, 3),
        [](const ControlPointValue& r) { EXPECT_STREQ(r.GetValueString().Cstr(), "a b"); }},
       {"d=a1 2", ControlPointAddress(5, 3),
        [](const ControlPointValue& r) { EXPECT_EQ(r.GetValueAddress(), ControlPointAddress(1, 2)); }},
       {"d=f2.5", ControlPointAddress(5, 3), [](const ControlPointValue& r) { EXPECT_EQ(r.GetValueFloat(), 2.5f); }},
       {"d=i4294967297", ControlPointAddress(5, 3),
        [](const ControlPointValue& r) { EXPECT_EQ(r.GetValueInt32(), 1); }},
       {"d=r", ControlPointAddress(5, 3),
        [](const ControlPointValue& r)
        {
           // ASSERT returns from this lambda alone, which is enough to keep the next line from
           // dereferencing null.
           ASSERT_NE(r.GetValueMessage()(), nullptr);
           EXPECT_EQ(r.GetValueMessage()()->what, 3u);
        }},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.key);
      ControlPointAddress addr;
      ControlPointValue value;
      ASSERT_TRUE(ParseReelbankControlDeckKeyString(c.key, addr, value, 1, 2, 3, 4).IsOK());
      EXPECT_EQ(addr, c.address);
      c.check(value);
   }

   // an unknown kind letter succeeds and leaves the value as it was; an empty value text fails after the address
   v.SetValueInt32(8);
   ASSERT_TRUE(ParseReelbankControlDeckKeyString("1=z9", a, v, 0, 0, 0, 0).IsOK());
   EXPECT_EQ(v.GetValueInt32(), 8);
   EXPECT_EQ(ParseReelbankControlDeckKeyString("4 =  ", a, v, 0, 0, 0, 0), B_BAD_ARGUMENT);
   // Unlike a missing equals sign, this failure comes after the address was written, so an error
   // status does not mean that both outputs are untouched.
   EXPECT_EQ(a, ControlPointAddress(5, 4));
   EXPECT_EQ(v.GetValueInt32(), 8);
}

} // namespace value_persistence_text_test
