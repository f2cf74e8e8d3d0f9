/*
 * Pins down the flat byte form of a message from both sides: what writing produces and what
 * reading accepts, refuses and charges. Many expected bytes are put together by hand with
 * FlatBuilder or Hex, compared with Flat, then fed to Unflatten and compared as messages, so a
 * mistake shared by writer and reader still shows. A table of malformed input fixes the status and
 * the state left behind, and a seeded random loop goes on from there. The last tests cover the log
 * line of a refusal and the read budget, which acts on reads through its lifetime rather than
 * through an argument.
 */
#include <gtest/gtest.h>

#include <random>

#include "corvid/message/MessageReadBudget.h"
#include "corvid/util/SysLog.h"
#include "support/AllocationMeter.h"
#include "support/MessageTestUtil.h"

using namespace corvid;
using namespace corvid_test;

namespace
{

// The first letter is the most significant byte, so in the little-endian flat form the code comes
// out reversed: 34 74 6E 71 spells 4tnq.
const uint32 WHAT_QNT4 = MakeTypeCode("qnt4");
const uint32 CODE_IPAP = MakeTypeCode("IPaP");

/** A message holding a value and an array of every flattenable type, nested messages and unknown-code raw data. */
MessageRef MakeEveryTypeMessage()
{
   // Each type gets a lone value and an array, because the two are stored differently, inline or
   // in an array object. The checks are EXPECT, as ASSERT would need a function that returns void.
   MessageRef m = GetMessageFromPool(MakeTypeCode("rtrp"));
   Message& msg = *m();
   EXPECT_TRUE(msg.AddBool("bool", true).IsOK());
   for (bool b : {true, false, true}) EXPECT_TRUE(msg.AddBool("bools", b).IsOK());
   EXPECT_TRUE(msg.AddInt8("int8", -5).IsOK());
   for (int8 v : {-128, 0, 127}) EXPECT_TRUE(msg.AddInt8("int8s", v).IsOK());
   EXPECT_TRUE(msg.AddInt16("int16", -300).IsOK());
   for (int16 v : {-32768, 1, 32767}) EXPECT_TRUE(msg.AddInt16("int16s", v).IsOK());
   EXPECT_TRUE(msg.AddInt32("int32", 123456789).IsOK());
   for (int32 v : {INT32_MIN, -1, INT32_MAX}) EXPECT_TRUE(msg.AddInt32("int32s", v).IsOK());
   EXPECT_TRUE(msg.AddInt64("int64", -1234567890123LL).IsOK());
   for (int64 v : {INT64_MIN, int64(0), INT64_MAX}) EXPECT_TRUE(msg.AddInt64("int64s", v).IsOK());
   EXPECT_TRUE(msg.AddFloat("float", 3.25f).IsOK());
   // Negative zero equals zero in an ordinary comparison, which would miss a lost sign; the byte
   // comparison in the round trip does not.
   for (float v : {-0.0f, 1e-30f, 7.5f}) EXPECT_TRUE(msg.AddFloat("floats", v).IsOK());
   EXPECT_TRUE(msg.AddDouble("double", -1.0 / 3.0).IsOK());
   for (double v : {0.0, 1e300, -2.5}) EXPECT_TRUE(msg.AddDouble("doubles", v).IsOK());
   EXPECT_TRUE(msg.AddPoint("point", Point(1.5f, -2.5f)).IsOK());
   for (int i = 0; i < 3; i++) EXPECT_TRUE(msg.AddPoint("points", Point(float(i), float(-i))).IsOK());
   EXPECT_TRUE(msg.AddRect("rect", Rect(1, 2, 3, 4)).IsOK());
   for (int i = 0; i < 2; i++) EXPECT_TRUE(msg.AddRect("rects", Rect(float(i), 0, -1, float(i * 10))).IsOK());
   EXPECT_TRUE(msg.AddString("string", "hello").IsOK());
   for (const char* s : {"", "short", "a string longer than seven characters"})
      EXPECT_TRUE(msg.AddString("strings", s).IsOK());

   MessageRef inner = GetMessageFromPool(MakeTypeCode("innr"));
   EXPECT_TRUE(inner()->AddInt32("x", 1).IsOK());
   MessageRef innermost = GetMessageFromPool(7);
   EXPECT_TRUE(innermost()->AddString("deep", "yes").IsOK());
   EXPECT_TRUE(inner()->AddMessage("sub", innermost).IsOK());
   EXPECT_TRUE(msg.AddMessage("message", inner).IsOK());
   EXPECT_TRUE(msg.AddMessage("messages", GetMessageFromPool(1)).IsOK());
   // The same inner message is referenced from two fields; the flat form has no references, so it
   // is written out in full twice.
   EXPECT_TRUE(msg.AddMessage("messages", inner).IsOK());

   const uint8 rawBytes[] = {0xde, 0xad, 0xbe, 0xef, 0x00, 0x01};
   EXPECT_TRUE(msg.AddFlat("raw", Ref<FlatCountable>(GetByteBufferFromPool(sizeof(rawBytes), rawBytes))).IsOK());
   EXPECT_TRUE(msg.AddDataAux("raws", rawBytes, 3, B_RAW_TYPE, false).IsOK());
   EXPECT_TRUE(msg.AddFlat("raws", Ref<FlatCountable>(GetByteBufferFromPool(0, nullptr))).IsOK());

   uint8 addressAndPort[22];
   for (uint32 i = 0; i < sizeof(addressAndPort); i++) addressAndPort[i] = static_cast<uint8>(i * 7);
   EXPECT_TRUE(msg.AddDataAux("peer", addressAndPort, sizeof(addressAndPort), CODE_IPAP, false).IsOK());
   return m;
}

} // namespace

