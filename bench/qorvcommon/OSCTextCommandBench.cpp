// Time against input size of the text-command and OSC paths whose work used to grow with the square of the input,
// the library's current algorithm ("now") beside the earlier one ("before", kept in EarlierOSCTextCommandPaths.h):
//   options  a command of n option words amid 2n other words (the whole line for now; word split and option
//            scan for before)
//   dollars  a command of n '$' words naming an alias of one value, then expanded and written
//   aliases  resolving the first of a chain of n aliases, each naming the next
//   dispatch one 2 KB wildcard pattern against n methods (the whole dispatch for now; the matching for before)
//   wildcards a command of n words "$[01]{2040}" with 100 aliases (the whole line for now, which compiles the pattern
//            once; before: each word resolved on its own, compiling it each time)
//   distinct a command of n distinct words like it (the whole line for now, which pays for each compile and stops
//            when the line's steps run out; before: each word resolved on its own)
#include <string>
#include <vector>

#include "BenchReport.h"
#include "EarlierOSCTextCommandPaths.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/osc/OSCAddressSpace.h"
#include "qorvcommon/osc/OSCPatternMatch.h"
#include "qorvcommon/osc/TextCommandLines.h"
#include "qorvcommon/osc/TextCommandPackets.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

String OptionLine(int64_t n)
{
   const uint32 count = static_cast<uint32>(n);
   return String("nop").Append(" x", count).Append(" bundletime=7", count).Append(" x", count);
}

/** "nop" and n words "$one". */
String DollarLine(int64_t n)
{
   return String("nop").Append(" $one", static_cast<uint32>(n));
}

void BM_Options_Now(benchmark::State& state)
{
   const String line = OptionLine(state.range(0));
   for (auto _ : state) benchmark::DoNotOptimize(GenerateOSCPacketForTextCommand(line, nullptr, nullptr));
}

void BM_Options_Before(benchmark::State& state)
{
   const String line = OptionLine(state.range(0));
   for (auto _ : state)
   {
      Queue<String> words = GetTextCommandWords(line);
      int64 bundleTime = -1;
      benchmark::DoNotOptimize(earlier::ScanOptionsOneByOne(words, bundleTime));
   }
}

/** A resolver holding aliases made from (name, values) pairs. */
struct Aliases
{
   explicit Aliases(const std::vector<std::pair<String, std::vector<String>>>& list)
   {
      int32 id = 0;
      for (const auto& [name, values] : list)
      {
         CoreAlias a;
         a.SetName(name);
         for (const String& v : values) (void)a.GetValues().AddTail(v);
         a.SetPermissionWord(0x3F);
         MessageRef msg = GetMessageFromPool();
         (void)a.SaveToArchive(*msg());
         resolver.AutomationEntryUpdated(resolver.GetSubscriptionPath() + String("%1").Arg(id++), msg);
      }
   }
   AliasResolver resolver{nullptr, nullptr};
};

std::vector<std::pair<String, std::vector<String>>> OneAliasOfOneValue()
{
   return {{String("one"), {String("v")}}};
}

void BM_Dollars_Now(benchmark::State& state)
{
   Aliases aliases(OneAliasOfOneValue());
   const String line = DollarLine(state.range(0));
   for (auto _ : state) benchmark::DoNotOptimize(GenerateOSCPacketForTextCommand(line, &aliases.resolver, nullptr));
}

void BM_Dollars_Before(benchmark::State& state)
{
   Aliases aliases(OneAliasOfOneValue());
   const Queue<String> words = GetTextCommandWords(DollarLine(state.range(0)));
   for (auto _ : state)
   {
      Queue<OSCPacketBufferRef> packets;
      benchmark::DoNotOptimize(earlier::ExpandRecursively(words, aliases.resolver, packets, 0));
   }
}

std::vector<std::pair<String, std::vector<String>>> Chain(int64_t n)
{
   std::vector<std::pair<String, std::vector<String>>> list;
   for (int64_t i = 0; i < n; i++) list.push_back({String("alias%1").Arg(i), {String("alias%1").Arg(i + 1)}});
   return list;
}

void BM_Aliases_Now(benchmark::State& state)
{
   Aliases aliases(Chain(state.range(0)));
   for (auto _ : state)
   {
      Hashtable<String, Void> results;
      benchmark::DoNotOptimize(aliases.resolver.ResolveAddressesFromString("alias0", results));
   }
}

void BM_Aliases_Before(benchmark::State& state)
{
   earlier::CompareEveryAliasResolver resolver(Chain(state.range(0)));
   for (auto _ : state)
   {
      Hashtable<String, Void> results;
      benchmark::DoNotOptimize(resolver.Resolve("alias0", results));
   }
}

const std::string& DispatchPattern()
{
   static const std::string pattern = "/m1" + std::string(2037, '*');
   return pattern;
}

void NoCall(const OSCMethodCallbackArgs&) {}

void BM_Dispatch_Now(benchmark::State& state)
{
   OSCContainer root;
   for (int64_t i = 0; i < state.range(0); i++)
      (void)root.AddMethod(Ref<OSCMethod>(new OSCMethod(NoCall, nullptr, String("/m%1").Arg(i))));
   for (auto _ : state)
   {
      Ref<OSCCallbackList> list = root.DispatchMessage(DispatchPattern().c_str());
      benchmark::DoNotOptimize(list());
      ReleaseCallbackList(list);
   }
}

