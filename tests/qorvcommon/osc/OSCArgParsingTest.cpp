/*
 * Checks how raw OSC packets become value lists, type-tag strings, command callbacks and readable
 * text. Small helpers build the packets and hand them to ParseOSCArgs() or
 * GetHumanReadableTextForOSCMessage(). The two readers answer bad input differently: the parser
 * gives a null reference for the whole message, while the dump gives one fixed error text for
 * missing bytes but keeps a partial listing at an unknown tag. The nesting helpers drive both
 * readers to their depth limits, and the last tests compare only the argument part of a dump.
 */
#include <gtest/gtest.h>

#include "../controlpoints/AddressInfoTestSupport.h"
#include "OSCTestPackets.h"
#include "qorvcommon/core/CoreGeometry.h"
#include "qorvcommon/osc/OSCArgParsing.h"
#include "qorvcommon/osc/OSCCommandParser.h"
#include "qorvcommon/osc/OSCMessageDump.h"
#include "support/LogCapture.h"

using namespace corvid;
using namespace qorvcommon;
using namespace osc_test;

namespace
{

// A packet built in the call itself may be passed, since a temporary lives until the full
// expression that contains the call has ended.
Ref<ListValueSet> Parse(const Bytes& b)
{
   return ParseOSCArgs(b.data(), static_cast<uint32>(b.size()));
}

String Dump(const Bytes& b, uint32 indent = 0)
{
   return GetHumanReadableTextForOSCMessage(b.data(), static_cast<uint32>(b.size()), indent);
}

Bytes FlatMessage(const corvid::Message& msg)
{
   Bytes b(msg.FlattenedSize());
   msg.Flatten(b.data());
   return b;
}

/** levels 'V' arguments, each holding the next, around a message with one int32. */
Bytes NestedValueLists(uint32 levels)
{
   // Built from the inside out. The innermost message takes 12 bytes and each level adds 12 more:
   // four for the empty address, four for ",V" and four for the count. Every size stays a multiple
   // of four, so no level needs padding after its content.
   Bytes inner = IntMessage("/in", 42);
   for (uint32 i = 0; i < levels; i++) inner = OSCMessage("", ",V", Counted(inner));
   return inner;
}

/** levels bundles inside each other around the message '/a' ,i 7. */
Bytes NestedBundles(uint32 levels)
{
   Bytes inner = IntMessage("/a", 7);
   for (uint32 i = 0; i < levels; i++) inner = Bundle(1, {inner});
   return inner;
}

} // namespace

TEST(OSCArgParsingTest, MalformedMessagesParseToNull)
{
   struct Case
   {
      const char* name;
      Bytes bytes;
   };
   // Each packet breaks one rule. The blob of 5 bytes lacks the 3 that would pad it to 8, and the
   // address has 12 bytes where its eight 16-bit tokens need 16. The counts 0xFFFFFFFF and
   // 0xFFFFFFF0 lie so near the top of 32 bits that rounding one up or adding it to an offset can
   // wrap to a small number, so a bounds check has to hold for them too. The two nested cases have
   // a valid frame and fail only in their content.
   const Case cases[] = {
       {"no type-tag string", Padded("/x")},
       {"address without NUL", Bytes{'/', 'x', 'y', 'z'}},
       {"type tags without ','", OSCMessage("/x", "i", BigEndian32(1))},
       {"float missing", OSCMessage("/x", ",if", BigEndian32(1))},
       {"string without NUL", Join({Padded("/x"), Padded(",s"), Bytes{'a', 'b', 'c', 'd'}})},
       {"blob padding missing", Join({OSCMessage("/x", ",b"), BigEndian32(5), Bytes{1, 2, 3, 4, 5}})},
       {"blob count past the end", Join({OSCMessage("/x", ",b"), BigEndian32(0xFFFFFFFF), Bytes{1, 2, 3, 4}})},
       {"message count past the end", Join({OSCMessage("/x", ",M"), BigEndian32(0xFFFFFFF0)})},
       {"address past the end", OSCMessage("/x", ",A", Bytes(12))},
       {"value list holding garbage", OSCMessage("/x", ",V", Counted(Padded("/no-tags")))},
       {"message that is no message", OSCMessage("/x", ",M", Counted(Bytes{1, 2, 3, 4, 5, 6, 7, 8}))},
   };
   for (const Case& c : cases) EXPECT_EQ(Parse(c.bytes)(), nullptr) << c.name;

   // The capture has to exist before the parse that logs. The 'i' ahead of the unknown tag is
   // readable, yet the result is null: values already read are not handed out.
   LogCapture log;
   EXPECT_EQ(Parse(OSCMessage("/x", ",ix", BigEndian32(1)))(), nullptr);
   EXPECT_TRUE(log.Contains("ParseOSCArgs:  Unknown tag [x] in OSC command [/x]")) << log.text;
}

