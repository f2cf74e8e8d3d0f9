// A command entry keeps its references sorted by name; an archive whose references come in a bad order (shuffled, or
// made so that every name lands deep inside the order) reads back with about as few name comparisons as a sorted one.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "qorvcommon/cues/CommandEntry.h"
#include "support/KeyOrders.h"
#include "support/StringCompareMeter.h"

namespace command_entry_references_order_test
{

using namespace corvid;
using namespace qorvcommon;

constexpr uint32 N = 3000;
// What reading N references may cost: 4 log2(N) + 4 comparisons of names each (log2(N) < 12). Putting each name in
// by a walk of the order made so far costs N * N / 4 (2.25 million) for a shuffled archive, twice that for the other.
constexpr uint64 MAX_COMPARISONS = N * (4 * 12 + 4);

struct ReferenceOrder
{
   const char* name;
   std::function<std::vector<uint32>()> make;
};

const ReferenceOrder ORDERS[] = {
    {"shuffled", [] { return corvid_test::ShuffledOrder(N, 3); }},
    {"largest first, then ascending", [] { return corvid_test::LargestFirstThenAscending(N); }},
};

String NameOf(uint32 i)
{
   char buf[32];
   snprintf(buf, sizeof(buf), "subcue_%05u", static_cast<unsigned>(i));
   return buf;
}

TEST(CommandEntryReferencesOrderTest, ReferencesInABadOrderReadBackInFewComparisons)
{
   ASSERT_TRUE(test_support::StringCompareMeter::IsAvailable());
   for (const ReferenceOrder& o : ORDERS)
   {
      SCOPED_TRACE(o.name);
      MessageRef refs = GetMessageFromPool();
      ASSERT_NE(refs(), nullptr);
      for (uint32 i : o.make())
      {
         ASSERT_TRUE(refs()->AddInt32(NameOf(i), static_cast<int32>(i)).IsOK());
         ASSERT_TRUE(refs()->AddInt32(NameOf(i), -static_cast<int32>(i)).IsOK());
      }
      Message archive;
      ASSERT_TRUE(archive.AddMessage("ce_ref", refs).IsOK());
      std::vector<uint8> bytes(archive.FlattenedSize());
      archive.Flatten(bytes.data());
      Message stored;
      ASSERT_TRUE(stored.Unflatten(bytes.data(), static_cast<uint32>(bytes.size())).IsOK());

      CommandEntry e;
      uint64 comparisons = 0;
      {
         test_support::StringCompareMeter meter;
         ASSERT_TRUE(e.SetFromArchive(stored).IsOK());
         comparisons = meter.GetCount();
      }
      EXPECT_LE(comparisons, MAX_COMPARISONS);

      uint32 expect = 0;
      for (auto it = e.GetReferences().GetIterator(); it.HasCurrent(); it++, expect++)
      {
         ASSERT_EQ(it.CurrentKey(), NameOf(expect));
         ASSERT_EQ(it.CurrentValue().GetNumItems(), 2u);
         ASSERT_EQ(it.CurrentValue()[0], static_cast<int32>(expect));
         ASSERT_EQ(it.CurrentValue()[1], -static_cast<int32>(expect));
      }
      EXPECT_EQ(expect, N);
   }
}

} // namespace command_entry_references_order_test