void BM_Dispatch_Before(benchmark::State& state)
{
   std::vector<String> names;
   for (int64_t i = 0; i < state.range(0); i++) names.push_back(String("/m%1").Arg(i));
   for (auto _ : state)
   {
      uint32 matched = 0;
      for (const String& name : names)
         matched += earlier::PatternMatchRebuiltForEveryName(DispatchPattern().c_str(), name.Cstr()) ? 1 : 0;
      benchmark::DoNotOptimize(matched);
   }
}

std::vector<std::pair<String, std::vector<String>>> HundredAliases()
{
   std::vector<std::pair<String, std::vector<String>>> list;
   for (int i = 0; i < 100; i++) list.push_back({String("spk%1").Arg(i), {String("v%1").Arg(i)}});
   return list;
}

std::string SameWildcardWords(int64_t n)
{
   return String("nop").Append(" $[01]{2040}", static_cast<uint32>(n)).Cstr();
}

std::string DistinctWildcardWords(int64_t n)
{
   std::string line = "nop";
   for (int64_t i = 0; i < n; i++)
      line +=
          " $[" + std::to_string(i % 10) + std::to_string((i / 10) % 10) + "]{" + std::to_string(2040 - i / 100) + "}";
   return line;
}

// Each word compiled for its own resolution, as before the line kept its matchers; the larger sizes are not run
// (seconds each).
void ResolveEachWordOnItsOwn(benchmark::State& state, const std::string& line)
{
   if (state.range(0) > 1250)
   {
      state.SkipWithError("not run: seconds");
      return;
   }
   Aliases aliases(HundredAliases());
   const Queue<String> words = GetTextCommandWords(String(line.c_str()));
   for (auto _ : state)
      for (uint32 i = 1; i < words.GetNumItems(); i++)
      {
         Hashtable<String, Void> results;
         benchmark::DoNotOptimize(aliases.resolver.ResolveAddressesFromString(words[i].Substring(1), results));
      }
}

// The whole line as the library reads it now: each distinct word compiled once, its work charged to the budget.
void GeneratePacketForLine(benchmark::State& state, const std::string& text)
{
   Aliases aliases(HundredAliases());
   const String line(text.c_str());
   for (auto _ : state) benchmark::DoNotOptimize(GenerateOSCPacketForTextCommand(line, &aliases.resolver, nullptr));
}

void BM_Wildcards_Now(benchmark::State& state)
{
   GeneratePacketForLine(state, SameWildcardWords(state.range(0)));
}

void BM_Wildcards_Before(benchmark::State& state)
{
   ResolveEachWordOnItsOwn(state, SameWildcardWords(state.range(0)));
}

void BM_Distinct_Now(benchmark::State& state)
{
   GeneratePacketForLine(state, DistinctWildcardWords(state.range(0)));
}

void BM_Distinct_Before(benchmark::State& state)
{
   ResolveEachWordOnItsOwn(state, DistinctWildcardWords(state.range(0)));
}

struct Path
{
   const char* name;
   void (*now)(benchmark::State&);
   void (*before)(benchmark::State&);
   std::vector<int64_t> sizes;
};

} // namespace

int main(int argc, char** argv)
{
   (void)SetConsoleLogLevel(LOG_LEVEL_NONE);
   const std::vector<Path> paths = {
       {"options", BM_Options_Now, BM_Options_Before, {1000, 2000, 4000, 8000, 16000}},
       {"dollars", BM_Dollars_Now, BM_Dollars_Before, {250, 500, 1000, 2000}},
       {"aliases", BM_Aliases_Now, BM_Aliases_Before, {100, 200, 400, 800, 1600}},
       {"dispatch", BM_Dispatch_Now, BM_Dispatch_Before, {125, 250, 500, 1000, 2000}},
       {"wildcards", BM_Wildcards_Now, BM_Wildcards_Before, {625, 1250, 2500, 5000}},
       {"distinct", BM_Distinct_Now, BM_Distinct_Before, {625, 1250, 2500, 5000}},
   };
   for (const Path& p : paths)
      for (const int64_t n : p.sizes)
      {
         benchmark::RegisterBenchmark((std::string(p.name) + "/now").c_str(), p.now)
             ->Arg(n)
             ->Unit(benchmark::kMicrosecond);
         benchmark::RegisterBenchmark((std::string(p.name) + "/before").c_str(), p.before)
             ->Arg(n)
             ->Unit(benchmark::kMicrosecond);
      }

   corvid_bench::RecordingReporter reporter;
   if (!corvid_bench::RunAll(argc, argv, reporter)) return 1;

   printf("\nTime per input (microseconds) against input size n, before and now\n");
   printf("%-10s %8s %14s %14s %10s\n", "path", "n", "before", "now", "before/now");
   for (const Path& p : paths)
      for (const int64_t n : p.sizes)
      {
         // Appended piece by piece: gcc 12 warns falsely of overlapping copies (-Wrestrict) in a chain of '+'.
         const auto key = [&](const char* side)
         {
            std::string k(p.name);
            k += side;
            k += '/';
            k += std::to_string(n);
            return k;
         };
         const double before = reporter.Time(key("/before"));
         const double now = reporter.Time(key("/now"));
         printf("%-10s %8lld", p.name, static_cast<long long>(n));
         corvid_bench::PrintCell(before, " %14.1f");
         corvid_bench::PrintCell(now, " %14.1f");
         corvid_bench::PrintCell(before / now, " %10.1f");
         printf("\n");
      }
   return 0;
}
