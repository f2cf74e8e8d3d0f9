// Order, negation, absolute value, compound arithmetic, conversion between kinds and interpolation of values.
#include <cfloat>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "qorvcommon/controlpoints/ControlPointValue.h"
#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBase.h"

using namespace corvid;
using namespace qorvcommon;

namespace value_arithmetic_test
{

// These short builders keep the tables below readable. Each returns a fresh value of one kind.
ControlPointValue B(bool b)
{
   ControlPointValue v;
   v.SetValueBool(b);
   return v;
}
// The time stamp is context, not part of the value: == ignores it, while IsDeeplyEqualTo compares
// it as well. Interpolation uses it as the position of the value on the path.
ControlPointValue F(float32 f, int64 ts = 0)
{
   ControlPointValue v;
   v.SetValueFloat(f);
   v.SetTimeStamp(ts);
   return v;
}
ControlPointValue I(int32 i, int64 ts = 0)
{
   ControlPointValue v;
   v.SetValueInt32(i);
   v.SetTimeStamp(ts);
   return v;
}
// Takes no time stamp; a test that needs one sets it on the result afterwards.
ControlPointValue L(int64 i)
{
   ControlPointValue v;
   v.SetValueInt64(i);
   return v;
}
ControlPointValue S(const char* s)
{
   ControlPointValue v;
   v.SetValueString(s);
   return v;
}
ControlPointValue P(float32 x, float32 y)
{
   ControlPointValue v;
   v.SetValuePoint(Point(x, y));
   return v;
}
// Tokens left out are 0. A token is kept as a signed 16-bit number, so 0x8018 becomes -32744,
// which matters for ordering and for arithmetic.
ControlPointValue A(int32 t0, int32 t1 = 0, int32 t2 = 0)
{
   ControlPointValue v;
   v.SetValueAddress(ControlPointAddress(t0, t1, t2));
   return v;
}
// Every byte is written, because the contents of a pooled buffer should not be relied on. Byte i
// holds the low eight bits of i, so the hex text of the buffer can be predicted. With n = 0 the
// loop does not run.
ControlPointValue Bytes(uint32 n)
{
   ByteBufferRef buf = GetByteBufferFromPool(n);
   for (uint32 i = 0; i < n; i++) buf()->GetBuffer()[i] = static_cast<uint8>(i);
   ControlPointValue v;
   v.SetValueBytes(buf);
   return v;
}
// Keeps the order of the arguments, which interpolation depends on: neighbours in the list form
// the sections of a path.
ControlPointValue VList(std::initializer_list<ControlPointValue> values)
{
   Ref<ListValueSet> list(new ListValueSet());
   for (const ControlPointValue& x : values) EXPECT_TRUE(list()->GetValues().AddTail(x).IsOK());
   ControlPointValue v;
   v.SetValueVList(list);
   return v;
}

// The kind decides first and the payload only within one kind, so F(1e30f) comes before I(-5). An
// unset value comes before a bool.
TEST(ValueOrderTest, KindsThenPayloads)
{
   const ControlPointValue unset;
   EXPECT_TRUE(unset < B(false));
   EXPECT_FALSE(unset < ControlPointValue());
   EXPECT_TRUE(B(true) < F(-1000.0f)); // every bool before every float
   EXPECT_TRUE(F(1e30f) < I(-5));
   EXPECT_TRUE(B(false) < B(true));
   EXPECT_FALSE(B(true) < B(true));
   // Digits inside a string compare as numbers, so 2 comes before 10. A plain comparison by
   // character would place "ch10" first.
   EXPECT_TRUE(S("ch2") < S("ch10"));
   EXPECT_TRUE(S("ch10") > S("ch2"));
   // Points are ordered by length alone: (3, 4) and (5, 0) both have length 5, so neither is less
   // although they are not equal. Code that sorts must not take this for equality.
   EXPECT_FALSE(P(3, 4) < P(5, 0)); // same distance from the origin
   EXPECT_FALSE(P(3, 4) > P(5, 0));
   EXPECT_TRUE(P(1, 1) < P(0, 2));
   EXPECT_TRUE(A(0x8018, 3) < A(0x8018, 4));
   EXPECT_TRUE(A(0x8018, 30) < A(5)); // signed tokens: a category token is negative
   EXPECT_TRUE(L(-1) < L(0));
   const float32 nan = std::numeric_limits<float32>::quiet_NaN();
   // NaN is neither less nor greater than another float. The same rule holds as in float
   // comparison, so a NaN has no defined place in a sorted sequence.
   EXPECT_FALSE(F(nan) < F(1.0f));
   EXPECT_FALSE(F(nan) > F(1.0f));
   const ControlPointValue v = I(3);
   EXPECT_FALSE(v < v);
   ControlPointValue nullMessage;
   // The default of this kind holds no message object. It must sort before a real message without
   // the missing object being read.
   nullMessage.SetToDefaultForValueType(VALUE_TYPE_MESSAGE);
   ControlPointValue message;
   message.SetValueMessage(GetMessageFromPool(1));
   EXPECT_TRUE(nullMessage < message);
}

TEST(ValueArithmeticTest, NegationAndAbsoluteValue)
{
   // INT32_MIN has no positive counterpart in 32 bits: its negation, 2^31, wraps back to
   // INT32_MIN. The absolute value therefore stays negative, and callers cannot assume a result of
   // 0 or more.
   EXPECT_EQ((-I(INT32_MIN)).GetValueInt32(), INT32_MIN);
   EXPECT_EQ(I(INT32_MIN).AbsoluteValue().GetValueInt32(), INT32_MIN);
   EXPECT_EQ(I(-4).AbsoluteValue().GetValueInt32(), 4);
   EXPECT_EQ((-L(INT64_MIN)).GetValueInt64(), INT64_MIN);
   EXPECT_EQ(L(-9).AbsoluteValue().GetValueInt64(), 9);
   const ControlPointValue negZero = F(-0.0f).AbsoluteValue();
   // -0.0 is not less than 0, so it is left alone and keeps its sign bit. std::fabs would clear
   // it.
   EXPECT_TRUE(std::signbit(negZero.GetValueFloat()));
   EXPECT_EQ(F(-2.5f).AbsoluteValue().GetValueFloat(), 2.5f);
   EXPECT_EQ((-P(1, -2)).GetValuePoint(), Point(-1, 2));
   EXPECT_EQ(P(-1, -2).AbsoluteValue().GetValuePoint(), Point(1, 2));

   // The time stamp 7 is there to be lost; without it the context check below would prove nothing.
   const ControlPointValue negFloat = -F(1.5f, 7);
   EXPECT_EQ(negFloat.GetValueFloat(), -1.5f);
   EXPECT_FALSE(negFloat.HasContextInfo()); // numeric kinds lose their context
   ControlPointValue s = S("x");
   s.SetTimeStamp(9);
   EXPECT_TRUE((-s).IsDeeplyEqualTo(s)); // others are copied, context included
}

// Operands of different kinds, and operators without meaning for a kind, leave the left side as it
// was. Integers wrap on overflow, and integer division by 0 gives 0.
TEST(ValueArithmeticTest, CompoundOperators)
{
   struct Case
   {
      const char* what;
      ControlPointValue a;
      char op;
      ControlPointValue b;
      // Addresses are calculated token by token: (0x8018, 8, 9) / (1, 0, 3) gives 0x8018, then 0
      // for the zero divisor, then 3. Products keep the low 16 bits, so 0x100 * 0x100 = 0x10000
      // becomes 0. Subtracting a string removes its last occurrence only: "abcab" - "ab" is "abc".
      ControlPointValue expected;
   };
   const Case cases[] = {
       {"float + int32 unchanged", F(1.0f), '+', I(2), F(1.0f)},
       {"string append", S("ab"), '+', S("cd"), S("abcd")},
       {"string remove last", S("abcab"), '-', S("ab"), S("abc")},
       {"string remove all", S("ab"), '-', S("ab"), S("")},
       {"string product unchanged", S("ab"), '*', S("ab"), S("ab")},
       {"int32 wraps", I(INT32_MAX), '+', I(1), I(INT32_MIN)},
       {"int32 product wraps", I(0x10000), '*', I(0x10000), I(0)},
       {"int32 by 0", I(7), '/', I(0), I(0)},
       {"int32 truncates", I(-7), '/', I(2), I(-3)},
       {"int32 min by -1", I(INT32_MIN), '/', I(-1), I(INT32_MIN)},
       {"int64 min by -1", L(INT64_MIN), '/', L(-1), L(INT64_MIN)},
       {"int64 by 0", L(5), '/', L(0), L(0)},
       {"int64 difference", L(5), '-', L(7), L(-2)},
       {"bool or", B(false), '+', B(true), B(true)},
       {"bool minus", B(true), '-', B(true), B(false)},
       {"bool and", B(true), '*', B(false), B(false)},
       {"bool division unchanged", B(true), '/', B(false), B(true)},
       {"point per coordinate", P(1, 2), '*', P(3, 4), P(3, 8)},
       {"address sum", A(0x8018, 3), '+', A(0, 5), A(0x8018, 8)},
       {"address quotient", A(0x8018, 8), '/', A(1, 2), A(0x8018, 4)},
       {"address zero divisor", A(0x8018, 8, 9), '/', A(1, 0, 3), A(0x8018, 0, 3)},
       {"address min by -1", A(-32768), '/', A(-1), A(-32768)},
       {"address product low bits", A(0x100), '*', A(0x100), A(0)},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      ControlPointValue v = c.a;
      // Set on the left side only. Since == ignores time stamps, the result can still be compared
      // with the table, and the stamp gets its own check at the end of the loop.
      v.SetTimeStamp(11);
      switch (c.op)
      {
      case '+':
         v += c.b;
         break;
      case '-':
         v -= c.b;
         break;
      case '*':
         v *= c.b;
         break;
      // Any character other than '+', '-' or '*' is taken as division, so a typing error in the
      // table would silently divide.
      default:
         v /= c.b;
         break;
      }
      EXPECT_EQ(v, c.expected) << v.ToString().Cstr();
      EXPECT_EQ(v.GetTimeStamp(), 11); // the context stays
   }
   ControlPointValue inf = F(1.0f);
   // Floats follow IEEE rules, so 1 / 0 is infinity, unlike the integer kinds, where it is 0.
   inf /= F(0.0f);
   EXPECT_TRUE(std::isinf(inf.GetValueFloat()));
}

// Conversion never fails: where a source has no sensible counterpart, the result is a default such
// as 0, false, an empty string or an empty address.
TEST(ValueCoercionTest, Table)
{
   struct Case
   {
      const char* what;
      ControlPointValue from;
      ValueType to;
      ControlPointValue expected;
   };
   // Built ahead of the table because it takes several steps. The local time base is copied into a
   // new object owned by the reference, so the value stays valid after the block ends.
   ControlPointValue tbExplicit;
   {
      TrajectoryPlaybackTimeBase tb;
      tb.SetExplicitPoint(Point(2, 3));
      tbExplicit.SetValueTPTB(ConstRef<TrajectoryPlaybackTimeBase>(new TrajectoryPlaybackTimeBase(tb)));
   }
   ControlPointValue tbNull;
   // The kind is set but there is no time base behind it, so the conversions have to cope with a
   // null reference.
   tbNull.SetToDefaultForValueType(VALUE_TYPE_TPTB);
   // Floats round to the nearest integer with halves going away from zero, so -2.5 becomes -3.
   // Integers are cut to their low bits instead: "4294967297" is 2^32 + 1 and becomes 1, and
   // 0x100000005 becomes 5. A point is converted to a number or bool through its x alone, so
   // (-1.5, 2) becomes -2 and (0.4, 9) becomes false.
   const Case cases[] = {
       {"float 2.5 to int32", F(2.5f), VALUE_TYPE_INT32, I(3)},
       {"float -2.5 to int32", F(-2.5f), VALUE_TYPE_INT32, I(-3)},
       {"float 0.49 to int32", F(0.49f), VALUE_TYPE_INT32, I(0)},
       {"float 2.5 to int64", F(2.5f), VALUE_TYPE_INT64, L(3)},
       {"float NaN to int32", F(std::numeric_limits<float32>::quiet_NaN()), VALUE_TYPE_INT32, I(0)},
       {"float 1e20 to int32 saturates", F(1e20f), VALUE_TYPE_INT32, I(INT32_MAX)},
       {"float 0.5 to bool", F(0.5f), VALUE_TYPE_BOOL, B(true)},
       {"float 0.1 to string", F(0.1f), VALUE_TYPE_STRING, S("0.1")},
       {"float 100 to string", F(100.0f), VALUE_TYPE_STRING, S("100")},
       {"float to point", F(1.5f), VALUE_TYPE_POINT, P(1.5f, 0)},
       {"string yes to bool", S("yes"), VALUE_TYPE_BOOL, B(true)},
       {"string maybe to bool", S("maybe"), VALUE_TYPE_BOOL, B(false)},
       {"string to int32 truncates", S("4294967297"), VALUE_TYPE_INT32, I(1)},
       {"string to int64", S("-9000000000"), VALUE_TYPE_INT64, L(-9000000000LL)},
       {"string to float", S("2.25"), VALUE_TYPE_FLOAT, F(2.25f)},
       {"string to point", S("1.5, 2"), VALUE_TYPE_POINT, P(1.5f, 2)},
       {"string one number to point", S("3"), VALUE_TYPE_POINT, P(3, 0)},
       {"point to bool", P(0.4f, 9), VALUE_TYPE_BOOL, B(false)},
       {"point to string", P(1.5f, 2), VALUE_TYPE_STRING, S("1.5,2")},
       {"point to int32", P(-1.5f, 2), VALUE_TYPE_INT32, I(-2)},
       {"address [0, 5] to bool", A(0, 5), VALUE_TYPE_BOOL, B(false)},
       {"address to float", A(0x800A), VALUE_TYPE_FLOAT, F(0.0f)},
       {"bool to string", B(true), VALUE_TYPE_STRING, S("true")},
       {"bool to point", B(true), VALUE_TYPE_POINT, P(1, 0)},
       {"int32 to string", I(-12), VALUE_TYPE_STRING, S("-12")},
       {"int32 to int64", I(-12), VALUE_TYPE_INT64, L(-12)},
       {"int64 to int32 low bits", L(0x100000005LL), VALUE_TYPE_INT32, I(5)},
       {"int64 to string", L(-9000000000LL), VALUE_TYPE_STRING, S("-9000000000")},
       {"bytes to point", Bytes(3), VALUE_TYPE_POINT, P(-1, 0)},
       {"bytes to bool", Bytes(0), VALUE_TYPE_BOOL, B(true)},
       {"bytes to string", Bytes(3), VALUE_TYPE_STRING, S("00 01 02")},
       {"unset to int32", ControlPointValue(), VALUE_TYPE_INT32, I(0)},
       {"vlist first value to float", VList({I(4), I(9)}), VALUE_TYPE_FLOAT, F(4.0f)},
       {"empty vlist to float", VList({}), VALUE_TYPE_FLOAT, F(0.0f)},
       {"time base explicit point", tbExplicit, VALUE_TYPE_POINT, P(2, 3)},
       {"time base explicit to bool", tbExplicit, VALUE_TYPE_BOOL, B(true)},
       {"null time base to bool", tbNull, VALUE_TYPE_BOOL, B(false)},
       {"null time base to string", tbNull, VALUE_TYPE_STRING, S("")},
       {"float to address", F(3.0f), VALUE_TYPE_ADDRESS, A(0)},
       {"int32 to unset", I(3), VALUE_TYPE_UNSET, ControlPointValue()},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      const ControlPointValue r = c.from.CoercedToType(c.to);
      EXPECT_EQ(r, c.expected) << r.ToString().Cstr();
      // Every row changes the kind, which drops the context. Only a conversion to the same kind
      // keeps it, as checked further down.
      EXPECT_FALSE(r.HasContextInfo());
   }

   // 200 bytes print only the first 128
   const String hex = Bytes(200).CoercedToType(VALUE_TYPE_STRING).GetValueString();
   // Each byte takes two digits and there is a space between bytes, so 128 bytes make 128 * 3 - 1
   // = 383 characters. The last byte printed has index 127, hence "7f".
   EXPECT_EQ(hex.Length(), 128u * 3u - 1u);
   EXPECT_TRUE(hex.EndsWith("7f"));
   // the same kind is a copy with its context
   const ControlPointValue same = I(4, 99).CoercedToType(VALUE_TYPE_INT32);
   EXPECT_EQ(same.GetTimeStamp(), 99);
   // address to text: one-based display form
   EXPECT_STREQ(A(0x800A, 0x8018, 3).CoercedToType(VALUE_TYPE_STRING).GetValueString().Cstr(),
                ControlPointAddress(0x800A, 0x8018, 3).ToUserFriendly(-1).ToString(true, nullptr).Cstr());
   // any other kind to a list: a new list of that one value, context included
   const ControlPointValue list = I(4, 5).CoercedToType(VALUE_TYPE_VLIST);
   // Has to stop the test on failure, because the lines after it use the pointer.
   ASSERT_NE(list.GetValueVList()(), nullptr);
   ASSERT_EQ(list.GetValueVList()()->GetValues().GetNumItems(), 1u);
   EXPECT_TRUE(list.GetValueVList()()->GetValues().Head().IsDeeplyEqualTo(I(4, 5)));
}

// Normalized form: raw / 10.
class TenthNormalizer : public IControlPointValueNormalizer
{
public:
   uint32 TypeCode() const override { return 0; }
   DECLARE_STANDARD_CLONE_METHOD(TenthNormalizer);
   // This and DenormalizeValue must be exact opposites, because interpolation normalizes both
   // ends, mixes them and converts the result back. The flags have no influence.
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags) const override
   {
      return F(raw.GetValueFloat() / 10.0f);
   }
   ControlPointValue DenormalizeValue(const ControlPointValue& n, NormFlags) const override
   {
      return F(n.GetValueFloat() * 10.0f);
   }
};

