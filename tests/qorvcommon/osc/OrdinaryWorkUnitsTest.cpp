// The budgets' units refuse no ordinary work. The ceiling of processor time is the guarantee of time; the units, exact
// and the same on every machine, are sized so that the shapes that the earlier units answered, in under about half a
// CPU second optimised, are answered whole. Judged by the units each shape is charged (the sanitized tree is many times
// slower, and its ceiling with it) and by the answer, compared with one found plainly.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "TextCommandTestSupport.h"
#include "qorvcommon/osc/AliasResolver.h"
#include "qorvcommon/osc/OSCAddressSpace.h"
#include "support/AliasShowTables.h"

using namespace corvid;
using namespace qorvcommon;

namespace ordinary_work_units_test
{

void NoCall(const OSCMethodCallbackArgs&) {}

// Whether "/*{a,b}*{a,b}*{a,b}*{a,b}c" matches the name, found plainly: it ends in 'c' after an 'a' or a 'b', with
// three more of them anywhere before.
bool StarRunMatches(const std::string& name)
{
   const size_t n = name.size();
   if ((n < 6) || (name[0] != '/') || (name[n - 1] != 'c') || ((name[n - 2] != 'a') && (name[n - 2] != 'b')))
      return false;
   int before = 0;
   for (size_t i = 1; i + 2 < n; i++) before += ((name[i] == 'a') || (name[i] == 'b')) ? 1 : 0;
   return before >= 3;
}

} // namespace ordinary_work_units_test

using namespace ordinary_work_units_test;

TEST(OrdinaryWorkUnitsTest, AShortTextOverWildcardHeavyValuesIsExpandedWhole)
{
   // 930 aliases of a show whose values are three in ten broad wildcards in many spellings, and a 567-byte text naming
   // every third of them: 0.90 billion steps at the charges of a call of 2^30 (answered in 0.4 s optimised), 1.13
   // billion at today's, which a call of 2^30 refused after as long.
   const alias_show_tables::ShowTable table = alias_show_tables::WildcardHeavyShow(930, 1, 30);
   AliasResolver resolver(nullptr, nullptr);
   for (size_t i = 0; i < table.size(); i++)
      textcmd_test::PutAlias(resolver, static_cast<int>(i), table[i].name, table[i].values);
   const String text = alias_show_tables::ReferencesText(table, 3, 567).c_str();
   ASSERT_EQ(text.Length(), 567u);

   status_t status;
   const uint64 before = resolver.GetNumResolutionSteps();
   const String expanded = resolver.ExpandAliasesInString(text, &status);
   const uint64 steps = resolver.GetNumResolutionSteps() - before;
   EXPECT_TRUE(status.IsOK()) << status();
   EXPECT_GT(steps, uint64(1) << 30);
   EXPECT_LE(steps, MAX_ALIAS_RESOLUTION_STEPS);

   // Whole: as the same call expands it with no bound at all.
   resolver.SetStepsPerCall(UINT64_MAX);
   resolver.SetCpuCeilingPerCall(UINT64_MAX);
   const String unbounded = resolver.ExpandAliasesInString(text, &status);
   ASSERT_TRUE(status.IsOK()) << status();
   EXPECT_GT(unbounded.Length(), 100 * text.Length());
   EXPECT_TRUE(expanded == unbounded) << expanded.Length() << " bytes, " << unbounded.Length() << " unbounded";
}

TEST(OrdinaryWorkUnitsTest, ABundleOfStarRunsOverManyMethodsReachesEveryMatch)
{
   // 96 000 methods of 16 characters ("/" and the number, then a to c at random) and a bundle of eight
   // "/*{a,b}*{a,b}*{a,b}*{a,b}c", matched with one packet's work: 3.4 billion units at the charges of a packet of
   // 2^32 (run in 0.65 s optimised), 5.7 billion at today's, which a packet of 2^32 dropped part way.
   constexpr int kMethods = 96000;
   constexpr int kMessages = 8;
   std::mt19937 rnd(7);
   std::vector<std::string> names;
   const OSCContainerRef root(new OSCContainer);
   for (int i = 0; i < kMethods; i++)
   {
      std::string name = "/" + std::to_string(i);
      while (name.size() < 16) name += "abc"[rnd() % 3];
      void* const context = reinterpret_cast<void*>(static_cast<uintptr_t>(i) + 1);
      ASSERT_TRUE(root()->AddMethod(Ref<OSCMethod>(new OSCMethod(NoCall, context, name.c_str()))).IsOK());
      names.push_back(name);
   }

   OSCMatchWork work; // a received packet's: its units and its ceiling
   std::vector<int> reached(kMethods, 0);
   for (int m = 0; m < kMessages; m++)
   {
      Ref<OSCCallbackList> list = root()->DispatchMessage("/*{a,b}*{a,b}*{a,b}*{a,b}c", &work);
      for (const OSCCallbackList* node = list(); node != nullptr; node = node->next())
         reached[reinterpret_cast<uintptr_t>(node->context) - 1]++;
      ReleaseCallbackList(list);
      (void)work.EndSpan();
   }
   EXPECT_FALSE(work.IsSpent());
   EXPECT_GT(work.GetCharged(), uint64(1) << 32);
   EXPECT_LE(work.GetCharged(), OSC_PACKET_MATCH_WORK);

   int matches = 0, wrong = 0;
   for (int i = 0; i < kMethods; i++)
   {
      const bool match = StarRunMatches(names[static_cast<size_t>(i)]);
      matches += match ? 1 : 0;
      wrong += (reached[static_cast<size_t>(i)] != (match ? kMessages : 0)) ? 1 : 0;
   }
   EXPECT_GT(matches, kMethods / 10);
   EXPECT_EQ(wrong, 0);
}