TEST(OSCArgParsingTest, EveryTagReadsItsValue)
{
   uint8 storage[512];
   OSCbuf_struct buf;
   OSC_initBuffer(buf, sizeof(storage), storage);
   const uint8 blob[] = {9, 8, 7};
   ASSERT_EQ(OSC_writeAddressAndTypes(buf, "/all", ",ifhtsbPATFNI"), OSC_WRITE_OK);
   ASSERT_EQ(OSC_writeIntArg(buf, -7), OSC_WRITE_OK);
   ASSERT_EQ(OSC_writeFloatArg(buf, 1.5f), OSC_WRITE_OK);
   ASSERT_EQ(OSC_writeInt64Arg(buf, 1LL << 40), OSC_WRITE_OK);
   // The top and the lowest bit are both set, so a conversion that goes through a floating-point
   // type or loses the sign bit would show.
   ASSERT_EQ(OSC_writeTimeTagArg(buf, 0x8000000000000001ULL), OSC_WRITE_OK);
   ASSERT_EQ(OSC_writeStringArg(buf, "text"), OSC_WRITE_OK);
   ASSERT_EQ(OSC_writeBlobArg(buf, 3, blob, 'b'), OSC_WRITE_OK);
   ASSERT_EQ(OSC_writePointArg(buf, Point(0.25f, -4.0f)), OSC_WRITE_OK);
   ASSERT_EQ(OSC_writeAddressArg(buf, ControlPointAddress(0x8018, 2, 5)), OSC_WRITE_OK);

   const Ref<ListValueSet> list = ParseOSCArgs(OSC_getPacket(buf), static_cast<uint32>(OSC_packetSize(buf)));
   ASSERT_NE(list(), nullptr);
   const Queue<ControlPointValue>& v = list()->GetValues();
   // Tags without data still yield an item, so an index into the list is also the index of the tag
   // after the ','.
   ASSERT_EQ(v.GetNumItems(), 12u);
   EXPECT_EQ(v[0].GetValueInt32(), -7);
   EXPECT_EQ(v[1].GetValueFloat(), 1.5f);
   EXPECT_EQ(v[2].GetValueInt64(), 1LL << 40);
   EXPECT_EQ(static_cast<uint64>(v[3].GetValueInt64()), 0x8000000000000001ULL); // a time tag as its raw bits
   EXPECT_EQ(v[4].GetValueString(), "text");
   ASSERT_NE(v[5].GetValueBytes()(), nullptr);
   EXPECT_EQ(*v[5].GetValueBytes()(), ByteBuffer(3, blob));
   EXPECT_EQ(v[6].GetValuePoint(), Point(0.25f, -4.0f));
   EXPECT_EQ(v[7].GetValueAddress(), ControlPointAddress(0x8018, 2, 5));
   EXPECT_EQ(v[8].GetValueType(), VALUE_TYPE_BOOL);
   EXPECT_TRUE(v[8].GetValueBool());
   EXPECT_EQ(v[9].GetValueType(), VALUE_TYPE_BOOL);
   // With true as the argument, the false has to come from the stored value and not from the
   // argument.
   EXPECT_FALSE(v[9].GetValueBool(true));
   EXPECT_EQ(v[10].GetValueType(), VALUE_TYPE_UNSET);
   EXPECT_EQ(v[11].GetValueType(), VALUE_TYPE_UNSET);

   // A lone ',' is a valid message without arguments: it gives an empty list, which callers can
   // tell from the null of a malformed one.
   const Ref<ListValueSet> empty = Parse(OSCMessage("/x", ","));
   ASSERT_NE(empty(), nullptr);
   EXPECT_EQ(empty()->GetValues().GetNumItems(), 0u);
}

