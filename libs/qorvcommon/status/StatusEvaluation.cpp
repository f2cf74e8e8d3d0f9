// The rules that level each status key, the thresholds and sensor names they use, and the one-line summaries of
// temperature, voltage and fan values.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "corvid/util/StringTokenizer.h"
#include "corvid/util/StringUtilities.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/norm/NumberConversions.h"
#include "qorvcommon/settings/ReleaseVersion.h"
#include "qorvcommon/status/StatusNumbers.h"
#include "qorvcommon/status/StatusTextParser.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
// Parallel arrays, one entry per sensor: names[i], warn[i] and error[i] belong together, and count
// must not exceed the length of any of them. Sensors are matched to the fields of a value by
// position, so reordering one array means reordering all three and must follow the order of the
// fields.
struct TemperatureSet
{
   const char* const* names;
   const int32* warn;
   const int32* error;
   uint32 count;
};

const char* const IO_TEMP_NAMES[] = {"I/O Module"};
const int32 IO_WARN_MAX_TEMP_THRESHOLD[] = {50};
const int32 IO_ERR_MAX_TEMP_THRESHOLD[] = {53};
const char* const PELLION_TEMP_NAMES[] = {"CPU", "FPGA", "Analog1", "Analog2"};
const int32 PELLION_WARN_MAX_TEMP_THRESHOLD[] = {60, 75, 65, 65};
const int32 PELLION_ERR_MAX_TEMP_THRESHOLD[] = {70, 85, 75, 75};
const TemperatureSet IO_TEMPS = {IO_TEMP_NAMES, IO_WARN_MAX_TEMP_THRESHOLD, IO_ERR_MAX_TEMP_THRESHOLD, 1};
const TemperatureSet PELLION_TEMPS = {PELLION_TEMP_NAMES, PELLION_WARN_MAX_TEMP_THRESHOLD,
                                      PELLION_ERR_MAX_TEMP_THRESHOLD, 4};

// Laid out like TemperatureSet. The variances are fractions of the expected voltage, not volts:
// 0.11 on the 12v rail makes a reading critical once it is about 1.32 V off.
struct VoltageSet
{
   const char* const* names;
   const float32* expected;
   const float32* errorVariance;
   const float32* warnVariance;
   uint32 count;
};

const char* const IO_VOLTAGE_NAMES[] = {"12v", "3.3v"};
const float32 IO_EXPECTED_VOLTAGES[] = {12.0f, 3.3f};
const float32 IO_EXPECTED_ERROR_VARIANCE[] = {0.11f, 0.03f};
// The 3.3v rail has the same variance in both tables, and the error test comes first, so it goes
// straight from normal to critical. The 12v rail has a narrow warning band: 10.75 V is 10.4% low
// and warns, 10.6 V is 11.7% low and is critical.
const float32 IO_EXPECTED_WARN_VARIANCE[] = {0.1f, 0.03f};
const char* const PELLION_VOLTAGE_NAMES[] = {"FPGA Main", "FPGA Aux", "FPGA VRAM", "Main", "FPGA Ref"};
const float32 PELLION_EXPECTED_VOLTAGES[] = {1.0f, 1.8f, 1.0f, 5.01f, 1.0f};
const float32 PELLION_EXPECTED_WARN_VARIANCE[] = {0.08f, 0.1f, 0.1f, 0.1f, 0.5f};
const VoltageSet IO_VOLTAGES = {IO_VOLTAGE_NAMES, IO_EXPECTED_VOLTAGES, IO_EXPECTED_ERROR_VARIANCE,
                                IO_EXPECTED_WARN_VARIANCE, 2};
// One variance table for both tests: a processor rail at its variance is critical.
const VoltageSet PELLION_VOLTAGES = {PELLION_VOLTAGE_NAMES, PELLION_EXPECTED_VOLTAGES, PELLION_EXPECTED_WARN_VARIANCE,
                                     PELLION_EXPECTED_WARN_VARIANCE, 5};

constexpr uint32 REELBANK_MODULE_TYPE = 0x130B;
constexpr uint32 MAX_CROSSPOINTS = 232;

bool StartsWithDigit(const char* s)
{
   // Accepts the null that the tokenizer gives when the fields run out. Text with a leading sign
   // or point does not count as a reading.
   return (s != nullptr) && (s[0] >= '0') && (s[0] <= '9');
}

// A lower number is a more severe level, so a value with several findings ends at the worst one,
// whatever their order.
void Lower(int32& level, int32 to)
{
   if (level > to) level = to;
}

