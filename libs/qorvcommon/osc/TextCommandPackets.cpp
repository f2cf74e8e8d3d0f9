#include "qorvcommon/osc/TextCommandPackets.h"

#include "corvid/util/Hashtable.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/osc/AliasPatternCache.h"
#include "qorvcommon/osc/AliasResolver.h"
#include "qorvcommon/osc/TextCommandKeywords.h"
#include "qorvcommon/osc/TextCommandLines.h"
#include "qorvcommon/osc/TextCommandWriteStatus.h"
#include "qorvcommon/osc/ValueSettingCommands.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
void WriteBigEndian32(uint8* to, uint32 v)
{
   to[0] = static_cast<uint8>(v >> 24);
   to[1] = static_cast<uint8>(v >> 16);
   to[2] = static_cast<uint8>(v >> 8);
   to[3] = static_cast<uint8>(v);
}

const Hashtable<String, Void>& EmptyNameTable()
{
   static const Hashtable<String, Void> empty;
   return empty;
}

/** Writes one command (its '$' words already replaced) into a packet of its own and appends that. */
status_t GenerateOneTextCommandPacket(const Queue<String>& words, Queue<OSCPacketBufferRef>& packets,
                                      bool* optRetHasWait)
{
   if (GetMaxLogLevel() >= LOG_LEVEL_DEBUG)
      LogTime(LOG_LEVEL_DEBUG, "Expanded OSC Text to [%s]\n", ConcatArgs(words, 0).Cstr());

   OSCPacketBufferRef packet = OSCAllocPacketBuffer(0);
   if (packet() == nullptr) return B_BAD_ARGUMENT;
   OSCbuf_struct writer;
   OSC_initBuffer(writer, static_cast<int32>(OSC_PACKET_BUFFER_SIZE), packet()->packetData);
   const OSCPacketBufferRef done = GenerateOSCPacketForTextCommandAuxAuxAux(writer, packet, words, optRetHasWait);
   if (done() == nullptr) return B_BAD_ARGUMENT;
   return packets.AddTail(done).IsOK() ? B_NO_ERROR : B_OUT_OF_MEMORY;
}
/** Expands the '$' words from firstWordToExpand on, spending the resolution steps from the budget (and keeping what
 *  the wildcard names matched in the line's cache), and appends one packet per expanded word list. */
status_t ExpandTextCommandWords(const Queue<String>& words, const AliasResolver* optResolver,
                                Queue<OSCPacketBufferRef>& packets, uint32 firstWordToExpand, bool* optRetHasWait,
                                AliasResolutionBudget& aliasBudget, AliasPatternCache& patternCache)
{
   if (words.IsEmpty()) return B_BAD_ARGUMENT;

   // Every command costs a pooled packet and room in the line's bundle: aliases must not multiply them unbounded.
   const uint32 room =
       (packets.GetNumItems() < MAX_TEXT_COMMANDS_PER_LINE) ? (MAX_TEXT_COMMANDS_PER_LINE - packets.GetNumItems()) : 0;
   Queue<String> current(words);
   if (current.GetNumItems() != words.GetNumItems())
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }

   // Each '$' word is resolved once. A word of one value is simply replaced; the words of several values make the
   // product, whose size is known (and refused when too large) before any command is written.
   Queue<uint32> positions;      // the words of several values
   Queue<Queue<String>> choices; // their values, in the resolver's order
   uint64 combinations = 1;
   bool tooMany = (room == 0);
   if (optResolver)
   {
      Hashtable<String, Void> results;
      for (uint32 i = firstWordToExpand; (i < words.GetNumItems()) && (!tooMany); i++)
      {
         const String& word = words[i];
         if (!word.StartsWith('$')) continue;

         results.Clear();
         const status_t resolved = optResolver->ResolveAddressesFromString(EmptyNameTable(), word.Substring(1), results,
                                                                           aliasBudget, &patternCache);
         if (resolved.IsError()) return resolved;
         if (results.GetNumItems() <= 1)
         {
            if (results.HasItems()) current[i] = *results.GetFirstKey();
            continue; // no value: the word itself stays
         }
         combinations *= results.GetNumItems(); // at most room (below 2^32) times the table's size: no overflow
         if (combinations > room)
         {
            tooMany = true;
            break;
         }
         Queue<String>* values = choices.AddTailAndGet();
         if ((values == nullptr) || (positions.AddTail(i).IsError())) return B_OUT_OF_MEMORY;
         for (auto it = results.GetIterator(); it.HasCurrent(); it++)
            if (values->AddTail(it.CurrentKey()).IsError()) return B_OUT_OF_MEMORY;
         current[i] = values->Head();
      }
   }
   if (tooMany)
   {
      LogTime(LOG_LEVEL_ERRORS, "GenerateOSCPacketForTextCommand:  the line expands into more than %u commands\n",
              MAX_TEXT_COMMANDS_PER_LINE);
      return B_TOO_MANY_TEXT_COMMANDS;
   }

   // Every combination in turn, the earliest '$' word varying slowest.
   Queue<uint32> chosen;
   if (chosen.EnsureSize(choices.GetNumItems(), true).IsError()) return B_OUT_OF_MEMORY;
   for (uint32 k = 0; k < chosen.GetNumItems(); k++) chosen[k] = 0;
   while (true)
   {
      const status_t ret = GenerateOneTextCommandPacket(current, packets, optRetHasWait);
      if (ret.IsError()) return ret;

      uint32 k = choices.GetNumItems();
      for (; k > 0; k--)
      {
         const uint32 c = k - 1;
         chosen[c] = (chosen[c] + 1 < choices[c].GetNumItems()) ? (chosen[c] + 1) : 0;
         current[positions[c]] = choices[c][chosen[c]];
         if (chosen[c] != 0) break;
      }
      if (k == 0) return B_NO_ERROR;
   }
}
/** What one line's (or command's) '$' words may spend together: the resolver's budget of a call. */
AliasResolutionBudget LineBudget(const AliasResolver* optResolver)
{
   return optResolver ? optResolver->NewCallBudget() : AliasResolutionBudget{};
}

} // namespace

