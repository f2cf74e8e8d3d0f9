// The costliest alias resolutions that can be built against long alias names: whole text-command lines and whole
// script-variable calls, each timed once (processor time of this thread), with what the budget said and the
// matching steps that the matchers counted. Wildcards that the matcher compares itself ("*", "?" and texts) beside
// expression-engine words, whose comparisons cost the most per unit of work (the engine past its cache of states).
// Not Google Benchmark: each run takes up to seconds, and only the worst matters. The calls are given no ceiling of
// processor time (the steps alone are measured); the last column is what the ceiling's reads of the clock cost them.
//   qorvcommon_AliasWorstCaseBench [TABLE [RUNS]]   (the tables whose description holds TABLE; each call RUNS times)
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "AliasBenchTable.h"
#include "AliasRefusalWatch.h"
#include "ThreadClock.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/db/CoreAlias.h"
#include "qorvcommon/osc/AliasResolver.h"
#include "qorvcommon/osc/TextCommandPackets.h"
#include "support/AliasShowTables.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

// prefix followed by the number (appended: gcc 12 warns falsely of overlapping copies in "x" + std::to_string()).
std::string Numbered(const char* prefix, int i)
{
   return std::string(prefix).append(std::to_string(i));
}

// The n shortest distinct names of letters and digits: 62 of one character, 3844 of two, then three.
std::vector<std::string> ShortestNames(int n)
{
   static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
   std::vector<std::string> names;
   for (int length = 1; static_cast<int>(names.size()) < n; length++)
   {
      std::string name(static_cast<size_t>(length), '0');
      for (bool more = true; more && (static_cast<int>(names.size()) < n);)
      {
         names.push_back(name);
         more = false;
         for (int k = length - 1; k >= 0; k--)
         {
            const char* at = strchr(alphabet, name[static_cast<size_t>(k)]);
            if (at[1] != '\0')
            {
               name[static_cast<size_t>(k)] = at[1];
               more = true;
               break;
            }
            name[static_cast<size_t>(k)] = alphabet[0];
         }
      }
   }
   return names;
}

// A table of aliases: names of random 0s and 1s (no name holds a '2', so the words below match none), and names
// given as they are.
class Table : public AliasBenchTable
{
public:
   using AliasBenchTable::Add;

   void AddRandomNames(int count, int length)
   {
      for (int i = 0; i < count; i++)
      {
         std::string name;
         for (int k = 0; k < length; k++) name += (_bits() & 1) ? '0' : '1';
         Add(name);
      }
   }

   void AddNamed(int count, const std::function<std::string(int)>& name)
   {
      for (int i = 0; i < count; i++) Add(name(i));
   }

   void Add(const std::string& name) { Add(name, {Numbered("v", _id)}); }

   void AddShow(const alias_show_tables::ShowTable& show)
   {
      for (const alias_show_tables::ShowAlias& a : show) Add(a.name, a.values);
   }

private:
   std::mt19937 _bits{29};
};

struct Run
{
   const char* kind;
   std::string table;
   std::string words;
   std::function<void(Table&)> fill;
   std::function<const char*(Table&)> run; // the outcome
};

/** The values "0", "1", ... up to count - 1. */
std::vector<std::string> CountingValues(int count)
{
   std::vector<std::string> values;
   for (int i = 0; i < count; i++) values.push_back(std::to_string(i));
   return values;
}

std::string PlainWord(int stars, int questionMarks = 255)
{
   return std::string(stars, '*') + std::string(questionMarks, '?') + "2*";
}

std::string EngineWord(int count)
{
   return "*0[01]{" + std::to_string(count) + "}2*";
}

// A command of count '$' words.
std::string LineOf(int count, const std::function<std::string(int)>& word)
{
   std::string line = "nop";
   for (int i = 0; i < count; i++) line += " $" + word(i);
   return line;
}

