// Times the address-info catalogue's lookup, which the hub makes for every record it builds and every address it
// subscribes, the metering gateway for every address of its blocks and the simulated system for every value it
// answers: as it is (an index by the tokens that tell the patterns apart, trying only the one or two left), as it was
// (the patterns of the first token tried in table order, rebuilt here from the tables as the reference), and the
// scan of every pattern that both must agree with. Two sets of addresses: one made to match each pattern of the
// tables (every row found), and the same addresses with their last shown token changed so that most match no row.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/controlpoints/AddressInfoRowTables.h"
#include "qorvcommon/controlpoints/AddressPattern.h"
#include "support/AddressTablePatterns.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

/** The lookup as it was: the patterns whose first position accepts the first token, tried in table order. */
class FirstTokenLookup
{
public:
   explicit FirstTokenLookup(const std::vector<AddressPattern>& patterns) : _patterns(patterns)
   {
      for (uint32 slot = 0; slot < NUM_SLOTS; slot++)
         for (uint32 i = 0; i < _patterns.size(); i++)
            if (_patterns[i].GetPosition(0).Matches(static_cast<int16>(static_cast<uint16>(0x8000 + slot))))
               _bySlot[slot].push_back(i);
   }

   /** The index of the first pattern that matches, or -1. */
   int32 Find(const ControlPointAddress& a) const
   {
      const int16 t0 = a.GetToken(0);
      if (t0 > LAST_CATEGORY_TOKEN) return -1;
      for (const uint32 i : _bySlot[static_cast<uint16>(t0) - 0x8000])
         if (_patterns[i].Matches(a)) return static_cast<int32>(i);
      return -1;
   }

private:
   static constexpr uint32 NUM_SLOTS = 0x80D3 - 0x8000;
   std::vector<AddressPattern> _patterns;
   std::vector<uint32> _bySlot[NUM_SLOTS];
};

/** One address per pattern, each position given a token it accepts (missRow: the last shown position then moved
 *  one past what it accepts, or to an index where it takes words). */
std::vector<ControlPointAddress> Addresses(const std::vector<AddressPattern>& patterns, bool missRow)
{
   std::mt19937 rng(5);
   std::vector<ControlPointAddress> ret;
   for (const AddressPattern& p : patterns)
   {
      ControlPointAddress a;
      for (uint32 i = 0; i < p.GetNumPositions(); i++)
      {
         const AddressPatternPosition& pos = p.GetPosition(i);
         int16 t = 1;
         if ((!pos.any) && (!pos.negate) && (pos.numRanges > 0)) t = pos.low[rng() % pos.numRanges];
         if ((missRow) && (i + 1 == p.GetNumPositions()) && (i > 0))
            t = ((!pos.any) && (!pos.negate) && (t < 32767)) ? static_cast<int16>(pos.high[0] + 1) : int16(-1);
         a.SetToken(i, t);
      }
      ret.push_back(a);
   }
   return ret;
}

const std::vector<AddressPattern>& Patterns()
{
   static const std::vector<AddressPattern> patterns = test_support::CompileTablePatterns();
   return patterns;
}

void Run(benchmark::State& state, int lookup, bool missRow)
{
   static const FirstTokenLookup earlier(Patterns());
   const std::vector<ControlPointAddress> addresses = Addresses(Patterns(), missRow);
   for (auto _ : state)
      for (const ControlPointAddress& a : addresses) switch (lookup)
         {
         case 0:
            benchmark::DoNotOptimize(&GetAddressInfoByScan(a));
            break;
         case 1:
            benchmark::DoNotOptimize(earlier.Find(a));
            break;
         default:
            benchmark::DoNotOptimize(&GetAddressInfo(a));
            break;
         }
   state.counters["addresses"] = static_cast<double>(addresses.size());
}

const char* const LOOKUPS[3] = {"scan of every pattern", "first token (before)", "index (now)"};

} // namespace

int main(int argc, char** argv)
{
   for (int lookup = 0; lookup < 3; lookup++)
      for (const bool missRow : {false, true})
      {
         const std::string name = std::string(LOOKUPS[lookup]) + (missRow ? "/no row" : "/a row each");
         benchmark::RegisterBenchmark(name.c_str(), [lookup, missRow](benchmark::State& s) { Run(s, lookup, missRow); })
             ->Unit(benchmark::kMicrosecond);
      }
   corvid_bench::RecordingReporter reporter;
   if (!corvid_bench::RunAll(argc, argv, reporter)) return 1;

   printf("\nns per lookup (the least CPU time of the repetitions over the addresses of the set)\n");
   printf("%-26s %12s %12s\n", "", "a row each", "no row");
   for (int lookup = 0; lookup < 3; lookup++)
   {
      printf("%-26s", LOOKUPS[lookup]);
      for (const char* set : {"/a row each", "/no row"})
      {
         const std::string name = std::string(LOOKUPS[lookup]) + set;
         printf(" %12.1f", 1000.0 * reporter.Time(name) / reporter.Counter(name, "addresses"));
      }
      printf("\n");
   }
   return 0;
}
