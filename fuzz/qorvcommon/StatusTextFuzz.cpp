// A module's status table as typed text: one "key=value" pair per line (a line without '=' is a key with an empty
// value). The table is parsed and levelled with a warnings table, written as a CSV row and reports, and shown as
// indicator lines; every key's name and value text and the summaries are made too.
// A CSV row always reads back as exactly 23 fields on one line, every level is one of the known ones, and the
// indicator never raises the level it is given.
#include <string>

#include "FuzzSupport.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/status/StatusTextParser.h"
#include "qorvcommon/status/SystemStatusIndicator.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

struct QuietLog
{
   QuietLog() { (void)SetConsoleLogLevel(LOG_LEVEL_NONE); }
};

/** The number of fields of a CSV row; -1 when a line end stands outside quotes or a quote is left open. */
int CountCSVFields(const String& row)
{
   int fields = 1;
   bool quoted = false;
   for (uint32 i = 0; i < row.Length(); i++)
   {
      const char c = row[i];
      if (c == '"')
         quoted = !quoted; // a doubled quote toggles twice
      else if ((!quoted) && (c == ','))
         fields++;
      else if ((!quoted) && ((c == '\r') || (c == '\n')))
         return -1;
   }
   return quoted ? -1 : fields;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   static QuietLog quiet;
   if (size > corvid_fuzz::MAX_TEXT_LINE) return 0;
   const std::string text(reinterpret_cast<const char*>(data), size);

   Hashtable<String, String> table;
   for (size_t at = 0; at < text.size();)
   {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      at = end + 1;
      const size_t eq = line.find('=');
      const String key(line.substr(0, eq).c_str());
      const String value((eq == std::string::npos) ? "" : line.substr(eq + 1).c_str());
      // Values may hold line ends, written as "\n" in the text.
      if (table.Put(key, value.WithReplacements("\\n", "\n")).IsError()) return 0;
   }

   StatusTextParser parser;
   Hashtable<String, String> warnings;
   if (parser.ParseStatusValues(table, &warnings, 1).IsError()) return 0;
   FUZZ_CHECK((parser.GetMostSevereLevel() >= 0) && (parser.GetMostSevereLevel() <= STATUS_LEVEL_UNSEEN));
   for (auto it = parser.GetStatusLevels().GetIterator(); it.HasCurrent(); it++)
      FUZZ_CHECK((it.CurrentValue() >= 0) && (it.CurrentValue() < STATUS_LEVEL_UNSEEN) && (it.CurrentValue() != 4));

   FUZZ_CHECK(CountCSVFields(parser.GetStatusCSVText(1700000000000000ull)) == 23);
   for (int32 level = 0; level <= 7; level++)
   {
      const MessageRef report = parser.GenerateReport(level);
      if (report()) FUZZ_CHECK(report()->GetNumNames() <= parser.GetStatusValues().GetNumItems());
   }

   MessageRef module = GetMessageFromPool();
   if (module() == nullptr) return 0;
   for (auto it = table.GetIterator(); it.HasCurrent(); it++)
   {
      (void)GetUserVisibleParameterName(it.CurrentKey());
      (void)GetUserVisibleParameterValue(it.CurrentKey(), it.CurrentValue());
      (void)GetUserReadableVoltageErrorString(it.CurrentValue());
      (void)GetUserReadableTemperatureErrorString(it.CurrentValue());
      (void)GetUserReadableFanStalledErrorString(it.CurrentValue());
      (void)ParsePartitionUsageString(it.CurrentValue(), nullptr, nullptr);
      if (it.CurrentKey().HasChars()) (void)module()->AddString(it.CurrentKey(), it.CurrentValue());
   }
   (void)module()->AddInt32("sev", parser.GetMostSevereLevel());
   Message status;
   (void)status.AddMessage(table.GetWithDefault("modulename"), module);
   int32 minLevel = 5;
   (void)GenerateSystemStatusIndicatorText(status, &minLevel);
   FUZZ_CHECK(minLevel <= 5);
   return 0;
}
