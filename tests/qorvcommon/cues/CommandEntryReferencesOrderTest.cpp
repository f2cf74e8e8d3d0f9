// A command entry keeps its references sorted by name; an archive whose references come in a bad order (shuffled, or
// made so that every name lands deep inside the order) reads back in O(n log n) comparisons of names, as a sorted one.
#include <gtest/gtest.h>

#include <cstdio>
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

String NameOf(uint32 i)
{
   char buf[32];
   snprintf(buf, sizeof(buf), "subcue_%05u", static_cast<unsigned>(i));
   return buf;
}

TEST(CommandEntryReferencesOrderTest, ReferencesInABadOrderReadBackInFewComparisons)
{
   ASSERT_TRUE(test_support::StringCompareMeter::IsAvailable());
   for (const corvid_test::NamedKeyOrder& o : corvid_test::KEY_ORDERS)
   {
      SCOPED_TRACE(o.name);
      MessageRef refs = GetMessageFromPool();
      ASSERT_NE(refs(), nullptr);
      for (uint32 i : o.make(N))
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
      EXPECT_LE(comparisons, corvid_test::MaxSortedPutComparisons(N));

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