status_t GenerateOSCPacketForTextCommandAux(const Queue<String>& words, const AliasResolver* optResolver,
                                            Queue<OSCPacketBufferRef>& packets, uint32 firstWordToExpand,
                                            bool* optRetHasWait)
{
   AliasResolutionBudget aliasBudget = LineBudget(optResolver);
   AliasPatternCache patternCache;
   return ExpandTextCommandWords(words, optResolver, packets, firstWordToExpand, optRetHasWait, aliasBudget,
                                 patternCache);
}

status_t GenerateOSCPacketForTextCommandAux(const String& command, const AliasResolver* optResolver,
                                            Queue<OSCPacketBufferRef>& packets, bool* optRetHasWait)
{
   AliasResolutionBudget aliasBudget = LineBudget(optResolver);
   AliasPatternCache patternCache;
   return ExpandTextCommandWords(GetTextCommandWords(command), optResolver, packets, 0, optRetHasWait, aliasBudget,
                                 patternCache);
}

ConstRef<OSCPacketBuffer> GenerateOSCPacketForTextCommand(const String& line, const AliasResolver* optResolver,
                                                          bool* optRetHasWait)
{
   Queue<OSCPacketBufferRef> packets;
   const Queue<String> commands = GetTextCommandsFromLine(line);
   // One budget and one pattern cache for the whole line.
   AliasResolutionBudget aliasBudget = LineBudget(optResolver);
   AliasPatternCache patternCache;
   for (const String& command : commands)
      if (ExpandTextCommandWords(GetTextCommandWords(command), optResolver, packets, 0, optRetHasWait, aliasBudget,
                                 patternCache)
              .IsError())
         return ConstRef<OSCPacketBuffer>();

   if (packets.IsEmpty()) return ConstRef<OSCPacketBuffer>();
   if (packets.GetNumItems() == 1) return packets.Head();

   uint64 total = 16;
   for (const OSCPacketBufferRef& p : packets) total += 4 + static_cast<uint64>(p()->dataSize);
   if (total > OSC_PACKET_BUFFER_SIZE)
   {
      LogTime(LOG_LEVEL_ERRORS,
              "GenerateOSCPacketForTextCommand:  the bundle of %u commands needs %llu bytes, more than the %u a "
              "packet holds\n",
              packets.GetNumItems(), static_cast<unsigned long long>(total), OSC_PACKET_BUFFER_SIZE);
      return ConstRef<OSCPacketBuffer>();
   }

   OSCPacketBufferRef bundle = OSCAllocPacketBuffer(static_cast<uint32>(total));
   if (bundle() == nullptr) return ConstRef<OSCPacketBuffer>();
   uint8* out = bundle()->packetData;
   memcpy(out, "#bundle\0", 8);
   WriteBigEndian32(out + 8, 0);
   WriteBigEndian32(out + 12, 1);
   out += 16;
   for (const OSCPacketBufferRef& p : packets)
   {
      WriteBigEndian32(out, p()->dataSize);
      memcpy(out + 4, p()->packetData, p()->dataSize);
      out += 4 + p()->dataSize;
   }
   return bundle;
}

} // namespace qorvcommon
