// The "alias_" environment variables of the scripts a system runs: every variable is made, or the call fails.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "TextCommandTestSupport.h"
#include "qorvcommon/osc/AliasResolver.h"
#include "qorvcommon/osc/TextCommandPackets.h"
#include "support/LogCapture.h"

using namespace corvid;
using namespace qorvcommon;

namespace script_variables_test
{

class AliasScriptVariablesTest : public ::testing::Test
{
protected:
   void Put(int id, const std::string& name, const std::vector<std::string>& values)
   {
      textcmd_test::PutAlias(resolver, id, name, values);
   }

   // 800 speakers spkN = outN and 800 groups grpN = spkN*: each group gathers the speakers whose number begins
   // with its own, by a wildcard compared with all 1600 aliases.
   void PutSpeakersAndGroups()
   {
      for (int n = 1; n <= kSpeakers; n++) Put(n, "spk" + std::to_string(n), {"out" + std::to_string(n)});
      for (int n = 1; n <= kSpeakers; n++)
         Put(kSpeakers + n, "grp" + std::to_string(n), {"spk" + std::to_string(n) + "*"});
   }

   static std::string GroupValue(int n)
   {
      const std::string prefix = std::to_string(n);
      std::string ret;
      for (int k = 1; k <= kSpeakers; k++)
         if (std::to_string(k).compare(0, prefix.size(), prefix) == 0)
            ret += (ret.empty() ? "out" : ",out") + std::to_string(k);
      return ret;
   }

