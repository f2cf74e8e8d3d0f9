// One side of the alias differential: builds tables of ordinary shapes (speakers and groups, wildcard values, lists,
// chains, cycles, names holding '$', '=' or ';', long names, and shows of short names, of UTF-8 names, of a venue and
// of wildcard-heavy values, tests/support/AliasShowTables.h) of 100 to 100 000 aliases, and prints, for every line,
// text (one of 567 bytes naming every third alias among them) and script-variables call made against them, the answer
// (a hash of it), whether the budget refused it, and the processor time it took. A text is also expanded as the table
// of every token it holds and its value replaces them (each name resolved on its own budget,
// tests/support/AliasTokenTable.h): an answer that differs from that is partial, some of its references left unexpanded
// or taken by a shorter name whose resolution fitted the text's budget when the longer one's did not. Compiled against
// the library of one tree; bench/aliasdiff/run compares two trees' output. Uses only calls that every version of the
// resolver has.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "AliasRefusalWatch.h"
#include "ThreadClock.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/db/CoreAlias.h"
#include "qorvcommon/osc/AliasResolver.h"
#include "qorvcommon/osc/TextCommandPackets.h"
#include "support/AliasShowTables.h"
#include "support/AliasTokenTable.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

uint64 Hash(const void* data, size_t size, uint64 h = 1469598103934665603ull)
{
   for (size_t i = 0; i < size; i++) h = (h ^ static_cast<const uint8*>(data)[i]) * 1099511628211ull;
   return h;
}

struct Table
{
   std::vector<std::pair<std::string, std::vector<std::string>>> aliases;
   void Add(const std::string& name, std::vector<std::string> values) { aliases.push_back({name, std::move(values)}); }
};

std::string N(const char* prefix, long i)
{
   return std::string(prefix).append(std::to_string(i));
}

// A table of about `size` aliases of one shape ("mixed" holds a share of every shape).
Table MakeTable(const std::string& shape, int size, std::mt19937& rnd)
{
   Table t;
   const bool mixed = (shape == "mixed");
   const int part = mixed ? std::max(size / 7, 10) : size;
   if ((shape == "speakers") || mixed)
   {
      const int speakers = part * 4 / 5;
      for (int n = 1; n <= speakers; n++) t.Add(N("spk", n), {N("out", n)});
      for (int k = 1; k <= part - speakers; k++) t.Add(N("grp", k), {N("spk", k) + "*"});
   }
   if ((shape == "wildcards") || mixed)
   {
      const int speakers = part / 2;
      for (int n = 1; n <= speakers; n++) t.Add(N("ws", n), {N("o", n)});
      const char* forms[] = {"ws%d?", "WS%d*", "ws[%d]*", "*s%d", "ws%d*,ws1"};
      for (int k = 1; k <= part - speakers; k++)
      {
         char value[64];
         snprintf(value, sizeof(value), forms[k % 5], k % 97);
         t.Add(N("wg", k), {value});
      }
   }
   if ((shape == "lists") || mixed)
   {
      const int speakers = part * 3 / 4;
      for (int n = 1; n <= speakers; n++) t.Add(N("ls", n), {N("lo", n)});
      for (int z = 1; z <= part - speakers; z++)
      {
         std::vector<std::string> members;
         for (int m = 0; m < 8; m++) members.push_back(N("ls", 1 + static_cast<long>(rnd() % speakers)));
         if (z % 10 == 0) members.push_back(N("zone", z - 1));
         t.Add(N("zone", z), members);
      }
   }
   if ((shape == "chains") || mixed)
   {
      const int depth = (size >= 5000) ? 200 : 20;
      for (int i = 0; i < part; i++) t.Add(N("c", i), {((i + 1) % depth == 0) ? N("end", i) : N("c", i + 1)});
   }
   if ((shape == "cycles") || mixed)
      for (int i = 0; i < part; i++)
      {
         const int length = 3 + (i / 50) % 40, base = i - i % length;
         t.Add(N("y", i), {N("y", base + (i + 1 - base) % length), N("yo", i)});
      }
   if ((shape == "odd") || mixed)
      for (int i = 0; i < part; i++)
      {
         switch (i % 4)
         {
         case 0:
            t.Add(N("cue$", i), {N("go", i)});
            break;
         case 1:
            t.Add(N("k=", i), {N("v", i)});
            break;
         case 2:
            t.Add(N("p", i) + ";" + N("q", i), {N("pq", i)});
            break;
         default:
            t.Add(N("q", i - 1), {N("qq", i)});
            break;
         }
      }
   using namespace alias_show_tables;
   const ShowTable show = (shape == "short")       ? ShortNameShow(size, rnd())
                          : (shape == "utf8")      ? Utf8Show(size, rnd())
                          : (shape == "venue")     ? VenueShow(size, rnd())
                          : (shape == "wildheavy") ? WildcardHeavyShow(size, rnd(), 30)
                                                   : ShowTable();
   for (const ShowAlias& a : show) t.Add(a.name, a.values);
   if (shape == "long60")
      for (int i = 0; i < size; i++)
      {
         std::string name = N("stage/speaker-", i);
         name.insert(14, 60 - name.size(), '0');
         t.Add(name, {N("out", i)});
      }
   return t;
}

