// The value record: kinds, accessors, change of kind, context, equality, hashing and checksums.
#include <gtest/gtest.h>

#include <limits>

#include "qorvcommon/controlpoints/ControlPointValue.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBasePool.h"
#include "qorvcommon/controlpoints/ValueTestSupport.h"

using namespace corvid;
using namespace qorvcommon;
using namespace value_test;

namespace
{

// A fresh value hashes to 1. That fits the sum pinned in HashCodeDependsOnKindAndPayload, 1
// shifted left by the kind plus the payload's hash, with kind 0 and nothing to add.
TEST(ControlPointValueTest, DefaultValueIsUnsetWithoutContext)
{
   const ControlPointValue a, b;
   EXPECT_EQ(a.GetValueType(), VALUE_TYPE_UNSET);
   EXPECT_EQ(a.GetType(), VALUE_TYPE_UNSET);
   EXPECT_TRUE(a.IsDefaultValue());
   EXPECT_FALSE(a.HasContextInfo());
   EXPECT_EQ(a.HashCode(), 1u);
   EXPECT_EQ(a.GetCLP(), -1);
   EXPECT_EQ(a.GetSubcue(), -1);
   EXPECT_TRUE(a == b);
}

TEST(ControlPointValueTest, GettersNeverConvert)
{
   // A getter for another kind returns its fallback instead of a converted number. Without an
   // argument the fallback is -1.0f for a float, but 0 for an int64 and false for a bool, so a
   // caller who must tell "absent" from "zero" has to look at the kind first.
   const ControlPointValue i = Int32Value(5);
   EXPECT_EQ(i.GetValueFloat(), -1.0f);
   EXPECT_EQ(i.GetValueFloat(2.5f), 2.5f);
   EXPECT_EQ(i.GetValueInt64(), 0);
   EXPECT_FALSE(i.GetValueBool());
   EXPECT_EQ(i.GetValueInt32(), 5);

   const ControlPointValue f = FloatValue(1.5f);
   EXPECT_EQ(f.GetValueString().Length(), 0u);
   EXPECT_EQ(f.GetValueAddress(), ControlPointAddress());
   EXPECT_TRUE(f.GetValueMessage().IsNull());
   EXPECT_EQ(f.GetValueInt32(7), 7);
}

TEST(ControlPointValueTest, ChangeOfKindReleasesThePayloadAndKeepsTheContext)
{
   ControlPointValue v("a string much longer than the inline buffer of a String");
   v.SetTimeStamp(42);
   v.SetSubcue(3);
   v.SetValueInt32(5); // frees the heap string; the sanitizers would report a leak otherwise
   EXPECT_EQ(v.GetValueType(), VALUE_TYPE_INT32);
   EXPECT_EQ(v.GetValueInt32(), 5);
   EXPECT_EQ(v.GetTimeStamp(), 42);
   EXPECT_EQ(v.GetSubcue(), 3);

   v.ChangeType(VALUE_TYPE_INT32);
   EXPECT_EQ(v.GetValueInt32(), 5) << "a change to the same kind keeps the payload";

   // The payload has to be built anew as an empty string here. The bytes of the int32 5 must not
   // be read as a String.
   v.ChangeType(VALUE_TYPE_STRING);
   EXPECT_EQ(v.GetValueType(), VALUE_TYPE_STRING);
   EXPECT_STREQ(v.GetValueString().Cstr(), "");

   // The cast selects the text constructor. A null pointer gives an empty string value, not an
   // unset one.
   ControlPointValue nullText(static_cast<const char*>(nullptr));
   EXPECT_EQ(nullText.GetValueType(), VALUE_TYPE_STRING);
   EXPECT_EQ(nullText.GetValueString().Length(), 0u);
}

TEST(ControlPointValueTest, ReferencePayloadsShareTheirObject)
{
   ConstRef<ByteBuffer> bytes = GetByteBufferFromPool(3, reinterpret_cast<const uint8*>("abc"));
   ASSERT_TRUE(bytes.IsValid());
   // The count is taken as a baseline, so the test does not depend on how many references the pool
   // call leaves behind. Setting a adds one and copying it into b adds another, hence before + 2.
   const uint32 before = bytes()->GetRefCount();
   {
      // The inner scope destroys both values before the last check, which shows that each
      // destructor gives back exactly one reference.
      ControlPointValue a;
      a.SetValueBytes(bytes);
      const ControlPointValue b(a);
      EXPECT_EQ(b.GetValueBytes()(), bytes());
      EXPECT_EQ(bytes()->GetRefCount(), before + 2);
   }
   EXPECT_EQ(bytes()->GetRefCount(), before);
}

TEST(ControlPointValueTest, NullReferencesKeepTheirKind)
{
   // A null reference is still a message value, so kind and payload must be judged apart: the kind
   // stays MESSAGE while IsDefaultValue is true. The hash 64 is a single bit, 1 shifted left by 6,
   // with nothing added for the null.
   ControlPointValue a, b;
   a.SetValueMessage(MessageRef());
   b.SetValueMessage(MessageRef());
   EXPECT_EQ(a.GetValueType(), VALUE_TYPE_MESSAGE);
   EXPECT_TRUE(a.IsDefaultValue());
   EXPECT_TRUE(a == b);
   EXPECT_EQ(a.HashCode(), 64u);
}

TEST(ControlPointValueTest, DefaultsForEveryKind)
{
   for (uint32 k = 0; k < NUM_VALUE_TYPES; k++)
   {
      // Starting from a payload of 9 and a time stamp of 77 makes both mistakes visible: a stale
      // payload would fail the default check, and a reset context would lose the 77.
      ControlPointValue v = Int32Value(9, 77);
      v.SetToDefaultForValueType(static_cast<ValueType>(k));
      EXPECT_EQ(v.GetValueType(), static_cast<ValueType>(k));
      EXPECT_EQ(v.GetTimeStamp(), 77) << "kind " << k;
      EXPECT_EQ(v.IsDefaultValue(), k != VALUE_TYPE_BOOL) << "kind " << k; // a bool is never a default value
   }
   ControlPointValue v = Int32Value(1);
   // 14 is not a valid kind, and the value ends up unset. It neither keeps the old int32 nor
   // stores the unknown number as its kind.
   v.SetToDefaultForValueType(static_cast<ValueType>(14));
   EXPECT_EQ(v.GetValueType(), VALUE_TYPE_UNSET);
}

TEST(ControlPointValueTest, MessagesCompareByIdentityUnlessDeeply)
{
   // Two separate objects with the same what code and the same field: operator== compares the
   // pointers, IsDeeplyEqualTo the contents.
   MessageRef m1 = GetMessageFromPool(7), m2 = GetMessageFromPool(7);
   ASSERT_TRUE(m1.IsValid() && m2.IsValid());
   ASSERT_TRUE(m1()->AddInt32("x", 1).IsOK());
   ASSERT_TRUE(m2()->AddInt32("x", 1).IsOK());
   ControlPointValue a, b;
   a.SetValueMessage(m1);
   b.SetValueMessage(m2);
   EXPECT_FALSE(a == b);
   EXPECT_TRUE(a.IsDeeplyEqualTo(b));
   b.SetTimeStamp(1);
   EXPECT_FALSE(a.IsDeeplyEqualTo(b)) << "the context counts for deep equality";
   // Now both values share m1. They are equal although b still has the time stamp 1, because
   // operator== ignores the context.
   b.SetValueMessage(m1);
   EXPECT_TRUE(a == b);
}

TEST(ControlPointValueTest, DeepEqualityOfOtherReferenceKinds)
{
   ControlPointValue a, b;
   a.SetValueBytes(GetByteBufferFromPool(2, reinterpret_cast<const uint8*>("xy")));
   b.SetValueBytes(GetByteBufferFromPool(2, reinterpret_cast<const uint8*>("xy")));
   EXPECT_FALSE(a == b);
   EXPECT_TRUE(a.IsDeeplyEqualTo(b));
   b.SetValueBytes(GetByteBufferFromPool(2, reinterpret_cast<const uint8*>("xz")));
   EXPECT_FALSE(a.IsDeeplyEqualTo(b));
   // Deep comparison has to handle a null on one side before it looks at any contents.
   b.SetValueBytes(ConstRef<ByteBuffer>());
   EXPECT_FALSE(a.IsDeeplyEqualTo(b)) << "exactly one null";

   Ref<ListValueSet> l1(new ListValueSet(Int32Value(1), Int32Value(2)));
   Ref<ListValueSet> l2(new ListValueSet(Int32Value(1), Int32Value(2)));
   ControlPointValue la, lb;
   la.SetValueVList(l1);
   lb.SetValueVList(l2);
   EXPECT_TRUE(la.IsDeeplyEqualTo(lb));
   // The change is made through l2 but seen through lb, as the value shares the list and holds no
   // copy of it. Whoever changes a shared list changes every value that refers to it.
   l2()->SetDeclaredNumValues(5);
   EXPECT_FALSE(la.IsDeeplyEqualTo(lb)) << "the list's int32 fields count";
   l2()->SetDeclaredNumValues(-1);
   l2()->GetValues()[1].SetValueInt32(3);
   EXPECT_FALSE(la.IsDeeplyEqualTo(lb));

   TrajectoryPlaybackTimeBase t;
   t.SetTrajectoryID(4);
   // Two heap copies of one time base have equal contents at different addresses, so only the deep
   // comparison finds them equal.
   Ref<TrajectoryPlaybackTimeBase> t1(new TrajectoryPlaybackTimeBase(t)), t2(new TrajectoryPlaybackTimeBase(t));
   ControlPointValue ta, tb;
   ta.SetValueTPTB(t1);
   tb.SetValueTPTB(t2);
   EXPECT_FALSE(ta == tb);
   EXPECT_TRUE(ta.IsDeeplyEqualTo(tb));
}

TEST(ControlPointValueTest, ContextTakesNoPartInEqualityOrHashButInTheChecksum)
{
   // The second argument is the time stamp. Equality and hash must agree in leaving it out, or
   // equal values could land in different hash buckets. The checksum includes it, so equal values
   // can have different checksums.
   const ControlPointValue a = FloatValue(1.5f, 10), b = FloatValue(1.5f, 20);
   EXPECT_TRUE(a == b);
   EXPECT_EQ(a.HashCode(), b.HashCode());
   EXPECT_FALSE(a.IsDeeplyEqualTo(b));
   EXPECT_NE(a.CalculateChecksum(), b.CalculateChecksum());
}

// -0.0 and 0.0 are equal as numbers, so they must hash and sum alike too (a hash table keyed by values relies on it).
TEST(ControlPointValueTest, NegativeZeroIsZero)
{
   // Both values have the time stamp 3 because the checksum covers the context. The bits of the
   // two zeros differ, 0x80000000 against 0, so hashing the raw bits would tell them apart.
   const ControlPointValue negZero = FloatValue(-0.0f, 3), zero = FloatValue(0.0f, 3);
   EXPECT_TRUE(negZero == zero);
   EXPECT_TRUE(negZero.IsDefaultValue());
   EXPECT_EQ(negZero.HashCode(), zero.HashCode());
   EXPECT_EQ(negZero.CalculateChecksum(), zero.CalculateChecksum());

   ControlPointValue p1, p2;
   p1.SetValuePoint(Point(-0.0f, 1.0f));
   p2.SetValuePoint(Point(0.0f, 1.0f));
   EXPECT_TRUE(p1 == p2);
   EXPECT_EQ(p1.HashCode(), p2.HashCode());
   EXPECT_EQ(p1.CalculateChecksum(), p2.CalculateChecksum());

   // The comparison is numeric, not bitwise: even an exact copy of a NaN value is unequal to its
   // source.
   const ControlPointValue nan = FloatValue(std::numeric_limits<float>::quiet_NaN());
   EXPECT_FALSE(nan == ControlPointValue(nan)) << "NaN is equal to nothing";
   EXPECT_FALSE(nan.IsDefaultValue());
}

TEST(ControlPointValueTest, HashCodeDependsOnKindAndPayload)
{
   ControlPointValue s1("ab"), s2("ab"), s3("ac");
   EXPECT_EQ(s1.HashCode(), s2.HashCode());
   EXPECT_NE(s1.HashCode(), s3.HashCode());
   ControlPointValue a1, a2;
   a1.SetValueAddress(ControlPointAddress(0x8018, 3));
   a2.SetValueAddress(ControlPointAddress(0x8018, 4));
   EXPECT_NE(a1.HashCode(), a2.HashCode());
   // This pins the formula: the bit of the kind plus the payload's own hash. Changing either part
   // changes the hash of every address value.
   EXPECT_EQ(a1.HashCode(), (1u << VALUE_TYPE_ADDRESS) + ControlPointAddress(0x8018, 3).HashCode());
   EXPECT_NE(Int32Value(3).CalculateChecksum(), Int32Value(4).CalculateChecksum());
}

TEST(ControlPointValueTest, ClpAndSubcueMakeContext)
{
   ControlPointValue v = Int32Value(1);
   // -1 stands for "no clp", so setting it on a fresh value creates no context.
   v.SetCLP(-1);
   EXPECT_EQ(v.GetCLP(), -1);
   EXPECT_FALSE(v.HasContextInfo());
   v.SetCLP(4094);
   EXPECT_EQ(v.GetCLP(), 4094);
   EXPECT_TRUE(v.HasContextInfo());
   EXPECT_EQ(v.GetValueType(), VALUE_TYPE_INT32) << "the clp bits leave the kind alone";
   EXPECT_EQ(v.GetValueInt32(), 1);
   v.SetCLP(-1);
   // The clp is cleared first, so only the subcue can account for the context. 0 is a real subcue,
   // as the absent one reads -1.
   v.SetSubcue(0);
   EXPECT_TRUE(v.HasContextInfo());
}

TEST(ControlPointValueTest, CopiesCarryTheContext)
{
   ControlPointValue src = Int32Value(8, 123);
   src.SetCLP(7);
   src.SetSubcue(2);
   const ControlPointValue copy(src);
   EXPECT_TRUE(copy.IsDeeplyEqualTo(src));

   ControlPointValue target = Int32Value(1);
   ControlPointValue unsetWithContext;
   unsetWithContext.SetTimeStamp(99);
   // Assigning an unset value must still copy its context. A shortcut that only cleared the
   // target's payload would lose the 99.
   target = unsetWithContext;
   EXPECT_EQ(target.GetValueType(), VALUE_TYPE_UNSET);
   EXPECT_EQ(target.GetTimeStamp(), 99);

   ValueContextInfo ci = src.GetContextInfo();
   ControlPointValue other;
   other.SetContextInfo(ci);
   EXPECT_EQ(other.GetCLP(), 7);
   EXPECT_EQ(other.GetSubcue(), 2);
   EXPECT_EQ(other.GetTimeStamp(), 123);
}

TEST(ControlPointValueTest, ContextTexts)
{
   const ValueContextInfo& invalid = GetInvalidValueContextInfo();
   EXPECT_EQ(invalid.ts, -1);
   EXPECT_EQ(invalid.GetCLP(), -1);
   // The invalid context has subcue -2, while a value without a subcue has -1, so the two can be
   // told apart.
   EXPECT_EQ(invalid.subcue, -2);
   EXPECT_STREQ(invalid.ToString().Cstr(), "ts=-1 clp=-1 subcue=-2");
   EXPECT_STREQ(Int32Value(0, 5).GetContextInfo().ToString().Cstr(), "ts=5 clp=-1 subcue=-1");
   EXPECT_EQ(GetBits(1.0f), 0x3F800000u);
   // GetBits keeps the sign of zero. HashCode and CalculateChecksum treat both zeros alike, so
   // they cannot simply use these bits as they come.
   EXPECT_EQ(ControlPointValue::GetBits(-0.0f), 0x80000000u);
}

} // namespace
