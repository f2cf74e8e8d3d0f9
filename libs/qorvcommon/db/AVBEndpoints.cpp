/*
 * Builds the table of stream names and channel counts for a module type and derives channel names
 * from such stream names. A table is filled in two passes, first the streams shared by a platform,
 * then those tied to an exact type code. Channel naming works on the text alone: it finds the
 * start of a range, turns the stream wording into channel wording and counts up until a name is
 * free.
 */
#include "qorvcommon/db/AVBEndpoints.h"

#include "qorvcommon/db/ModuleTypeInfo.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

using EndpointTable = Hashtable<String, uint32>;

constexpr uint32 CHANNELS_PER_STREAM = 8;

// A failed insertion just leaves that entry out.
void Add(EndpointTable& t, const String& name, uint32 numChannels = CHANNELS_PER_STREAM)
{
   (void)t.Put(name, numChannels);
}

// Ranges are eight wide to match CHANNELS_PER_STREAM: "Matrix Input" with numRanges 3 gives
// "Matrix Input 1-8", "Matrix Input 9-16" and "Matrix Input 17-24".
void AddRanges(EndpointTable& t, const char* prefix, uint32 numRanges)
{
   for (uint32 i = 0; i < numRanges; i++)
      Add(t, String("%1 %2-%3").Arg(prefix).Arg(i * 8 + 1, "%u").Arg(i * 8 + 8, "%u"));
}

// Both first and last are included, so 1 and 4 add four streams.
void AddNumbered(EndpointTable& t, const char* word, uint32 first, uint32 last)
{
   for (uint32 i = first; i <= last; i++) Add(t, String("%1 %2").Arg(word).Arg(i, "%u"));
}

void AddPlatformStreams(EndpointTable& t, uint32 moduleType, bool sinks)
{
   if ((moduleType == 0x0000130B) || (moduleType == 0x0018170B) || (moduleType == 0x0018130B))
   {
      AddRanges(t, sinks ? "Audio Input Stream" : "Audio Output Stream", 8);
      return;
   }
   const uint8 model = GetModuleTypeByte(moduleType, 1);
   if ((GetModuleTypeByte(moduleType, 0) != MODULE_PLATFORM_PELLION) || (model == 0x11) || (model == 0x12) ||
       (model == 0x13))
      return;

   if (sinks)
   {
      // One stream of eight channels named by letter; with the three matrix ranges this side comes
      // to 32 channels.
      Add(t, "Input A-H");
      AddRanges(t, "Matrix Input", 3);
   }
   else
   {
      Add(t, "Outputs 1-8");
      Add(t, "Outputs 9-16");
      Add(t, "Nyrel Outputs");
      Add(t, "Input Split");
   }
}

void AddTypeStreams(EndpointTable& t, uint32 moduleType, bool sinks)
{
   switch (moduleType)
   {
   case 0x00000015:
   case 0x01000015:
   case 0x02000015:
      // These inputs carry a single channel, so the default of eight is overridden.
      if (sinks)
         for (char c = 'A'; c <= 'C'; c++) Add(t, String("Input %1").Arg(c, "%c"), 1);
      break;
   case 0x0000150B:
   case 0x0100150B:
   case 0x0200150B:
      if (sinks) AddNumbered(t, "Sink", 1, 4);
      break;
   case 0x0000160B:
      if (sinks) AddNumbered(t, "Sink", 1, 8);
      break;
   case 0x00000701:
   case 0x00000901:
   case 0x00000A01:
      AddNumbered(t, sinks ? "Sink" : "Source", 1, 9);
      break;
   case 0x0000130B:
      AddNumbered(t, sinks ? "Audio Input Stream" : "Audio Output Stream", 1, 8);
      break;
   case 0x00020202:
      if (!sinks) AddNumbered(t, "Source", 1, 3);
      break;
   case 0x00030303:
      if (sinks) AddNumbered(t, "Sink", 1, 3);
      break;
   case 0x00030202:
      AddNumbered(t, sinks ? "Sink" : "Source", 1, sinks ? 1 : 2);
      break;
   case 0x00030302:
      AddNumbered(t, sinks ? "Sink" : "Source", 1, sinks ? 2 : 1);
      break;
   case 0x00040404:
   case 0x00050505:
      AddNumbered(t, sinks ? "Output" : "Audio Source", 1, 3);
      break;
   default:
      break;
   }
}