/** A line of count references to one name. */
std::string LineOf(int count, const std::string& name)
{
   return LineOf(count, [&](int) { return name; });
}

const char* Line(Table& t, const std::string& line)
{
   // A line whose words resolved may still make no packet: more commands than a line may make, or than one packet
   // holds.
   AliasRefusalWatch watch;
   if (GenerateOSCPacketForTextCommand(line.c_str(), &t.resolver, nullptr)()) return "resolved";
   return watch.Take() ? "refused" : "resolved, no packet";
}

const char* Text(Table& t, const std::string& text)
{
   status_t status;
   (void)t.resolver.ExpandAliasesInString(text.c_str(), &status);
   return status.IsOK() ? "resolved" : "refused";
}

const char* ScriptVariables(Table& t)
{
   Hashtable<String, String> variables;
   return t.resolver.GetEnvironmentVariablesForPythonScript(variables).IsOK() ? "resolved" : "refused";
}

} // namespace

int main(int argc, char** argv)
{
   const char* only = ((argc > 1) && (argv[1][0] != '\0')) ? argv[1] : nullptr; // only the tables holding it
   const int repeats = (argc > 2) ? std::max(1, atoi(argv[2])) : 1;             // each call, the least counts
   std::vector<Run> runs;
   const auto line = [&](const std::string& table, const std::string& words, std::function<void(Table&)> fill,
                         std::string text) {
      runs.push_back({"line", table, words, std::move(fill), [text](Table& t) { return Line(t, text); }});
   };
   const auto script = [&](const std::string& table, std::function<void(Table&)> fill) {
      runs.push_back({"script", table, "-", std::move(fill), ScriptVariables});
   };
   const auto text = [&](const std::string& table, const std::string& words, std::function<void(Table&)> fill,
                         std::string body) {
      runs.push_back({"text", table, words, std::move(fill), [body](Table& t) { return Text(t, body); }});
   };

   // Lines of plain words: one word again and again (compared with the aliases once), and distinct ones.
   const auto samePlain = [](int) { return PlainWord(1); };
   const auto distinctPlain = [](int i) { return PlainWord(1 + i % 40, 255 - i / 40); };
   line(
       "40 x 1000 chars", "3500 x *+255?+2*", [](Table& t) { t.AddRandomNames(40, 1000); }, LineOf(3500, samePlain));
   line(
       "400 x 1000 chars", "1590 x *+255?+2*", [](Table& t) { t.AddRandomNames(400, 1000); }, LineOf(1590, samePlain));
   line(
       "100 x 10000 chars", "200 x *+255?+2*", [](Table& t) { t.AddRandomNames(100, 10000); }, LineOf(200, samePlain));
   line(
       "40 x 1000 chars", "3500 distinct plain", [](Table& t) { t.AddRandomNames(40, 1000); },
       LineOf(3500, distinctPlain));
   line(
       "400 x 1000 chars", "3500 distinct plain", [](Table& t) { t.AddRandomNames(400, 1000); },
       LineOf(3500, distinctPlain));

   // Lines of engine words, whose comparisons cost the most per unit of work near 150 repetitions.
   for (const int n : {100, 150, 300, 1000})
      line(
          "40 x 1000 chars", "3000 distinct " + EngineWord(n) + "...", [](Table& t) { t.AddRandomNames(40, 1000); },
          LineOf(3000, [n](int i) { return EngineWord(n + i); }));
   line(
       "40 x 1000 chars", "3000 distinct `0.{150}2...", [](Table& t) { t.AddRandomNames(40, 1000); },
       LineOf(3000, [](int i) { return "`0.{" + std::to_string(150 + i) + "}2"; }));
   line(
       "100 x 10000 chars", "200 distinct " + EngineWord(150) + "...", [](Table& t) { t.AddRandomNames(100, 10000); },
       LineOf(200, [](int i) { return EngineWord(150 + i); }));

   // Long names and long lists, which every '$' word (and every piece of a script variable's name) touches afresh:
   // copied into the pending and visited names, read for wildcards, folded and looked up, handed on.
   const std::string mib(1u << 20, 'B'), kib64(1u << 16, 'B');
   line(
       "B (1 MiB name) = x, A = B", "20000 x A",
       [=](Table& t)
       {
          t.Add(mib, {"x"});
          t.Add("A", {mib});
       },
       LineOf(20000, "A"));
   line(
       "B (64 KiB name) = x, A = 48 x B", "20000 x A",
       [=](Table& t)
       {
          t.Add(kib64, {"x"});
          t.Add("A", std::vector<std::string>(48, kib64));
       },
       LineOf(20000, "A"));
   // Short names, where a touch costs the most per byte: one word gathering 200000 values, and words that each
   // gather 10000 aliases of one value by a wildcard (a kept matcher: compared with the aliases once).
   line(
       "A = 200000 short values", "1 x A", [](Table& t) { t.Add("A", CountingValues(200000)); }, LineOf(1, "A"));
   line(
       "A = the 200000 shortest names", "1 x A", [](Table& t) { t.Add("A", ShortestNames(200000)); }, LineOf(1, "A"));
   line(
       "10000 short = v", "20000 x *",
       [](Table& t)
       {
          for (int i = 0; i < 10000; i++) t.Add(Numbered("s", i), {"v"});
       },
       LineOf(20000, "*"));
   line(
       "chain of 2000 short names", "20000 x a0",
       [](Table& t)
       {
          for (int i = 0; i < 2000; i++) t.Add(Numbered("a", i), {Numbered("a", i + 1)});
       },
       LineOf(20000, "a0"));
   script("10000 x a<i> = C, C = B (1 MiB)",
          [=](Table& t)
          {
             for (int i = 0; i < 10000; i++) t.Add(Numbered("a", i), {"C"});
             t.Add("C", {mib});
          });
   script("10000 x a<i> = C, C = B, B (1 MiB name) = x",
          [=](Table& t)
          {
             for (int i = 0; i < 10000; i++) t.Add(Numbered("a", i), {"C"});
             t.Add("C", {mib});
             t.Add(mib, {"x"});
          });
   script("C;C;...;C (30000 pieces), C = B (1 MiB)",
          [=](Table& t)
          {
             std::string name = "C";
             for (int i = 1; i < 30000; i++) name += ";C";
             t.Add(name, {"x"});
             t.Add("C", {mib});
          });
   script("40 x alias<i> = the 60000 shortest names",
          [](Table& t)
          {
             const std::vector<std::string> values = ShortestNames(60000);
             for (int i = 0; i < 40; i++) t.Add(Numbered("alias", i), values);
          });
   script("100 x a<i> = 10000 short names",
          [](Table& t)
          {
             std::vector<std::string> values;
             for (int i = 0; i < 10000; i++) values.push_back(std::to_string(i));
             for (int i = 0; i < 100; i++) t.Add(Numbered("a", i), values);
          });

   // Past the budget by each kind of work alone, for its rate: entries (a million short values, a chain of 300 000
   // names), compiles (thousands of distinct costly words), bytes (a text naming a long value, and the search of a
   // long text for each alias's token when a name holds '$').
   line(
       "A = 1000000 short values", "1 x A", [](Table& t) { t.Add("A", CountingValues(1000000)); }, LineOf(1, "A"));
   line(
       "A = 500000 short values", "1 x A", [](Table& t) { t.Add("A", CountingValues(500000)); }, LineOf(1, "A"));
   line(
       "A = the 1000000 shortest names", "1 x A", [](Table& t) { t.Add("A", ShortestNames(1000000)); }, LineOf(1, "A"));
   line(
       "chain of 300000 short names", "1 x a0",
       [](Table& t)
       {
          for (int i = 0; i < 300000; i++) t.Add(Numbered("a", i), {Numbered("a", i + 1)});
       },
       LineOf(1, "a0"));
   line(
       "100 short = v", "5000 distinct [..]{2040}",
       [](Table& t) { t.AddNamed(100, [](int i) { return Numbered("s", i); }); },
       LineOf(5000,
              [](int i)
              {
                 return std::string("[")
                     .append(std::to_string(i % 10))
                     .append(std::to_string((i / 10) % 10))
                     .append("]{")
                     .append(std::to_string(2040 - i / 100))
                     .append("}");
              }));
   text(
       "a = 64 KiB value", "20000 x $a", [](Table& t) { t.Add("a", {std::string(65536, 'v')}); },
       []
       {
          std::string s;
          for (int i = 0; i < 20000; i++) s += "$a ";
          return s;
       }());
   text(
       "2000 short names, one holding '$'", "1 MiB text",
       [](Table& t)
       {
          for (int i = 0; i < 2000; i++) t.Add(Numbered("n", i), {"v"});
          t.Add("x$y", {"z"});
       },
       "$n1 " + std::string(1u << 20, 'z'));
   text(
       "70000 names of 60 chars", "64 KiB of $n1 $n2...",
       [](Table& t)
       {
          t.AddNamed(70000,
                     [](int i)
                     {
                        std::string n = Numbered("stage/speaker-", i);
                        n.insert(14, 60 - n.size(), '0');
                        return n;
                     });
       },
       []
       {
          std::string s;
          for (int i = 0; s.size() < 65536; i++)
             s += "$stage/speaker-" + std::string(45, '0') + std::to_string(i % 10) + " ";
          return s;
       }());
   line(
       "70000 names of 60 chars", "1 x first",
       [](Table& t)
       {
          t.AddNamed(70000,
                     [](int i)
                     {
                        std::string n = Numbered("stage/speaker-", i);
                        n.insert(14, 60 - n.size(), '0');
                        return n;
                     });
       },
       "trigger $stage/speaker-" + std::string(45, '0') + "0");
   script("70000 names of 60 chars",
          [](Table& t)
          {
             t.AddNamed(70000,
                        [](int i)
                        {
                           std::string n = Numbered("stage/speaker-", i);
                           n.insert(14, 60 - n.size(), '0');
                           return n;
                        });
          });

   // Ordinary large tables, whose calls are the most numerous: 100 000 speakers and lists, a chain per 200.
   script("75000 speakers + 25000 lists of 8",
          [](Table& t)
          {
             for (int n = 1; n <= 75000; n++) t.Add(Numbered("ls", n), {Numbered("lo", n)});
             for (int z = 1; z <= 25000; z++)
             {
                std::vector<std::string> members;
                for (int m = 0; m < 8; m++) members.push_back(Numbered("ls", 1 + (z * 8 + m * 7919) % 75000));
                t.Add(Numbered("zone", z), members);
             }
          });
   script("30000 in chains of 200",
          [](Table& t)
          {
             for (int i = 0; i < 30000; i++)
                t.Add(Numbered("c", i), {((i + 1) % 200 == 0) ? Numbered("end", i) : Numbered("c", i + 1)});
          });
   line(
       "chain of 1000 short names", "20000 x a0",
       [](Table& t)
       {
          for (int i = 0; i < 1000; i++) t.Add(Numbered("a", i), {Numbered("a", i + 1)});
       },
       LineOf(20000, "a0"));

   // For scale, an ordinary large table: 800 speakers spk<n> = out<n>, and 800 groups grp<n> = spk<n>*.
   script("800 speakers + 800 wildcard groups of them",
          [](Table& t)
          {
             for (int n = 1; n <= 800; n++) t.Add(Numbered("spk", n), {Numbered("out", n)});
             for (int n = 1; n <= 800; n++) t.Add(Numbered("grp", n), {Numbered("spk", n) + "*"});
          });

   // Script variables: aliases named by such wildcards, each compared with every alias.
   const auto plainNames = [](int i) { return PlainWord(1 + i); };
   script("1300 plain-wildcard names + 4000 short",
          [=](Table& t)
          {
             t.AddNamed(1300, plainNames);
             t.AddRandomNames(4000, 8);
          });
   script("100 plain-wildcard names + 2000 x 1000 chars",
          [=](Table& t)
          {
             t.AddNamed(100, plainNames);
             t.AddRandomNames(2000, 1000);
          });
   script("1300 engine-word names + 4000 x 1000 chars",
          [](Table& t)
          {
             t.AddNamed(1300, [](int i) { return EngineWord(150 + i); });
             t.AddRandomNames(4000, 1000);
          });
   script("3000 names that each gather all by a wildcard", [](Table& t)
          { t.AddNamed(3000, [](int i) { return std::string("a").append(std::to_string(i)).append(",a*"); }); });

   // Shows as users hold them: short names of words in either case, spaces, '_' and UTF-8 letters, whose values are
   // output paths, other aliases' names in another case and short prefix wildcards; a venue of numbered speakers,
   // ranges, wildcard groups and zones; and 200 narrow groups in a large table, gathered by one wildcard.
   using namespace alias_show_tables;
   const auto showLine = [](const ShowTable& show, int words)
   {
      // The names of one word (a line's words are split at white space).
      std::string line = "nop";
      for (size_t i = 0; (i < show.size()) && (words > 0); i++)
         if (show[i].name.find(' ') == std::string::npos)
         {
            line += " $" + show[i].name;
            words--;
         }
      return line;
   };
   const auto showText = [](const ShowTable& show)
   {
      std::string text;
      for (size_t i = 0; i < show.size(); i += 3) text += "Go to $" + show[i].name + ", then ";
      return text;
   };
   for (const int size : {800, 3000})
   {
      const std::string described = std::to_string(size) + " short names";
      script(described, [size](Table& t) { t.AddShow(ShortNameShow(size, 1)); });
      line(
          described, "8 names of one word", [size](Table& t) { t.AddShow(ShortNameShow(size, 1)); },
          showLine(ShortNameShow(size, 1), 8));
      text(
          described, "$ every third", [size](Table& t) { t.AddShow(ShortNameShow(size, 1)); },
          showText(ShortNameShow(size, 1)));
      script(std::to_string(size) + " UTF-8 names", [size](Table& t) { t.AddShow(Utf8Show(size, 2)); });
      script(std::to_string(size) + " venue aliases", [size](Table& t) { t.AddShow(VenueShow(size, 3)); });
   }
   // A show's table as it grows over a season: a venue of 9000 aliases over 300 or 1000 numbered speakers (the groups
   // and zones grown around the same speakers), every fifth alias renamed (a name it did not have before, in another
   // case) and every eighth taken out again, so that the order of the table and of the index's blocks no longer
   // follows the names; and UTF-8 shows of 1000, whose prefix wildcards each gather a good part of the table.
   for (const int speakers : {300, 1000})
      script("venue of 9000 over " + std::to_string(speakers) + " speakers, every 5th renamed, every 8th removed",
             [speakers](Table& t)
             {
                const ShowTable show = VenueShow(9000, 3, speakers);
                t.AddShow(show);
                for (size_t i = 0; i < show.size(); i += 5)
                   t.Rename(static_cast<int>(i), alias_show_tables::detail::OtherCase(show[i].name) + " b",
                            show[i].values);
                for (size_t i = 3; i < show.size(); i += 8) t.Remove(static_cast<int>(i));
             });
   for (const int size : {30000, 70000})
      script("venue of " + std::to_string(size), [size](Table& t) { t.AddShow(VenueShow(size, 3)); });
   for (const unsigned seed : {2u, 7u, 11u})
      script("1000 UTF-8 names, seed " + std::to_string(seed), [seed](Table& t) { t.AddShow(Utf8Show(1000, seed)); });
   // A short text over a show whose values are in good part broad wildcards in many spellings, which a text's
   // references compare with the table again and again: answered by the budget of 2^30 steps at the charges of then
   // (0.90 billion), refused by that budget at the charges that came after (1.13 billion).
   text(
       "930 short names, 3 in 10 values broad wildcards", "$ every third, 567 bytes",
       [](Table& t) { t.AddShow(WildcardHeavyShow(930, 1, 30)); },
       ReferencesText(WildcardHeavyShow(930, 1, 30), 3, 567));
   line(
       "20000 speakers, 200 groups spk<j>_<j>_*, all = g*", "all", [](Table& t) { t.AddShow(NarrowGroups(20000)); },
       "nop $all");
   script("20000 speakers, 200 groups spk<j>_<j>_*, all = g*", [](Table& t) { t.AddShow(NarrowGroups(20000)); });
   // The calibration of a comparison: short names (ASCII in either case, and UTF-8), each compared with thousands of
   // distinct short wildcards that have no literal prefix, so that every alias is compared.
   line(
       "2000 short names", "3000 distinct ?<2 letters><n>*", [](Table& t) { t.AddShow(ShortNameShow(2000, 4)); },
       LineOf(3000, [](int i) { return "?" + std::string(i % 2 ? "in" : "ST") + std::to_string(i) + "*"; }));
   line(
       "2000 UTF-8 names", "3000 distinct ?<2 letters><n>*", [](Table& t) { t.AddShow(Utf8Show(2000, 5)); },
       LineOf(3000, [](int i) { return "?" + std::string(i % 2 ? "\xc3\xa9t" : "ce") + std::to_string(i) + "*"; }));

   // What the ceiling's check costs a call: a read of the thread's clock every ALIAS_STEPS_PER_CLOCK_READ steps.
   const double clockNs = ThreadClockReadNs();
   std::printf("(the units alone: no ceiling of processor time; a read of the thread's clock: %.0f ns, one every %llu "
               "steps; the least of %d runs)\n\n",
               clockNs, static_cast<unsigned long long>(ALIAS_STEPS_PER_CLOCK_READ), repeats);
   std::printf("| call | aliases | words | outcome | CPU s | resolution steps | ns a step | matching steps counted | "
               "check %% |\n|---|---|---|---|--:|--:|--:|--:|--:|\n");
   for (Run& r : runs)
   {
      if ((only) && (r.table.find(only) == std::string::npos)) continue;
      double seconds = 1e9;
      uint64 steps = 0, matchSteps = 0;
      const char* outcome = "";
      for (int k = 0; k < repeats; k++)
      {
         Table t;
         t.resolver.SetCpuCeilingPerCall(UINT64_MAX);
         r.fill(t);
         const uint64 matchBefore = t.resolver.GetNumMatchSteps(), stepsBefore = t.resolver.GetNumResolutionSteps();
         const double start = ThreadSeconds();
         outcome = r.run(t);
         seconds = std::min(seconds, ThreadSeconds() - start);
         steps = t.resolver.GetNumResolutionSteps() - stepsBefore;
         matchSteps = t.resolver.GetNumMatchSteps() - matchBefore;
      }
      const double reads = static_cast<double>(steps / ALIAS_STEPS_PER_CLOCK_READ);
      std::printf("| %s | %s | %s | %s | %.2f | %llu | %.2f | %llu | %.3f |\n", r.kind, r.table.c_str(),
                  r.words.c_str(), outcome, seconds, static_cast<unsigned long long>(steps),
                  (steps > 0) ? seconds * 1e9 / static_cast<double>(steps) : 0.0,
                  static_cast<unsigned long long>(matchSteps),
                  (seconds > 0) ? 100.0 * reads * clockNs * 1e-9 / seconds : 0.0);
      std::fflush(stdout);
   }
   return 0;
}
