// Times StringMatcher against its peer, the platform's POSIX engine (regcomp/regexec, which the matcher used before;
// kept as the reference in tests/support/EarlierStringMatcher.h), on expressions whose cost grows faster than the
// text there: random a/b text of 2 KiB to 64 KiB. The platform's engine runs each only up to the size where it takes
// seconds; the matcher's figure for 64 KiB is the one that counts. Ends with a table of milliseconds per text.
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "corvid/regex/StringMatcher.h"
#include "corvid/util/SysLog.h"
#include "support/EarlierStringMatcher.h"

using namespace corvid;

namespace
{

struct CostlyPattern
{
   const char* name;
   std::string pattern;
   bool simple;
   int64_t peerUpTo; // the longest text given to the platform's engine (beyond it a run takes minutes)
};

const std::vector<CostlyPattern>& Patterns()
{
   static const std::vector<CostlyPattern> patterns = {
       {"[ab]*a[ab]{60}d", "[ab]*a[ab]{60}d", false, 2048},
       {"(a|b)*a(a|b){30}d", "(a|b)*a(a|b){30}d", false, 8192},
       {"*a[ab]{60} (simple)", "*a[ab]{60}", true, 32768},
       {"names list", "^Input [0-9]+$|^Output [0-9]+$|^Matrix [0-9]+$|^Bus [0-9]+$|^Aux [0-9]+$", false, 65536},
       // near the program bound (MAX_EXPRESSION_PROGRAM_SIZE): the most a byte of text may cost; the platform's
       // engine copies "{16000}" out node by node, minutes at any size
       {"[ab]*a[ab]{16000}d", "[ab]*a[ab]{16000}d", false, 0},
   };
   return patterns;
}

const std::vector<int64_t> kSizes = {2048, 8192, 32768, 65536};

const std::string& RandomAB(int64_t size)
{
   static std::map<int64_t, std::string> texts;
   std::string& t = texts[size];
   if (t.empty())
   {
      std::mt19937 random(static_cast<uint32>(size));
      t.assign(static_cast<size_t>(size), 'a');
      for (char& c : t) c = (random() & 1) ? 'a' : 'b';
   }
   return t;
}

void BM_Matcher(benchmark::State& state)
{
   const CostlyPattern& p = Patterns()[static_cast<size_t>(state.range(0))];
   const std::string& text = RandomAB(state.range(1));
   StringMatcher m;
   if (m.SetPattern(p.pattern.c_str(), p.simple).IsError())
   {
      state.SkipWithError("refused");
      return;
   }
   for (auto _ : state) benchmark::DoNotOptimize(m.Match(text.c_str()));
}

void BM_Posix(benchmark::State& state)
{
   const CostlyPattern& p = Patterns()[static_cast<size_t>(state.range(0))];
   if (state.range(1) > p.peerUpTo)
   {
      state.SkipWithError("not run: seconds to minutes");
      return;
   }
   const std::string& text = RandomAB(state.range(1));
   const earlier_matcher::EarlierPattern earlier = earlier_matcher::ReadEarlierPattern(p.pattern.c_str(), p.simple);
   const earlier_matcher::PosixExpression expression(earlier.expression.c_str());
   if (!expression.IsCompiled())
   {
      state.SkipWithError("refused");
      return;
   }
   for (auto _ : state) benchmark::DoNotOptimize(expression.Match(text.c_str()));
}

} // namespace

int main(int argc, char** argv)
{
   (void)SetConsoleLogLevel(LOG_LEVEL_NONE);
   for (size_t i = 0; i < Patterns().size(); i++)
      for (const int64_t size : kSizes)
      {
         benchmark::RegisterBenchmark("match/StringMatcher", BM_Matcher)
             ->Args({static_cast<int64_t>(i), size})
             ->Unit(benchmark::kMillisecond);
         benchmark::RegisterBenchmark("match/regexec", BM_Posix)
             ->Args({static_cast<int64_t>(i), size})
             ->Unit(benchmark::kMillisecond);
      }

   corvid_bench::RecordingReporter reporter;
   if (!corvid_bench::RunAll(argc, argv, reporter)) return 1;

   printf("\nMilliseconds per text of random a/b (regexec: the platform's engine, the matcher's before)\n");
   printf("%-22s %8s %14s %14s\n", "pattern", "bytes", "regexec", "StringMatcher");
   for (size_t i = 0; i < Patterns().size(); i++)
      for (const int64_t size : kSizes)
      {
         std::string args("/");
         args += std::to_string(i);
         args += '/';
         args += std::to_string(size);
         printf("%-22s %8lld", Patterns()[i].name, static_cast<long long>(size));
         corvid_bench::PrintCell(reporter.Time("match/regexec" + args), " %14.3f");
         corvid_bench::PrintCell(reporter.Time("match/StringMatcher" + args), " %14.3f");
         printf("\n");
      }
   return 0;
}
