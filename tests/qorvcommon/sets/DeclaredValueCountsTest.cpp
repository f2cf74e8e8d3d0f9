// Value sets read from outside may not declare more values than a walk takes: count fields and repeat bytes let a
// few bytes stand for billions of values, which their readers and consumers would then build or walk.
#include <gtest/gtest.h>

#include "qorvcommon/controlpoints/FlatControlPointLists.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/controlpoints/ValueTestSupport.h"
#include "qorvcommon/sets/ControlPointValueSetFactory.h"
#include "qorvcommon/sets/SingleValueSet.h"

using namespace corvid;
using namespace qorvcommon;
using namespace value_test;

namespace
{

// Builds flat value sets byte by byte, with counts chosen around MAX, and hands them to the
// readers of single, list and multi sets. The helpers nest: SingleFlat() and ListHeader() make the
// start of a part, MultiEntry() wraps a part for a multi set, and ReadArchive() takes the bytes
// through a Message to the factory. The tests check which counts are accepted, that a refused read
// leaves an existing set untouched, and that repeat bytes are refused before the queue grows.
constexpr uint32 MAX = MAX_ITERABLE_VALUE_SET_SIZE;
const Bytes SEVEN = {0x23, 0x07, 0x00, 0x00, 0x00}; // flat int32 value 7

// The second field is the declared count. A negative one, such as -5 below, declares as many
// values as are stored.
Bytes ListHeader(int32 numValues)
{
   return Cat({LE<int32>(-1), LE<int32>(numValues)});
}

Bytes SingleFlat(uint32 count)
{
   return Cat({LE<uint32>(count), SEVEN});
}

// The size covers the flat bytes alone, not the two fields before them: a SingleFlat() part counts
// 4 + 5 = 9, not 17.
Bytes MultiEntry(uint32 code, const Bytes& flat)
{
   return Cat({LE<uint32>(static_cast<uint32>(flat.size())), LE<uint32>(code), flat});
}

// A refused read comes back as a null reference, which is how the table below tells it from an
// accepted one.
ValueSetRef ReadArchive(uint32 code, const Bytes& flat)
{
   Message archive(code);
   EXPECT_TRUE(archive.AddData("cpvs", B_RAW_TYPE, flat.data(), static_cast<uint32>(flat.size())).IsOK());
   return GetDefaultValueSetFactory()->GetControlPointValueSet(archive);
}

TEST(DeclaredValueCountsTest, ArchivesUpToTheBoundReadAndBeyondAreRefused)
{
   // The multi cases show that the bound holds for the sum: MAX / 2 and MAX / 2 + 1 each fit, yet
   // together pass it by one. This needs an even MAX, since halving an odd one would lose a value.
   const struct
   {
      const char* name;
      uint32 code;
      Bytes flat;
      bool accepted;
   } cases[] = {
       {"list declaring the bound", LIST_VALUE_SET_TYPE_CODE, Cat({ListHeader(MAX), LE<uint32>(1), SEVEN}), true},
       {"list declaring one more", LIST_VALUE_SET_TYPE_CODE, Cat({ListHeader(MAX + 1), LE<uint32>(1), SEVEN}), false},
       {"list declaring 2^31-1", LIST_VALUE_SET_TYPE_CODE, Cat({ListHeader(0x7FFFFFFF), LE<uint32>(0)}), false},
       {"list declaring as many as stored", LIST_VALUE_SET_TYPE_CODE, Cat({ListHeader(-5), LE<uint32>(0)}), true},
       {"single counting the bound", SINGLE_VALUE_SET_TYPE_CODE, SingleFlat(MAX), true},
       {"single counting one more", SINGLE_VALUE_SET_TYPE_CODE, SingleFlat(MAX + 1), false},
       {"single counting 0xFFFFFFFF", SINGLE_VALUE_SET_TYPE_CODE, SingleFlat(0xFFFFFFFF), false},
       {"multi of parts adding up to the bound", MULTI_VALUE_SET_TYPE_CODE,
        Cat({MultiEntry(SINGLE_VALUE_SET_TYPE_CODE, SingleFlat(MAX / 2)),
             MultiEntry(LIST_VALUE_SET_TYPE_CODE, Cat({ListHeader(MAX / 2), LE<uint32>(0)}))}),
        true},
       {"multi of parts adding up to one more", MULTI_VALUE_SET_TYPE_CODE,
        Cat({MultiEntry(SINGLE_VALUE_SET_TYPE_CODE, SingleFlat(MAX / 2)),
             MultiEntry(LIST_VALUE_SET_TYPE_CODE, Cat({ListHeader(MAX / 2 + 1), LE<uint32>(0)}))}),
        false},
       {"multi of many parts each within the bound", MULTI_VALUE_SET_TYPE_CODE,
        Cat({MultiEntry(SINGLE_VALUE_SET_TYPE_CODE, SingleFlat(MAX)),
             MultiEntry(SINGLE_VALUE_SET_TYPE_CODE, SingleFlat(MAX)),
             MultiEntry(SINGLE_VALUE_SET_TYPE_CODE, SingleFlat(MAX))}),
        false},
   };
   for (const auto& c : cases)
   {
      ValueSetRef set = ReadArchive(c.code, c.flat);
      ASSERT_EQ(set() != nullptr, c.accepted) << c.name;
      if (set() == nullptr) continue;
      uint32 n = 0;
      ASSERT_TRUE(set()->GetNumValues(n).IsOK()) << c.name;
      EXPECT_LE(n, MAX) << c.name;
   }
}

// Each set starts out unlike the bytes it is given, so a half-applied read would show: the single
// set holds 3 four times against a 7, and the list stores two values and declares 6 against one
// stored.
TEST(DeclaredValueCountsTest, RefusedCountsLeaveTheSetAsItWas)
{
   SingleValueSet single(Int32Value(3), 4);
   const Bytes flat = SingleFlat(MAX + 1);
   EXPECT_EQ(single.Unflatten(flat.data(), static_cast<uint32>(flat.size())), B_BAD_DATA);
   EXPECT_EQ(single.GetCount(), 4u);
   EXPECT_EQ(single.GetOwnValue().GetValueInt32(0), 3);

   ListValueSet list(Int32Value(1), Int32Value(2));
   list.SetDeclaredNumValues(6);
   const Bytes listFlat = Cat({ListHeader(0x40000000), LE<uint32>(1), SEVEN});
   EXPECT_EQ(list.Unflatten(listFlat.data(), static_cast<uint32>(listFlat.size())), B_BAD_DATA);
   EXPECT_EQ(list.GetValues().GetNumItems(), 2u);
   EXPECT_EQ(list.GetDeclaredNumValues(), 6);
}

// Repeat bytes stand for 128 values each: 80 KB of them would otherwise have the reader build over ten million.
TEST(DeclaredValueCountsTest, RepeatBytesBeyondTheBoundAreRefusedBeforeGrowing)
{
   // The count and the bytes agree, 1 + MAX values each, so the refusal rests on the size and not
   // on a mismatch.
   const Bytes repeats(MAX / MAX_REPEATS_PER_BYTE, 0xFF); // MAX more values after the first
   const Bytes flat = Cat({LE<uint32>(MAX + 1), SEVEN, repeats});
   Queue<ControlPointValue> q;
   EXPECT_EQ(UnflattenControlPointValuesFromBuffer(q, flat.data(), static_cast<uint32>(flat.size())), B_BAD_DATA);
   EXPECT_EQ(q.GetNumItems(), 0u);
   // An empty queue alone would not show whether room had been made for the values first; the
   // capacity does.
   EXPECT_LT(q.GetCapacity(), 1000u);

   // The same run as the values of a list set.
   const Bytes vlist = Cat({LE<int32>(-1), LE<int32>(-1), flat});
   ListValueSet list;
   EXPECT_EQ(list.Unflatten(vlist.data(), static_cast<uint32>(vlist.size())), B_BAD_DATA);
   EXPECT_LT(list.GetValues().GetCapacity(), 1000u);

   // A short honest run still reads.
   const Bytes small = Cat({LE<uint32>(257), SEVEN, {0xFF, 0xFF}});
   // One value plus two repeat bytes of 128 gives 257. The queue is the one the refused read was
   // given, so it must still be usable.
   ASSERT_TRUE(UnflattenControlPointValuesFromBuffer(q, small.data(), static_cast<uint32>(small.size())).IsOK());
   EXPECT_EQ(q.GetNumItems(), 257u);
}

} // namespace