TEST(FlatFormTest, EmptyMessageIsTwelveBytes)
{
   Message msg;
   // Three 32-bit words make up the twelve bytes: protocol version, what code and field count, the
   // last two zero here.
   EXPECT_EQ(msg.FlattenedSize(), 12u);
   EXPECT_EQ(Flat(msg), Hex("30 30 4D 50 00 00 00 00 00 00 00 00"));
}

TEST(FlatFormTest, QntExampleBytes)
{
   Message msg(WHAT_QNT4);
   ASSERT_TRUE(msg.AddInt32("a", 1).IsOK());
   // After the twelve header bytes come the name length 2, which counts the terminating zero, the
   // name, the type code, the payload length 4 and the value 1: 12 + 4 + 2 + 4 + 4 + 4 = 30 bytes.
   EXPECT_EQ(Flat(msg),
             Hex("30 30 4D 50 34 74 6E 71 01 00 00 00 02 00 00 00 61 00 47 4E 4F 4C 04 00 00 00 01 00 00 00"));
}

TEST(FlatFormTest, OneFieldOfEveryFixedSizeType)
{
   struct Case
   {
      uint32 typeCode;
      status_t (*add)(Message&);
      // A fixed-size type's payload is just its bytes, least significant first, with no item
      // count: 0x1234 gives 34 12, and the float 1.5, which is 0x3FC00000, gives 00 00 C0 3F.
      const char* payload;
   };
   const Case cases[] = {
       {B_BOOL_TYPE, [](Message& m) { return m.AddBool("f", true); }, "01"},
       {B_INT8_TYPE, [](Message& m) { return m.AddInt8("f", -2); }, "FE"},
       {B_INT16_TYPE, [](Message& m) { return m.AddInt16("f", 0x1234); }, "34 12"},
       {B_INT32_TYPE, [](Message& m) { return m.AddInt32("f", -2); }, "FE FF FF FF"},
       {B_INT64_TYPE, [](Message& m) { return m.AddInt64("f", 0x0102030405060708LL); }, "08 07 06 05 04 03 02 01"},
       {B_FLOAT_TYPE, [](Message& m) { return m.AddFloat("f", 1.5f); }, "00 00 C0 3F"},
       {B_DOUBLE_TYPE, [](Message& m) { return m.AddDouble("f", -2.0); }, "00 00 00 00 00 00 00 C0"},
       {B_POINT_TYPE, [](Message& m) { return m.AddPoint("f", Point(1.0f, 2.0f)); }, "00 00 80 3F 00 00 00 40"},
       {B_RECT_TYPE, [](Message& m) { return m.AddRect("f", Rect(1, 2, 3, 4)); },
        "00 00 80 3F 00 00 00 40 00 00 40 40 00 00 80 40"},
   };
   for (const Case& c : cases)
   {
      Message msg;
      ASSERT_TRUE(c.add(msg).IsOK());
      const Bytes payload = Hex(c.payload);
      const Bytes expected = FlatBuilder().Header(0, 1).Record("f", c.typeCode, payload).Get();
      EXPECT_EQ(Flat(msg), expected) << c.payload;

      // Reading starts from the hand-made bytes and not from the writer's output, so an error in
      // writing cannot hide one in reading.
      Message back;
      ASSERT_TRUE(back.Unflatten(expected.data(), static_cast<uint32>(expected.size())).IsOK());
      EXPECT_EQ(back, msg) << c.payload;
   }
}

TEST(FlatFormTest, PrependedArraysWriteInOrder)
{
   // Prepending wraps the array's ring buffer; the payload still lists the values in field order.
   Message msg;
   // Prepending 0 to 5 leaves 5, 4, 3, 2, 1, 0, and the four flags come out as true, true, false,
   // true; the bytes below are in that order.
   for (int16 v = 0; v < 6; v++) ASSERT_TRUE(msg.PrependInt16("w", v).IsOK());
   for (bool b : {true, false, true, true}) ASSERT_TRUE(msg.PrependBool("b", b).IsOK());
   const Bytes expected = FlatBuilder()
                              .Header(0, 2)
                              .Record("w", B_INT16_TYPE, Hex("05 00 04 00 03 00 02 00 01 00 00 00"))
                              .Record("b", B_BOOL_TYPE, Hex("01 01 00 01"))
                              .Get();
   EXPECT_EQ(Flat(msg), expected);

   Message back;
   ASSERT_TRUE(back.Unflatten(expected.data(), static_cast<uint32>(expected.size())).IsOK());
   ASSERT_TRUE(back.PrependInt16("w", 6).IsOK());
   int16 v = 0;
   // With 6 put in front, the seven values run from 6 down to 0, so index 6 is the last and holds
   // 0.
   ASSERT_TRUE(back.FindInt16("w", 6, v).IsOK());
   EXPECT_EQ(v, 0);
}