   static constexpr int kSpeakers = 800;
   AliasResolver resolver{nullptr, nullptr};
};

TEST_F(AliasScriptVariablesTest, EveryVariableOfALargeTableIsMade)
{
   PutSpeakersAndGroups();
   Hashtable<String, String> vars;
   ASSERT_EQ(resolver.GetEnvironmentVariablesForPythonScript(vars), B_NO_ERROR);
   ASSERT_EQ(vars.GetNumItems(), 2u * kSpeakers);
   for (int n = 1; n <= kSpeakers; n++)
   {
      const std::string speaker = "alias_spk" + std::to_string(n), group = "alias_grp" + std::to_string(n);
      EXPECT_EQ(vars.GetWithDefault(speaker.c_str()), String(("out" + std::to_string(n)).c_str())) << speaker;
      EXPECT_EQ(vars.GetWithDefault(group.c_str()), String(GroupValue(n).c_str())) << group;
   }
}

TEST_F(AliasScriptVariablesTest, AVariablePastItsBudgetFailsTheCallAndGivesNone)
{
   Hashtable<String, String> vars;
   (void)vars.Put("PATH", "/bin");

   // The same table within a smaller budget for all the variables: the first variable past it is named, and no
   // variable is given, not even those made before it.
   PutSpeakersAndGroups();
   {
      LogCapture log;
      EXPECT_EQ(resolver.GetEnvironmentVariablesForPythonScript(vars, AliasResolutionBudget{1000000}),
                B_ALIAS_RESOLUTION_LIMIT);
      EXPECT_TRUE(log.Contains("The script variable alias_grp")) << log.text;
      EXPECT_TRUE(log.Contains("is past the 1000000 steps that all the variables may take")) << log.text;
   }
   EXPECT_EQ(vars.GetNumItems(), 1u);
   EXPECT_EQ(vars.GetWithDefault("PATH"), String("/bin"));

   // One variable past its own budget: the alias named "a*" gathers 1500 aliases whose values are all different
   // expression-engine wildcards without a literal prefix, each compared with every alias at the most the engine may
   // take.
   resolver.AutomationGatewayConnectionStateChanged(); // drops every alias
   Put(0, "a*", {"x"});
   for (int i = 1; i <= 1500; i++) Put(10000 + i, "a" + std::to_string(i), {"*z" + std::to_string(i) + "[0-9]*"});
   {
      LogCapture log;
      EXPECT_EQ(resolver.GetEnvironmentVariablesForPythonScript(vars), B_ALIAS_RESOLUTION_LIMIT);
      EXPECT_TRUE(log.Contains("The script variable alias_a* cannot be made [Alias Resolution Too Large]")) << log.text;
   }
   EXPECT_EQ(vars.GetNumItems(), 1u);
}

// Besides its steps, a call stops at its ceiling of the thread's processor time, refused as one past its steps is: the
// ceiling stops what the steps under-charge. A chain of 600 aliases, each variable walking the rest of it (180 000
// entries), stays far within the steps; under a ceiling of 5 ms it is refused all the same. A call of less than an
// interval of steps never reads the clock, so that no ceiling changes an ordinary answer.
TEST_F(AliasScriptVariablesTest, ACeilingOfProcessorTimeStopsWhatTheStepsUnderCharge)
{
   constexpr int kChain = 600;
   for (int i = 0; i < kChain; i++)
      Put(i, "c" + std::to_string(i), {(i + 1 < kChain) ? "c" + std::to_string(i + 1) : std::string("end")});

   Hashtable<String, String> vars;
   uint64 before = resolver.GetNumResolutionSteps();
   ASSERT_EQ(resolver.GetEnvironmentVariablesForPythonScript(vars), B_NO_ERROR);
   const uint64 whole = resolver.GetNumResolutionSteps() - before;
   EXPECT_EQ(vars.GetNumItems(), static_cast<uint32>(kChain));
   EXPECT_EQ(vars.GetWithDefault("alias_c0"), String("end"));
   EXPECT_GT(whole, 4 * ALIAS_STEPS_PER_CLOCK_READ); // the clock is read several times
   EXPECT_LT(whole, MAX_SCRIPT_VARIABLES_RESOLUTION_STEPS / 8);

   resolver.SetCpuCeilingPerCall(5000000);
   vars.Clear();
   {
      LogCapture log;
      before = resolver.GetNumResolutionSteps();
      EXPECT_EQ(resolver.GetEnvironmentVariablesForPythonScript(vars), B_ALIAS_RESOLUTION_LIMIT);
      EXPECT_LT(resolver.GetNumResolutionSteps() - before, whole);
      EXPECT_TRUE(vars.IsEmpty());
      EXPECT_TRUE(log.Contains("takes more than 0.005 s of processor time; refused")) << log.text;
      EXPECT_TRUE(log.Contains("cannot be made [Alias Resolution Too Large]; no variables given")) << log.text;
      EXPECT_FALSE(log.Contains("steps that all the variables may take")) << log.text;
   }

   // One name, resolved alone or as a line's word, under a ceiling of nothing: answered, the clock never read.
   AliasResolutionBudget budget(MAX_ALIAS_RESOLUTION_STEPS, 0);
   Hashtable<String, Void> results;
   ASSERT_EQ(resolver.ResolveAddressesFromString(Hashtable<String, Void>(), "c590", results, budget), B_NO_ERROR);
   EXPECT_TRUE(results.ContainsKey("end"));
   EXPECT_EQ(results.GetNumItems(), 1u);
   EXPECT_EQ(budget.GetCeiling().GetNumReads(), 0u);
   resolver.SetCpuCeilingPerCall(0);
   const ConstRef<OSCPacketBuffer> packet = GenerateOSCPacketForTextCommand("trigger $c595", &resolver, nullptr);
   EXPECT_EQ(textcmd_test::DescribePacket(packet), "/trigger ,s [end]");
}

// Aliases named by wildcards that the matcher compares without the expression engine: each variable compares its
// name with every alias, and those comparisons used to be free (success after minutes). Counted in the matcher's own
// steps, the whole call takes no more than its matching work, and is refused when that runs out.
TEST_F(AliasScriptVariablesTest, PlainWildcardNamesPayForTheirComparisons)
{
   std::mt19937 bits(23);
   const struct
   {
      int wildcards;
      int names;
      int nameLength;
   } tables[] = {{1300, 4000, 8}, {100, 2000, 1000}};
   resolver.SetStepsPerCall(1u << 27); // an eighth of a call's budget: the same refusal, sooner
   for (const auto& table : tables)
   {
      resolver.AutomationGatewayConnectionStateChanged(); // drops every alias
      int id = 0;
      for (int i = 0; i < table.wildcards; i++)
         Put(id++, std::string(1 + i, '*') + std::string(255, '?') + "2*", {"w" + std::to_string(i)});
      for (int i = 0; i < table.names; i++)
         Put(id++, textcmd_test::RandomBinaryName(bits, table.nameLength), {"n" + std::to_string(i)});

      const uint64 stepsBefore = resolver.GetNumMatchSteps();
      Hashtable<String, String> vars;
      LogCapture log;
      const status_t ret = resolver.GetEnvironmentVariablesForPythonScript(vars);
      const uint64 steps = resolver.GetNumMatchSteps() - stepsBefore;
      EXPECT_EQ(ret, B_ALIAS_RESOLUTION_LIMIT) << table.wildcards;
      EXPECT_TRUE(vars.IsEmpty());
      EXPECT_TRUE(log.Contains("steps")) << log.text;
      EXPECT_LE(steps, resolver.GetStepsPerCall() / ALIAS_STEPS_PER_PLAIN_MATCH_STEP) << table.wildcards;
   }
}

// Every variable resolves its name afresh, and every piece of a ';'-separated name too: many aliases naming C, which
// names a long value B, or one alias naming C in thousands of pieces, cost each variable (or piece) about ten touches
// of B. Each name used to cost one step however long it was: 10 000 variables of a 1 MiB value took 69 s, 30 000
// pieces 186 s.
TEST_F(AliasScriptVariablesTest, LongNamesAndLongListsCostEveryVariableTheirBytes)
{
   const struct
   {
      int valueLength; // of B
      int aliases;     // a<i> = C
      int pieces;      // of the name "C;C;...;C", or no such alias
      const char* refusal;
   } tables[] = {
       {4096, 50, 0, nullptr},
       {65536, 200, 0, "steps that all the variables may take"},
       {1024, 0, 100, nullptr},
       {16384, 0, 300, "(599 bytes) is past the"},
   };
   // Bytes cost the same at any budget: an eighth of a second's keeps the test short.
   resolver.SetStepsPerCall(1u << 23);
   for (const auto& table : tables)
   {
      resolver.AutomationGatewayConnectionStateChanged(); // drops every alias
      const std::string longValue(static_cast<size_t>(table.valueLength), 'B');
      Put(0, "C", {longValue});
      for (int i = 1; i <= table.aliases; i++) Put(i, "a" + std::to_string(i), {"C"});
      std::string list = "C";
      for (int i = 1; i < table.pieces; i++) list += ";C";
      if (table.pieces > 0) Put(table.aliases + 1, list, {"x"});

      const uint64 before = resolver.GetNumResolutionSteps();
      Hashtable<String, String> vars;
      LogCapture log;
      const status_t ret = resolver.GetEnvironmentVariablesForPythonScript(vars);
      const uint64 steps = resolver.GetNumResolutionSteps() - before;
      SCOPED_TRACE(std::to_string(table.aliases) + " aliases, " + std::to_string(table.pieces) + " pieces, " +
                   std::to_string(table.valueLength) + " bytes");
      EXPECT_LE(steps, resolver.GetStepsPerCall());
      if (table.refusal == nullptr)
      {
         ASSERT_EQ(ret, B_NO_ERROR);
         const int made = 1 + table.aliases + ((table.pieces > 0) ? 1 : 0);
         EXPECT_EQ(vars.GetNumItems(), uint32(made));
         EXPECT_EQ(vars.GetWithDefault((table.pieces > 0) ? ("alias_" + list).c_str() : "alias_a1"),
                   String(longValue.c_str()));
         // Each variable and each piece touches B: entered among the pending names, copied out, looked up and
         // entered among the visited names, read for wildcards, folded and looked up, dropped from the pending names
         // and entered among the results; then the variable is made of it.
         EXPECT_GE(steps, uint64(made - 1 + table.pieces) * 9 * uint64(table.valueLength + 1));
      }
      else
      {
         EXPECT_EQ(ret, B_ALIAS_RESOLUTION_LIMIT);
         EXPECT_TRUE(vars.IsEmpty());
         EXPECT_TRUE(log.Contains(table.refusal)) << log.text;
      }
   }
}

// An alias whose name holds '=' gives no variable (it would name another one in the script's environment); however
// many there are, a call logs them in one line.
TEST_F(AliasScriptVariablesTest, NamesHoldingEqualsAreLoggedOnceACall)
{
   Put(1, "ok", {"v"});
   constexpr int kHoldingEquals = 1000;
   for (int i = 0; i < kHoldingEquals; i++) Put(2 + i, "PATH=/x" + std::to_string(i), {"z"});
   LogCapture log;
   Hashtable<String, String> vars;
   ASSERT_EQ(resolver.GetEnvironmentVariablesForPythonScript(vars), B_NO_ERROR);
   EXPECT_EQ(vars.GetNumItems(), 1u);
   EXPECT_EQ(vars.GetWithDefault("alias_ok"), String("v"));
   int lines = 0;
   for (const LogCapture::Event& e : log.events) lines += (e.text.find("no script variable") != std::string::npos);
   EXPECT_EQ(lines, 1) << log.text.substr(0, 400);
   EXPECT_TRUE(log.Contains(std::to_string(kHoldingEquals) + " aliases give no script variable")) << log.text;
   EXPECT_TRUE(log.Contains("[PATH=/x0]")) << log.text;
}

} // namespace script_variables_test
