// The core dialect of the simulated automation link: the prefix taken off what its clients send (and whether it
// was there), and the absolute paths put on what goes back to them.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "simsystem/AutomationDialect.h"

using namespace simsystem;

namespace
{

/** The field names, sorted (a renamed field moves to the end). */
std::vector<std::string> Names(const Message& m)
{
   std::vector<std::string> ret;
   for (MessageFieldNameIterator it = m.GetFieldNameIterator(); it.HasData(); it++)
      ret.push_back(it.GetFieldName().Cstr());
   std::sort(ret.begin(), ret.end());
   return ret;
}

std::string Text(const Message& m, const char* field, uint32 index = 0)
{
   const String* s = nullptr;
   return m.FindString(field, index, &s).IsOK() ? s->Cstr() : "(none)";
}

} // namespace

TEST(AutomationDialect, CorePathsOfARequestLoseTheirPrefix)
{
   Message subscribe(0x21506331);
   ASSERT_TRUE(subscribe.AddBool("SUBSCRIBE:csproj/default/traj/7", true).IsOK());
   ASSERT_TRUE(subscribe.AddBool("!SnQs", true).IsOK());
   EXPECT_TRUE(StripCoreDialectPaths(subscribe));
   EXPECT_EQ(Names(subscribe), (std::vector<std::string>{"!SnQs", "SUBSCRIBE:default/traj/7"}));

   // Keys and the requests of a batch, but not other texts.
   MessageRef remove = GetMessageFromPool(0x21506336);
   ASSERT_TRUE(remove()->AddString("!SnKy", "csproj/default/maps/2").IsOK());
   Message batch(0x2150633D);
   ASSERT_TRUE(batch.AddMessage("!SnKy", remove).IsOK());
   ASSERT_TRUE(batch.AddString("cowkey", "csproj/a").IsOK());
   ASSERT_TRUE(batch.AddString("label", "csproj/b").IsOK());
   EXPECT_TRUE(StripCoreDialectPaths(batch));
   EXPECT_EQ(Text(*remove(), "!SnKy"), "default/maps/2");
   EXPECT_EQ(Text(batch, "cowkey"), "a");
   EXPECT_EQ(Text(batch, "label"), "csproj/b");

   Message plain(0x21506334);
   ASSERT_TRUE(plain.AddMessage("cues/1", GetMessageFromPool(1)).IsOK());
   ASSERT_TRUE(plain.AddString("!SnKy", "cues/1").IsOK());
   EXPECT_FALSE(StripCoreDialectPaths(plain));
   EXPECT_EQ(Names(plain), (std::vector<std::string>{"!SnKy", "cues/1"}));
}

TEST(AutomationDialect, RepliesCarryAbsolutePaths)
{
   Message nodes(0x21507232);
   ASSERT_TRUE(nodes.AddMessage("default/traj/7/I1", GetMessageFromPool(1)).IsOK());
   ASSERT_TRUE(nodes.AddString("!SnRd", "default/traj/7/I2").IsOK());
   ASSERT_TRUE(AddCoreDialectPaths(nodes).IsOK());
   EXPECT_EQ(Names(nodes), (std::vector<std::string>{"!SnRd", "/simsystem/core/csproj/default/traj/7/I1"}));
   EXPECT_EQ(Text(nodes, "!SnRd"), "/simsystem/core/csproj/default/traj/7/I2");

   Message index(0x21507234);
   ASSERT_TRUE(index.AddString("default/traj/7", "c").IsOK());
   ASSERT_TRUE(AddCoreDialectPaths(index).IsOK());
   EXPECT_EQ(Names(index), (std::vector<std::string>{"/simsystem/core/csproj/default/traj/7"}));

   Message pong(0x21507235);
   ASSERT_TRUE(pong.AddString("tag", "x").IsOK());
   ASSERT_TRUE(AddCoreDialectPaths(pong).IsOK());
   EXPECT_EQ(Names(pong), (std::vector<std::string>{"tag"}));
}