bool IsCapitalLetter(char c)
{
   return (c >= 'A') && (c <= 'Z');
}

/** Splits a name into its base and start index: a trailing capital letter after "-" or a space (letter mode),
 *  else the trailing decimal digits. Returns true in letter mode. */
bool LookAtName(const String& name, String& base, uint32& start)
{
   const uint32 len = name.Length();
   // The separator before the letter keeps ordinary words out of letter mode: "Input A" gives base
   // "Input " and index 0, while "InputA" falls through to the digit case. The length test guards
   // the access to the second-last character.
   if ((len >= 2) && ((name[len - 2] == '-') || (name[len - 2] == ' ')) && IsCapitalLetter(name[len - 1]))
   {
      start = static_cast<uint32>(name[len - 1] - 'A');
      base = name.Substring(0, len - 1);
      return true;
   }
   base = name.WithoutNumericSuffix(&start);
   return false;
}

// The highest index that still gives a one-byte character in letter mode.
constexpr uint32 LAST_LETTER_INDEX = 255 - 'A';

} // namespace

// The platform pass runs first, so its streams come first in the table.
Hashtable<String, uint32> GetAVBEndpointInfoForModuleType(uint32 moduleType, uint32 sinks)
{
   EndpointTable ret;
   AddPlatformStreams(ret, moduleType, sinks != 0);
   AddTypeStreams(ret, moduleType, sinks != 0);
   return ret;
}

const String* GetNextChannelNameFromStreamName(const String& streamName, Hashtable<String, Void>& usedNames)
{
   String base;
   uint32 index = 0;
   // For "Outputs 9-16" this first look sees the end of the range, giving base "Outputs 9-" and
   // index 16. The dash left at the end of the base is what reveals the range.
   bool letterMode = LookAtName(streamName, base, index);
   base = base.Trim();

   // A range such as "9-16" or "A-H" starts at its first member.
   if (base.EndsWith('-'))
   {
      const String rangeStart = base.Substring(0, base.Length() - 1).Trim();
      // The second look replaces the end of the range with its start: "Outputs 9" gives base
      // "Outputs " and index 9. For "Input A-H" it gives base "Input " and index 0, the letter A.
      if (LookAtName(rangeStart, base, index)) letterMode = true;
      base = base.Trim();
   }
   // Numbered channels count from 1, so "Nyrel Outputs" starts at "Nyrel Output 1". In letter mode
   // index 0 is a real value, the A.
   if ((!letterMode) && (index == 0)) index = 1;

   static const char* const plurals[] = {"Outputs", "Inputs", "Sinks", "Sources", "Streams", "Talkers", "Listeners"};
   // Every listed plural ends in "s", so dropping one character gives the singular.
   for (const char* plural : plurals)
      if (base.EndsWithIgnoreCase(plural)) base = base.Substring(0, base.Length() - 1);

   base += ' ';
   (void)base.Replace(" Stream", " Channel");
   (void)base.Replace(" stream", " channel");

   while (true)
   {
      // Tested before the cast below, which could not hold a larger value in one byte.
      if (letterMode && (index > LAST_LETTER_INDEX)) return nullptr;
      const String word =
          letterMode ? String("%1").Arg(static_cast<char>('A' + index), "%c") : String("%1").Arg(index, "%u");
      const String candidate = base.AppendWord(word, " ");
      // The end of the range is not kept: starting from an empty set, the ninth call for "Outputs
      // 1-8" gives "Output 9".
      if (!usedNames.ContainsKey(candidate))
      {
         if (usedNames.Put(candidate, Void()).IsError()) return nullptr;
         // The pointer must come from the set's own entry, because candidate is destroyed on
         // return.
         return &usedNames.GetEntry(candidate)->GetKey();
      }
      // Stops before the index would wrap round to 0 and the search start over.
      if (index == UINT32_MAX) return nullptr;
      index++;
   }
}

} // namespace qorvcommon
