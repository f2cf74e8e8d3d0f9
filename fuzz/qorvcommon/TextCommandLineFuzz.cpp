// Typed text-command lines with aliases: the first byte's low 3 bits give a number k of alias lines that follow (with
// bit 3 set, every line but the last is one: the database may hold any number of aliases), each "name=values" (values
// in the alias's own text form, ';'-separated; a name starting with '!' is stored disabled); the rest is the command
// line. The line is turned into its packet with and without the aliases, '$' references are expanded in it, and the
// script variables are made (all of them, or none with an error). Every packet fits its buffer and is well formed: a
// bundle's elements add up to its size, and every message's type tags are matched by its arguments. For small tables,
// the expanded text is the one a table of every token the text holds and its value gives (longest tokens first), and
// every alias name that a '$' word's matcher accepts begins with one of the word's literal prefixes.
#include <algorithm>
#include <string>

#include "FuzzSupport.h"
#include "corvid/regex/StringMatcher.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/osc/AliasResolver.h"
#include "qorvcommon/osc/AliasWildcardIndex.h"
#include "qorvcommon/osc/OSCArgParsing.h"
#include "qorvcommon/osc/TextCommandPackets.h"
#include "support/AliasTokenTable.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

struct QuietLog
{
   QuietLog() { (void)SetConsoleLogLevel(LOG_LEVEL_NONE); }
};

void CheckPacket(const uint8* data, uint32 size, uint32 depth)
{
   FUZZ_CHECK(depth < 4);
   if (size == 0) return; // a command that wrote nothing
   FUZZ_CHECK(size % 4 == 0);
   if ((size >= 16) && (memcmp(data, "#bundle", 8) == 0))
   {
      uint32 at = 16;
      while (at < size)
      {
         FUZZ_CHECK(at + 4 <= size);
         const uint32 n = LoadBigEndian<uint32>(data + at);
         FUZZ_CHECK(n <= size - at - 4);
         CheckPacket(data + at + 4, n, depth + 1);
         at += 4 + n;
      }
      return;
   }
   FUZZ_CHECK(data[0] == '/');
   FUZZ_CHECK(ParseOSCArgs(data, size)() != nullptr);
}

void CheckLine(const String& line, const AliasResolver* resolver)
{
   bool hasWait = false;
   const ConstRef<OSCPacketBuffer> p = GenerateOSCPacketForTextCommand(line, resolver, &hasWait);
   if (p() == nullptr) return;
   FUZZ_CHECK(p()->dataSize <= OSC_PACKET_BUFFER_SIZE);
   CheckPacket(p()->packetData, p()->dataSize, 0);
}

/** Either every variable is made or none is given: an enabled alias whose name holds no '=' and that resolves to
 *  something on its own has its variable (checked for small tables, as it resolves every alias again). */
void CheckScriptVariables(const AliasResolver& resolver)
{
   Hashtable<String, String> vars;
   const status_t ret = resolver.GetEnvironmentVariablesForPythonScript(vars);
   if (ret.IsError())
   {
      FUZZ_CHECK((ret == B_ALIAS_RESOLUTION_LIMIT) || (ret == B_OUT_OF_MEMORY));
      FUZZ_CHECK(vars.IsEmpty());
      return;
   }
   FUZZ_CHECK(vars.GetNumItems() <= resolver.GetAliases().GetNumItems());
   if (resolver.GetAliases().GetNumItems() > 64) return;
   for (auto it = resolver.GetAliases().GetIterator(); it.HasCurrent(); it++)
   {
      const String& name = it.CurrentValue()()->GetName();
      if (name.IndexOf('=') >= 0) continue;
      Hashtable<String, Void> results;
      FUZZ_CHECK(resolver.ResolveAddressesFromStringList(Hashtable<String, Void>(), name, results).IsOK());
      FUZZ_CHECK(results.IsEmpty() == !vars.ContainsKey(String("alias_") + name));
   }
}

/** The text expanded as a table of every token the text holds ('$' + an alias name) and its value replaces them,
 *  longest first, when every such name resolves (checked for small tables). */