/** Puts the label with an empty message (a condition back to normal), keeping its place when it is known. */
String* ResetLabel(Hashtable<String, String>* warnings, const String& label)
{
   // The pointer leads into the table, so a rule can fill in the message afterwards. It is null
   // when no table was passed, which the rules test before writing.
   return warnings ? warnings->PutAndGet(label, String()) : nullptr;
}

void PutWarning(Hashtable<String, String>* warnings, const String& label, const String& message)
{
   if (warnings) (void)warnings->Put(label, message);
}

/** The major, minor and patch numbers of a release-version text (bits 41 to 63 of its number). */
uint64 ReleaseTriple(const String& text)
{
   // Whatever sits in the lower 41 bits drops out, so versions that differ only there compare
   // equal.
   return ParseCoreReleaseVersionString(text) >> 41;
}

int32 CountSlashes(const String& s)
{
   return static_cast<int32>(s.GetNumInstancesOf('/'));
}
} // namespace

// Picks the rule by key and returns the level, which does not depend on whether warnings is given.
// A message starts with '/' and a severity letter ('c', 'e' or 'w') ahead of its text; an empty
// one means the condition is normal. Rules that go through Lower() never return a level less
// severe than defaultLevel, while the others return a fixed level in its place.
int32 StatusTextParser::Evaluate(const String& key, const String& value, Hashtable<String, String>* warnings,
                                 int32 defaultLevel, uint32 evaluationMode, uint32 moduleType) const
{
   int32 level = defaultLevel;
   StringTokenizer tok(value.Cstr(), "/", " \t\r\n");

   if (key == STATUS_KEY_TEMPERATURE)
   {
      const TemperatureSet& set = (value.IndexOf('/') >= 0) ? PELLION_TEMPS : IO_TEMPS;
      for (uint32 i = 0; i < set.count; i++)
      {
         const char* token = tok.GetNextToken();
         // A value with fewer fields than sensors leaves the entries of the remaining sensors as
         // they were.
         if (token == nullptr) continue;
         const String label = SubstituteArgs("%1 Temperature Sensor", {set.names[i]});
         if (StartsWithDigit(token))
         {
            const int32 t = ParseLeadingInt32(token);
            char letter = 0;
            // The error limit is tested first, as a reading that reaches it has passed the warning
            // limit too. A CPU field of 65 gets 'w', one of 70 gets 'c'.
            if (t >= set.error[i])
            {
               Lower(level, LOG_LEVEL_CRITICAL);
               letter = 'c';
            }
            else if (t >= set.warn[i])
            {
               Lower(level, LOG_LEVEL_WARNINGS);
               letter = 'w';
            }
            String* entry = ResetLabel(warnings, label);
            if ((entry) && (letter))
               *entry = String("/") + letter + label + String(" has detected a temperature of %1C.").Arg(t);
         }
         else if (token[0] == 'F')
         {
            // A leading 'F' marks a faulty sensor; other text that is not a number changes neither
            // the level nor the entry.
            Lower(level, LOG_LEVEL_CRITICAL);
            PutWarning(warnings, label, String("/c") + label + " is faulty.");
         }
      }
      return level;
   }

   if (key == STATUS_KEY_VOLTAGE)
   {
      // Two slashes make three fields, of which the I/O set reads the first two.
      const VoltageSet& set = (CountSlashes(value) == 2) ? IO_VOLTAGES : PELLION_VOLTAGES;
      for (uint32 i = 0; i < set.count; i++)
      {
         const char* token = tok.GetNextToken();
         if (!StartsWithDigit(token)) continue;
         const String label = SubstituteArgs("%1 Voltage Sensor", {set.names[i]});
         String* entry = ResetLabel(warnings, label);
         const float32 m = SaturatingFloat(ParseLeadingDouble(token));
         // Written as a negation so that a NaN is skipped as well. A reading of 0 is not judged,
         // but the old message has been cleared by then.
         if (!(m > 0.0f)) continue;
         // Kept signed so that the message can tell high from low: 10.6 on the 12v rail gives
         // about -0.117, shown as -12%.
         const float32 r = m / set.expected[i] - 1.0f;
         const float32 d = std::fabs(r);
         char letter;
         if (d >= set.errorVariance[i])
         {
            letter = 'c';
            Lower(level, LOG_LEVEL_CRITICAL);
         }
         else if (d >= set.warnVariance[i])
         {
            letter = 'w';
            Lower(level, LOG_LEVEL_WARNINGS);
         }
         else
            continue;
         if (entry)
         {
            char buf[256];
            snprintf(buf, sizeof(buf),
                     "/%c%s has detected a voltage deviation of %i%% (expected %.1fv, measured %.1fv).", letter,
                     label.Cstr(), SaturatingRound<int32>(static_cast<double>(r) * 100.0),
                     static_cast<double>(set.expected[i]), static_cast<double>(m));
            *entry = buf;
         }
      }
      return level;
   }

   if (key == STATUS_KEY_CROSSPOINTS)
   {
      // A value that does not start with a digit keeps defaultLevel. Any count replaces it, even a
      // small one, which returns LOG_LEVEL_INFO.
      if (!StartsWithDigit(value.Cstr())) return defaultLevel;
      // An unsigned count: all 32 bits set (4294967295) says there is nothing to judge.
      const uint32 n = ParseStatusUint32(value.Cstr());
      if (n >= MAX_CROSSPOINTS)
         PutWarning(warnings, "Crosspoints",
                    SubstituteArgs("/cMatrix Crosspoints Usage has reached maximum (%1/%2)",
                                   {String("%1").Arg(n), String("%1").Arg(MAX_CROSSPOINTS)}));
      if (n == 0xFFFFFFFF) return LOG_LEVEL_NONE;
      if (n >= MAX_CROSSPOINTS) return LOG_LEVEL_CRITICAL;
      // Here n is below 232, so 221 to 231 is an error and 191 to 220 a warning.
      if (n > 220) return LOG_LEVEL_ERRORS;
      if (n >= 191) return LOG_LEVEL_WARNINGS;
      return LOG_LEVEL_INFO;
   }

   if (key == STATUS_KEY_RAM)
   {
      const float32 f = SaturatingFloat(ParseLeadingDouble(value.Cstr()));
      if (f >= 95.0f) PutWarning(warnings, "Memory Usage", "/cMemory Usage has reached 95%!");
      if (f >= 95.0f) return LOG_LEVEL_ERRORS;
      if (f >= 80.0f) return LOG_LEVEL_WARNINGS;
      return defaultLevel;
   }

   if (key == STATUS_KEY_PROCESSES)
   {
      // The process count is judged in evaluation mode 1 only, and not at all for this module
      // type.
      if ((evaluationMode != 1) || (moduleType == REELBANK_MODULE_TYPE)) return defaultLevel;
      const int32 n = ParseLeadingInt32(value.Cstr());
      if (n >= 500) PutWarning(warnings, "Process Count", "/eProcess Count has reached 500!");
      if (n >= 500) return LOG_LEVEL_ERRORS;
      if (n >= 400) return LOG_LEVEL_WARNINGS;
      return defaultLevel;
   }

   if (key == STATUS_KEY_REGISTRATIONS)
   {
      const int32 a = ParseLeadingInt32(value.Cstr());
      const int32 slash = value.IndexOf('/');
      // The number after the slash is the limit: "8/8" warns, "7/8" does not. Without a slash, -1
      // switches the test off.
      const int32 b = (slash >= 0) ? ParseLeadingInt32(value.Cstr() + slash + 1) : -1;
      return ((b >= 0) && (a >= b)) ? LOG_LEVEL_WARNINGS : defaultLevel;
   }

   if (key == STATUS_KEY_CPU) return (ParseLeadingDouble(value.Cstr()) >= 90.0) ? LOG_LEVEL_WARNINGS : defaultLevel;

   if (key == STATUS_KEY_FANSTALLED)
   {
      int32 number = 0;
      while (const char* token = tok.GetNextToken())
      {
         // Counted before the field is judged, so working fans take up a number too: "0/1/0"
         // reports fan 2.
         number++;
         if ((!StartsWithDigit(token)) || (ParseLeadingInt32(token) == 0)) continue;
         Lower(level, LOG_LEVEL_CRITICAL);
         const String n = String("%1").Arg(number);
         PutWarning(warnings, SubstituteArgs("Fan Sensor #%1", {n}),
                    SubstituteArgs("/cFan #%1 is not functioning!", {n}));
      }
      return level;
   }

   if (key == STATUS_KEY_HBDIFF)
   {
      // Cleared before the empty check, so a value that becomes empty also removes the old
      // message.
      String* entry = ResetLabel(warnings, "PTPd");
      if (value.IsEmpty()) return defaultLevel;
      if (value.IndexOf("???") >= 0)
      {
         if (entry) *entry = "/cPTPd offset is unknown";
         return LOG_LEVEL_CRITICAL;
      }
      const int64 offset = Atoll(value.Cstr());
      // Negated as unsigned, because the lowest int64 has no positive counterpart and negating it
      // as signed would overflow.
      const uint64 a = (offset < 0) ? (0 - static_cast<uint64>(offset)) : static_cast<uint64>(offset);
      // The message divides by a million to get mS, so the value counts nanoseconds and the limit
      // is 100 mS in either direction: -250000000 reports 250mS.
      if (a < 100000000) return defaultLevel;
      if (entry) *entry = String("/ePTPd clock is off by %1mS").Arg(static_cast<long long>(a / 1000000), "%lli");
      return LOG_LEVEL_ERRORS;
   }

   if (key == STATUS_KEY_GPTP)
   {
      String* entry = ResetLabel(warnings, "gPTP");
      // Only the lowest bit counts, and set means unlocked.
      if ((ParseStatusInt64(value.Cstr()) & 1) == 0) return defaultLevel;
      if (entry) *entry = "/cgPTP is UNLOCKED";
      return LOG_LEVEL_CRITICAL;
   }

   if (key == STATUS_KEY_STATUS) return (value.IndexOfIgnoreCase("booting") >= 0) ? LOG_LEVEL_WARNINGS : defaultLevel;

   if (key == STATUS_KEY_AVBERRORS)
   {
      String* entry = ResetLabel(warnings, "AVB Error");
      if (value.IsEmpty()) return defaultLevel;
      Lower(level, LOG_LEVEL_CRITICAL);
      if (entry) *entry = String("/c") + value;
      return level;
   }

   if (key == STATUS_KEY_ACTIVECONFIGERRORS) return value.HasChars() ? LOG_LEVEL_WARNINGS : defaultLevel;

   if (key == STATUS_KEY_IOSTATUS)
   {
      String* entry = ResetLabel(warnings, "Hardware Status");
      // Any other text, the empty one included, is an error.
      if (value.EqualsIgnoreCase("Locked")) return defaultLevel;
      Lower(level, LOG_LEVEL_ERRORS);
      if (entry)
         *entry = value.EqualsIgnoreCase("Unlocked") ? String("/eAudio Clock Domain is:  Unlocked")
                                                     : String("/eHardware Status is:  ") + value;
      return level;
   }

   if (key == STATUS_KEY_GNETFLAGS)
   {
      String* entry = ResetLabel(warnings, "Audio Network");
      String text;
      // Bits 0 and 1 stand for the two ports. Bit 31, when set, keeps the stream message away;
      // when it is clear, bit 30 tells multiple streams from none and bits 16 to 29 hold the VLan.
      // So 0x80000003 is normal, and 0x00020003 gives "/cNo audio on VLan #2".
      const uint32 low = static_cast<uint32>(ParseStatusInt64(value.Cstr()));
      // One port that is up is enough to pass.
      if ((low & 3) == 0)
      {
         text = "/cBoth AVB Audio Ports are DOWN";
         Lower(level, LOG_LEVEL_CRITICAL);
      }
      // The sign test is true when bit 31 is clear.
      if (static_cast<int32>(low) >= 0)
      {
         const bool wasEmpty = text.IsEmpty();
         text = text.AppendWord(
             SubstituteArgs("%1 on VLan #%2", {(low & (1u << 30)) ? "Multiple audio streams" : "No audio",
                                               String("%1").Arg(static_cast<int32>((low >> 16) & 0x3FFF))}),
             "; ");
         // The severity prefix belongs at the start and only once; when the ports are down too,
         // the first part has already brought it.
         if (wasEmpty) text = String("/c") + text;
         Lower(level, LOG_LEVEL_CRITICAL);
      }
      if (entry) *entry = text;
      return level;
   }

   if (key == STATUS_KEY_CONFIGERRORS)
   {
      if (value.HasChars()) Lower(level, LOG_LEVEL_CRITICAL);
      return level;
   }

   if (key == STATUS_KEY_FPGAVERSION)
   {
      String* entry = ResetLabel(warnings, "FPGA Version");
      // The file-system version must already be in _statusValues when this key is evaluated;
      // without it there is nothing to compare and the value is not judged.
      const String* fw = _statusValues.Get(STATUS_KEY_FWVERSION);
      if (fw == nullptr) return defaultLevel;
      // Hardware and file-system firmware belong together when their major, minor and patch numbers agree.
      if (ReleaseTriple(*fw) == ReleaseTriple(value)) return defaultLevel;
      Lower(level, LOG_LEVEL_CRITICAL);
      if (entry) *entry = "/cFPGA firmware version is not matched with FileSystem firmware version!";
      return level;
   }

   if ((key == STATUS_KEY_LOGPARTUSAGE) || (key == STATUS_KEY_USERPARTUSAGE))
   {
      // The key itself is the label, so the two partitions keep separate entries.
      String* entry = ResetLabel(warnings, key);
      const uint32 p = ParsePartitionUsageString(value, nullptr, nullptr);
      const char* prefix = nullptr;
      if (p >= 95)
      {
         Lower(level, LOG_LEVEL_ERRORS);
         prefix = "/e";
      }
      else if (p >= 90)
      {
         Lower(level, LOG_LEVEL_WARNINGS);
         prefix = "/w";
      }
      if ((entry) && (prefix))
         *entry = String(prefix) + GetUserVisibleParameterName(key) + String(" is %1% full").Arg(p);
      return level;
   }

   if (key == STATUS_KEY_RODRIVEBITS)
   {
      String* entry = ResetLabel(warnings, "rodbits");
      if (ParseLeadingInt32(value.Cstr()) == 0) return defaultLevel;
      Lower(level, LOG_LEVEL_ERRORS);
      if (entry) *entry = GetReadOnlyDriveString(value);
      return level;
   }

   return defaultLevel;
}

