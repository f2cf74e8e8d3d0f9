#include <gtest/gtest.h>

#include "corvid/util/IPAddress.h"
#include "corvid/zlib/ZLibMessageFunctions.h"
#include "corvid/zlib/ZLibUtilityFunctions.h"

using namespace corvid;

namespace
{

MessageRef MakeMessage(uint32 numStrings)
{
   MessageRef msg = GetMessageFromPool(0x716E7434); // 'qnt4'
   for (uint32 i = 0; i < numStrings; i++) msg()->AddString("name", "a fairly repetitive string value");
   msg()->AddInt32("count", static_cast<int32>(numStrings));
   msg()->AddFlat("dest", IPAddressAndPort(IPAddress(0x0A000001), 2960));
   return msg;
}

// Far above what the messages here inflate to.
constexpr uint32 MESSAGE_TEST_INFLATE_LIMIT = 1 << 20;

// A deflated message whose block was made from other bytes.
MessageRef WrapBlock(const ByteBufferRef& block)
{
   MessageRef msg = GetMessageFromPool(1234);
   msg()->AddFlat(CORVID_ZLIB_FIELD_NAME_STRING, block);
   return msg;
}

} // namespace

TEST(ZLibMessageTest, DeflateAndInflateMessages)
{
   const MessageRef big = MakeMessage(50);
   const MessageRef deflated = DeflateMessage(big, 9, false);
   ASSERT_NE(deflated(), big());
   EXPECT_TRUE(IsMessageDeflated(deflated));
   EXPECT_EQ(deflated()->what, big()->what);
   EXPECT_EQ(deflated()->GetNumNames(), 1u);
   EXPECT_LT(deflated()->FlattenedSize(), big()->FlattenedSize());

   const MessageRef inflated = InflateMessage(deflated, MESSAGE_TEST_INFLATE_LIMIT);
   ASSERT_TRUE(inflated());
   EXPECT_EQ(*inflated(), *big());
   IPAddressAndPort dest;
   EXPECT_EQ(inflated()->FindFlat("dest", 0, dest), B_NO_ERROR);
   EXPECT_EQ(dest, IPAddressAndPort(IPAddress(0x0A000001), 2960));

   // Too small to gain: left alone unless forced.
   const MessageRef small = MakeMessage(0);
   EXPECT_EQ(DeflateMessage(small, 6, false)(), small());
   const MessageRef forced = DeflateMessage(small, 6, true);
   EXPECT_TRUE(IsMessageDeflated(forced));
   EXPECT_EQ(*InflateMessage(forced, MESSAGE_TEST_INFLATE_LIMIT)(), *small());

   // Messages that are deflated already, or not deflated, pass through; so do bad levels.
   EXPECT_EQ(DeflateMessage(deflated, 6, true)(), deflated());
   EXPECT_EQ(InflateMessage(big, MESSAGE_TEST_INFLATE_LIMIT)(), big());
   EXPECT_EQ(DeflateMessage(big, 10, true)(), big());
   EXPECT_FALSE(DeflateMessage(MessageRef(), 6, true)());
   EXPECT_FALSE(InflateMessage(MessageRef(), MESSAGE_TEST_INFLATE_LIMIT)());
   EXPECT_FALSE(IsMessageDeflated(MessageRef()));
}