TEST(OSCArgParsingTest, NestedContent)
{
   // A message item whose padding is missing at the very end of the data still parses.
   corvid::Message inner(0x1234);
   Bytes flat;
   // Looks for a message whose flattened size is no multiple of four, trying strings of one to
   // four characters, and stops at the first that fits. The assertion after the loop keeps the
   // test from passing with a size that needs no padding.
   for (const char* s : {"a", "ab", "abc", "abcd"})
   {
      corvid::Message m(0x1234);
      ASSERT_TRUE(m.AddString("s", s).IsOK());
      flat = FlatMessage(m);
      if (flat.size() % 4 != 0)
      {
         inner = m;
         break;
      }
   }
   ASSERT_NE(flat.size() % 4, 0u);
   // The count and the bytes are joined by hand so that nothing follows the last byte of the
   // message.
   const Ref<ListValueSet> m =
       Parse(Join({OSCMessage("/m", ",M"), BigEndian32(static_cast<uint32>(flat.size())), flat}));
   ASSERT_NE(m(), nullptr);
   ASSERT_NE(m()->GetValues()[0].GetValueMessage()(), nullptr);
   EXPECT_EQ(*m()->GetValues()[0].GetValueMessage()(), inner);

   corvid::Message geometryArchive;
   ASSERT_TRUE(CoreGeometry().SaveToArchive(geometryArchive).IsOK());
   // A 'C' item travels as a flattened message, like 'M', but arrives in the list as a geometry
   // object.
   const Ref<ListValueSet> g = Parse(OSCMessage("/g", ",C", Counted(FlatMessage(geometryArchive))));
   ASSERT_NE(g(), nullptr);
   EXPECT_NE(g()->GetValues()[0].GetValueCoreGeometry()(), nullptr);

   // A value list holding an OSC message with an empty address and one int32.
   const Ref<ListValueSet> v = Parse(OSCMessage("/v", ",V", Counted(OSCMessage("", ",i", BigEndian32(3)))));
   ASSERT_NE(v(), nullptr);
   // The raw pointer stays valid because v keeps the outer list, and with it the nested one,
   // alive.
   const ListValueSet* nested = v()->GetValues()[0].GetValueVList()();
   ASSERT_NE(nested, nullptr);
   ASSERT_EQ(nested->GetValues().GetNumItems(), 1u);
   EXPECT_EQ(nested->GetValues()[0].GetValueInt32(), 3);
}

TEST(OSCArgParsingTest, NestingIsBounded)
{
   // The limit counts the 'V' levels around the innermost message: exactly MAX_OSC_NESTING_DEPTH
   // of them parse and one more makes the whole result null. The 300 levels further down fill only
   // 300 * 12 + 12 = 3612 bytes, so a short packet is enough to nest deeply.
   EXPECT_NE(Parse(NestedValueLists(MAX_OSC_NESTING_DEPTH))(), nullptr);
   EXPECT_EQ(Parse(NestedValueLists(MAX_OSC_NESTING_DEPTH + 1))(), nullptr);
   EXPECT_EQ(Parse(NestedValueLists(300))(),
             nullptr); // 12 bytes a level: read unbounded, deep enough nesting exhausts the stack

   // The dump stops value lists at the same depth as the parser. Bundles have a limit of their
   // own, OSC_MAX_BUNDLE_NESTING, and going past either one replaces the whole text with the error
   // text.
   EXPECT_STRNE(Dump(NestedValueLists(MAX_OSC_NESTING_DEPTH)).Cstr(), OSC_DUMP_PARSE_ERROR_TEXT);
   EXPECT_STREQ(Dump(NestedValueLists(MAX_OSC_NESTING_DEPTH + 1)).Cstr(), OSC_DUMP_PARSE_ERROR_TEXT);
   // Bundles nest as deep as the writer makes them: its deepest packet still dumps.
   EXPECT_STRNE(Dump(NestedBundles(OSC_MAX_BUNDLE_NESTING)).Cstr(), OSC_DUMP_PARSE_ERROR_TEXT);
   EXPECT_STREQ(Dump(NestedBundles(OSC_MAX_BUNDLE_NESTING + 1)).Cstr(), OSC_DUMP_PARSE_ERROR_TEXT);
   EXPECT_STREQ(Dump(NestedBundles(300)).Cstr(), OSC_DUMP_PARSE_ERROR_TEXT);
}

