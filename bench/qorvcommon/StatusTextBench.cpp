// Times the status texts against the size of a module's status values: the fan summary as it is (appending in
// place) and, as the reference it replaced, copying the whole text for every stalled fan; and a whole status table
// of hostile values (every key, every summary, the CSV row, the reports and the indicator lines), which must grow
// linearly too. Ends with the times by size and how much each grows when the input doubles (2: linear, 4: square).
#include <string>
#include <vector>

#include "BenchReport.h"
#include "corvid/util/StringTokenizer.h"
#include "qorvcommon/norm/NumberConversions.h"
#include "qorvcommon/status/StatusTextParser.h"
#include "qorvcommon/status/SystemStatusIndicator.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

/** "1/1/1/...": every fan stalled, bytes long. */
String StalledFans(int64_t bytes)
{
   std::string v;
   while (static_cast<int64_t>(v.size()) + 2 <= bytes) v += "1/";
   return String(v.c_str());
}

/** The summary as it was: the text so far copied into a new one for every stalled fan (the reference only). */
String CopyingFanSummary(const String& value)
{
   if (value.IsEmpty()) return "OK";
   StringTokenizer tok(value.Cstr(), "/", " \t\r\n");
   String ret;
   int32 number = 0;
   while (const char* token = tok.GetNextToken())
   {
      number++;
      if ((token[0] >= '0') && (token[0] <= '9') && (ParseLeadingInt32(token) != 0))
         ret = ret.AppendWord(String("Fan #%1 failure").Arg(number), ", ");
   }
   return ret.HasChars() ? ret : String("OK");
}

void FanSummaryAppending(benchmark::State& state)
{
   const String value = StalledFans(state.range(0));
   for (auto _ : state) benchmark::DoNotOptimize(GetUserReadableFanStalledErrorString(value));
}

void FanSummaryCopying(benchmark::State& state)
{
   const String value = StalledFans(state.range(0));
   for (auto _ : state) benchmark::DoNotOptimize(CopyingFanSummary(value));
}

/** Every status key with a value of about bytes / number of keys, made of the pieces that make each rule work
 *  hardest: separators, digits, quotes, substitution tokens, prefixes. */
Hashtable<String, String> HostileTable(int64_t bytes)
{
   const char* const keys[] = {"modulename", "moduletype", "temperature",  "voltage",    "xps",       "cpu",
                               "ram",        "processes",  "reg",          "fanstalled", "uptime",    "hbdiff",
                               "fw_version", "gptp",       "fpga_version", "status",     "role",      "iostat",
                               "iott",       "gflags",     "cfg_err",      "acfgerr",    "avb_error", "logp",
                               "userp",      "rodbits"};
   const char* const pieces[] = {"1/", "9", "\"", "%1", "qorv-", " ", ",", "/c", "???", "booting"};
   const size_t numKeys = sizeof(keys) / sizeof(keys[0]), numPieces = sizeof(pieces) / sizeof(pieces[0]);
   Hashtable<String, String> table;
   for (size_t k = 0; k < numKeys; k++)
   {
      std::string v;
      for (size_t i = k; static_cast<int64_t>(v.size()) < bytes / static_cast<int64_t>(numKeys); i++)
         v += pieces[(i % 3 == 0) ? 0 : (i % numPieces)];
      (void)table.Put(keys[k], v.c_str());
   }
   return table;
}

void WholeStatusTable(benchmark::State& state)
{
   const Hashtable<String, String> table = HostileTable(state.range(0));
   for (auto _ : state)
   {
      StatusTextParser parser;
      Hashtable<String, String> warnings;
      (void)parser.ParseStatusValues(table, &warnings, 1);
      benchmark::DoNotOptimize(parser.GetStatusCSVText(1700000000000000ull));
      for (int32 level = 0; level <= 7; level++) benchmark::DoNotOptimize(parser.GenerateReport(level));
      MessageRef module = GetMessageFromPool();
      for (auto it = table.GetIterator(); it.HasCurrent(); it++)
      {
         benchmark::DoNotOptimize(GetUserVisibleParameterValue(it.CurrentKey(), it.CurrentValue()));
         benchmark::DoNotOptimize(GetUserReadableVoltageErrorString(it.CurrentValue()));
         benchmark::DoNotOptimize(GetUserReadableTemperatureErrorString(it.CurrentValue()));
         benchmark::DoNotOptimize(GetUserReadableFanStalledErrorString(it.CurrentValue()));
         (void)module()->AddString(it.CurrentKey(), it.CurrentValue());
      }
      Message status;
      (void)status.AddMessage("module %1", module);
      int32 minLevel = 5;
      benchmark::DoNotOptimize(GenerateSystemStatusIndicatorText(status, &minLevel));
   }
}

const std::vector<int64_t> COPYING_SIZES = {1024, 2048, 4096, 8192, 16384, 32768};
const std::vector<int64_t> LINEAR_SIZES = {1024, 2048, 4096, 8192, 16384, 32768, 65536, 131072, 262144};

void PrintGrowth(const corvid_bench::RecordingReporter& r)
{
   printf("\ntime against input size (ms per call; x2: how the time grows when the input doubles, 2 linear, 4 "
          "square)\n");
   printf("%8s %12s %6s %12s %6s %12s %6s\n", "bytes", "copying", "x2", "appending", "x2", "table", "x2");
   double before[3] = {NAN, NAN, NAN};
   for (const int64_t bytes : LINEAR_SIZES)
   {
      printf("%8lld", static_cast<long long>(bytes));
      const std::string size = std::to_string(bytes);
      const char* const works[3] = {"fan summary/copying/", "fan summary/appending/", "whole status table/"};
      for (int i = 0; i < 3; i++)
      {
         std::string name(works[i]);
         name += size;
         const double ms = r.Time(name); // registered in milliseconds
         const double growth = ms / before[i];
         if (std::isnan(ms))
            printf(" %12s", "-");
         else
            printf(" %12.3f", ms);
         if (std::isnan(growth))
            printf(" %6s", "-");
         else
            printf(" %6.2f", growth);
         before[i] = ms;
      }
      printf("\n");
   }
}

} // namespace

int main(int argc, char** argv)
{
   for (const int64_t bytes : COPYING_SIZES)
      benchmark::RegisterBenchmark("fan summary/copying", FanSummaryCopying)->Arg(bytes)->Unit(benchmark::kMillisecond);
   for (const int64_t bytes : LINEAR_SIZES)
   {
      benchmark::RegisterBenchmark("fan summary/appending", FanSummaryAppending)
          ->Arg(bytes)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("whole status table", WholeStatusTable)->Arg(bytes)->Unit(benchmark::kMillisecond);
   }
   corvid_bench::RecordingReporter reporter;
   if (!corvid_bench::RunAll(argc, argv, reporter)) return 1;
   PrintGrowth(reporter);
   return 0;
}