TEST(FlatFormTest, EveryTypeSurvivesByteIdenticalRoundTrip)
{
   const MessageRef m = MakeEveryTypeMessage();
   const Bytes first = Flat(*m());

   Message back;
   ASSERT_TRUE(back.Unflatten(first.data(), static_cast<uint32>(first.size())).IsOK());
   EXPECT_EQ(Flat(back), first);
   EXPECT_EQ(back, *m());
   EXPECT_EQ(Describe(back), Describe(*m()));

   // The unknown code stays a raw item of its own code.
   uint32 tc = 0, count = 0;
   ASSERT_TRUE(back.GetInfo("peer", &tc, &count).IsOK());
   EXPECT_EQ(tc, CODE_IPAP);
   EXPECT_EQ(count, 1u);
   const void* data = nullptr;
   uint32 numBytes = 0;
   ASSERT_TRUE(back.FindData("peer", CODE_IPAP, &data, &numBytes).IsOK());
   EXPECT_EQ(numBytes, 22u);
   EXPECT_EQ(static_cast<const uint8*>(data)[21], 21 * 7);

   // And through the pooled form.
   const MessageRef pooled = GetMessageFromPool(first.data(), static_cast<uint32>(first.size()));
   ASSERT_TRUE(pooled());
   EXPECT_EQ(Flat(*pooled()), first);
}

TEST(FlatFormTest, PointerAndTagFieldsLeaveNoRecord)
{
   Message msg(5);
   int anything = 0;
   ASSERT_TRUE(msg.AddInt32("before", 1).IsOK());
   ASSERT_TRUE(msg.AddPointer("ptr", &anything).IsOK());
   ASSERT_TRUE(msg.AddTag("tag", Ref<RefCountable>(GetByteBufferFromPool(3, nullptr))).IsOK());
   // A second value turns the tag field into an array, so the writer has to skip a lone value,
   // like the pointer above, as well as an array.
   ASSERT_TRUE(msg.AddTag("tag", Ref<RefCountable>(GetMessageFromPool(2))).IsOK());
   ASSERT_TRUE(msg.AddInt32("after", 2).IsOK());

   Message expected(5);
   ASSERT_TRUE(expected.AddInt32("before", 1).IsOK());
   ASSERT_TRUE(expected.AddInt32("after", 2).IsOK());
   const Bytes flat = Flat(msg);
   EXPECT_EQ(flat, Flat(expected));
   // Byte 8 is the lowest byte of the field count, after protocol and what code. The message has
   // four fields, so a writer that counted them before skipping would put 4 here, and the reader
   // would look for records that do not exist.
   EXPECT_EQ(flat[8], 2); // the count holds only the records written

   Message back;
   ASSERT_TRUE(back.Unflatten(flat.data(), static_cast<uint32>(flat.size())).IsOK());
   EXPECT_EQ(Describe(back), "before:LONG:1,after:LONG:1");
}