TEST(OSCArgParsingTest, TypeTagsOfValueLists)
{
   ListValueSet list;
   ControlPointValue i, b, a, tb;
   i.SetValueInt32(3);
   b.SetValueBool(false);
   a.SetValueAddress(ControlPointAddress(1));
   ASSERT_TRUE(list.GetValues().AddTail(i).IsOK());
   ASSERT_TRUE(list.GetValues().AddTail(b).IsOK());
   ASSERT_TRUE(list.GetValues().AddTail(a).IsOK());
   // The number is the index of the first value to describe and the flag asks for the leading ','.
   // Starting at 3, just past the last value, or at 99 is allowed and yields no tags. A bool
   // becomes 'T' or 'F' by its value, so the string depends on more than the types.
   EXPECT_EQ(GetOSCArgTypesString(list, 0, true), ",iFA");
   EXPECT_EQ(GetOSCArgTypesString(list, 1, false), "FA");
   EXPECT_EQ(GetOSCArgTypesString(list, 3, true), ",");
   EXPECT_EQ(GetOSCArgTypesString(list, 99, false), "");

   ListValueSet others;
   ControlPointValue none, msg, vlist;
   msg.SetValueMessage(GetMessageFromPool(0));
   vlist.SetValueVList(Ref<ListValueSet>(new ListValueSet));
   tb.ChangeType(VALUE_TYPE_TPTB);
   // The order here gives "NMV?": the untouched value is unset and becomes 'N', and the type
   // without a tag becomes '?'.
   for (const ControlPointValue* v : {&none, &msg, &vlist, &tb}) ASSERT_TRUE(others.GetValues().AddTail(*v).IsOK());
   EXPECT_EQ(GetOSCArgTypesString(others, 0, false), "NMV?");
}

TEST(OSCArgParsingTest, ValidateTypeTags)
{
   struct Case
   {
      const char* expected;
      const char* actual;
      bool ok;
   };
   // Shows the matching rules. Arguments beyond the expected ones are accepted, so "," accepts
   // ",sss", but a missing one is refused. '?' stands for one argument of any type and '*' for any
   // rest, even an empty one, while the tags before a '*' must still match: ",f*" refuses ",ii".
   // Both strings need their leading ','.
   const Case cases[] = {
       {",i", ",if", true}, {",if", ",i", false}, {",*", ",", true},     {"i", ",i", false},
       {",i", "i", false},  {",i?", ",if", true}, {",f*", ",ii", false}, {",", ",sss", true},
   };
   for (const Case& c : cases)
      EXPECT_EQ(ValidateOSCArgTypes(c.expected, c.actual).IsOK(), c.ok) << c.expected << " / " << c.actual;
}

namespace
{
// Keeps what the callback received so that the test can compare it. The initial 99s differ from
// the expected index and count, so a callback that never ran is noticed.
class RecordingCommandParser : public OSCCommandParser
{
public:
   // The base class is constructed before this class's own members, which is fine for _names
   // because it is static and constant-initialised. The 2 must match the length of that array.
   RecordingCommandParser() : OSCCommandParser("/dev*", _names, 2) {}

   status_t HandleOSCCommand(const String& prefix, uint32 index, Ref<ListValueSet>& args, void* userData) override
   {
      lastPrefix = prefix;
      lastIndex = index;
      // The list is used without a null check, so the parser has to call this only with arguments
      // that parsed.
      lastNumArgs = args()->GetValues().GetNumItems();
      lastUserData = userData;
      return B_NO_ERROR;
   }

   String lastPrefix;
   uint32 lastIndex = 99;
   uint32 lastNumArgs = 99;
   void* lastUserData = nullptr;

private:
   static constexpr const char* _names[2] = {"go", "stop"};
};
} // namespace

