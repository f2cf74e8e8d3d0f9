// Flat values, value lists and sets from outside: random, mutated and truncated bytes never crash, never read past
// their input (the sanitizers watch), never report more bytes consumed than given, and never make a reader allocate
// more values than the bytes could stand for.
#include <gtest/gtest.h>

#include <random>

#include "qorvcommon/controlpoints/FlatControlPointLists.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBasePool.h"
#include "qorvcommon/controlpoints/ValueTestSupport.h"
#include "qorvcommon/sets/ControlPointAddressSetFactory.h"
#include "qorvcommon/sets/ControlPointValueSetFactory.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/sets/SingleValueSet.h"

using namespace corvid;
using namespace qorvcommon;
using namespace value_test;

namespace
{

// A list holding every kind, nested lists and runs, so that mutations reach every reader.
Bytes RichList()
{
   ListValueSet list;
   Queue<ControlPointValue>& q = list.GetValues();
   ControlPointValue v;
   v.SetValueBool(true);
   (void)q.AddTail(v);
   (void)q.AddTail(FloatValue(1.5f, 3));
   // Three equal neighbours form a run, and the nested list further down holds another run of two.
   for (int i = 0; i < 3; i++) (void)q.AddTail(Int32Value(7));
   v.SetValueString("text");
   (void)q.AddTail(v);
   v.SetValuePoint(Point(1, 2));
   (void)q.AddTail(v);
   MessageRef m = GetMessageFromPool(5);
   (void)m()->AddString("s", "x");
   v.SetValueMessage(m);
   (void)q.AddTail(v);
   v.SetValueAddress(ControlPointAddress(0x8018, 2));
   (void)q.AddTail(v);
   v.SetValueInt64(-9);
   (void)q.AddTail(v);
   v.SetValueVList(Ref<ListValueSet>(new ListValueSet(Int32Value(1), Int32Value(1))));
   (void)q.AddTail(v);
   v.SetValueBytes(GetByteBufferFromPool(3, reinterpret_cast<const uint8*>("abc")));
   (void)q.AddTail(v);
   v.SetValueTPTB(GetTrajectoryPlaybackTimeBaseFromPool(TrajectoryPlaybackTimeBase()));
   (void)q.AddTail(v);
   return Flat(list);
}

// Gives the same bytes to one reader after another. A refusal is a fine outcome; only the bounds
// and the round trip are asserted. An ASSERT leaves just this function, so callers test
// HasFatalFailure() after each call to stop at the first bad buffer.
void ReadEverything(const Bytes& b)
{
   const uint8* p = b.data();
   const uint32 n = static_cast<uint32>(b.size());

   // Starts out holding a value, so ToString() below also covers an object that a failed read
   // changed partly or not at all.
   ControlPointValue v = Int32Value(1);
   uint32 consumed = 0;
   if (n > 0)
   {
      (void)v.Unflatten(p, n, &consumed);
      // Checked whatever status came back; consumed starts at 0, so a read that fails without
      // setting it passes.
      ASSERT_LE(consumed, n);
   }
   (void)v.ToString(true);

   Queue<ControlPointValue> q;
   const status_t listStatus = UnflattenControlPointValuesFromBuffer(q, p, n);
   // Holds for refused input too, as q may have been filled before the error. Ten bytes allow 1280
   // values, no bytes allow none, and the 64-bit product cannot wrap.
   ASSERT_LE(static_cast<uint64>(q.GetNumItems()), 128ull * n) << "grown by an unchecked count";
   if (listStatus.IsOK())
   {
      // What reads also writes, and reads back to the same bytes.
      ListValueSet again;
      again.GetValues() = q;
      const Bytes flat = Flat(again);
      ListValueSet third;
      ASSERT_TRUE(third.Unflatten(flat.data(), static_cast<uint32>(flat.size())).IsOK());
      // Compared with the first rewrite, not with b, which need not be in the form the writer
      // produces.
      ASSERT_EQ(Flat(third), flat);
   }

   ListValueSet list;
   (void)list.Unflatten(p, n);
   SingleValueSet single;
   (void)single.Unflatten(p, n);
   ListAddressSet addresses;
   (void)addresses.Unflatten(p, n);
   SingleAddressSet oneAddress;
   (void)oneAddress.Unflatten(p, n);
   Queue<ControlPointAddress> aq;
   (void)UnflattenControlPointAddressesFromBuffer(aq, p, n);
   // A flat address takes 16 bytes, so 40 bytes may yield two addresses at most.
   ASSERT_LE(static_cast<uint64>(aq.GetNumItems()) * 16, n);
}

TEST(HostileFlatDataTest, RandomBytes)
{
   // The fixed seed gives the same buffers on every run, so a failing one can be reproduced.
   std::mt19937 rng(12345);
   for (uint32 i = 0; i < 20000; i++)
   {
      Bytes b(rng() % 96);
      for (uint8& c : b) c = static_cast<uint8>(rng());
      // A random 32-bit count would nearly always be far too large for the buffer; putting 0 to 7
      // there lets about half of the buffers get as far as the items. The size test keeps the
      // four-byte store inside b.
      if ((b.size() >= 4) && (rng() % 2)) StoreLittleEndian(b.data(), static_cast<uint32>(rng() % 8)); // small counts
      ReadEverything(b);
      if (HasFatalFailure()) return;
   }
}

TEST(HostileFlatDataTest, MutatedAndTruncatedLists)
{
   const Bytes rich = RichList();
   // The end is included, so both the empty prefix and the intact list are read.
   for (uint32 len = 0; len <= rich.size(); len++)
   {
      ReadEverything(Bytes(rich.begin(), rich.begin() + len));
      if (HasFatalFailure()) return;
   }
   std::mt19937 rng(777);
   for (uint32 i = 0; i < 20000; i++)
   {
      Bytes b = rich;
      for (uint32 k = 1 + rng() % 4; k > 0; k--) b[rng() % b.size()] = static_cast<uint8>(rng());
      // The new length is below the old one, so a cut drops at least one byte.
      if (rng() % 3 == 0) b.resize(rng() % b.size());
      ReadEverything(b);
      if (HasFatalFailure()) return;
   }
}

TEST(HostileFlatDataTest, HostileArchivesThroughTheFactories)
{
   const Bytes rich = RichList();
   std::mt19937 rng(99);
   // The order matters: i % 4 below 2 selects an address code and, further down, the matching
   // field name and factory; 2 and 3 select the value side.
   const uint32 codes[] = {LIST_ADDRESS_SET_TYPE_CODE, SINGLE_ADDRESS_SET_TYPE_CODE, LIST_VALUE_SET_TYPE_CODE,
                           SINGLE_VALUE_SET_TYPE_CODE};
   for (uint32 i = 0; i < 4000; i++)
   {
      Bytes b = rich;
      for (uint32 k = rng() % 3; k > 0; k--) b[rng() % b.size()] = static_cast<uint8>(rng());
      // The + 1 lets the full length through as well as zero, so intact lists and archives without
      // the field both occur.
      b.resize(rng() % (b.size() + 1));
      Message archive(codes[i % 4]);
      if (!b.empty()) // no bytes: an archive without the field
      {
         ASSERT_TRUE(archive.AddData((i % 4 < 2) ? "cpas" : "cpvs", B_RAW_TYPE, b.data(), static_cast<uint32>(b.size()))
                         .IsOK());
      }
      if (i % 4 < 2)
      {
         AddressSetRef set = GetDefaultAddressSetFactory()->GetControlPointAddressSet(archive);
         if (set())
         {
            ASSERT_LE(set()->GetSize(), b.size() / 16 + 1);
         }
      }
      else
      {
         ValueSetRef set = GetDefaultValueSetFactory()->GetControlPointValueSet(archive);
         // A null result means the archive was refused, which is accepted; a set that was built
         // must also be able to write itself.
         if (set())
         {
            Message out;
            ASSERT_TRUE(set()->SaveToArchive(out).IsOK());
         }
      }
   }
}

} // namespace
