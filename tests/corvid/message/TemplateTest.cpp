/*
 * Checks the compact form of a message, which is written and read against a template that supplies
 * the names, types and value counts. A template is made from a sample message, and the same one
 * must serve both TemplatedFlatten() and TemplatedUnflatten(). The tests pin the exact bytes, the
 * values that stand in for missing fields, the hash that identifies a layout, and the refusal of
 * damaged input.
 */
#include <gtest/gtest.h>

#include "support/MessageTestUtil.h"

using namespace corvid;
using namespace corvid_test;

namespace
{

// The buffer is sized with the same template that is then written with, because TemplatedFlatten()
// gets no length to check against.
Bytes TemplatedFlat(const Message& msg, const Message& tmpl)
{
   Bytes ret(msg.TemplatedFlattenedSize(tmpl));
   msg.TemplatedFlatten(tmpl, ret.data());
   return ret;
}

} // namespace

TEST(TemplateTest, CompactFormOfTheExample)
{
   Message msg(MakeTypeCode("tmpl"));
   for (int32 v : {7, 8, 9}) ASSERT_TRUE(msg.AddInt32("n", v).IsOK());
   ASSERT_TRUE(msg.AddString("s", "abc").IsOK());

   const MessageRef tmpl = msg.CreateMessageTemplate();
   ASSERT_TRUE(tmpl());
   EXPECT_EQ(Describe(*tmpl()), "n:LONG:3,s:CSTR:1");
   EXPECT_EQ(tmpl()->TemplateHashCode64(), msg.TemplateHashCode64());

   const Bytes compact = TemplatedFlat(msg, *tmpl());
   // The numbers carry no count, as the template gives it; the string field has its count (1),
   // then the length with the terminating zero (4). Six words and four text bytes make 28.
   EXPECT_EQ(compact, FlatBuilder().Word(msg.what).Word(7).Word(8).Word(9).Word(1).Word(4).Text("abc").Get());
   EXPECT_EQ(compact.size(), 28u);

   Message back;
   ASSERT_TRUE(back.TemplatedUnflatten(*tmpl(), compact.data(), static_cast<uint32>(compact.size())).IsOK());
   EXPECT_EQ(back, msg);
}

TEST(TemplateTest, MissingOrDifferentFieldsTakeTheTemplateValues)
{
   Message full(1);
   ASSERT_TRUE(full.AddInt16("a", 5).IsOK());
   for (const char* s : {"x", "y", "z"}) ASSERT_TRUE(full.AddString("s", s).IsOK());
   MessageRef nested = GetMessageFromPool(2);
   ASSERT_TRUE(nested()->AddDouble("d", 1.5).IsOK());
   ASSERT_TRUE(full.AddMessage("m", nested).IsOK());
   const MessageRef tmpl = full.CreateMessageTemplate();
   ASSERT_TRUE(tmpl());

   Message partial(1);
   ASSERT_TRUE(partial.AddString("a", "not a SHRT").IsOK()); // same name, other type: as if absent
   ASSERT_TRUE(partial.AddString("s", "only").IsOK());       // fewer values than the template
   const Bytes compact = TemplatedFlat(partial, *tmpl());

   Message back;
   ASSERT_TRUE(back.TemplatedUnflatten(*tmpl(), compact.data(), static_cast<uint32>(compact.size())).IsOK());
   EXPECT_EQ(Describe(back), "a:SHRT:1,s:CSTR:3,m:MSGG:1");
   int16 a = -1;
   ASSERT_TRUE(back.FindInt16("a", 0, a).IsOK());
   EXPECT_EQ(a, 0);
   String s;
   ASSERT_TRUE(back.FindString("s", 0, s).IsOK());
   EXPECT_STREQ(s.Cstr(), "only");
   ASSERT_TRUE(back.FindString("s", 2, s).IsOK());
   EXPECT_STREQ(s.Cstr(), "");
   EXPECT_EQ(back.GetMessage("m")()->GetNumValuesInName("d", B_DOUBLE_TYPE), 1u);

   // More values than the template: only the first ones go.
   Message more(1);
   for (const char* v : {"1", "2", "3", "4", "5"}) ASSERT_TRUE(more.AddString("s", v).IsOK());
   const Bytes moreCompact = TemplatedFlat(more, *tmpl());
   ASSERT_TRUE(back.TemplatedUnflatten(*tmpl(), moreCompact.data(), static_cast<uint32>(moreCompact.size())).IsOK());
   // Three, not six: reading replaces what back held before.
   EXPECT_EQ(back.GetNumValuesInName("s"), 3u);
}

TEST(TemplateTest, HashAndRefusals)
{
   Message ab, ba, none;
   ASSERT_TRUE(ab.AddInt32("a", 1).IsOK() && ab.AddInt32("b", 1).IsOK());
   ASSERT_TRUE(ba.AddInt32("b", 1).IsOK() && ba.AddInt32("a", 1).IsOK());
   // Unlike equality, the hash depends on field order.
   EXPECT_NE(ab.TemplateHashCode64(), ba.TemplateHashCode64());
   EXPECT_EQ(none.TemplateHashCode64(), 1u);

   ASSERT_TRUE(ab.AddString("s", "v").IsOK());
   const MessageRef tmpl = ab.CreateMessageTemplate();
   ASSERT_TRUE(tmpl());

   const Bytes compact = TemplatedFlat(ab, *tmpl());
   // A message cannot be its own template; the refusal must come before it is cleared.
   EXPECT_EQ(ab.TemplatedUnflatten(ab, compact.data(), static_cast<uint32>(compact.size())), B_BAD_DATA);
   EXPECT_EQ(ab.GetNumNames(), 3u);

   Message target;
   ASSERT_TRUE(target.AddInt8("stale", 1).IsOK());
   EXPECT_EQ(target.TemplatedUnflatten(*tmpl(), compact.data(), 3), B_BAD_DATA);
   // Even a failed read empties the target, so the stale field is gone.
   EXPECT_EQ(target.GetNumNames(), 0u);

   // A string count that disagrees with the template, and truncated forms, are refused.
   Bytes wrongCount = compact;
   // Offset 12 follows the code and the numbers a and b, four bytes each, and is the low byte of
   // the string count.
   wrongCount[12] = 2;
   EXPECT_EQ(target.TemplatedUnflatten(*tmpl(), wrongCount.data(), static_cast<uint32>(wrongCount.size())), B_BAD_DATA);
   // Tries each shorter length, from the bare code up to one byte missing.
   for (uint32 n = 4; n < compact.size(); n++)
      EXPECT_EQ(target.TemplatedUnflatten(*tmpl(), compact.data(), n), B_BAD_DATA) << n;
}
