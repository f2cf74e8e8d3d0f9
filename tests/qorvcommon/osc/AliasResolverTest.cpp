#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "TextCommandTestSupport.h"
#include "qorvcommon/osc/AliasResolver.h"
#include "qorvcommon/osc/TextCommandPackets.h"
#include "support/AliasTokenTable.h"
#include "support/LogCapture.h"
#include "support/RecordingAutomationGateway.h"

using namespace corvid;
using namespace qorvcommon;
using namespace qorvcommon_test;
using namespace textcmd_test;

namespace
{
const char* const kPath = "default/msetup/venues/10000/ipaliases/";

MessageRef AliasArchive(const char* name, std::vector<const char*> values, bool enabled = true)
{
   CoreAlias a;
   a.SetName(name);
   for (const char* v : values) (void)a.GetValues().AddTail(v);
   a.SetPermissionWord(enabled ? 0x3F : (0x3F & ~(1u << DB_PERMISSION_BIT_ENABLED)));
   MessageRef msg = GetMessageFromPool();
   EXPECT_TRUE(a.SaveToArchive(*msg()).IsOK());
   return msg;
}

std::string Join(const Hashtable<String, Void>& t)
{
   std::string out;
   for (auto it = t.GetIterator(); it.HasCurrent(); it++)
      out += (out.empty() ? "" : ",") + std::string(it.CurrentKey().Cstr());
   return out;
}

class AliasResolverTest : public ::testing::Test
{
protected:
   void Put(int id, const char* name, std::vector<const char*> values, bool enabled = true)
   {
      gateway.DeliverBatch(&resolver, {{std::string(kPath) + std::to_string(id), AliasArchive(name, values, enabled)}});
   }
   void Remove(int id) { gateway.DeliverBatch(&resolver, {{std::string(kPath) + std::to_string(id), MessageRef()}}); }
   std::string Resolve(const char* name)
   {
      Hashtable<String, Void> results;
      const status_t ret = resolver.ResolveAddressesFromString(name, results);
      return ret.IsOK() ? Join(results) : std::string("error: ") + ret();
   }

   RecordingAutomationGateway gateway;
   CountingTarget target;
   AliasResolver resolver{&gateway, &target};
};
} // namespace

TEST_F(AliasResolverTest, StartSubscribesAndPings)
{
   ASSERT_TRUE(resolver.Start().IsOK());
   bool subscribed = false, pinged = false;
   for (const auto& c : gateway.calls)
   {
      if (c.name == "AddAutomationSubscription") subscribed = (c.text == std::string(kPath) + "*|loudly");
      if (c.name == "PingServer") pinged = (c.text == "startup|direct");
   }
   EXPECT_TRUE(subscribed);
   EXPECT_TRUE(pinged);
   gateway.DeliverPong(&resolver, "other");
   EXPECT_FALSE(resolver.IsStartupPongReceived());
   gateway.DeliverPong(&resolver, "startup");
   EXPECT_TRUE(resolver.IsStartupPongReceived());

   AliasResolver unattached(nullptr, nullptr);
   EXPECT_EQ(unattached.Start(), B_UNIMPLEMENTED);
}