TEST(FlatFormTest, ReaderRefusalsAndAcceptances)
{
   const uint32 W = MakeTypeCode("wwww");
   struct Case
   {
      const char* label;
      Bytes input;
      status_t expected;
      // The what code is stored as soon as it is read. It stays 99, as set before the read, only
      // if the input is refused at the protocol or is too short to hold the code.
      uint32 whatAfter;
      // Earlier contents are gone even when the read fails. Fields completed before the bad record
      // can stay, as a:LONG:1 does when its name comes again as a string, but a LONG payload of 10
      // bytes empties the message, dropping the ok field read before it.
      const char* fieldsAfter;
   };
   // A string payload is an item count and then, for each item, its length with the terminating
   // zero and its text: 1, 3, hi.
   const Bytes cstrHi = FlatBuilder().Word(1).Word(3).Text("hi").Get();
   const Bytes badNested = FlatBuilder().Word(12).Word(MakeTypeCode("PM01")).Word(0).Word(0).Get();
   const Bytes truncatedNested = FlatBuilder().Word(6).Word(CURRENT_PROTOCOL_VERSION).Raw(Hex("00 00")).Get();

   // Input that ends inside one of the words of the header or a record gives B_BAD_ARGUMENT. A
   // name or payload length past the bytes left gives B_BAD_DATA, as with name length 9 and 8
   // bytes left. A lone string or raw item whose length does not match its payload gives
   // B_LOGIC_ERROR. A LONG payload of 6 bytes passes as one value with two bytes to spare, while
   // 10 bytes are refused. An ANYT record takes the type of a field already there, so its 4 bytes
   // become two SHRT values.
   const Case cases[] = {
       {"fewer than 4 bytes", Hex("30 30 4D"), B_BAD_ARGUMENT, 99, ""},
       {"wrong protocol", FlatBuilder().Word(MakeTypeCode("PM01")).Word(W).Word(0).Get(), B_BAD_DATA, 99, ""},
       {"no what code", FlatBuilder().Word(CURRENT_PROTOCOL_VERSION).Raw(Hex("01 02 03")).Get(), B_BAD_ARGUMENT, 99,
        ""},
       {"no field count", FlatBuilder().Word(CURRENT_PROTOCOL_VERSION).Word(W).Raw(Hex("00")).Get(), B_BAD_ARGUMENT, W,
        ""},
       {"count beyond bytes / 12", FlatBuilder().Header(W, 3).Raw(Bytes(12, 0)).Get(), B_BAD_DATA, W, ""},
       {"no name length", FlatBuilder().Header(W, 2).Word(0).Word(B_INT32_TYPE).Word(0).Raw(Hex("00 00")).Get(),
        B_BAD_ARGUMENT, W, ":LONG:0"},
       {"name length too long", FlatBuilder().Header(W, 1).Word(9).Raw(Hex("61 00 00 00 00 00 00 00")).Get(),
        B_BAD_DATA, W, ""},
       {"no type code", FlatBuilder().Header(W, 1).Word(6).Text("abcde").Raw(Hex("00 00")).Get(), B_BAD_ARGUMENT, W,
        ""},
       {"no payload length", FlatBuilder().Header(W, 1).Word(4).Text("abc").Word(B_INT32_TYPE).Raw(Hex("00")).Get(),
        B_BAD_ARGUMENT, W, ""},
       {"payload too long", FlatBuilder().Header(W, 1).Word(2).Text("a").Word(B_INT32_TYPE).Word(5).Word(1).Get(),
        B_BAD_DATA, W, ""},
       {"name taken by another type",
        FlatBuilder()
            .Header(W, 2)
            .Record("a", B_INT32_TYPE, Hex("01 00 00 00"))
            .Record("a", B_STRING_TYPE, cstrHi)
            .Get(),
        B_BAD_DATA, W, "a:LONG:1"},
       {"LONG payload of 10 bytes empties the message",
        FlatBuilder()
            .Header(W, 2)
            .Record("ok", B_INT32_TYPE, Hex("01 00 00 00"))
            .Record("b", B_INT32_TYPE, Bytes(10, 1))
            .Get(),
        B_BAD_ARGUMENT, W, ""},
       {"tag record", FlatBuilder().Header(W, 1).Record("t", B_TAG_TYPE, Hex("01 00 00 00 00 00 00 00")).Get(),
        B_UNIMPLEMENTED, W, ""},
       {"pointer record", FlatBuilder().Header(W, 1).Record("p", B_POINTER_TYPE, Bytes(16, 0)).Get(), B_UNIMPLEMENTED,
        W, ""},
       {"CSTR single with wrong length",
        FlatBuilder().Header(W, 1).Record("s", B_STRING_TYPE, FlatBuilder().Word(1).Word(4).Text("hi").Get()).Get(),
        B_LOGIC_ERROR, W, ""},
       {"CSTR element length zero",
        FlatBuilder().Header(W, 1).Record("s", B_STRING_TYPE, FlatBuilder().Word(2).Word(0).Word(0).Get()).Get(),
        B_BAD_DATA, W, ""},
       {"CSTR element too long",
        FlatBuilder()
            .Header(W, 1)
            .Record("s", B_STRING_TYPE, FlatBuilder().Word(2).Word(3).Text("hi").Word(9).Get())
            .Get(),
        B_BAD_DATA, W, ""},
       {"CSTR huge count",
        FlatBuilder()
            .Header(W, 1)
            .Record("s", B_STRING_TYPE, FlatBuilder().Word(0xFFFFFFFF).Word(2).Text("a").Get())
            .Get(),
        B_BAD_ARGUMENT, W, ""},
       {"nested message with a bad protocol", FlatBuilder().Header(W, 1).Record("m", B_MESSAGE_TYPE, badNested).Get(),
        B_BAD_DATA, W, ""},
       {"truncated nested message", FlatBuilder().Header(W, 1).Record("m", B_MESSAGE_TYPE, truncatedNested).Get(),
        B_BAD_ARGUMENT, W, ""},
       {"nested size beyond the payload",
        FlatBuilder().Header(W, 1).Record("m", B_MESSAGE_TYPE, FlatBuilder().Word(20).Header(0, 0).Get()).Get(),
        B_BAD_DATA, W, ""},
       {"second nested message refused",
        FlatBuilder()
            .Header(W, 1)
            .Record("m", B_MESSAGE_TYPE, FlatBuilder().Word(12).Header(0, 0).Raw(badNested).Get())
            .Get(),
        B_BAD_DATA, W, ""},
       {"raw single with wrong size",
        FlatBuilder().Header(W, 1).Record("r", B_RAW_TYPE, FlatBuilder().Word(1).Word(5).Raw(Hex("01 02")).Get()).Get(),
        B_LOGIC_ERROR, W, ""},
       {"raw item too large",
        FlatBuilder()
            .Header(W, 1)
            .Record("r", B_RAW_TYPE, FlatBuilder().Word(2).Word(1).Raw(Hex("AA")).Word(7).Get())
            .Get(),
        B_BAD_DATA, W, ""},
       {"raw huge count",
        FlatBuilder().Header(W, 1).Record("r", B_RAW_TYPE, FlatBuilder().Word(0xFFFFFFFF).Word(0).Get()).Get(),
        B_BAD_ARGUMENT, W, ""},

       // Accepted forms
       {"LONG payload of 6 bytes holds one value",
        FlatBuilder().Header(W, 1).Record("a", B_INT32_TYPE, Hex("07 00 00 00 09 09")).Get(), B_NO_ERROR, W,
        "a:LONG:1"},
       {"LONG payload of 0 bytes holds none", FlatBuilder().Header(W, 1).Record("a", B_INT32_TYPE, Bytes()).Get(),
        B_NO_ERROR, W, "a:LONG:0"},
       {"trailing bytes ignored",
        FlatBuilder().Header(W, 1).Record("s", B_STRING_TYPE, FlatBuilder().Raw(cstrHi).Get()).Raw(Hex("FF FF")).Get(),
        B_NO_ERROR, W, "s:CSTR:1"},
       {"empty name and long name length",
        FlatBuilder()
            .Header(W, 2)
            .Word(0)
            .Word(B_BOOL_TYPE)
            .Word(1)
            .Raw(Hex("01"))
            .Word(6)
            .Raw(Hex("6E 6D 00 7A 7A 7A"))
            .Word(B_BOOL_TYPE)
            .Word(2)
            .Raw(Hex("00 01"))
            .Get(),
        B_NO_ERROR, W, ":BOOL:1,nm:BOOL:2"},
       {"repeated name replaces in place",
        FlatBuilder()
            .Header(W, 3)
            .Record("a", B_INT8_TYPE, Hex("01"))
            .Record("b", B_INT8_TYPE, Hex("02"))
            .Record("a", B_INT8_TYPE, Hex("03 04 05"))
            .Get(),
        B_NO_ERROR, W, "a:BYTE:3,b:BYTE:1"},
       {"ANYT record without a field holds raw items",
        FlatBuilder()
            .Header(W, 1)
            .Record("x", B_ANY_TYPE, FlatBuilder().Word(2).Word(1).Raw(Hex("AA")).Word(0).Get())
            .Get(),
        B_NO_ERROR, W, "x:ANYT:2"},
       {"ANYT record reuses the field's own code",
        FlatBuilder()
            .Header(W, 2)
            .Record("x", B_INT16_TYPE, Hex("01 00"))
            .Record("x", B_ANY_TYPE, Hex("01 00 02 00"))
            .Get(),
        B_NO_ERROR, W, "x:SHRT:2"},
       {"CSTR count 0", FlatBuilder().Header(W, 1).Record("s", B_STRING_TYPE, Hex("00 00 00 00")).Get(), B_NO_ERROR, W,
        "s:CSTR:0"},
   };

   for (const Case& c : cases)
   {
      Message msg(99);
      // The stale field and the what code 99 make leftovers of the former message visible after
      // the read.
      ASSERT_TRUE(msg.AddString("stale", "gone after the read").IsOK());
      const status_t ret = msg.Unflatten(c.input.data(), static_cast<uint32>(c.input.size()));
      EXPECT_EQ(ret, c.expected) << c.label << ": " << ret();
      EXPECT_EQ(msg.what, c.whatAfter) << c.label;
      EXPECT_EQ(Describe(msg), c.fieldsAfter) << c.label;

      // The pooled form never hands out a half-read message.
      const MessageRef pooled = GetMessageFromPool(c.input.data(), static_cast<uint32>(c.input.size()));
      // A caller of the pooled form gets no status, only a reference, so it must be null for
      // exactly those inputs that the direct read refuses.
      EXPECT_EQ(pooled() != nullptr, c.expected.IsOK()) << c.label;
   }
}

