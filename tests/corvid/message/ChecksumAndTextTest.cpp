/*
 * Pins the checksum of a Message and the text that ToString() makes of it. The checksum tests
 * compare fixed values first, then pairs of messages that must or must not agree, and last the
 * terms a field adds when its value is not counted. The text tests search the output for whole
 * lines with their indentation, so a change in spacing fails them too.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "support/MessageTestUtil.h"

using namespace corvid;
using namespace corvid_test;

TEST(ChecksumTest, WorkedExamples)
{
   // gtest's TEST is a function-like macro, so the name still works as a variable wherever no
   // opening parenthesis follows it.
   const uint32 TEST = MakeTypeCode("TEST");
   EXPECT_EQ(CalculateHashCode("abc", 3, 0), 0x13577c9bu);

   Message one(TEST);
   ASSERT_TRUE(one.AddInt32("abc", 5).IsOK());
   EXPECT_EQ(one.CalculateChecksum(), 0x58B9848Eu);

   ASSERT_TRUE(one.AddInt32("abc", 7).IsOK());
   EXPECT_EQ(one.CalculateChecksum(), 0x7AD9D1A3u);

   Message str(TEST);
   ASSERT_TRUE(str.AddString("abc", "abc").IsOK());
   EXPECT_EQ(str.CalculateChecksum(), 0x491E9809u);

   // With no fields, the checksum is the what code itself.
   EXPECT_EQ(Message(TEST).CalculateChecksum(), TEST);
}

// The order of fields must not count, but the order of values within a field must.
TEST(ChecksumTest, WhatMattersAndWhatDoesNot)
{
   Message ab, ba;
   ASSERT_TRUE(ab.AddInt32("a", 1).IsOK() && ab.AddString("b", "x").IsOK());
   ASSERT_TRUE(ba.AddString("b", "x").IsOK() && ba.AddInt32("a", 1).IsOK());
   EXPECT_EQ(ab.CalculateChecksum(), ba.CalculateChecksum());

   Message order57, order75;
   ASSERT_TRUE(order57.AddInt32("v", 5).IsOK() && order57.AddInt32("v", 7).IsOK());
   ASSERT_TRUE(order75.AddInt32("v", 7).IsOK() && order75.AddInt32("v", 5).IsOK());
   EXPECT_NE(order57.CalculateChecksum(), order75.CalculateChecksum());

   // The two zeros compare equal but differ in their sign bit, so a checksum over the raw bits
   // would tell them apart.
   Message plusZero, minusZero;
   ASSERT_TRUE(plusZero.AddFloat("f", 0.0f).IsOK() && plusZero.AddDouble("d", 0.0).IsOK());
   ASSERT_TRUE(minusZero.AddFloat("f", -0.0f).IsOK() && minusZero.AddDouble("d", -0.0).IsOK());
   EXPECT_EQ(plusZero.CalculateChecksum(), minusZero.CalculateChecksum());

   Message nan1, nan2;
   // The bit patterns differ only in the last bit; unlike the zeros, NaNs are not brought to one
   // form.
   ASSERT_TRUE(nan1.AddFloat("f", std::bit_cast<float>(0x7FC00000u)).IsOK());
   ASSERT_TRUE(nan2.AddFloat("f", std::bit_cast<float>(0x7FC00001u)).IsOK());
   EXPECT_NE(nan1.CalculateChecksum(), nan2.CalculateChecksum());

   // One value held inline or in a one-item array checksums alike.
   Message inlineOne, arrayOne;
   ASSERT_TRUE(inlineOne.AddPoint("p", Point(1, 2)).IsOK());
   // The second value makes the field use an array. Removing (9, 9) leaves (1, 2) alone in it, and
   // the GetArray() check confirms that the array is still there.
   ASSERT_TRUE(arrayOne.AddPoint("p", Point(9, 9)).IsOK() && arrayOne.AddPoint("p", Point(1, 2)).IsOK());
   ASSERT_TRUE(arrayOne.RemoveData("p", 0).IsOK());
   ASSERT_NE(arrayOne.GetMessageField("p", B_POINT_TYPE)->GetArray(), nullptr);
   EXPECT_EQ(inlineOne.CalculateChecksum(), arrayOne.CalculateChecksum());
}

TEST(ChecksumTest, UnflattenableFieldsCountOnlyWithTheFlag)
{
   Message msg(3);
   ASSERT_TRUE(msg.AddInt32("a", 1).IsOK());
   const uint32 without = msg.CalculateChecksum(false);
   const uint32 withFlag = msg.CalculateChecksum(true);
   EXPECT_EQ(without, withFlag);

   int x = 0;
   ASSERT_TRUE(msg.AddPointer("p", &x).IsOK());
   EXPECT_EQ(msg.CalculateChecksum(false), without);
   const uint32 h = CalculateHashCode("p", 1, 0);
   // The field adds the hash of its name, h, and h * (type + 1), but nothing for the pointer's
   // value, so the sum does not depend on where x lies. The arithmetic is unsigned and wraps at 32
   // bits.
   EXPECT_EQ(msg.CalculateChecksum(true), withFlag + h + h * (B_POINTER_TYPE + 1));

   // The flag passes on to nested messages; a raw object that is no byte buffer adds no item term.
   Message outer;
   MessageRef inner = GetMessageFromPool(msg);
   ASSERT_TRUE(outer.AddMessage("m", inner).IsOK());
   Message plain;
   ASSERT_TRUE(plain.AddMessage("m", GetMessageFromPool(Message(msg))).IsOK());
   // Changes the nested message in place, so plain matches what outer should count once its
   // pointer field is ignored.
   ASSERT_TRUE(plain.GetMessage("m")()->RemoveName("p").IsOK());
   EXPECT_EQ(outer.CalculateChecksum(false), plain.CalculateChecksum(false));

   Message withObject;
   ASSERT_TRUE(withObject.AddFlatAux("o", Ref<FlatCountable>(GetMessageFromPool(4)), B_RAW_TYPE, false).IsOK());
   const uint32 ho = CalculateHashCode("o", 1, 0);
   EXPECT_EQ(withObject.CalculateChecksum(), ho + ho * (B_RAW_TYPE + 1));
}

TEST(TextFormTest, Lines)
{
   Message empty(MakeTypeCode("qnt4"));
   char expected[200];
   snprintf(expected, sizeof(expected),
            "Message:  what='qnt4' (1903064116/0x716e7434), entryCount=0, flatSize=12 checksum=%u\n",
            empty.CalculateChecksum());
   EXPECT_STREQ(empty.ToString().Cstr(), expected);

   Message msg(1);
   ASSERT_TRUE(msg.AddString("s", "hi").IsOK());
   for (int32 v : {1, 2, 3}) ASSERT_TRUE(msg.AddInt32("n", v).IsOK());
   uint8 bytes[12];
   for (int i = 0; i < 12; i++) bytes[i] = static_cast<uint8>(i);
   ASSERT_TRUE(msg.AddDataAux("b", bytes, sizeof(bytes), B_RAW_TYPE, false).IsOK());
   // Field e gets a second value of length zero below, to show how an empty buffer prints.
   ASSERT_TRUE(msg.AddDataAux("e", bytes, 1, B_RAW_TYPE, false).IsOK());
   ASSERT_TRUE(msg.AddFlat("e", Ref<FlatCountable>(GetByteBufferFromPool(0, nullptr))).IsOK());

   // The second argument indents the text by two spaces, so entries start after four and their
   // items after six.
   const String text = msg.ToString(0xFFFFFFFF, 2);
   const std::string s = text.Cstr();
   EXPECT_EQ(s.rfind("  Message:  what='\?\?\?\?' (1/0x1), entryCount=4, ", 0), 0u) << s;
   EXPECT_NE(s.find("    Entry: Name=[s], GetNumItems()=1, TypeCode()='CSTR' (1129534546) flatSize=11 checksum="),
             std::string::npos)
       << s;
   EXPECT_NE(s.find("\n      0. [hi]\n"), std::string::npos) << s;
   EXPECT_NE(s.find("\n      0. [1]\n      1. [2]\n      2. [3]\n"), std::string::npos) << s;
   // Of the 12 bytes only the first ten are printed, while flattenedSize gives the full length.
   EXPECT_NE(s.find("\n      0. [flattenedSize=12] [00 01 02 03 04 05 06 07 08 09]\n"), std::string::npos) << s;
   EXPECT_NE(s.find("\n      1. [flattenedSize=0] \n"), std::string::npos) << s;
}

TEST(TextFormTest, NestedMessagesFollowTheRecursionLimit)
{
   MessageRef innermost = GetMessageFromPool(MakeTypeCode("in2!"));
   ASSERT_TRUE(innermost()->AddInt32("deep", 9).IsOK());
   MessageRef middle = GetMessageFromPool(MakeTypeCode("in1!"));
   ASSERT_TRUE(middle()->AddMessage("m", innermost).IsOK());
   Message outer(MakeTypeCode("out!"));
   ASSERT_TRUE(outer.AddMessage("m", middle).IsOK());

   // A limit of 1 expands one nested level: middle is printed in full, innermost only as one line,
   // and its field "deep" not at all.
   const std::string s = outer.ToString(1, 0).Cstr();
   char line[160];
   snprintf(line, sizeof(line), "    0. [what='in1!' (%i/0x%x), flattenedSize=%u, numFields=1]\n",
            static_cast<int32>(middle()->what), middle()->what, middle()->FlattenedSize());
   EXPECT_NE(s.find(line), std::string::npos) << s;
   EXPECT_NE(s.find("\n   Message:  what='in1!'"), std::string::npos) << s; // expanded three spaces deeper
   EXPECT_NE(s.find("       0. [what='in2!'"), std::string::npos) << s;     // only its description line
   EXPECT_EQ(s.find("Message:  what='in2!'"), std::string::npos) << s;
   EXPECT_EQ(s.find("deep"), std::string::npos) << s;
}