void Load(AliasResolver& resolver, const Table& t)
{
   int id = 0;
   for (const auto& [name, values] : t.aliases)
   {
      CoreAlias a;
      a.SetName(name.c_str());
      for (const std::string& v : values) (void)a.GetValues().AddTail(v.c_str());
      a.SetPermissionWord(0x3F);
      MessageRef msg = GetMessageFromPool();
      (void)a.SaveToArchive(*msg());
      resolver.AutomationEntryUpdated(resolver.GetSubscriptionPath() + String("%1").Arg(id++), msg);
   }
}

// Names the cases refer to: some of the table's, in their case or another, some that name nothing, and wildcards.
std::vector<std::string> PickNames(const Table& t, std::mt19937& rnd, int count)
{
   std::vector<std::string> names;
   for (int i = 0; i < count; i++)
   {
      std::string name = t.aliases[rnd() % t.aliases.size()].first;
      if (i % 7 == 3) std::transform(name.begin(), name.end(), name.begin(), ::toupper);
      names.push_back(name);
   }
   names.push_back(t.aliases.front().first);
   names.push_back(t.aliases.back().first);
   for (const char* extra : {"nothing", "spk1*", "grp1?", "*", "zone1*", "c1*", "y?", "ws1*", "[a-c]*", "cue$1*",
                             "SPK12", "spk1,spk2", "Lin*", "b\xc3\xbc*", "\xc3\x89*", "Spk 0*", "<1-20>", "zone 1?"})
      names.push_back(extra);
   return names;
}

/** A text's answer: the reference's (answered), the text as it was after a refusal (refused), or another one
 *  (partial); without a reference (a name that does not resolve on its own budget), what the log said. */
const char* TextOutcome(bool refused, bool known, const String& text, const String& expanded, const String& reference)
{
   if ((known) && (expanded == reference)) return "answered";
   if ((refused) && (expanded == text)) return "refused";
   return ((known) || (refused)) ? "partial" : "answered";
}

} // namespace

