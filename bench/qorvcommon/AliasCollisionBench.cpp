// Alias tables written with names or values made to share one hash (12 characters, digits and lower-case letters, so
// that they still collide once the resolver folds case), beside random ones of the same length: a line naming an
// alias of 60 000 such values, one '$' word against 80 000 aliases of such names, the script variables of 40 000 of
// them (also of 40 000 whose variable names, "alias_" and the name, collide, into a caller's table that holds a
// variable already) and ExpandAliasesInString over them. Each timed once (processor time of this thread), with the
// outcome and the resolution steps the budget counted.
//   qorvcommon_AliasCollisionBench
#include <time.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "AliasBenchTable.h"
#include "ThreadClock.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/db/CoreAlias.h"
#include "qorvcommon/osc/AliasResolver.h"
#include "qorvcommon/osc/TextCommandPackets.h"
#include "support/CollidingHashKeys.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

class Table : public AliasBenchTable
{
public:
   using AliasBenchTable::Add;

   void AddNamed(const std::vector<std::string>& names, uint32 count)
   {
      for (uint32 i = 0; i < count; i++) Add(names[i], {std::string("v").append(std::to_string(i))});
   }
};

struct Case
{
   const char* what;
   bool variableNamesCollide; // names whose "alias_" forms share one hash, in place of names that do
   std::function<void(Table&, const std::vector<std::string>&)> fill;
   std::function<const char*(Table&, const std::vector<std::string>&)> run; // the outcome
};

const char* Line(Table& t, const std::string& line)
{
   return GenerateOSCPacketForTextCommand(line.c_str(), &t.resolver, nullptr)() ? "resolved" : "refused";
}

} // namespace

int main()
{
   const std::vector<std::string> colliding = corvid_test::SolvedLastBlockKeys(80000, true);
   const std::vector<std::string> collidingVariables = corvid_test::SolvedLastBlockKeys(40000, true, "alias_");
   const std::vector<std::string> random = corvid_test::RandomKeysLike(colliding, true);

   const Case cases[] = {
       {"`nop $a`, a = 60 000 values", false,
        [](Table& t, const std::vector<std::string>& names)
        { t.Add("a", std::vector<std::string>(names.begin(), names.begin() + 60000)); },
        [](Table& t, const std::vector<std::string>&) { return Line(t, "nop $a"); }},
       {"`nop $<name>` against 80 000 aliases", false,
        [](Table& t, const std::vector<std::string>& names) { t.AddNamed(names, 80000); },
        [](Table& t, const std::vector<std::string>& names)
        { return Line(t, std::string("nop $").append(names[12345])); }},
       {"script variables of 40 000 aliases", false,
        [](Table& t, const std::vector<std::string>& names) { t.AddNamed(names, 40000); },
        [](Table& t, const std::vector<std::string>&)
        {
           Hashtable<String, String> variables;
           return t.resolver.GetEnvironmentVariablesForPythonScript(variables).IsOK() ? "resolved" : "refused";
        }},
       {"script variables of 40 000 aliases into a table of one variable", true,
        [](Table& t, const std::vector<std::string>& names) { t.AddNamed(names, 40000); },
        [](Table& t, const std::vector<std::string>&)
        {
           Hashtable<String, String> variables;
           (void)variables.Put(String("PATH"), String("/usr/bin"));
           return t.resolver.GetEnvironmentVariablesForPythonScript(variables).IsOK() ? "resolved" : "refused";
        }},
       {"ExpandAliasesInString over 40 000 aliases", false,
        [](Table& t, const std::vector<std::string>& names) { t.AddNamed(names, 40000); },
        [](Table& t, const std::vector<std::string>& names)
        {
           const String text = std::string("play $")
                                   .append(names[7])
                                   .append(" then $")
                                   .append(names[30000])
                                   .append(" and $none")
                                   .c_str();
           return (t.resolver.ExpandAliasesInString(text) != text) ? "expanded" : "as it was";
        }},
   };

   std::printf("| call | names | outcome | CPU s | resolution steps |\n|---|---|---|--:|--:|\n");
   for (const Case& c : cases)
   {
      for (const bool hostile : {true, false})
      {
         const std::vector<std::string>& names =
             hostile ? (c.variableNamesCollide ? collidingVariables : colliding) : random;
         Table t;
         c.fill(t, names);
         const uint64 stepsBefore = t.resolver.GetNumResolutionSteps();
         const double start = ThreadSeconds();
         const char* outcome = c.run(t, names);
         const double seconds = ThreadSeconds() - start;
         std::printf("| %s | %s | %s | %.3f | %llu |\n", c.what, hostile ? "of one hash" : "random", outcome, seconds,
                     static_cast<unsigned long long>(t.resolver.GetNumResolutionSteps() - stepsBefore));
         std::fflush(stdout);
      }
   }
   return 0;
}