TEST(OSCArgParsingTest, CommandParser)
{
   RecordingCommandParser parser;
   int cookie = 0;
   // "device" fits the pattern "/dev*" and reaches the callback without its slash; "stop" is the
   // second name, hence index 1.
   const Bytes stop = IntMessage("/device/stop", 1);
   ASSERT_TRUE(parser.ParseOSCCommand(stop.data(), static_cast<uint32>(stop.size()), &cookie).IsOK());
   EXPECT_EQ(parser.lastPrefix, "device");
   EXPECT_EQ(parser.lastIndex, 1u);
   EXPECT_EQ(parser.lastNumArgs, 1u);
   EXPECT_EQ(parser.lastUserData, &cookie);

   // In turn: no command after the prefix, a prefix that does not match, a further part after the
   // command, no type tags, an address without NUL, and no bytes at all. Each gives
   // B_BAD_ARGUMENT.
   for (const Bytes& refused : {IntMessage("/device", 1), IntMessage("/other/go", 1), IntMessage("/device/stop/now", 1),
                                Padded("/device/go"), Bytes{'/', 'd', 'e', 'v'}, Bytes()})
      EXPECT_EQ(parser.ParseOSCCommand(refused.data(), static_cast<uint32>(refused.size()), nullptr), B_BAD_ARGUMENT);
}

TEST(OSCArgParsingTest, DumpText)
{
   // No bytes give an empty text, not the error text.
   EXPECT_EQ(Dump(Bytes()), "");
   const Bytes a7 = IntMessage("/a", 7);
   EXPECT_EQ(Dump(a7), "Method   = [/a]\nArgtypes = [,i]\n  Arg #0: Int32 = 7 (0x7)\n");
   // A bundle indents its content by three spaces, and argument lines stand two further in than
   // their message. The indent passed by the caller is added to every line, as the next check
   // shows with 2.
   EXPECT_EQ(Dump(Bundle(5, {a7})),
             "Begin OSC Bundle\n   Method   = [/a]\n   Argtypes = [,i]\n     Arg #0: Int32 = 7 (0x7)\n");
   EXPECT_EQ(Dump(a7, 2), "  Method   = [/a]\n  Argtypes = [,i]\n    Arg #0: Int32 = 7 (0x7)\n");

   const Bytes many =
       OSCMessage("/m", ",sfTFNIbhtPcdmr",
                  Join({Padded("hi"), BigEndian32(0x3FC00000), Counted(Bytes{0xAB, 0x01}), BigEndian64(5),
                        BigEndian64(6), BigEndian32(0x3F800000), BigEndian32(0x40000000), BigEndian32(0x41),
                        BigEndian64(0x3FF0000000000000ULL), Bytes{1, 2, 3, 4}, Bytes{5, 6, 7, 8}}));
   EXPECT_EQ(Dump(many), "Method   = [/m]\nArgtypes = [,sfTFNIbhtPcdmr]\n"
                         "  Arg #0: String = [hi]\n"
                         "  Arg #1: Float = 1.500000\n"
                         "  Arg #2: Boolean = True\n"
                         "  Arg #3: Boolean = False\n"
                         "  Arg #4: Nil Argument\n"
                         "  Arg #5: Infinitum Arguments\n"
                         "  Arg #6: Blob = (ab 01)\n"
                         "  Arg #7: Int64 = 5\n"
                         "  Arg #8: OSCTimeTag = 6\n"
                         "  Arg #9: Point = (1.000000,2.000000)\n"
                         "  Arg #10: Char = 41 (A)\n"
                         "  Arg #11: Double = 1.000000\n"
                         "  Arg #12: MIDI = PortID:1 Status:2 Data1:3 Data2:4\n"
                         "  Arg #13: Color = R5 G6 B7 A8\n");

   // An unknown tag ends the listing; the text so far stays.
   EXPECT_EQ(
       Dump(OSCMessage("/u", ",ixi", Join({BigEndian32(1), BigEndian32(2), BigEndian32(3)}))),
       "Method   = [/u]\nArgtypes = [,ixi]\n  Arg #0: Int32 = 1 (0x1)\n  Arg #1: Error, unknown argument type [x]!\n");

   // Value lists are dumped nested; a message item that does not unflatten says so on its line.
   EXPECT_EQ(Dump(OSCMessage("/v", ",V", Counted(IntMessage("/in", 2)))),
             "Method   = [/v]\nArgtypes = [,V]\n  Arg #0: VList =\n"
             "   Method   = [/in]\n   Argtypes = [,i]\n     Arg #0: Int32 = 2 (0x2)\n");
   // The four counted bytes are all present, so this is not missing data and the lines before it
   // stay. ParseOSCArgs() is stricter and returns null for a message item it cannot unflatten.
   EXPECT_EQ(Dump(OSCMessage("/b", ",M", Counted(Bytes{1, 2, 3, 4}))),
             "Method   = [/b]\nArgtypes = [,M]\n  Arg #0: Message =\nError unflattening Message!\n");

   // Missing bytes make the whole text the error text.
   for (const Bytes& bad : {OSCMessage("/x", ",i"), OSCMessage("/x", ",ss", Padded("a")), Padded("/x"),
                            OSCMessage("/x", ",b", BigEndian32(8)), Bytes{'/', 'x', 'y', 'z'},
                            Join({Bundle(1, {}), BigEndian32(100), a7})})
      EXPECT_STREQ(Dump(bad).Cstr(), OSC_DUMP_PARSE_ERROR_TEXT);
}

