/*
 * Checks the byte-level parts beneath the OSC code: walking, measuring and copying padded strings,
 * splitting string lists, the key that identifies a client, and the pooled packet buffers with
 * their one-line descriptions. The keys are checked in three forms, as display text, as a key
 * string and as flattened bytes. A buffer carries such a key with its data, and the key's kind
 * decides whether the data is described as plain text or as OSC.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "OSCTestPackets.h"
#include "qorvcommon/osc/OSCPacketBuffer.h"
#include "qorvcommon/osc/OSCPaddedStrings.h"
#include "support/LogCapture.h"

using namespace corvid;
using namespace qorvcommon;
using namespace osc_test;

// The two walkers differ in strictness. The first only finds the NUL and rounds up to four from
// the start of the string, so it accepts 'a' 'b' NUL 'x'; the second also examines the padding,
// refuses that input and reports why.
TEST(OSCPacketBufferTest, PaddedStringWalkers)
{
   const char abc[] = {'a', 'b', 'c', 0};
   EXPECT_EQ(OSCGetPointerAfterEndOfString(abc, abc + 4), abc + 4);
   const char abcd[] = {'a', 'b', 'c', 'd', 0};
   EXPECT_EQ(OSCGetPointerAfterEndOfString(abcd, abcd + 5), nullptr); // its padding would end at 8
   EXPECT_EQ(OSCGetPointerAfterEndOfString(abc, abc + 3), nullptr);   // no NUL before the bound
   const char unpadded[] = {'a', 'b', 0, 'x'};
   EXPECT_EQ(OSCGetPointerAfterEndOfString(unpadded, unpadded + 4), unpadded + 4); // pads are not examined

   struct Case
   {
      Bytes bytes;
      const char* error; // null: accepted, the data after the string is at 4
   };
   // The texts tell the failures apart: a padding byte that is not zero, padding that would end
   // past the bound (at 4 with 3 bytes given), and no NUL at all. The last case has data after the
   // string, which must not be taken for padding.
   const Case cases[] = {
       {Bytes{'a', 'b', 0, 'x'}, "Incorrectly padded string."},
       {Bytes{'a', 'b', 0}, "Unreasonably long string"},
       {Bytes{'a', 'b', 'c'}, "DataAfterAlignedString: Unreasonably long string"},
       {Bytes{'a', 'b', 0, 0}, nullptr},
       {Bytes{'a', 'b', 0, 0, 'x'}, nullptr},
   };
   for (const Case& c : cases)
   {
      const char* s = reinterpret_cast<const char*>(c.bytes.data());
      // Set afresh for each case, so an accepted string also proves that the walker left the error
      // alone.
      const char* error = nullptr;
      const char* after = OSCDataAfterAlignedString(s, s + c.bytes.size(), &error);
      if (c.error)
      {
         EXPECT_EQ(after, nullptr);
         EXPECT_STREQ(error, c.error);
      }
      else
      {
         EXPECT_EQ(after, s + 4);
         EXPECT_EQ(error, nullptr);
      }
   }

   // The length includes the NUL, so even an empty string takes 4 bytes, and "abcd" needs 5 and is
   // rounded up to 8.
   EXPECT_EQ(OSCPaddedStrlen(""), 4);
   EXPECT_EQ(OSCPaddedStrlen("abc"), 4);
   EXPECT_EQ(OSCPaddedStrlen("abcd"), 8);

   // The copy pads relative to where it starts, so it writes OSCPaddedStrlen() bytes wherever the output lies.
   char out[16];
   // The filling makes a write past the 8 bytes from out + 1 visible at out[9].
   memset(out, 'x', sizeof(out));
   EXPECT_EQ(OSCPaddedStrcpy(out + 1, "abcd"), out + 9);
   EXPECT_EQ(std::string(out + 1, 8), std::string("abcd\0\0\0\0", 8));
   EXPECT_EQ(out[9], 'x');
}

TEST(OSCPacketBufferTest, StringLists)
{
   // 4 bytes for "a" and 8 for "bcde" make 12. A bound of 10 cuts into the padding of the second
   // string, and room for a single pointer is too little; both refuse the list instead of
   // shortening it.
   const Bytes two = Join({Padded("a"), Padded("bcde")});
   const char* strings[4];
   int32 count = -1;
   EXPECT_TRUE(OSCParseStringList(strings, count, 4, reinterpret_cast<const char*>(two.data()), 12));
   ASSERT_EQ(count, 2);
   EXPECT_STREQ(strings[0], "a");
   EXPECT_STREQ(strings[1], "bcde");
   EXPECT_FALSE(OSCParseStringList(strings, count, 1, reinterpret_cast<const char*>(two.data()), 12));
   EXPECT_FALSE(OSCParseStringList(strings, count, 4, reinterpret_cast<const char*>(two.data()), 10));
   const Bytes badPad = {'a', 0, 'z', 0};
   EXPECT_FALSE(OSCParseStringList(strings, count, 4, reinterpret_cast<const char*>(badPad.data()), 4));
   // Null data with size 0 is a valid empty list, and the count is reset to 0.
   EXPECT_TRUE(OSCParseStringList(strings, count, 4, nullptr, 0));
   EXPECT_EQ(count, 0);
}

TEST(OSCPacketBufferTest, ClientKeyTexts)
{
   const IPAddressAndPort where(localhostIP_IPv4, 9000);
   const String addressText = where.ToString(true, true);
   struct Case
   {
      uint8 kind;
      const char* suffix;
      const char* description;
   };
   const Case cases[] = {{0, " (mapped)", "OSC Mapping at "},
                         {1, " (UDP/OSC)", "UDP OSC Client at "},
                         {2, " (UDP/TXT)", "UDP ASCII Client at "},
                         {3, " (UDP/INT)", "UDP Internal Client at "},
                         {9, " ???", "Unknown OSC Client at "}};
   for (const Case& c : cases)
   {
      const OSCClientKey key(where, "", c.kind);
      EXPECT_EQ(key.ToString(), addressText + c.suffix);
      EXPECT_EQ(key.GetDescription(), String(c.description) + addressText);
   }
   // Two spaces stand before the kind because the category part ends with one and the kind's
   // suffix begins with one.
   EXPECT_EQ(OSCClientKey(where, "desk", 1).ToString(), addressText + " cat=(desk)  (UDP/OSC)");
}

TEST(OSCPacketBufferTest, ClientKeyForms)
{
   const OSCClientKey key(IPAddressAndPort(localhostIP_IPv4, 9000), "desk", OSC_CLIENT_KIND_UDP_ASCII);
   const String text = key.ToKeyString();
   ASSERT_TRUE(text.HasChars());
   OSCClientKey back;
   back.SetFromKeyString(text);
   EXPECT_EQ(back, key);

   // The key string holds a flattened key of at most 511 bytes.
   const uint32 overhead = OSCClientKey(key.address, "", 0).FlattenedSize();
   // The overhead is the size with an empty category, so a category of 511 - overhead characters
   // fills the limit exactly. One more character gives 512 bytes, an empty key string and a log
   // line.
   OSCClientKey big(key.address, String().Pad(511 - overhead, false, 'c'), 1);
   ASSERT_EQ(big.FlattenedSize(), 511u);
   EXPECT_TRUE(big.ToKeyString().HasChars());
   big.category += "c";
   {
      LogCapture log;
      EXPECT_TRUE(big.ToKeyString().IsEmpty());
      EXPECT_TRUE(log.Contains("flattened size is to large!")) << log.text;
   }

   OSCClientKey k;
   const uint8 one = 3;
   // The kind is stored before the missing address is noticed, so a failed Unflatten() leaves the
   // key partly changed.
   EXPECT_EQ(k.Unflatten(&one, 1), B_BAD_DATA);
   EXPECT_EQ(k.kind, 3);
   // The layout is the kind byte, the address text with its NUL, then the category. The category
   // may end at the bound without a NUL; the address may not.
   const Bytes noCategoryNul = {1, '1', '.', '2', '.', '3', '.', '4', ':', '5', 0, 'x'};
   EXPECT_TRUE(k.Unflatten(noCategoryNul.data(), static_cast<uint32>(noCategoryNul.size())).IsOK());
   EXPECT_EQ(k.category, "x");
   EXPECT_EQ(k.address.GetPort(), 5);
   const Bytes noAddressNul = {1, '1', '.', '2'};
   EXPECT_EQ(k.Unflatten(noAddressNul.data(), static_cast<uint32>(noAddressNul.size())), B_BAD_DATA);

   LogCapture log;
   OSCClientKey garbage;
   garbage.SetFromKeyString("XYZ");
   EXPECT_TRUE(log.Contains("OSCClientKey::SetFromKeyString():  Unable to parse key string [XYZ]")) << log.text;
}

TEST(OSCPacketBufferTest, PooledBuffers)
{
   {
      LogCapture log;
      EXPECT_EQ(OSCAllocPacketBuffer(OSC_PACKET_BUFFER_SIZE + 1)(), nullptr);
      EXPECT_TRUE(log.Contains("2049 bytes requested")) << log.text;
   }
   const OSCClientKey key(IPAddressAndPort(localhostIP_IPv4, 1), "c", 1);
   OSCPacketBufferRef a = OSCAllocPacketBuffer(OSC_PACKET_BUFFER_SIZE, key);
   ASSERT_NE(a(), nullptr);
   EXPECT_EQ(a()->dataSize, OSC_PACKET_BUFFER_SIZE);
   EXPECT_EQ(a()->clientKey, key);
   // Dirties the whole buffer so that the zeros checked after its reuse mean something.
   memset(a()->packetData, 0x5A, OSC_PACKET_BUFFER_SIZE);

   const OSCPacketBuffer* first = a();
   // Drops the only reference, which returns the buffer to the pool. From here on, first serves
   // for comparison only.
   a.Reset();
   OSCPacketBufferRef b = OSCAllocPacketBuffer(0);
   ASSERT_EQ(b(), first); // the pool hands the released buffer out again, reset
   EXPECT_EQ(b()->dataSize, 0u);
   EXPECT_EQ(b()->clientKey, OSCClientKey());
   for (uint8 byte : b()->packetData) ASSERT_EQ(byte, 0);
}

TEST(OSCPacketBufferTest, Descriptions)
{
   OSCPacketBufferRef text = OSCAllocPacketBuffer(12, OSCClientKey(IPAddressAndPort(), "", OSC_CLIENT_KIND_UDP_ASCII));
   ASSERT_NE(text(), nullptr);
   // The 12 bytes end with the NUL and leave out the 'x'. The description drops the spaces on both
   // sides.
   memcpy(text()->packetData, "  go cue 5 \0x", 12);
   EXPECT_EQ(text()->ToDescriptionString(), "go cue 5");

   const Bytes bundle = Bundle(1, {IntMessage("/a", 7), OSCMessage("/b", ",s", Padded("hi")), Bytes{1, 2, 3, 4}});
   OSCPacketBufferRef packet = OSCAllocPacketBuffer(static_cast<uint32>(bundle.size()));
   ASSERT_NE(packet(), nullptr);
   memcpy(packet()->packetData, bundle.data(), bundle.size());
   // Each element starts a new line; the unreadable last one adds nothing after its line break.
   EXPECT_EQ(packet()->ToDescriptionString(), "/a ,i 7\n/b ,s hi\n");

   // The deepest nesting the writer makes is described; one level more is not followed.
   for (const int levels : {OSC_MAX_BUNDLE_NESTING, OSC_MAX_BUNDLE_NESTING + 1})
   {
      Bytes nested = IntMessage("/a", 7);
      for (int i = 0; i < levels; i++) nested = Bundle(1, {nested});
      // The null check below also covers the size: a packet too large for a pooled buffer would
      // fail there, not overrun the copy.
      packet = OSCAllocPacketBuffer(static_cast<uint32>(nested.size()));
      ASSERT_NE(packet(), nullptr);
      memcpy(packet()->packetData, nested.data(), nested.size());
      EXPECT_EQ(packet()->ToDescriptionString(), (levels == OSC_MAX_BUNDLE_NESTING) ? "/a ,i 7" : "") << levels;
   }
}
