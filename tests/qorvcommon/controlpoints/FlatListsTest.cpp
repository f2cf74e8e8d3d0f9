// Flat address lists with their "a_n" field, and flat value lists with repeat bytes.
#include <gtest/gtest.h>

#include "qorvcommon/controlpoints/FlatControlPointLists.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/controlpoints/ValueTestSupport.h"
#include "qorvcommon/sets/FakeAddressSet.h"
#include "qorvcommon/sets/ListAddressSet.h"

using namespace corvid;
using namespace qorvcommon;
using namespace value_test;

namespace
{

// Flattens a set and checks it on the way: the size function and the writer must agree, and the
// one spare byte after the announced size must still be 0xEE, which catches a write past the end.
// The spare byte is removed before the result is returned.
Bytes FlatValues(const IControlPointValueSet& set)
{
   const uint32 size = GetFlattenedControlPointValuesSize(set);
   Bytes b(size + 1, 0xEE);
   EXPECT_EQ(FlattenControlPointValuesToBuffer(set, b.data()), size) << "size and writer agree";
   EXPECT_EQ(b[size], 0xEE);
   b.pop_back();
   return b;
}

ListValueSet Repeated(const ControlPointValue& v, uint32 n)
{
   ListValueSet s;
   for (uint32 i = 0; i < n; i++) EXPECT_TRUE(s.GetValues().AddTail(v).IsOK());
   return s;
}

// The values are appended to q, which is not cleared first. ReaderStatuses relies on this with a
// queue that already has an item.
status_t ReadValues(const Bytes& b, Queue<ControlPointValue>& q)
{
   return UnflattenControlPointValuesFromBuffer(q, b.data(), static_cast<uint32>(b.size()));
}

TEST(ValueListTest, RepeatBytes)
{
   const ControlPointValue seven = Int32Value(7);
   const Bytes seven5 = {0x23, 0x07, 0x00, 0x00, 0x00};
   // A value is written once, then repeat bytes follow: 0x80 + k stands for k + 1 more copies, so
   // 0x81 means 2 and 0xFF means 128, the most one byte can hold. 129 is 1 + 128, and 130 needs a
   // second byte for the last copy. 260 is 1 + 128 + 128 + 3, which gives 0xFF, 0xFF, 0x82.
   const struct
   {
      uint32 count;
      Bytes expected;
   } cases[] = {
       {0, LE<uint32>(0)},
       {1, Cat({LE<uint32>(1), seven5})},
       {3, Cat({LE<uint32>(3), seven5, {0x81}})},
       {129, Cat({LE<uint32>(129), seven5, {0xFF}})},
       {130, Cat({LE<uint32>(130), seven5, {0xFF, 0x80}})},
       {260, Cat({LE<uint32>(260), seven5, {0xFF, 0xFF, 0x82}})},
   };
   for (const auto& c : cases)
   {
      const ListValueSet set = Repeated(seven, c.count);
      const Bytes flat = FlatValues(set);
      EXPECT_EQ(flat, c.expected) << c.count;
      Queue<ControlPointValue> q;
      ASSERT_TRUE(ReadValues(flat, q).IsOK()) << c.count;
      ASSERT_EQ(q.GetNumItems(), c.count);
      for (const ControlPointValue& v : q) EXPECT_TRUE(v.IsDeeplyEqualTo(seven));
   }
}

TEST(ValueListTest, WhatCountsAsARepeat)
{
   // Equal values with different time stamps are both written in full.
   ListValueSet stamps(Int32Value(1, 10), Int32Value(1, 20));
   // Each value takes 17 bytes here, against 5 for an int32 without context, so the list has 4 +
   // 34 = 38 bytes. Had the second value counted as a repeat, it would have been 4 + 17 + 1 = 22
   // and the stamp 20 would be lost.
   EXPECT_EQ(FlatValues(stamps).size(), 4u + 2 * (13u + 4u));

   // The same message object twice repeats; two equal but distinct messages do not.
   MessageRef m1 = GetMessageFromPool(1), m2 = GetMessageFromPool(1);
   ControlPointValue a, b;
   a.SetValueMessage(m1);
   b.SetValueMessage(m2);
   // One size serves for both values, as m1 and m2 are built alike.
   const uint32 msgSize = a.FlattenedSize();
   EXPECT_EQ(FlatValues(ListValueSet(a, a)).size(), 4u + msgSize + 1u);
   EXPECT_EQ(FlatValues(ListValueSet(a, b)).size(), 4u + 2 * msgSize);

   // A repeat carries the context of the value before it.
   const ListValueSet withContext = Repeated(Int32Value(3, 44), 5);
   Queue<ControlPointValue> q;
   ASSERT_TRUE(ReadValues(FlatValues(withContext), q).IsOK());
   ASSERT_EQ(q.GetNumItems(), 5u);
   // The fifth value comes from a repeat byte, not from bytes of its own, so its stamp can only be
   // a copy of the first value's.
   EXPECT_EQ(q[4].GetTimeStamp(), 44);
}

TEST(ValueListTest, ReaderStatuses)
{
   const Bytes seven5 = {0x23, 0x07, 0x00, 0x00, 0x00};
   // After a failure the queue keeps its old item plus as many as the count announced, however
   // many were really read. In "too few entries" the bytes stand for 2 values, the count says 3,
   // and the queue ends with 1 + 3 = 4. So the status must be checked before the new items are
   // used. Input too short for a count is an empty list and no error.
   const struct
   {
      const char* name;
      Bytes bytes;
      status_t expected;
      uint32 numItems; // items in a queue that held one before
   } cases[] = {
       {"fewer than 4 bytes", {1, 0, 0}, B_NO_ERROR, 1},
       {"count 0", LE<uint32>(0), B_NO_ERROR, 1},
       {"count 0 with bytes after it", Cat({LE<uint32>(0), seven5}), B_BAD_DATA, 1},
       {"leading repeat byte", Cat({LE<uint32>(2), {0x80}, seven5}), B_BAD_DATA, 3},
       {"too few entries", Cat({LE<uint32>(3), seven5, {0x80}}), B_BAD_DATA, 4},
       {"too many entries", Cat({LE<uint32>(1), seven5, seven5}), B_BAD_DATA, 2},
       {"repeat past the count", Cat({LE<uint32>(2), seven5, {0x81}}), B_BAD_DATA, 3},
       {"bad value", Cat({LE<uint32>(1), {0x22, 0}}), B_ERROR, 2},
   };
   for (const auto& c : cases)
   {
      Queue<ControlPointValue> q;
      ASSERT_TRUE(q.AddTail(Int32Value(99)).IsOK());
      EXPECT_EQ(ReadValues(c.bytes, q), c.expected) << c.name;
      EXPECT_EQ(q.GetNumItems(), c.numItems) << c.name;
      EXPECT_EQ(q[0].GetValueInt32(), 99) << c.name;
   }
}

// A short input may not make the reader grow its queue by a count the bytes could never stand for.
TEST(ValueListTest, HugeCountsAreRefusedBeforeGrowing)
{
   // One byte can stand for at most 128 values, which gives a cheap upper limit before anything is
   // allocated. One byte is therefore too little for 129, and two bytes are far too little for
   // 0x40000000. Unlike the failures in ReaderStatuses, these leave the queue without new items.
   const struct
   {
      const char* name;
      Bytes bytes;
   } cases[] = {
       {"4 bytes announcing 0xFFFFFFFF", LE<uint32>(0xFFFFFFFF)},
       {"one repeat byte cannot stand for 129", Cat({LE<uint32>(129), {0xFF}})},
       {"huge count with a value", Cat({LE<uint32>(0x40000000), {0x21, 0x01}})},
   };
   for (const auto& c : cases)
   {
      Queue<ControlPointValue> q;
      EXPECT_EQ(ReadValues(c.bytes, q), B_BAD_DATA) << c.name;
      EXPECT_EQ(q.GetNumItems(), 0u) << c.name;
      // The capacity is checked as well as the item count, since a queue that grew and was then
      // cut back would also show 0 items.
      EXPECT_EQ(q.GetCapacity() < 1000u, true) << c.name;
   }
}

// A set whose walk ends before its count: the count written is the values actually written, so the list reads back.
class ShortValueSet : public ListValueSet
{
public:
   // GetNumValues reports this number whatever the list holds, so the count and the walk can be
   // made to disagree.
   uint32 announced = 0;
   bool failCount = false;
   status_t GetNumValues(uint32& ret) const override
   {
      ret = announced;
      return failCount ? B_ERROR : B_NO_ERROR;
   }
};

TEST(ValueListTest, WriterCountsWhatItWrites)
{
   ShortValueSet set;
   set.GetValues().AddTail(Int32Value(1));
   set.GetValues().AddTail(Int32Value(2));
   set.SetDeclaredNumValues(2); // the iterator stops after two
   set.announced = 5;
   // GetNumValues says 5 but the walk gives 2. Writing the 5 would make the list unreadable,
   // because the reader answers B_BAD_DATA when entries are missing. The count in front must
   // therefore come from the walk.
   const Bytes flat = FlatValues(set);
   EXPECT_EQ(flat, Cat({LE<uint32>(2), {0x23, 1, 0, 0, 0, 0x23, 2, 0, 0, 0}}));
   Queue<ControlPointValue> q;
   EXPECT_TRUE(ReadValues(flat, q).IsOK());
   EXPECT_EQ(q.GetNumItems(), 2u);

   set.failCount = true;
   EXPECT_EQ(FlatValues(set), LE<uint32>(0)) << "an uncountable set is an empty list, and size agrees";
}

TEST(AddressListTest, WriteAndRead)
{
   const ControlPointAddress a(0x8018, 3), b(0x800A, 0x8018, 7);
   const ListAddressSet set(a, b);
   // Four bytes of count, then 16 bytes for each of the two addresses.
   Bytes flat(4 + 32);
   ASSERT_TRUE(FlattenControlPointAddressesToBuffer(set, flat.data()).IsOK());
   EXPECT_EQ(flat, Cat({LE<uint32>(2), Flat(a), Flat(b)}));

   Queue<ControlPointAddress> q;
   ASSERT_TRUE(q.AddTail(ControlPointAddress(1)).IsOK());
   // An extra byte after the last address is accepted. The value list reader is stricter and
   // reports surplus bytes as B_BAD_DATA.
   Bytes trailing = flat;
   trailing.push_back(0x55);
   ASSERT_TRUE(
       UnflattenControlPointAddressesFromBuffer(q, trailing.data(), static_cast<uint32>(trailing.size())).IsOK());
   ASSERT_EQ(q.GetNumItems(), 3u);
   EXPECT_EQ(q[1], a);
   EXPECT_EQ(q[2], b);

   // Three addresses need 48 bytes and only 40 follow the count.
   const Bytes shortList = Cat({LE<uint32>(3), Bytes(40, 0)});
   EXPECT_EQ(UnflattenControlPointAddressesFromBuffer(q, shortList.data(), static_cast<uint32>(shortList.size())),
             B_BAD_DATA);
   const Bytes hugeCount = LE<uint32>(0xFFFFFFFF);
   EXPECT_EQ(UnflattenControlPointAddressesFromBuffer(q, hugeCount.data(), 4), B_BAD_DATA);
   EXPECT_TRUE(UnflattenControlPointAddressesFromBuffer(q, hugeCount.data(), 3).IsOK());
   // Neither of the failed reads added anything, so the queue still has its first item and the two
   // addresses read before.
   EXPECT_EQ(q.GetNumItems(), 3u);
}

TEST(AddressListTest, MessageField)
{
   Message m;
   Queue<ControlPointAddress> q;
   // A message without the field gives an empty result and success.
   EXPECT_TRUE(GetControlPointAddressesFromMessage(q, m).IsOK());
   EXPECT_EQ(q.GetNumItems(), 0u);

   // Each call adds one more flat list to the field instead of replacing it. Two items thus hold 1
   // + 2 = 3 addresses, and the reader joins them in the order they were added.
   ASSERT_TRUE(AddControlPointAddressesToMessage(ListAddressSet(ControlPointAddress(0x8018, 1)), m).IsOK());
   ASSERT_TRUE(AddControlPointAddressesToMessage(
                   ListAddressSet(ControlPointAddress(0x8018, 2), ControlPointAddress(0x8018, 3)), m)
                   .IsOK());
   EXPECT_EQ(m.GetNumValuesInName("a_n", B_RAW_TYPE), 2u);
   ASSERT_TRUE(GetControlPointAddressesFromMessage(q, m).IsOK());
   ASSERT_EQ(q.GetNumItems(), 3u);
   for (uint32 i = 0; i < 3; i++) EXPECT_EQ(q[i], ControlPointAddress(0x8018, static_cast<int32>(i + 1)));
}

// An address set whose size is stale: the writer writes no more than the count, and fails when fewer come.
TEST(AddressListTest, WriterKeepsToTheCount)
{
   // The set reports size addresses but its walk gives yields of them. With {2, 5} the writer
   // stops after two. With {3, 1} it fails, though the count 3 is already in the buffer, so a
   // buffer from a failed call must be thrown away.
   const struct
   {
      uint32 size, yields;
      bool ok;
   } cases[] = {{2, 2, true}, {2, 5, true}, {3, 1, false}, {0, 4, true}};
   for (const auto& c : cases)
   {
      const set_test::FakeAddressSet set(c.size, c.yields);
      Bytes buf(4 + 16 * c.size + 1, 0xEE);
      EXPECT_EQ(FlattenControlPointAddressesToBuffer(set, buf.data()).IsOK(), c.ok) << c.size << "/" << c.yields;
      EXPECT_EQ(LoadLittleEndian<uint32>(buf.data()), c.size);
      EXPECT_EQ(buf.back(), 0xEE) << "nothing past the count";
      if (c.ok)
      {
         Queue<ControlPointAddress> q;
         // The whole buffer is passed, guard byte included, which works because the reader ignores
         // trailing bytes.
         ASSERT_TRUE(UnflattenControlPointAddressesFromBuffer(q, buf.data(), static_cast<uint32>(buf.size())).IsOK());
         ASSERT_EQ(q.GetNumItems(), c.size);
         for (uint32 i = 0; i < c.size; i++) EXPECT_EQ(q[i], set_test::FakeAddressSet::Nth(i));
      }
   }
}

TEST(AddressListTest, SetsTooLargeToIterateAreRefusedBeforeWriting)
{
   // The refusal comes from the reported size alone and before the count is written. That is why 8
   // bytes are enough of a buffer here, and why the message must not even get an empty field.
   for (uint32 size : {MAX_ITERABLE_ADDRESS_SET_SIZE + 1, 0xFFFFFFFFu})
   {
      const set_test::FakeAddressSet set(size, 0);
      Bytes buf(8, 0xEE);
      EXPECT_EQ(FlattenControlPointAddressesToBuffer(set, buf.data()), B_TIMED_OUT);
      EXPECT_EQ(buf, Bytes(8, 0xEE));
      Message m;
      EXPECT_EQ(AddControlPointAddressesToMessage(set, m), B_TIMED_OUT);
      EXPECT_EQ(m.GetNumNames(), 0u);
   }
}

} // namespace