// A path is a list ordered by time stamp. Between two neighbours the result is prev + (next -
// prev) * (at - prev time) / (next time - prev time); before the first and after the last value,
// the nearest one is held.
TEST(ValueInterpolationTest, AlongAPath)
{
   const ControlPointValue path = VList({F(0.0f, 100), F(10.0f, 200)});
   const struct
   {
      int64 at;
      float32 expected;
      // True up to and including the last time stamp, and false only after it: 200 already gives
      // the final 10 but still reports a change, while 250 does not.
      bool stillChanging;
   } cases[] = {{150, 5.0f, true}, {50, 0.0f, true}, {100, 0.0f, true}, {200, 10.0f, true}, {250, 10.0f, false}};
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.at);
      // Starts as the opposite of what is expected, so a call that does not write the flag fails.
      bool changing = !c.stillChanging;
      const ControlPointValue v = path.GetInterpolatedTrajectoryValue(c.at, changing, nullptr);
      EXPECT_EQ(v.GetValueFloat(), c.expected);
      EXPECT_EQ(changing, c.stillChanging);
   }
   bool changing = false;
   EXPECT_EQ(path.GetInterpolatedTrajectoryValue(150, changing, nullptr).GetTimeStamp(), 200); // next's context

   const TenthNormalizer norm;
   // At 125 a quarter of the way has passed. The ends 0 and 10 normalize to 0 and 1, the mix is
   // 0.25, and converting back gives 2.5. As this mapping is linear, the result is the same as
   // without a normalizer.
   EXPECT_FLOAT_EQ(path.GetInterpolatedTrajectoryValue(125, changing, &norm).GetValueFloat(), 2.5f);
   EXPECT_TRUE(changing);

   // a single value at the end of time never changes
   const ControlPointValue end = VList({F(3.0f, INT64_MAX)});
   changing = true;
   EXPECT_EQ(end.GetInterpolatedTrajectoryValue(-5, changing, nullptr).GetValueFloat(), 3.0f);
   EXPECT_FALSE(changing);

   // not a list: itself; an empty list: unset
   changing = true;
   EXPECT_EQ(I(4).GetInterpolatedTrajectoryValue(0, changing, nullptr), I(4));
   EXPECT_FALSE(changing);
   EXPECT_EQ(VList({}).GetInterpolatedTrajectoryValue(0, changing, nullptr).GetValueType(), VALUE_TYPE_UNSET);

   // other kinds move from prev towards next
   EXPECT_EQ(VList({I(0, 0), I(100, 100)}).GetInterpolatedTrajectoryValue(25, changing, nullptr), I(25));
   EXPECT_TRUE(changing);
   // p0 and l0 keep their time stamp of 0, and the others are moved to 100, so the time asked for
   // reads directly as a percentage.
   ControlPointValue p0 = P(0, 0), p1 = P(10, 20), l0 = L(0), l1 = L(INT64_MAX);
   p1.SetTimeStamp(100);
   l1.SetTimeStamp(100);
   EXPECT_EQ(VList({p0, p1}).GetInterpolatedTrajectoryValue(50, changing, nullptr), P(5, 10));
   // A double cannot hold 2^63 - 1 exactly, so this checks that the end of the path comes out as
   // the stored value, without rounding or overflow.
   EXPECT_EQ(VList({l0, l1}).GetInterpolatedTrajectoryValue(100, changing, nullptr), L(INT64_MAX));
   ControlPointValue a0 = A(1), a1 = A(2);
   // Addresses cannot be mixed, so the result is one of the two ends: at 40 still the first, at 60
   // already the second.
   a1.SetTimeStamp(100);
   EXPECT_EQ(VList({a0, a1}).GetInterpolatedTrajectoryValue(40, changing, nullptr), A(1)); // steps over halfway
   EXPECT_EQ(VList({a0, a1}).GetInterpolatedTrajectoryValue(60, changing, nullptr), A(2));
   // kinds that differ: prev, or next when prev is unset
   EXPECT_EQ(VList({I(1, 0), F(2.0f, 10)}).GetInterpolatedTrajectoryValue(5, changing, nullptr), I(1));
   EXPECT_EQ(VList({ControlPointValue(), F(2.0f, 10)}).GetInterpolatedTrajectoryValue(5, changing, nullptr), F(2.0f));
}

} // namespace value_arithmetic_test
