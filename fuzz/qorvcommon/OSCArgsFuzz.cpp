// OSC messages and packets from outside, read as the argument parser, the dump, the packet description and the
// command parser read them. Values that were read must write back (through the packet writer) to a message that
// reads to the same values.
#include <vector>

#include "FuzzSupport.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/osc/OSCArgParsing.h"
#include "qorvcommon/osc/OSCCommandParser.h"
#include "qorvcommon/osc/OSCMessageDump.h"
#include "qorvcommon/osc/OSCPacketBuffer.h"
#include "qorvcommon/osc/OSCPacketWriter.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

// Constructed for its effect alone: the constructor turns console logging off, and the object
// holds no state.
struct QuietLog
{
   QuietLog() { (void)SetConsoleLogLevel(LOG_LEVEL_NONE); }
};

class CountingCommandParser : public OSCCommandParser
{
public:
   // The count passed here must equal the length of _names, and HandleOSCCommand checks each index
   // against the same 3. The table is static, so it exists before the base constructor takes it.
   CountingCommandParser() : OSCCommandParser("/dev*", _names, 3) {}
   status_t HandleOSCCommand(const String&, uint32 index, Ref<ListValueSet>& args, void*) override
   {
      FUZZ_CHECK(index < 3);
      FUZZ_CHECK(args() != nullptr);
      return B_NO_ERROR;
   }

private:
   static constexpr const char* _names[3] = {"go", "stop", "a/b"};
};

// One value of a type not listed makes the whole list unfit for the rewrite check; an empty list
// passes.
bool AllWritable(const ListValueSet& list)
{
   for (const ControlPointValue& v : list.GetValues()) switch (v.GetValueType())
      {
      case VALUE_TYPE_UNSET:
      case VALUE_TYPE_BOOL:
      case VALUE_TYPE_FLOAT:
      case VALUE_TYPE_INT32:
      case VALUE_TYPE_STRING:
      case VALUE_TYPE_POINT:
      case VALUE_TYPE_INT64:
      case VALUE_TYPE_BYTES:
         break;
      default:
         return false;
      }
   return true;
}

// Values are compared by their flat bytes, so that a float NaN, which is unequal to itself, still
// matches its copy.
std::vector<uint8> Flat(const ControlPointValue& v)
{
   std::vector<uint8> bytes(v.FlattenedSize());
   v.Flatten(bytes.data());
   return bytes;
}

/** Writes the values as a message and reads them back. */
void CheckRewrite(const ListValueSet& list, uint32 inputSize)
{
   if (!AllWritable(list)) return;
   // The write below must succeed, so the buffer has to hold the whole rewritten message: an input
   // of 100 bytes gets 264.
   std::vector<uint8> storage(2 * static_cast<size_t>(inputSize) + 64);
   OSCbuf_struct buf;
   OSC_initBuffer(buf, static_cast<int32>(storage.size()), storage.data());
   FUZZ_CHECK(OSC_writeAllData(buf, "/re", list.GetValues()) == OSC_WRITE_OK);
   const Ref<ListValueSet> again = ParseOSCArgs(OSC_getPacket(buf), static_cast<uint32>(OSC_packetSize(buf)));
   FUZZ_CHECK(again() != nullptr);
   // The counts must agree before the loop indexes both lists by the same i.
   FUZZ_CHECK(again()->GetValues().GetNumItems() == list.GetValues().GetNumItems());
   for (uint32 i = 0; i < list.GetValues().GetNumItems(); i++)
      FUZZ_CHECK(Flat(again()->GetValues()[i]) == Flat(list.GetValues()[i]));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   // Static, so logging is turned off once, on the first input, before anything is parsed.
   static QuietLog quiet;
   if (size > corvid_fuzz::MAX_FRAME_BODY) return 0; // a subcue's command data, within a frame
   const uint32 n = static_cast<uint32>(size);

   const Ref<ListValueSet> list = ParseOSCArgs(data, n);
   if (list())
   {
      (void)GetOSCArgTypesString(*list(), 0, true);
      CheckRewrite(*list(), n);
   }
   (void)GetHumanReadableTextForOSCMessage(data, n, 3);

   CountingCommandParser parser;
   (void)parser.ParseOSCCommand(data, n, nullptr);

   if (n <= OSC_PACKET_BUFFER_SIZE)
   {
      // The last byte also picks the client key's kind, 0 to 3, and stays part of the packet: 47
      // gives 3. An empty input has no last byte and takes kind 0.
      const uint8 kind = (n > 0) ? static_cast<uint8>(data[n - 1] % 4) : 0;
      OSCPacketBufferRef packet = OSCAllocPacketBuffer(n, OSCClientKey(IPAddressAndPort(), "", kind));
      FUZZ_CHECK(packet() != nullptr);
      if (n > 0) memcpy(packet()->packetData, data, n);
      (void)packet()->ToDescriptionString();
   }
   return 0;
}
