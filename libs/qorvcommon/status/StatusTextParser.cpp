/*
 * Judges a module's table of status texts and keeps the outcome for later output. A parse clears
 * the old state, strips each value's level prefix, lets Evaluate() settle the level and stores
 * values and levels in two tables under the same keys. Lower numbers are more severe, and a key at
 * LOG_LEVEL_INFO gets no entry in the level table, so a missing level means info. CSV rows and
 * reports read this stored state, so a parse must come first; the free functions turn single
 * values into readable text without it.
 */
#include "qorvcommon/status/StatusTextParser.h"

#include <cmath>

#include "corvid/util/HumanReadableTime.h"
#include "corvid/util/StringTokenizer.h"
#include "corvid/util/StringUtilities.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/db/ModuleTypeInfo.h"
#include "qorvcommon/norm/NumberConversions.h"
#include "qorvcommon/status/StatusNumbers.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
/** The keys of the CSV columns 3 to 23, in column order. */
const String* const CSV_KEYS[] = {&STATUS_KEY_MODULENAME,   &STATUS_KEY_TEMPERATURE,   &STATUS_KEY_VOLTAGE,
                                  &STATUS_KEY_CROSSPOINTS,  &STATUS_KEY_CPU,           &STATUS_KEY_RAM,
                                  &STATUS_KEY_PROCESSES,    &STATUS_KEY_REGISTRATIONS, &STATUS_KEY_FANSTALLED,
                                  &STATUS_KEY_UPTIME,       &STATUS_KEY_HBDIFF,        &STATUS_KEY_GPTP,
                                  &STATUS_KEY_STATUS,       &STATUS_KEY_ROLE,          &STATUS_KEY_IOSTATUS,
                                  &STATUS_KEY_IOTOOLTIP,    &STATUS_KEY_GNETFLAGS,     &STATUS_KEY_CONFIGERRORS,
                                  &STATUS_KEY_LOGPARTUSAGE, &STATUS_KEY_USERPARTUSAGE, &STATUS_KEY_RODRIVEBITS};
constexpr uint32 NUM_NAMED_CSV_KEYS = 8;

/** The level a prefix letter names (the first letters of the level keywords), or -1. */
int32 GetPrefixLevel(char letter)
{
   // Folds upper case so that both cases of a letter pick the same level. The keywords are
   // compared as they are, and the lowest level with a matching first letter wins.
   if ((letter >= 'A') && (letter <= 'Z')) letter = static_cast<char>(letter - 'A' + 'a');
   for (int32 level = 0; level < NUM_LOG_LEVELS; level++)
      if (GetLogLevelKeyword(level)[0] == letter) return level;
   return -1;
}
} // namespace

String GetReadOnlyDriveString(const String& text)
{
   const int32 n = ParseLeadingInt32(text.Cstr());
   if (n & 1) return (n & 2) ? "Both Drives are mounted read-only" : "Left Drive is mounted read-only";
   if (n & 2) return "Right Drive is mounted read-only";
   return String();
}

StatusTextParser::~StatusTextParser()
{
   Reset();
}

void StatusTextParser::Reset()
{
   _statusValues.Clear();
   _statusLevels.Clear();
   // Without this, the next parse could only keep or lower the level left by the previous one.
   _mostSevereLevel = STATUS_LEVEL_UNSEEN;
}

status_t StatusTextParser::ParseStatusValues(const Hashtable<String, String>& values,
                                             Hashtable<String, String>* optRetWarnings, uint32 evaluationMode)
{
   Reset();
   // Looked up before the loop because the iteration may reach other keys first, and Evaluate() is
   // handed the module type for each of them.
   const uint32 moduleType = GetModuleTypeFromString(values.GetWithDefault(STATUS_KEY_MODULETYPE));
   for (auto it = values.GetIterator(); it.HasCurrent(); it++)
   {
      String value = it.CurrentValue();
      int32 level = LOG_LEVEL_INFO;
      // The two characters are cut off only when the letter names a level; otherwise the text,
      // slash included, is judged as it stands with info as its default.
      if ((value.Length() >= 2) && (value[0] == '/'))
      {
         const int32 prefixLevel = GetPrefixLevel(value[1]);
         if (prefixLevel >= 0)
         {
            level = prefixLevel;
            value = value.Substring(2);
         }
      }
      level = Evaluate(it.CurrentKey(), value, optRetWarnings, level, evaluationMode, moduleType);
      if (level < _mostSevereLevel) _mostSevereLevel = level;
      // The level goes in before the value, so running out of memory in between leaves a level
      // without a value; GenerateReportAux() answers that with B_DATA_NOT_FOUND.
      if ((level != LOG_LEVEL_INFO) && (_statusLevels.Put(it.CurrentKey(), level).IsError())) return B_OUT_OF_MEMORY;
      if (_statusValues.Put(it.CurrentKey(), value).IsError()) return B_OUT_OF_MEMORY;
   }
   return B_NO_ERROR;
}

String StatusTextParser::GetStatusCSVHeaderText()
{
   String ret("Time,Level,");
   for (uint32 i = 0; i < NUM_NAMED_CSV_KEYS; i++)
   {
      ret += *CSV_KEYS[i];
      ret += ',';
   }
   return ret;
}

String StatusTextParser::GetStatusCSVText(uint64 timestamp) const
{
   String ret = GetHumanReadableTimeString(timestamp, TIME_TYPE_UTC);
   ret += ',';
   ret += GetStatusLevelKeyword(_mostSevereLevel);
   // Each field brings its own leading comma, and a key without a stored value still gives an
   // empty field, so later columns stay in place.
   for (const String* key : CSV_KEYS)
   {
      ret += ',';
      ret += GetCSVFieldText(*key);
   }
   return ret;
}

