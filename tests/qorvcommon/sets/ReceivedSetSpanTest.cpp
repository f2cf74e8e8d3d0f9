// Sets read from outside under a received message's span: each set a union reads is charged to the span open on the
// thread, which refuses the rest once its ceiling is passed; and a union read from outside answers its sums (size,
// walk length, find cost, flat size; for values their count) from what it summed as it was read, until its parts
// are changed.
#include <gtest/gtest.h>

#include <vector>

#include "qorvcommon/sets/BlockAddressSet.h"
#include "qorvcommon/sets/MultiAddressSet.h"
#include "qorvcommon/sets/MultiValueSet.h"
#include "qorvcommon/sets/ReceivedSetSpan.h"
#include "qorvcommon/sets/SetWalkBudget.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/sets/SingleValueSet.h"

using namespace corvid;
using namespace qorvcommon;

namespace received_set_span_sets_test
{
using Addr = ControlPointAddress;

ControlPointValue I32(int32 v)
{
   ControlPointValue ret;
   ret.SetValueInt32(v);
   return ret;
}

/** n single addresses in one union, flattened. */
std::vector<uint8> FlatUnion(uint32 n)
{
   MultiAddressSet m;
   for (uint32 i = 0; i < n; i++) (void)m.GetSubsets().AddTail(AddressSetRef(newnothrow SingleAddressSet(Addr(1, i))));
   std::vector<uint8> bytes(m.FlattenedSize());
   m.Flatten(bytes.data());
   return bytes;
}

TEST(ReceivedSetSpan, ChargesEachSetReadAndRefusesTheRestPastItsCeiling)
{
   const std::vector<uint8> bytes = FlatUnion(10000);
   struct Case
   {
      const char* name;
      uint64 ceiling;
      status_t read;
      uint64 setsRead;   // charged to the span
      uint32 clockReads; // once an interval, the first one starting the count
   };
   const Case cases[] = {
       {"no time at all: refused at the second look at the clock", 0, B_SET_WALK_LIMIT,
        2 * RECEIVED_SET_READS_PER_CLOCK_READ, 2},
       {"all the time there is", UINT64_MAX, B_NO_ERROR, 10000, 10000 / RECEIVED_SET_READS_PER_CLOCK_READ},
   };
   for (const Case& c : cases)
   {
      const ReceivedSetSpan span(c.ceiling);
      EXPECT_EQ(ReceivedSetSpan::GetCurrent(), &span);
      MultiAddressSet read;
      EXPECT_EQ(read.Unflatten(bytes.data(), static_cast<uint32>(bytes.size())), c.read) << c.name;
      EXPECT_EQ(span.GetNumSetsRead(), c.setsRead) << c.name;
      EXPECT_EQ(span.GetNumClockReads(), c.clockReads) << c.name;
      EXPECT_EQ(span.IsRefused(), c.read.IsError()) << c.name;
      if (c.read.IsOK()) EXPECT_EQ(read.GetSize(), 10000u) << c.name;
      // What the walk may still take: none once refused; all of it where the span never looked at the clock.
      if (c.ceiling == 0) EXPECT_EQ(const_cast<ReceivedSetSpan&>(span).GetCeilingLeftForWalk(), 0u);
   }

   // Without a span nothing is charged; a span opened inside another is charged alone and hands the thread back.
   MultiAddressSet plain;
   EXPECT_EQ(ReceivedSetSpan::GetCurrent(), nullptr);
   EXPECT_TRUE(plain.Unflatten(bytes.data(), static_cast<uint32>(bytes.size())).IsOK());
   const ReceivedSetSpan outer(UINT64_MAX);
   {
      const ReceivedSetSpan inner(0);
      EXPECT_EQ(plain.Unflatten(bytes.data(), static_cast<uint32>(bytes.size())), B_SET_WALK_LIMIT);
      EXPECT_EQ(inner.GetNumSetsRead(), 2 * RECEIVED_SET_READS_PER_CLOCK_READ);
   }
   EXPECT_EQ(ReceivedSetSpan::GetCurrent(), &outer);
   EXPECT_EQ(outer.GetNumSetsRead(), 0u);
   EXPECT_EQ(outer.GetCeiling(), UINT64_MAX);
   EXPECT_EQ(const_cast<ReceivedSetSpan&>(outer).GetCeilingLeftForWalk(), UINT64_MAX);
}

/** count boxes of 4 addresses in a binary tree of unions. */
AddressSetRef BoxTree(int first, int count)
{
   if (count == 1) return AddressSetRef(newnothrow BlockAddressSet(Addr(1, first, 0), Addr(1, first, 3)));
   Ref<MultiAddressSet> m(newnothrow MultiAddressSet);
   (void)m()->GetSubsets().AddTail(BoxTree(first, count / 2));
   (void)m()->GetSubsets().AddTail(BoxTree(first + count / 2, count / 2));
   return AddressSetRef(m);
}

ValueSetRef ValueTree(int count)
{
   if (count == 1) return ValueSetRef(newnothrow SingleValueSet(I32(count), 3));
   Ref<MultiValueSet> m(newnothrow MultiValueSet);
   (void)m()->GetSubsets().AddTail(ValueTree(count / 2));
   (void)m()->GetSubsets().AddTail(ValueTree(count / 2));
   return ValueSetRef(m);
}

template <typename Set>
Ref<Set> ReadBack(const Set& set)
{
   std::vector<uint8> bytes(set.FlattenedSize());
   set.Flatten(bytes.data());
   Ref<Set> ret(newnothrow Set);
   EXPECT_TRUE(ret()->Unflatten(bytes.data(), static_cast<uint32>(bytes.size())).IsOK());
   return ret;
}

TEST(ReceivedSetSpan, AUnionReadFromOutsideAnswersItsSumsUntilItsPartsChange)
{
   const AddressSetRef built = BoxTree(0, 64);
   const Ref<MultiAddressSet> read = ReadBack(static_cast<const MultiAddressSet&>(*built()));
   const auto sums = [](const IControlPointAddressSet& s) {
      return std::vector<uint64>{s.GetSize(), s.GetWalkLength(), s.GetFindCost(), s.FlattenedSize()};
   };
   EXPECT_EQ(sums(*read()), sums(*built()));
   EXPECT_EQ(read()->GetSize(), 256u);

   // A part added or taken away through GetSubsets() counts at once.
   (void)read()->GetSubsets().AddTail(AddressSetRef(newnothrow BlockAddressSet(Addr(2, 0, 0), Addr(2, 0, 9))));
   EXPECT_EQ(read()->GetSize(), 266u);
   EXPECT_EQ(read()->GetWalkLength(), 266u);
   EXPECT_EQ(read()->FlattenedSize(), built()->FlattenedSize() + 8 + read()->GetSubsets().Tail()()->FlattenedSize());
   (void)read()->GetSubsets().RemoveHead();
   EXPECT_EQ(read()->GetSize(), 138u);
   // A copy answers as its source; read again, the set sums its new parts.
   const MultiAddressSet copy(*read());
   EXPECT_EQ(sums(copy), sums(*read()));
   const Ref<MultiAddressSet> again = ReadBack(*read());
   EXPECT_EQ(sums(*again()), sums(*read()));

   const ValueSetRef builtValues = ValueTree(64);
   const Ref<MultiValueSet> readValues = ReadBack(static_cast<const MultiValueSet&>(*builtValues()));
   const auto valueSums = [](const IControlPointValueSet& s)
   {
      uint32 n = 0;
      EXPECT_TRUE(s.GetNumValues(n).IsOK());
      return std::vector<uint64>{n, s.FlattenedSize(), s.CanSkipValuesCheaply() ? 1u : 0u};
   };
   EXPECT_EQ(valueSums(*readValues()), valueSums(*builtValues()));
   EXPECT_EQ(valueSums(*readValues())[0], 192u);
   (void)readValues()->GetSubsets().AddTail(ValueSetRef(newnothrow SingleValueSet(I32(9), 5)));
   EXPECT_EQ(valueSums(*readValues())[0], 197u);
}

} // namespace received_set_span_sets_test
