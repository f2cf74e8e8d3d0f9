/*
 * Covers the mapping from token and ID to a node path, and the shared query filter that admits
 * enabled objects. The filter is checked twice: field by field in its archived form, then by
 * matching real messages. A last test fetches it from several threads and expects the same object
 * throughout.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "corvid/message/Message.h"
#include "corvid/regex/NumericQueryFilter.h"
#include "qorvcommon/util/DatabaseNodePaths.h"

using namespace corvid;
using namespace qorvcommon;

TEST(DatabaseNodePaths, FolderPerTokenAndNothingForOthers)
{
   struct Case
   {
      int token;
      int id;
      const char* want;
   };
   // IDs 0 and 32767 are both valid ends of the range. A negative ID gives an empty path even for
   // a known token, as does an unknown token with a valid ID.
   const Case cases[] = {
       {0x800F, 1, "default/maps/1"},
       {0x8025, 0, "default/traj/0"},
       {0x8064, 7, "default/cuelists/7"},
       {0x8066, 12, "default/cues/12"},
       {0x8068, 32767, "default/subcues/32767"},
       {0x800F, -1, ""},
       {0x8068, -32768, ""},
       {0x8066, -1, ""},
       {0x8030, 3, ""}, // not a node folder
       {0, 3, ""},
   };
   for (const Case& c : cases)
      EXPECT_STREQ(GetNodePathForTokenAndID(static_cast<int16>(c.token), static_cast<int16>(c.id)).Cstr(), c.want)
          << std::hex << c.token << " " << std::dec << c.id;
}

TEST(EnabledItemsFilter, ArchivesExactlyAndAdmitsOnlyEnabledObjects)
{
   const ConstRef<QueryFilter> f = GetEnabledItemsOnlyQueryFilter();
   ASSERT_NE(f(), nullptr);

   Message archive;
   ASSERT_TRUE(f()->SaveToArchive(archive).IsOK());
   EXPECT_EQ(archive.what, MakeTypeCode("qfl6"));
   String fn;
   ASSERT_TRUE(archive.FindString("fn", 0, fn).IsOK());
   EXPECT_STREQ(fn.Cstr(), "o_per");
   int8 mop = 0;
   ASSERT_TRUE(archive.FindInt8("mop", mop).IsOK());
   EXPECT_EQ(mop, 1);
   ASSERT_EQ(archive.GetNumValuesInName("val", B_INT32_TYPE), 2u);
   int32 v0 = 0, v1 = 0, msk = 0;
   ASSERT_TRUE(archive.FindInt32("val", 0, v0).IsOK());
   ASSERT_TRUE(archive.FindInt32("val", 1, v1).IsOK());
   EXPECT_EQ(v0, 4);
   EXPECT_EQ(v1, -1);
   ASSERT_TRUE(archive.FindInt32("msk", msk).IsOK());
   EXPECT_EQ(msk, 4);
   // Absent fields are part of the expected form too. The count of 4 names covers fn, mop, val and
   // msk, so an extra field written by the filter would fail here.
   EXPECT_EQ(archive.GetNumValuesInName("idx"), 0u);
   EXPECT_EQ(archive.GetNumValuesInName("op"), 0u);
   EXPECT_EQ(archive.GetNumNames(), 4u);

   struct Case
   {
      bool hasPermissions;
      int32 permissions;
      bool admitted;
   };
   // The mask is 4: 5 & 4 = 4 is admitted, while 3 & 4 = 0 is refused. An object without the field
   // is admitted although a stored 0 is not, so a missing value must not be treated as zero.
   const Case cases[] = {{true, 5, true}, {true, 4, true}, {true, 3, false}, {true, 0, false}, {false, 0, true}};
   for (const Case& c : cases)
   {
      Ref<Message> obj(new Message(1));
      if (c.hasPermissions)
      {
         ASSERT_TRUE(obj()->AddInt32("o_per", c.permissions).IsOK());
      }
      ConstRef<Message> cobj(obj);
      EXPECT_EQ(f()->Matches(cobj, nullptr), c.admitted) << c.hasPermissions << " " << c.permissions;
   }
}

TEST(EnabledItemsFilter, EveryThreadGetsTheOneObject)
{
   // Each thread writes its own element and the vector never grows, so no lock is needed. The
   // elements are read after the joins.
   std::vector<const QueryFilter*> seen(4, nullptr);
   std::vector<std::thread> threads;
   for (size_t i = 0; i < seen.size(); i++)
      threads.emplace_back([&seen, i]() { seen[i] = GetEnabledItemsOnlyQueryFilter()(); });
   for (std::thread& t : threads) t.join();
   for (const QueryFilter* p : seen) EXPECT_EQ(p, GetEnabledItemsOnlyQueryFilter()());
   EXPECT_NE(seen[0], nullptr);
}