TEST(FlatFormTest, AcceptedFormsKeepTheirValues)
{
   const Bytes longWithTail = FlatBuilder().Header(0, 1).Record("a", B_INT32_TYPE, Hex("07 00 00 00 09 09")).Get();
   Message msg;
   ASSERT_TRUE(msg.Unflatten(longWithTail.data(), static_cast<uint32>(longWithTail.size())).IsOK());
   EXPECT_EQ(msg.GetMessageField("a", B_INT32_TYPE)->GetInlineItemAsInt32(), 7);

   // A name length past the text keeps only the text; a field without values writes an empty payload.
   const Bytes empty = FlatBuilder().Header(0, 1).Word(5).Raw(Hex("61 00 62 63 64")).Word(B_INT32_TYPE).Word(0).Get();
   ASSERT_TRUE(msg.Unflatten(empty.data(), static_cast<uint32>(empty.size())).IsOK());
   EXPECT_EQ(Describe(msg), "a:LONG:0");
   // Writing gives the name length 2 and not the 5 that was read, so the bytes after the first
   // zero are dropped for good.
   EXPECT_EQ(Flat(msg), FlatBuilder().Header(0, 1).Record("a", B_INT32_TYPE, Bytes()).Get());

   // A repeated name keeps the field's first position and takes the later values.
   const Bytes repeated = FlatBuilder()
                              .Header(0, 3)
                              .Record("a", B_INT8_TYPE, Hex("01"))
                              .Record("b", B_INT8_TYPE, Hex("02"))
                              .Record("a", B_INT8_TYPE, Hex("03 04"))
                              .Get();
   ASSERT_TRUE(msg.Unflatten(repeated.data(), static_cast<uint32>(repeated.size())).IsOK());
   int8 v = 0;
   ASSERT_TRUE(msg.FindInt8("a", 1, v).IsOK());
   EXPECT_EQ(v, 4);
}