TEST(ZLibMessageTest, DamagedDeflatedMessagesFailCleanly)
{
   const MessageRef deflated = DeflateMessage(MakeMessage(20), 6, true);
   ByteBufferRef block;
   ASSERT_EQ(deflated()->FindFlat(CORVID_ZLIB_FIELD_NAME_STRING, 0, block), B_NO_ERROR);
   const uint32 n = block()->GetNumBytes();

   // Damage to the block header or the stream header is always refused; damage inside the data has no
   // checksum to catch it, so it may decode to other content, but it never crashes or reads out of bounds.
   ASSERT_TRUE(InflateMessage(deflated, MESSAGE_TEST_INFLATE_LIMIT)());
   uint32 numRefused = 0;
   for (uint32 i = 0; i < n; i++)
   {
      ByteBufferRef copy = GetByteBufferFromPool(n, block()->GetBuffer());
      copy()->GetBuffer()[i] ^= 0xA5;
      const MessageRef r = InflateMessage(WrapBlock(copy), MESSAGE_TEST_INFLATE_LIMIT);
      if (i < 10)
      {
         EXPECT_FALSE(r()) << i;
      }
      numRefused += r() ? 0 : 1;
   }
   EXPECT_GT(numRefused, n / 2);
   // Cut short anywhere before its closing flush marker, the block is refused.
   for (uint32 len = 0; len + 6 <= n; len++)
      EXPECT_FALSE(
          InflateMessage(WrapBlock(GetByteBufferFromPool(len, block()->GetBuffer())), MESSAGE_TEST_INFLATE_LIMIT)())
          << len;

   // Over the caller's limit, or holding bytes that are no flat message: null.
   EXPECT_FALSE(InflateMessage(deflated, 10)());
   const char junk[] = "not a flat message at all";
   const MessageRef junkBlock = WrapBlock(DeflateByteBuffer(reinterpret_cast<const uint8*>(junk), sizeof(junk)));
   EXPECT_FALSE(InflateMessage(junkBlock, MESSAGE_TEST_INFLATE_LIMIT)());

   // The status form tells these apart and sets its result only on success.
   const MessageRef before = GetMessageFromPool(7);
   struct Case
   {
      MessageRef given;
      uint32 limit;
      status_t expected;
   };
   const Case cases[] = {
       {deflated, 10, B_INFLATED_SIZE_OVER_LIMIT},
       {WrapBlock(GetByteBufferFromPool(n / 2, block()->GetBuffer())), MESSAGE_TEST_INFLATE_LIMIT, B_ZLIB_ERROR},
       {WrapBlock(GetByteBufferFromPool(4, block()->GetBuffer())), MESSAGE_TEST_INFLATE_LIMIT, B_BAD_ARGUMENT},
       {junkBlock, MESSAGE_TEST_INFLATE_LIMIT, B_BAD_DATA},
       {MessageRef(), MESSAGE_TEST_INFLATE_LIMIT, B_BAD_ARGUMENT},
   };
   for (const Case& c : cases)
   {
      MessageRef result = before;
      EXPECT_EQ(InflateMessage(c.given, c.limit, result), c.expected) << c.expected();
      EXPECT_EQ(result(), before());
   }
   MessageRef result;
   ASSERT_EQ(InflateMessage(deflated, MESSAGE_TEST_INFLATE_LIMIT, result), B_NO_ERROR);
   EXPECT_EQ(*result(), *MakeMessage(20)());
   const MessageRef plain = MakeMessage(1);
   ASSERT_EQ(InflateMessage(plain, 10, result), B_NO_ERROR); // not deflated: the limit does not apply
   EXPECT_EQ(result(), plain());
}

TEST(ZLibMessageTest, WhatTheWriterDeflatesWithinLimitsTheReaderReadsBack)
{
   // Limits exactly at what the message needs, and one short of it in each bound: the writer deflates it only when
   // the reader with the same limits reads it back, and the reader refuses what the writer refuses.
   const MessageRef msg = MakeMessage(200);
   ASSERT_TRUE(msg()->AddMessage("nested", MakeMessage(3)).IsOK());
   const uint32 flat = msg()->FlattenedSize();
   const MessageReadCost cost = GetMessageReadCost(*msg());
   const uint32 units = static_cast<uint32>(cost.units), fields = cost.maxFieldsPerMessage;
   struct Case
   {
      const char* what;
      InflatedMessageLimits limits;
      status_t expected;
   };
   const Case cases[] = {
       {"exact", {flat, 0, units, fields}, B_NO_ERROR},
       {"one byte less", {flat - 1, 0, units, fields}, B_INFLATED_SIZE_OVER_LIMIT},
       {"one unit less", {flat, 0, units - 1, fields}, B_MESSAGE_READ_OVER_BUDGET},
       {"one field less", {flat, 0, units, fields - 1}, B_MESSAGE_READ_OVER_BUDGET},
       {"units by size", {flat, flat / units, 0, fields}, B_NO_ERROR},
       {"units by size, one less", {flat, flat / (units - 1) + 1, 0, fields}, B_MESSAGE_READ_OVER_BUDGET},
   };
   const MessageRef forced = DeflateMessage(msg, 6, true); // as another writer might deflate it
   ASSERT_TRUE(IsMessageDeflated(forced));
   for (const Case& c : cases)
   {
      MessageRef deflated, back;
      EXPECT_EQ(DeflateMessage(msg, 6, c.limits, deflated), c.expected) << c.what;
      EXPECT_EQ(InflateMessage(forced, c.limits, back), c.expected) << c.what;
      if (c.expected.IsOK())
      {
         ASSERT_TRUE(IsMessageDeflated(deflated)) << c.what;
         ASSERT_EQ(InflateMessage(deflated, c.limits, back), B_NO_ERROR) << c.what;
         EXPECT_EQ(*back(), *msg()) << c.what;
      }
      else
      {
         EXPECT_EQ(deflated(), nullptr) << c.what; // nothing to send
         EXPECT_EQ(back(), nullptr) << c.what;
      }

      // A message deflated already is checked by reading it within the limits.
      MessageRef again;
      EXPECT_EQ(DeflateMessage(forced, 6, c.limits, again), c.expected) << c.what;
      EXPECT_EQ(again(), c.expected.IsOK() ? forced() : nullptr) << c.what;
   }
}