String StatusTextParser::GetCSVFieldText(const String& key) const
{
   const String value = _statusValues.GetWithDefault(key);
   // A line end inside a field would end the row early: such fields are quoted too.
   const bool quote = (value.IndexOf('"') >= 0) || (value.IndexOf(',') >= 0) || (value.IndexOf('\r') >= 0) ||
                      (value.IndexOf('\n') >= 0);
   if (!quote) return value;
   // The value a"b becomes "a""b", the usual CSV form in which a doubled quote stands for one.
   return String("\"") + value.WithReplacements("\"", "\"\"") + "\"";
}

status_t StatusTextParser::GenerateReportAux(Message& report, const String& key) const
{
   const String* value = _statusValues.Get(key);
   return value ? report.AddString(key, *value) : B_DATA_NOT_FOUND;
}

// Collects in two passes: first the keys with a stored level, then, for a maxLevel beyond
// warnings, the keys without one, which are at info level. A key that cannot be added is left out
// and the others still go in.
MessageRef StatusTextParser::GenerateReport(int32 maxLevel) const
{
   MessageRef report = GetMessageFromPool(0);
   if (report() == nullptr) return MessageRef();
   for (auto it = _statusLevels.GetIterator(); it.HasCurrent(); it++)
      if (it.CurrentValue() <= maxLevel) (void)GenerateReportAux(*report(), it.CurrentKey());
   if (maxLevel > LOG_LEVEL_WARNINGS)
   {
      for (auto it = _statusValues.GetIterator(); it.HasCurrent(); it++)
         if (!_statusLevels.ContainsKey(it.CurrentKey())) (void)GenerateReportAux(*report(), it.CurrentKey());
   }
   if (report()->GetNumNames() == 0) return MessageRef();
   report()->SortFieldsByName();
   return report;
}

String GetUserVisibleParameterName(const String& key)
{
   // GenerateSystemStatusIndicatorText() takes an empty name as a line that shows the value text
   // alone.
   if ((key == STATUS_KEY_ACTIVECONFIGERRORS) || (key == STATUS_KEY_IOTOOLTIP) || (key == STATUS_KEY_GPTP) ||
       (key == STATUS_KEY_GNETFLAGS))
      return String();
   if (key == STATUS_KEY_LOGPARTUSAGE) return "Log Partition";
   if (key == STATUS_KEY_USERPARTUSAGE) return "User Partition";
   if (key == STATUS_KEY_IOSTATUS) return "Hardware Status";
   if (key == STATUS_KEY_RODRIVEBITS) return "Drive Status";
   if (key == STATUS_KEY_CROSSPOINTS) return "Matrix Crosspoints";
   return key;
}

String GetUserVisibleParameterValue(const String& key, const String& value)
{
   if (key == STATUS_KEY_UPTIME) return GetHumanReadableTimeIntervalString(Atoull(value.Cstr()), 1, 0, nullptr, false);
   // Read as Evaluate() reads them, so that the text shown never contradicts the level.
   if (key == STATUS_KEY_GPTP) return (ParseStatusInt64(value.Cstr()) & 1) ? "gPTP UNLOCKED!" : "";
   if (key == STATUS_KEY_GNETFLAGS)
   {
      const int64 v = ParseStatusInt64(value.Cstr());
      // The flags are the low 32 bits. Bit 31 suppresses the VLAN part, bit 30 picks the stream
      // text, and bits 16 to 29 are the VLAN number: 0x40050001 gives "Multiple audio streams on
      // VLan #5!", while 0 gives "Disconnected!  No audio on VLan #0!".
      const uint32 low = static_cast<uint32>(v);
      String ret;
      if (static_cast<int32>(low) >= 0)
      {
         const uint32 vlan = (low >> 16) & ~(1u << 14) & 0xFFFF;
         ret = SubstituteArgs("%1 on VLan #%2!  ", {(low & (1u << 30)) ? "Multiple audio streams" : "No audio",
                                                    String("%1").Arg(static_cast<int32>(vlan))});
      }
      if ((low & 3) == 0) ret = String("Disconnected!  ") + ret;
      return ret;
   }
   if ((key == STATUS_KEY_LOGPARTUSAGE) || (key == STATUS_KEY_USERPARTUSAGE))
      return SubstituteArgs("is %1% full", {String("%1").Arg(ParsePartitionUsageString(value, nullptr, nullptr))});
   if (key == STATUS_KEY_RODRIVEBITS) return GetReadOnlyDriveString(value);
   return value;
}

uint32 ParsePartitionUsageString(const String& text, uint64* optRetUsed, uint64* optRetTotal)
{
   // A missing part counts as 0, so text without a total reads as 100 percent full. "45/60" gives
   // 75.
   StringTokenizer tok(text.Cstr(), "/", " \t\r\n");
   const char* a = tok.GetNextToken();
   const uint64 used = a ? Atoull(a) : 0;
   const char* b = a ? tok.GetNextToken() : nullptr;
   const uint64 total = b ? Atoull(b) : 0;
   if (optRetUsed) *optRetUsed = used;
   if (optRetTotal) *optRetTotal = total;
   if (total == 0) return 100;
   const float32 p = static_cast<float32>(static_cast<double>(used) / static_cast<double>(total) * 100.0);
   // Halves go up, so 1/8, or 12.5 percent, shows as 13. A used amount above the total is held at
   // 100: 70/60 would otherwise round to 117.
   const double rounded = RoundHalfAwayFromZero(static_cast<double>(p));
   if (rounded <= 0.0) return 0;
   return (rounded >= 100.0) ? 100 : static_cast<uint32>(rounded);
}

} // namespace qorvcommon