int main(int argc, char** argv)
{
   (void)SetConsoleLogLevel(LOG_LEVEL_NONE);
   AliasRefusalWatch watch;
   const double slowest = (argc > 1) ? atof(argv[1]) : 1e9; // cases of tables whose load took longer are skipped

   const char* shapes[] = {"speakers", "wildcards", "lists", "chains", "cycles", "odd",
                           "mixed",    "long60",    "short", "utf8",   "venue",  "wildheavy"};
   const int sizes[] = {100, 300, 1000, 3000, 10000, 30000, 70000, 100000};
   for (const char* shape : shapes)
      for (const int size : sizes)
      {
         // A show of short names reaches most of its table from every name (each variable of its script call holds
         // thousands of values past 3000 aliases, which the budget refuses): shows as large as users hold them.
         if (((strcmp(shape, "short") == 0) || (strcmp(shape, "utf8") == 0) || (strcmp(shape, "wildheavy") == 0)) &&
             (size > 3000))
            continue;
         std::mt19937 rnd(static_cast<unsigned>(size) * 31 + static_cast<unsigned>(shape[0]));
         const Table table = MakeTable(shape, size, rnd);
         AliasResolver resolver(nullptr, nullptr);
         const double loadStart = ThreadSeconds();
         Load(resolver, table);
         if (ThreadSeconds() - loadStart > slowest) continue;
         const std::string prefix = std::string(shape) + "/" + std::to_string(size) + "/";
         int caseNumber = 0;
         const auto report = [&](const char* kind, const char* outcome, const std::string& answer, double seconds)
         {
            printf("%s%d\t%s\t%s\t%016llx\t%zu\t%.4f\n", prefix.c_str(), caseNumber++, kind, outcome,
                   static_cast<unsigned long long>(Hash(answer.data(), answer.size())), answer.size(), seconds);
         };

         // A text expanded, and its reference: each name resolved on its own budget.
         const auto reportText = [&](const std::string& text)
         {
            (void)watch.Take();
            const double start = ThreadSeconds();
            const String expanded = resolver.ExpandAliasesInString(text.c_str());
            const double seconds = ThreadSeconds() - start;
            const bool refused = watch.Take();
            String reference;
            const bool known = alias_test_support::ExpandByTokenTable(resolver, text.c_str(), reference);
            (void)watch.Take();
            report("text", TextOutcome(refused, known, text.c_str(), expanded, reference), expanded.Cstr(), seconds);
         };

         const std::vector<std::string> names = PickNames(table, rnd, 150);
         for (size_t i = 0; i < names.size(); i++)
         {
            // Lines: one word, and two words with a plain one between.
            for (const std::string& line :
                 {"trigger $" + names[i], "nop $" + names[i] + " x $" + names[(i * 7 + 1) % names.size()]})
            {
               (void)watch.Take();
               const double start = ThreadSeconds();
               ConstRef<OSCPacketBuffer> packet = GenerateOSCPacketForTextCommand(line.c_str(), &resolver, nullptr);
               const double seconds = ThreadSeconds() - start;
               const std::string answer =
                   packet() ? std::string(reinterpret_cast<const char*>(packet()->packetData), packet()->dataSize)
                            : std::string("null");
               report("line", watch.Take() ? "refused" : "answered", answer, seconds);
            }
            // Texts: one reference, and two of them next to each other and amid words.
            for (const std::string& text :
                 {"x $" + names[i], "a $" + names[i] + "$" + names[(i * 3 + 2) % names.size()] + " b $none"})
               reportText(text);
         }
         // A text of 567 bytes naming every third alias (and its reference: each name resolved on its own budget).
         {
            std::string text;
            for (size_t a = 0; a < table.aliases.size(); a += 3)
            {
               const std::string reference = "$" + table.aliases[a].first + " ";
               if (text.size() + reference.size() > 567) break;
               text += reference;
            }
            reportText(text);
         }
         Hashtable<String, String> vars;
         (void)watch.Take();
         const double start = ThreadSeconds();
         const status_t ret = resolver.GetEnvironmentVariablesForPythonScript(vars);
         const double seconds = ThreadSeconds() - start;
         std::vector<std::string> lines;
         for (auto it = vars.GetIterator(); it.HasCurrent(); it++)
            lines.push_back(std::string(it.CurrentKey().Cstr()) + "=" + it.CurrentValue().Cstr());
         std::sort(lines.begin(), lines.end());
         std::string answer = ret.IsOK() ? "ok\n" : std::string(ret()) + "\n";
         for (const std::string& l : lines) answer += l + "\n";
         report("script", (watch.Take() || (ret == B_ALIAS_RESOLUTION_LIMIT)) ? "refused" : "answered", answer,
                seconds);
         fflush(stdout);
      }
   return 0;
}