String GetUserReadableVoltageErrorString(const String& value)
{
   if (value.IsEmpty()) return "OK";
   const int32 slashes = CountSlashes(value);
   // Both "12.0/3.3" and a value with a third field are measured against the I/O rails; any other
   // number of fields goes to the processor rails.
   const VoltageSet& set = ((slashes == 1) || (slashes == 2)) ? IO_VOLTAGES : PELLION_VOLTAGES;
   StringTokenizer tok(value.Cstr(), "/", " \t\r\n");
   String ret;
   for (uint32 i = 0; i < set.count; i++)
   {
      const char* token = tok.GetNextToken();
      if (token == nullptr) continue;
      // There is no test for 0 here: such a reading is 100% off and is listed as a fault.
      const float32 d = std::fabs(SaturatingFloat(ParseLeadingDouble(token)) / set.expected[i] - 1.0f);
      const char* format = (d >= set.errorVariance[i])  ? "%1 fault (%2)"
                           : (d >= set.warnVariance[i]) ? "%1 warning (%2)"
                                                        : nullptr;
      if (format) ret = ret.AppendWord(SubstituteArgs(format, {set.names[i], token}), ", ");
   }
   return ret.HasChars() ? ret : String("OK");
}

String GetUserReadableTemperatureErrorString(const String& value)
{
   // Uses the same tables and limits as Evaluate() and quotes the field as reported: "62/86/50/50"
   // gives "CPU warning (62), FPGA overheat (86)".
   const TemperatureSet& set = (value.IndexOf('/') >= 0) ? PELLION_TEMPS : IO_TEMPS;
   StringTokenizer tok(value.Cstr(), "/", " \t\r\n");
   String ret;
   for (uint32 i = 0; i < set.count; i++)
   {
      const char* token = tok.GetNextToken();
      if (token == nullptr) continue;
      const int32 t = ParseLeadingInt32(token);
      const char* format = (t >= set.error[i]) ? "%1 overheat (%2)" : (t >= set.warn[i]) ? "%1 warning (%2)" : nullptr;
      if (format) ret = ret.AppendWord(SubstituteArgs(format, {set.names[i], token}), ", ");
   }
   return ret.HasChars() ? ret : String("OK");
}

String GetUserReadableFanStalledErrorString(const String& value)
{
   // Fans are numbered by field position, as in Evaluate(): "0/1/1" gives "Fan #2 failure, Fan #3
   // failure".
   if (value.IsEmpty()) return "OK";
   StringTokenizer tok(value.Cstr(), "/", " \t\r\n");
   String ret;
   int32 number = 0;
   while (const char* token = tok.GetNextToken())
   {
      number++;
      if ((!StartsWithDigit(token)) || (ParseLeadingInt32(token) == 0)) continue;
      // Appended in place, the buffer at least doubling when it grows (String grows large texts a page at a time):
      // a value may name tens of thousands of fans.
      const String piece = String("Fan #%1 failure").Arg(number);
      // Room for the ", ", the piece and the terminating null. Doubling keeps the total copying in
      // proportion to the length of the final text.
      const uint32 needed = ret.Length() + 2 + piece.Length() + 1;
      if (needed > ret.GetBufferSize()) (void)ret.EnsureBufferSize(std::max(needed, 2 * ret.GetBufferSize()));
      if (ret.HasChars()) ret += ", ";
      ret += piece;
   }
   return ret.HasChars() ? ret : String("OK");
}

} // namespace qorvcommon