TEST_F(AliasResolverTest, EntriesKeepEnabledAndDisabledApartAndNotifyOncePerBatch)
{
   Put(1, "a", {"x"});
   EXPECT_EQ(target.count, 1);
   const CoreAlias* first = resolver.GetAliases().GetWithDefault(1)();
   Put(1, "a", {"y"}); // replaced in place, same object
   EXPECT_EQ(target.count, 2);
   EXPECT_EQ(resolver.GetAliases().GetWithDefault(1)(), first);
   EXPECT_EQ(Resolve("a"), "y");

   Put(1, "a", {"y"}, false); // disabled: moved, a change
   EXPECT_EQ(target.count, 3);
   EXPECT_TRUE(resolver.IsDisabledAliasName("a"));
   EXPECT_FALSE(resolver.IsDisabledAliasName("A"));
   EXPECT_EQ(Resolve("a"), "a");
   Put(1, "a", {"z"}, false); // stays disabled: no change
   Remove(1);                 // removing a disabled one: no change
   EXPECT_EQ(target.count, 3);
   Put(2, "b", {"1"});
   Remove(2);
   EXPECT_EQ(target.count, 5);

   gateway.DeliverBatch(&resolver, {{"default/msetup/venues/10001/ipaliases/3", AliasArchive("c", {"q"})},
                                    {std::string(kPath) + "4", AliasArchive("d", {"q"})},
                                    {std::string(kPath) + "5", AliasArchive("e", {"q"})}});
   EXPECT_EQ(target.count, 6); // one notification for the batch
   EXPECT_EQ(resolver.GetAliases().GetNumItems(), 2u);

   LogCapture log;
   MessageRef bad = GetMessageFromPool(1234);
   gateway.DeliverBatch(&resolver, {{std::string(kPath) + "4", bad}});
   EXPECT_TRUE(log.Contains("Couldn't set CoreAlias from archive!")) << log.text;
   EXPECT_FALSE(resolver.GetAliases().ContainsKey(4));
}

TEST_F(AliasResolverTest, ConnectionChangeDropsAliasesAndTellsTheTarget)
{
   Put(1, "a", {"x"});
   Put(2, "b", {"y"}, false);
   ASSERT_EQ(target.count, 1);
   gateway.ChangeConnectionState(false);
   EXPECT_TRUE(resolver.GetAliases().IsEmpty());
   EXPECT_TRUE(resolver.GetDisabledAliases().IsEmpty());
   EXPECT_EQ(target.count, 2); // the dropped aliases are a change, pending or not
   gateway.ChangeConnectionState(true);
   EXPECT_EQ(target.count, 2); // nothing left to drop
   EXPECT_EQ(gateway.calls.back().name, "PingServer");
}

TEST_F(AliasResolverTest, Resolution)
{
   Put(1, "a", {"b", "c"});
   Put(2, "b", {"d"});
   Put(3, "loop1", {"loop2"});
   Put(4, "loop2", {"loop1"});
   Put(5, "self", {"self", "other"});
   Put(6, "empty", {});
   Put(7, "Bx", {"e"});
   Put(8, "Out", {"$notalias"});
   EXPECT_EQ(Resolve("a"), "c,d");
   EXPECT_EQ(Resolve("loop1"), "");
   EXPECT_EQ(Resolve("self"), "other");
   EXPECT_EQ(Resolve("empty"), "");
   EXPECT_EQ(Resolve("nothing"), "nothing");
   EXPECT_EQ(Resolve("b*"), "d,e"); // a pattern, either case
   EXPECT_EQ(Resolve("out"), "$notalias");

   Hashtable<String, Void> extra, results;
   (void)extra.Put("bus1", Void());
   (void)extra.Put("zz", Void());
   ASSERT_TRUE(resolver.ResolveAddressesFromStringList(extra, " a ; bus* ;;", results).IsOK());
   EXPECT_EQ(Join(results), "c,d,bus1");
}

TEST_F(AliasResolverTest, ExpansionInTextsAndScriptVariables)
{
   Put(1, "ab", {"1"});
   Put(2, "abc", {"2", "3"});
   Put(3, "dup", {"x"});
   Put(4, "dup", {"y"});
   Put(5, "ghost", {});
   Put(6, "PATH=/tmp/x", {"z"}); // would name another variable in the script's environment
   EXPECT_EQ(resolver.ExpandAliasesInString("$abc $ab $abcd $x"), "2,3 1 2,3d $x");
   EXPECT_EQ(resolver.ExpandAliasesInString("no refs"), "no refs");

   Hashtable<String, String> vars;
   ASSERT_TRUE(resolver.GetEnvironmentVariablesForPythonScript(vars).IsOK());
   EXPECT_EQ(vars.GetNumItems(), 3u); // ghost resolves to nothing and "PATH=..." is refused: no variable
   EXPECT_EQ(vars.GetWithDefault("alias_abc"), String("2,3"));
   EXPECT_EQ(vars.GetWithDefault("alias_dup"), String("x,y")); // one variable; the name gathers both
}