namespace
{

/** The 'A' item of an address: its eight tokens big-endian. */
Bytes AddressItem(const ControlPointAddress& a)
{
   Bytes b;
   for (uint32 i = 0; i < ControlPointAddress::NUM_TOKENS; i++)
   {
      // As an unsigned 16-bit number the token shifts without sign extension: 0x8018 gives the
      // bytes 0x80 and 0x18.
      const uint16 t = static_cast<uint16>(a.GetToken(i));
      b.push_back(static_cast<uint8>(t >> 8));
      b.push_back(static_cast<uint8>(t));
   }
   return b;
}

// Returns the dump from its first argument to the end, including any lines nested below it. If
// there is no such line the whole dump comes back, so a failed comparison shows what was printed.
String ArgLine(const Bytes& message)
{
   const String text = Dump(message);
   const int32 at = text.IndexOf("  Arg #0: ");
   return (at < 0) ? text : text.Substring(static_cast<uint32>(at));
}

} // namespace

// An address the catalogue knows is shown in display order; others keep their token order, one-based only when
// they begin with a category.
TEST(OSCArgParsingTest, DumpedAddressesFollowTheirDisplayOrder)
{
   struct Case
   {
      const char* tokens;
      const char* line;
   };
   // In "Input Mute 4" the index moves next to its category and is printed as 5. "1 2" begins with
   // no category, so its numbers stay as they are.
   const Case cases[] = {
       {"Input Mute 4", "  Arg #0: Address = (Input 5 Mute)\n"},
       {"GPIO Digital Input Active 1 2", "  Arg #0: Address = (GPIO 2 Digital 3 Input Active)\n"},
       {"Mute Input 4", "  Arg #0: Address = (Mute Input 5)\n"}, // not in the catalogue
       {"Input 4", "  Arg #0: Address = (Input 5)\n"},
       {"1 2", "  Arg #0: Address = (1 2)\n"},
   };
   for (const Case& c : cases)
      EXPECT_EQ(ArgLine(OSCMessage("/a", ",A", AddressItem(addressinfotest::Address(c.tokens)))), c.line) << c.tokens;
}

// Geometry and message items are labelled by their tag and print the carried message.
TEST(OSCArgParsingTest, DumpedMessageItemsNameTheirKind)
{
   corvid::Message msg(0x41424344);
   ASSERT_TRUE(msg.AddInt32("n", 7).IsOK());
   const Bytes flat = FlatMessage(msg);
   // The arguments of ToString() have to give the same indentation as the dump uses for a carried
   // message, or the comparison fails.
   const String body = msg.ToString(1, 0);
   // The message is no geometry archive, yet it is printed in full: the dump takes the label from
   // the tag and does not rebuild a geometry object.
   EXPECT_EQ(ArgLine(OSCMessage("/c", ",C", Counted(flat))), String("  Arg #0: Config =\n") + body);
   EXPECT_EQ(ArgLine(OSCMessage("/m", ",M", Counted(flat))), String("  Arg #0: Message =\n") + body);
}
