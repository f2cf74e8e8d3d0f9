#include "qorvcommon/osc/TextCommandPackets.h"

#include "corvid/util/Hashtable.h"
#include "corvid/util/SysLog.h"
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
} // namespace

status_t GenerateOSCPacketForTextCommandAux(const Queue<String>& words, const AliasResolver* optResolver,
                                            Queue<OSCPacketBufferRef>& packets, uint32 firstWordToExpand,
                                            bool* optRetHasWait)
{
   if (words.IsEmpty()) return B_BAD_ARGUMENT;

   if (optResolver)
   {
      for (uint32 i = firstWordToExpand; i < words.GetNumItems(); i++)
      {
         const String& word = words[i];
         if (!word.StartsWith('$')) continue;

         Hashtable<String, Void> results;
         const status_t resolved = optResolver->ResolveAddressesFromString(word.Substring(1), results);
         if (resolved.IsError()) return resolved;
         if ((results.IsEmpty()) && (results.Put(word, Void()).IsError())) return B_OUT_OF_MEMORY;

         Queue<String> copy(words);
         if (copy.GetNumItems() != words.GetNumItems())
         {
            CORVID_WARN_OUT_OF_MEMORY;
            return B_OUT_OF_MEMORY;
         }
         for (auto it = results.GetIterator(); it.HasCurrent(); it++)
         {
            copy[i] = it.CurrentKey();
            const status_t ret = GenerateOSCPacketForTextCommandAux(copy, optResolver, packets, i + 1, optRetHasWait);
            if (ret.IsError()) return ret;
         }
         return B_NO_ERROR;
      }
   }

   // Every command costs a pooled packet and room in the line's bundle: aliases must not multiply them unbounded.
   if (packets.GetNumItems() >= MAX_TEXT_COMMANDS_PER_LINE)
   {
      LogTime(LOG_LEVEL_ERRORS, "GenerateOSCPacketForTextCommand:  the line expands into more than %u commands\n",
              MAX_TEXT_COMMANDS_PER_LINE);
      return B_TOO_MANY_TEXT_COMMANDS;
   }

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

status_t GenerateOSCPacketForTextCommandAux(const String& command, const AliasResolver* optResolver,
                                            Queue<OSCPacketBufferRef>& packets, bool* optRetHasWait)
{
   return GenerateOSCPacketForTextCommandAux(GetTextCommandWords(command), optResolver, packets, 0, optRetHasWait);
}

ConstRef<OSCPacketBuffer> GenerateOSCPacketForTextCommand(const String& line, const AliasResolver* optResolver,
                                                          bool* optRetHasWait)
{
   Queue<OSCPacketBufferRef> packets;
   const Queue<String> commands = GetTextCommandsFromLine(line);
   for (const String& command : commands)
      if (GenerateOSCPacketForTextCommandAux(command, optResolver, packets, optRetHasWait).IsError())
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