TEST_F(AliasResolverTest, ExpansionTakesTheLongestResolvedTokenAtEachPlace)
{
   Put(1, "ab", {"1"});
   Put(2, "abc", {"2"});
   Put(3, "b", {"9"});
   Put(4, "abcx*", {}); // a wildcard name that resolves to nothing
   const struct
   {
      const char* text;
      const char* expected;
   } cases[] = {
       {"$ab$abc$b", "129"}, {"x$abcd$$ab", "x2d$1"}, {"$abcx*", ""}, {"$a $", "$a $"},
       {"$abc$", "2$"},      {"$$b$$", "$9$$"},       {"b$B", "b$B"}, {"$abab", "1ab"},
   };
   for (const auto& c : cases) EXPECT_EQ(resolver.ExpandAliasesInString(c.text), c.expected) << c.text;

   // A name holding a '$' lets tokens overlap at different places: the longest claims first, wherever it starts.
   Put(5, "a$b", {"7"}); // a wildcard name that matches no alias name: it resolves to itself
   Put(6, "bcdef", {"8"});
   EXPECT_EQ(resolver.ExpandAliasesInString("$a$bcdef $a$b $ab"), "$a8 a$b 1");
}

TEST_F(AliasResolverTest, OverlappingReferencesClaimAsATableOfEveryTokenWould)
{
   // Names that begin, end or are made of '$' (and the empty name, whose token is "$" alone): each text expands as
   // a table of every token it holds and its value, longest first, replaces them (a token is taken where none of
   // its bytes is taken yet, its places sought left to right each past the one before).
   const char* const names[] = {"", "$", "$$", "a", "ab", "b", "$b", "b$", "a$b", "b$a", "a$", "$a$", "ba$ab"};
   int id = 0;
   for (const char* n : names) Put(id++, n, {("<" + std::string(n) + ">").c_str()});
   for (const char* text : {"$", "$$", "$$$$$", "$a$b$a$b", "$ab$ba$ab$", "$$b$$a$", "x$a$$b$$$ab$b$a$", "$ba$ab$ $b$"})
   {
      String expected;
      ASSERT_TRUE(alias_test_support::ExpandByTokenTable(resolver, text, expected));
      EXPECT_EQ(resolver.ExpandAliasesInString(text), expected) << text;
   }
}

TEST_F(AliasResolverTest, DollarWordsMultiplyCommands)
{
   Put(1, "p", {"1", "2"});
   Put(2, "q", {"3", "4"});
   Put(3, "none", {});
   const ConstRef<OSCPacketBuffer> p = GenerateOSCPacketForTextCommand("moveby $p player $q", &resolver, nullptr);
   EXPECT_EQ(DescribePacket(p), "#bundle(1) { /moveby ,ii 1 2 | /moveby ,ii 1 3 | /moveby ,ii 2 2 | /moveby ,ii 2 3 }");
   EXPECT_EQ(DescribePacket(GenerateOSCPacketForTextCommand("trigger $zork $none", &resolver, nullptr)),
             "/trigger ,s [zork $none]");
   EXPECT_EQ(DescribePacket(GenerateOSCPacketForTextCommand("trigger $p", nullptr, nullptr)), "/trigger ,s [$p]");
}

TEST_F(AliasResolverTest, AliasProductIsBounded)
{
   // Ten words of ten values each would make 10^10 commands: the line fails early instead.
   std::vector<std::string> values(10);
   std::vector<const char*> ptrs;
   for (int i = 0; i < 10; i++)
   {
      values[i] = std::to_string(i);
      ptrs.push_back(values[i].c_str());
   }
   Put(1, "ten", ptrs);
   std::string line = "trigger";
   for (int i = 0; i < 10; i++) line += " $ten";
   LogCapture log;
   EXPECT_EQ(GenerateOSCPacketForTextCommand(line.c_str(), &resolver, nullptr)(), nullptr);
   EXPECT_TRUE(log.Contains("expands into more than 508 commands")) << log.text;

   // 100 short commands still fit one bundle.
   const ConstRef<OSCPacketBuffer> hundred = GenerateOSCPacketForTextCommand("nop $ten $ten", &resolver, nullptr);
   ASSERT_NE(hundred(), nullptr);
   EXPECT_EQ(hundred()->dataSize, 16u + 100u * 16u);
}

