// The debug texts of values: the one-line text by kind with its context, and the print on the standard output.
#include <gtest/gtest.h>

#include "corvid/util/CalculateHashCode.h"
#include "corvid/util/HexDump.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBase.h"
#include "qorvcommon/controlpoints/ValueTestSupport.h"
#include "qorvcommon/core/CoreGeometry.h"

using namespace corvid;
using namespace qorvcommon;

namespace value_text_test
{
using namespace value_test;

// Checks the two debug outputs of a value: the text from ToString and the print that PrintToStream
// sends to standard output. Both name the kind by a letter and then show the payload, and a
// context appears only when one is set. ToString puts it last, whereas the print puts it before
// the payload. For messages and byte buffers, the verbose text shows the contents where the short
// one gives a pointer or a hash.
std::string Text(const ControlPointValue& v, bool verbose = false)
{
   return v.ToString(verbose).Cstr();
}

TEST(ValueTextTest, OneLineTextByKind)
{
   ControlPointValue unset, b, f, s, p, a, l, nullV, nullT, nullC, nullM, k14;
   b.SetValueBool(true);
   f.SetValueFloat(1.5f);
   s.SetValueString("hi there");
   p.SetValuePoint(Point(1.0f, -2.0f));
   // Kept as a separate object so that the expected text comes from the address's own ToString and
   // its format is not fixed here.
   const ControlPointAddress addr(0x8018, 3);
   a.SetValueAddress(addr);
   l.SetValueInt64(-3);
   nullV.SetValueVList(Ref<ListValueSet>());
   nullT.SetValueTPTB(ConstRef<TrajectoryPlaybackTimeBase>());
   nullC.SetValueCoreGeometry(Ref<CoreGeometry>());
   nullM.SetValueMessage(MessageRef());

   const struct
   {
      // The Int32Value row binds this reference to a temporary, which lives as long as the array
      // because the array is brace-initialised.
      const ControlPointValue& value;
      std::string expected;
   } cases[] = {
       {unset, "unset"},
       {b, "value(b)=1"},
       {f, "value(f)=1.500000"},
       {Int32Value(5), "value(i)=5"},
       {s, "value(s)=hi there"},
       {p, "value(p)=1.000000,-2.000000"},
       {a, std::string("value(a)=") + addr.ToString(false, nullptr).Cstr()},
       {l, "value(L)=-3"},
       {nullV, "value(v)=NULL"},
       {nullT, "value(T)=NULL"},
       {nullC, "value(C)=NULL"},
       {nullM, "value(m)=0x0"},
   };
   for (const auto& c : cases) EXPECT_EQ(Text(c.value), c.expected);
   // A null message reads as NULL only in the verbose text; the short one prints the pointer, 0x0.
   EXPECT_EQ(Text(nullM, true), "value(m)=NULL");
}

TEST(ValueTextTest, ContextIsAppended)
{
   // Setting one context field shows all three, with -1 for those not set.
   EXPECT_EQ(Text(Int32Value(5, 7)), "value(i)=5 (ts=7 clp=-1 subcue=-1)");
   ControlPointValue v;
   v.SetCLP(3);
   v.SetSubcue(0);
   EXPECT_EQ(Text(v), "unset (ts=0 clp=3 subcue=0)");
}

TEST(ValueTextTest, ReferencedObjects)
{
   MessageRef msg = GetMessageFromPool(1);
   ASSERT_TRUE(msg()->AddInt32("x", 5).IsOK());
   ControlPointValue m;
   m.SetValueMessage(msg);
   EXPECT_EQ(Text(m), "value(m)=" + HexPointer(msg()));
   // The message's own text is trimmed, so its outer whitespace must not reach the value's text.
   EXPECT_EQ(Text(m, true), std::string("value(m)=") + msg()->ToString().Trim().Cstr());

   const uint8 raw[] = {0x61, 0x62, 0x63};
   ControlPointValue bytes;
   bytes.SetValueBytes(GetByteBufferFromPool(3, raw));
   char expected[64];
   snprintf(expected, sizeof(expected), "value(B)=(hash=%u,size=3)", CalculateHashCode(raw, 3));
   EXPECT_EQ(Text(bytes), expected);
   EXPECT_EQ(Text(bytes, true), std::string("value(B)=(") + HexBytesToString(raw, 3).Cstr() + ")");
   ControlPointValue nullBytes;
   nullBytes.SetValueBytes(ConstRef<ByteBuffer>());
   // Null bytes look like an empty buffer in the short text; only the verbose one tells them apart
   // as NULL.
   EXPECT_EQ(Text(nullBytes), "value(B)=(hash=0,size=0)");
   EXPECT_EQ(Text(nullBytes, true), "value(B)=(NULL)");

   ControlPointValue list;
   list.SetValueVList(Ref<ListValueSet>(new ListValueSet(Int32Value(1), FloatValue(2.0f, 4))));
   EXPECT_EQ(Text(list), "value(v)=ListValueSet(-1,-1): [sub0={value(i)=1} sub1={value(f)=2.000000 (ts=4 clp=-1 "
                         "subcue=-1)}]");

   TrajectoryPlaybackTimeBase tb;
   ControlPointValue t;
   // The value refers to a heap copy, while the local tb supplies the expected text.
   t.SetValueTPTB(ConstRef<TrajectoryPlaybackTimeBase>(new TrajectoryPlaybackTimeBase(tb)));
   EXPECT_EQ(Text(t), std::string("value(T)=") + tb.ToString().Cstr());
}

std::string Printed(const ControlPointValue& v)
{
   // The capture must start before the print and lasts until its text is fetched; gtest allows one
   // stdout capture at a time.
   testing::internal::CaptureStdout();
   v.PrintToStream();
   fflush(stdout);
   return testing::internal::GetCapturedStdout();
}

TEST(ValueTextTest, PrintToStream)
{
   ControlPointValue s, nullList, nullMsg;
   s.SetValueString("x");
   nullList.SetValueVList(Ref<ListValueSet>());
   nullMsg.SetValueMessage(MessageRef());
   EXPECT_EQ(Printed(ControlPointValue()), "CPV unset\n");
   EXPECT_EQ(Printed(Int32Value(5, 7)), "CPV (@ts=7 clp=-1 subcue=-1) value(i)=5\n");
   EXPECT_EQ(Printed(s), "CPV value(s)=x\n");
   EXPECT_EQ(Printed(nullList), "CPV value(v)=<null>\n");
   EXPECT_EQ(Printed(nullMsg), "CPV value(m)=<null>\n");

   ControlPointValue list;
   list.SetValueVList(Ref<ListValueSet>(new ListValueSet(Int32Value(4))));
   const std::string printed = Printed(list);
   // A result of 0 from rfind with start 0 means that the text begins with this prefix. The digits
   // after 0x are an address that varies between runs, so the whole print cannot be compared.
   EXPECT_EQ(printed.rfind("CPV value(v)=ListValueSet 0x", 0), 0u) << printed;
   EXPECT_NE(printed.find("Contains 1 values:\nValue 0/1: CPV value(i)=4\n"), std::string::npos) << printed;
}

} // namespace value_text_test