TEST(FlatFormTest, SingleValueReader)
{
   // Called directly with fewer bytes than one value of a fixed-size code, it refuses rather than reading past them.
   const uint8 two[2] = {1, 2};
   for (uint32 tc : {B_INT16_TYPE, B_INT32_TYPE, B_INT64_TYPE, B_DOUBLE_TYPE, B_POINT_TYPE, B_RECT_TYPE})
   {
      corvid_message_imp::MessageField mf(tc);
      // Two bytes are one whole value of B_INT16_TYPE, so that code is given one byte; for the
      // other five, two bytes are already too few.
      EXPECT_EQ(mf.SingleUnflatten(two, (tc == B_INT16_TYPE) ? 1 : 2), B_BAD_DATA);
      EXPECT_EQ(mf.GetNumItems(), 0u);
   }

   // A single string of any length is read whole.
   for (const char* text : {"", "hi", "a single string far too long for any string's inline storage"})
   {
      const uint32 n = static_cast<uint32>(strlen(text)) + 1;
      const Bytes payload = FlatBuilder().Word(1).Word(n).Text(text).Get();
      corvid_message_imp::MessageField mf(B_STRING_TYPE);
      ASSERT_TRUE(mf.Unflatten(payload.data(), static_cast<uint32>(payload.size())).IsOK()) << text;
      EXPECT_STREQ(mf.GetInlineItemAsString().Cstr(), text);
   }
}

namespace
{

/** A flat message nested `levels` deep below the outermost one. */
Bytes NestedFlat(uint32 levels, bool asArray)
{
   // The build goes from the innermost message outwards, each round wrapping the result so far as
   // field m of a new message. Levels 0 gives a bare 12-byte header, levels 2 gives three
   // messages, one inside the other.
   Bytes inner = FlatBuilder().Header(0, 0).Get();
   for (uint32 i = 0; i < levels; i++)
   {
      FlatBuilder payload;
      payload.Word(static_cast<uint32>(inner.size())).Raw(inner);
      if (asArray) payload.Word(12).Header(1, 0); // a second nested message makes the payload an array
      inner = FlatBuilder().Header(i, 1).Record("m", B_MESSAGE_TYPE, payload.Get()).Get();
   }
   return inner;
}

} // namespace

TEST(FlatFormTest, NestingDeeperThanTheLimitIsRefused)
{
   for (bool asArray : {false, true})
   {
      const Bytes ok = NestedFlat(MAX_MESSAGE_NESTING_DEPTH, asArray);
      Message msg;
      ASSERT_TRUE(msg.Unflatten(ok.data(), static_cast<uint32>(ok.size())).IsOK()) << asArray;
      EXPECT_EQ(Flat(msg), ok);

      const Bytes tooDeep = NestedFlat(MAX_MESSAGE_NESTING_DEPTH + 1, asArray);
      EXPECT_EQ(msg.Unflatten(tooDeep.data(), static_cast<uint32>(tooDeep.size())), B_BAD_DATA) << asArray;
      EXPECT_EQ(msg.GetNumNames(), 0u);
   }

   // Far deeper input is refused the same way, without exhausting the stack.
   const Bytes wayTooDeep = NestedFlat(1000, false);
   Message msg;
   EXPECT_EQ(msg.Unflatten(wayTooDeep.data(), static_cast<uint32>(wayTooDeep.size())), B_BAD_DATA);

   // The limit is per read: a later read on the same thread starts at the top again.
   const Bytes ok = NestedFlat(MAX_MESSAGE_NESTING_DEPTH, false);
   EXPECT_TRUE(msg.Unflatten(ok.data(), static_cast<uint32>(ok.size())).IsOK());
}

TEST(FlatFormTest, NullItemsAreNeverStored)
{
   using namespace corvid_message_imp;
   const MessageRef nullMsg;
   const Ref<FlatCountable> nullFlat;

   Ref<AbstractDataArray> msgs = CreateDataArray(B_MESSAGE_TYPE);
   Ref<AbstractDataArray> raws = CreateDataArray(B_RAW_TYPE);
   ASSERT_TRUE(msgs() && raws());
   // The array takes the address of a reference, so two things can be null: the reference pointed
   // to, as here, and the pointer itself, as in the next line.
   EXPECT_EQ(msgs()->AddDataItem(&nullMsg, sizeof(nullMsg)), B_BAD_ARGUMENT);
   EXPECT_EQ(msgs()->PrependDataItem(nullptr, sizeof(nullMsg)), B_BAD_ARGUMENT);
   EXPECT_EQ(raws()->AddDataItem(&nullFlat, sizeof(nullFlat)), B_BAD_ARGUMENT);
   EXPECT_EQ(msgs()->GetNumItems() + raws()->GetNumItems(), 0u);

   const MessageRef one = GetMessageFromPool(1);
   ASSERT_TRUE(msgs()->AddDataItem(&one, sizeof(one)).IsOK());
   // Replacing is refused like adding; otherwise a stored item could become null later, and the
   // writer would have no message to size or write.
   EXPECT_EQ(msgs()->ReplaceDataItem(0, &nullMsg, sizeof(nullMsg)), B_BAD_ARGUMENT);

   Message msg;
   EXPECT_EQ(msg.AddMessage("m", nullMsg), B_BAD_ARGUMENT);
   EXPECT_EQ(msg.AddFlat("r", nullFlat), B_BAD_ARGUMENT);
   // This entry point answers B_TYPE_MISMATCH where AddFlat answers B_BAD_ARGUMENT for the same
   // null reference, so callers cannot test for one code alone.
   EXPECT_EQ(msg.AddFlatAux("r", nullFlat, B_RAW_TYPE, false), B_TYPE_MISMATCH);
   EXPECT_EQ(msg.GetNumNames(), 0u);

   // Sizing and writing agree for what is stored: every byte of the exact-size buffer is written.
   ASSERT_TRUE(msg.AddMessage("m", one).IsOK());
   ASSERT_TRUE(msg.AddMessage("m", one).IsOK());
   ASSERT_TRUE(msg.AddDataAux("r", "xy", 2, B_RAW_TYPE, false).IsOK());
   ASSERT_TRUE(msg.AddDataAux("r", "z", 1, B_RAW_TYPE, false).IsOK());
   // The two buffers start with opposite bits, so a byte that Flatten skipped would be 00 in one
   // and FF in the other, and the comparison would fail.
   Bytes a(msg.FlattenedSize(), 0x00), b(msg.FlattenedSize(), 0xFF);
   msg.Flatten(a.data());
   msg.Flatten(b.data());
   EXPECT_EQ(a, b);
}