TEST_F(AliasResolverTest, NamesWithoutWildcardsAreLookedUpNotCompared)
{
   // A chain of 3000 aliases: each step used to compile a matcher and compare it with every alias (9 million
   // comparisons); names without wildcards are now looked up, in either case.
   constexpr int kChain = 3000;
   std::vector<std::string> names;
   for (int i = 0; i <= kChain; i++) names.push_back("Step" + std::to_string(i));
   for (int i = 0; i < kChain; i++)
   {
      const std::string next = (i % 2) ? names[i + 1] : "STEP" + std::to_string(i + 1);
      Put(i, names[i].c_str(), {next.c_str()});
   }

   const auto start = std::chrono::steady_clock::now();
   EXPECT_EQ(Resolve("step0"), names[kChain]); // the last name matches no alias: it is the value
   EXPECT_EQ(Resolve("STEP2999"), names[kChain]);
   EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)); // generous: the work is linear
   EXPECT_EQ(resolver.GetNumPatternWalks(), 0u);

   // Names that the wildcard syntax (or the expression it becomes) reads as more than themselves are compared.
   const char* const patterns[] = {"step1*", "step1?",  "step1,step2", "st(e)p1", "step[1]", "~step1", "<1-5>",
                                   "`step1", "step\\1", "step1|x",     "^step1",  "step1$",  "st{e}p1"};
   uint64 walks = 0;
   for (const char* p : patterns)
   {
      (void)Resolve(p);
      EXPECT_EQ(resolver.GetNumPatternWalks(), ++walks) << p;
   }
   // Characters that stand for themselves there: looked up.
   for (const char* p : {"step1.", "step+1", "st-ep=1", "a<b", "a~b", "x`y", "#/ :@"})
   {
      EXPECT_EQ(Resolve(p), p);
      EXPECT_EQ(resolver.GetNumPatternWalks(), walks) << p;
   }

   // Extra names are looked up the same way, in either case, in their table's order.
   Hashtable<String, Void> extra, results;
   (void)extra.Put("Bus1", Void());
   (void)extra.Put("bus2", Void());
   (void)extra.Put("BUS1", Void());
   ASSERT_TRUE(resolver.ResolveAddressesFromStringList(extra, "bus1; bus2", results).IsOK());
   EXPECT_EQ(Join(results), "Bus1,BUS1,bus2");
   EXPECT_EQ(resolver.GetNumPatternWalks(), walks);
}

TEST_F(AliasResolverTest, WildcardNamesKeepTheirBracketExpressionsInEitherCase)
{
   // Letters matched in either case used to be written as "[aA]" everywhere, inside brackets too: "[a-c]*" became
   // "[[aA]-[cC]]*", which matched nothing, and the name stood for itself.
   Put(1, "alpha", {"1"});
   Put(2, "Bravo", {"2"});
   Put(3, "charlie", {"3"});
   Put(4, "delta", {"4"});
   Put(5, "Echo", {"5"});
   Put(6, "caf\xc3\xa9", {"6"});
   const std::pair<const char*, const char*> cases[] = {
       {"[a-c]*", "1,2,3,6"}, {"[A-C]*", "1,2,3,6"}, {"*[o]", "2,5"},
       {"*[O]", "2,5"},       {"d*", "4"},           {"[^a-d]*", "5"},
       {"*\\a", "1,4"},       {"CAF?", "6"},         {"caf\xc3\x89", "caf\xc3\x89"}, // É is not é
   };
   for (const auto& [pattern, values] : cases) EXPECT_EQ(Resolve(pattern), values) << pattern;
}