void CheckExpandedText(const AliasResolver& resolver, const String& text)
{
   status_t status;
   const String expanded = resolver.ExpandAliasesInString(text, &status);
   if (status.IsError())
   {
      FUZZ_CHECK((status == B_ALIAS_RESOLUTION_LIMIT) || (status == B_OUT_OF_MEMORY));
      FUZZ_CHECK(expanded == text);
      return;
   }
   String reference;
   if ((resolver.GetAliases().GetNumItems() > 64) || (text.IndexOf('$') < 0) ||
       (!alias_test_support::ExpandByTokenTable(resolver, text, reference)))
      return;
   FUZZ_CHECK(expanded == reference);
}

/** Every alias name that the matcher of a '$' word of the line accepts begins, folded, with one of the word's literal
 *  prefixes (checked for small tables and the first words). */
void CheckWordPrefixes(const AliasResolver& resolver, const String& line)
{
   if (resolver.GetAliases().GetNumItems() > 64) return;
   uint32 words = 0;
   for (int32 at = line.IndexOf('$'); (at >= 0) && (words < 16); at = line.IndexOf('$', static_cast<uint32>(at) + 1))
   {
      words++;
      int32 end = static_cast<int32>(static_cast<uint32>(at) + 1);
      while ((static_cast<uint32>(end) < line.Length()) && (line[static_cast<uint32>(end)] != ' ')) end++;
      const String pattern = line.Substring(static_cast<uint32>(at) + 1, static_cast<uint32>(end));
      Queue<String> prefixes;
      if (!GetAliasPatternPrefixes(pattern, prefixes)) continue;
      StringMatcher matcher;
      (void)matcher.SetPattern(pattern, true, true);
      for (auto it = resolver.GetAliases().GetIterator(); it.HasCurrent(); it++)
      {
         const String& name = it.CurrentValue()()->GetName();
         if (!matcher.Match(name)) continue;
         const String folded = FoldedAliasName(name);
         bool begins = false;
         for (const String& prefix : prefixes) begins = begins || folded.StartsWith(prefix);
         FUZZ_CHECK(begins);
      }
   }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   static QuietLog quiet;
   if ((size == 0) || (size > 1 + corvid_fuzz::MAX_TEXT_LINE)) return 0;
   const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

   AliasResolver resolver(nullptr, nullptr);
   // 2^24 steps a call (some 15 ms of the costliest work, optimised): each input makes four calls, and a budget's
   // worth is refused the same way at any size.
   resolver.SetStepsPerCall(1u << 24);
   const size_t numAliases =
       (data[0] & 8) ? static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) : (data[0] & 7);
   size_t at = 0;
   for (size_t i = 0; (i < numAliases) && (at < text.size()); i++)
   {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const String def(text.substr(at, end - at).c_str());
      at = end + 1;

      const int32 eq = def.IndexOf('=');
      String name = (eq >= 0) ? def.Substring(0, static_cast<uint32>(eq)) : def;
      const bool disabled = name.StartsWith('!');
      if (disabled) name = name.Substring(1);
      CoreAlias alias;
      alias.SetName(name);
      alias.SetValues(CoreAlias::GetAliasValuesFromString((eq >= 0) ? def.Substring(static_cast<uint32>(eq) + 1) : ""));
      alias.SetPermissionWord(disabled ? 0x3B : 0x3F);
      MessageRef archive = GetMessageFromPool();
      if ((archive() == nullptr) || (alias.SaveToArchive(*archive()).IsError())) return 0;
      resolver.AutomationEntryUpdated(resolver.GetSubscriptionPath() + String("%1").Arg(static_cast<uint32>(i)),
                                      archive);
   }
   resolver.FlushTargetNotification();
   const String line((at < text.size()) ? text.substr(at).c_str() : "");

   CheckLine(line, nullptr);
   CheckLine(line, &resolver);
   CheckExpandedText(resolver, line);
   CheckWordPrefixes(resolver, line);
   CheckScriptVariables(resolver);
   return 0;
}