TEST(FlatFormTest, HostileInputNeverCrashesAndAcceptedInputIsStable)
{
   std::mt19937 rng(20240607);
   std::vector<Bytes> corpus;
   corpus.push_back(Flat(*MakeEveryTypeMessage()()));
   corpus.push_back(NestedFlat(6, true));
   {
      Message small(WHAT_QNT4);
      (void)small.AddInt32("a", 1);
      (void)small.AddString("s", "text");
      corpus.push_back(Flat(small));
   }

   // Edge values for counts and lengths: small ones, those around the 12 bytes of an empty
   // message, and those at the signed and unsigned 32-bit limits, where sums of sizes could wrap
   // around.
   const uint32 interesting[] = {0, 1, 2, 3, 4, 11, 12, 13, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
   uint32 accepted = 0;
   for (int iter = 0; iter < 4000; iter++)
   {
      Bytes input = corpus[rng() % corpus.size()];
      switch (rng() % 4)
      {
      case 0:
         input.resize(rng() % (input.size() + 1));
         break;
      case 1:
         for (uint32 n = 1 + rng() % 8; n > 0; n--) input[rng() % input.size()] ^= static_cast<uint8>(1 << (rng() % 8));
         break;
      case 2:
         if (input.size() >= 16)
         {
            const uint32 v = interesting[rng() % CORVID_ARRAYITEMS(interesting)];
            // The first twelve bytes are left alone so that the value lands in the records. With
            // 30 bytes the offset is 12 plus 0 to 14, at most 26, where the four bytes written
            // finish exactly at the end; at the minimum size of 16 only offset 12 is possible.
            const size_t at = 12 + rng() % (input.size() - 15);
            for (int i = 0; i < 4; i++) input[at + i] = static_cast<uint8>(v >> (8 * i));
         }
         break;
      default:
         // The header of a real message is kept and random bytes follow it, up to 211 bytes in
         // all, so that the input passes the protocol check and random data can reach the record
         // reader.
         input.resize(12 + rng() % 200);
         for (size_t i = 12; i < input.size(); i++) input[i] = static_cast<uint8>(rng());
         break;
      }

      Message msg;
      if (msg.Unflatten(input.data(), static_cast<uint32>(input.size())).IsError()) continue;
      accepted++;

      // Whatever was accepted flattens to a form that reads back to the same bytes.
      const Bytes once = Flat(msg);
      Message again;
      ASSERT_TRUE(again.Unflatten(once.data(), static_cast<uint32>(once.size())).IsOK()) << iter;
      // The first output may differ from the input, which can have spare bytes or repeated names,
      // so the comparison is between the first and the second output.
      EXPECT_EQ(Flat(again), once) << iter;
      EXPECT_EQ(again.CalculateChecksum(), msg.CalculateChecksum()) << iter;
      (void)msg.ToString();
   }
   EXPECT_GT(accepted, 100u); // the loop does reach the field readers
}

namespace
{

/** Keeps every log line with its level. */
class CapturingLogger : public LogLineCallback
{
public:
   void LogLine(const LogCallbackArgs& args) override { lines.emplace_back(args.logLevel, args.text); }
   std::vector<std::pair<int32, std::string>> lines;
};

} // namespace

TEST(FlatFormTest, RefusalsAreLoggedAtDebugLevel)
{
   Ref<CapturingLogger> logger(newnothrow CapturingLogger);
   ASSERT_TRUE(PutLogCallback(logger).IsOK());
   const Bytes bad = FlatBuilder().Word(MakeTypeCode("PM01")).Word(0).Word(0).Get();
   Message msg;
   EXPECT_EQ(msg.Unflatten(bad.data(), static_cast<uint32>(bad.size())), B_BAD_DATA);
   logger()->Flush();
   (void)RemoveLogCallback(logger);

   // ASSERT and not EXPECT, because lines[0] below must exist; exactly one also means that the
   // refusal is logged once, not again by each caller that passes the error on.
   ASSERT_EQ(logger()->lines.size(), 1u);
   EXPECT_EQ(logger()->lines[0].first, LOG_LEVEL_DEBUG);
   // 1347235889 is 0x504D3031, the letters PM01 read as a number, one more than the expected PM00;
   // the 12 bytes are the three words of bad.
   EXPECT_NE(logger()->lines[0].second.find("Unexpected message protocol version 1347235889 (inputBufferBytes=12)"),
             std::string::npos)
       << logger()->lines[0].second;
}

TEST(FlatFormTest, AReadBudgetIsChargedWhatTheReadCostSays)
{
   // What GetMessageReadCost says a message costs is exactly what reading its flat form charges: a budget of that
   // much reads it, one unit or one field per message less refuses it.
   Message empty(3), strings(4), nested(5);
   (void)empty.AddInt32("count", 1);
   for (int i = 0; i < 50; i++) (void)strings.AddString("s", "text");
   (void)nested.AddMessage("m", MakeEveryTypeMessage());
   (void)nested.AddMessage("m", GetMessageFromPool(strings));
   const MessageRef every = MakeEveryTypeMessage();
   const Message* const cases[] = {every(), &empty, &strings, &nested};
   for (const Message* m : cases)
   {
      const Bytes flat = Flat(*m);
      const MessageReadCost cost = GetMessageReadCost(*m);
      // ASSERT keeps cost.units - 1 further down from going below zero.
      ASSERT_GT(cost.units, 0u);
      {
         // The budget is not passed to Unflatten: it is in force from its construction until its
         // block ends, so each of the three checks has a block of its own.
         const MessageReadBudget budget(cost.units, cost.maxFieldsPerMessage);
         Message read;
         ASSERT_EQ(read.Unflatten(flat.data(), static_cast<uint32>(flat.size())), B_NO_ERROR) << m->what;
         EXPECT_EQ(read, *m);
         // Zero left shows that the stated cost is exact, not just high enough.
         EXPECT_EQ(budget.GetUnitsLeft(), 0u) << m->what;
      }
      {
         const MessageReadBudget budget(cost.units - 1, cost.maxFieldsPerMessage);
         Message read;
         EXPECT_EQ(read.Unflatten(flat.data(), static_cast<uint32>(flat.size())), B_MESSAGE_READ_OVER_BUDGET)
             << m->what;
      }
      {
         // This limit holds for a single message and not for the sum of all: empty has one field,
         // so for it the budget allows none.
         const MessageReadBudget budget(cost.units, cost.maxFieldsPerMessage - 1);
         Message read;
         EXPECT_EQ(read.Unflatten(flat.data(), static_cast<uint32>(flat.size())), B_MESSAGE_READ_OVER_BUDGET)
             << m->what;
      }
   }
   // Without a budget (the innermost one gone) nothing is charged.
   const Bytes flat = Flat(nested);
   Message read;
   EXPECT_EQ(read.Unflatten(flat.data(), static_cast<uint32>(flat.size())), B_NO_ERROR);
}

TEST(FlatFormTest, AReadPastItsBudgetIsRefusedBeforeItAllocates)
{
   // 256K empty raw items in 1 MB, read within a budget of a thousand: refused before room is made for them.
   constexpr uint32 kItems = 1u << 18;
   Bytes payload = FlatBuilder().Word(kItems).Get();
   // One count word and then a size word of zero for each item: 4 + 4 * 262144 = 1048580 bytes.
   payload.resize(payload.size() + 4 * size_t(kItems), 0);
   const Bytes flood = FlatBuilder().Header(1, 1).Record("r", B_RAW_TYPE, payload).Get();
   {
      const MessageReadBudget budget(1000, 16);
      Message read;
      // Made after the input is ready, so that the peak covers the read and not the megabyte of
      // flood.
      test_support::AllocationMeter meter;
      EXPECT_EQ(read.Unflatten(flood.data(), static_cast<uint32>(flood.size())), B_MESSAGE_READ_OVER_BUDGET);
      // Room for 262144 items would need at least a reference each, far above 64 KB, so the check
      // would fail if the array were sized before the budget was asked.
      if (test_support::AllocationMeter::IsAvailable()) EXPECT_LT(meter.GetPeakBytes(), 64 * 1024);
      // The refused items are not charged: only the message's units and one for the field have
      // been taken from the 1000.
      EXPECT_EQ(budget.GetUnitsLeft(), 1000u - MESSAGE_READ_UNITS_PER_MESSAGE - 1); // the message and its field

      // An inner budget applies while it lives; the outer one is untouched by it.
      {
         // The 10 on top of one unit per item covers the message and its field.
         const MessageReadBudget inner(kItems + 10, 16);
         ASSERT_EQ(read.Unflatten(flood.data(), static_cast<uint32>(flood.size())), B_NO_ERROR);
         EXPECT_EQ(read.GetNumValuesInName("r"), kItems);
      }
      EXPECT_EQ(MessageReadBudget::GetCurrent(), &budget);
      // The same bytes that the inner budget let through are refused again, as the limits in force
      // are once more those of the outer budget.
      EXPECT_EQ(read.Unflatten(flood.data(), static_cast<uint32>(flood.size())), B_MESSAGE_READ_OVER_BUDGET);
   }
   EXPECT_EQ(MessageReadBudget::GetCurrent(), nullptr);
}
