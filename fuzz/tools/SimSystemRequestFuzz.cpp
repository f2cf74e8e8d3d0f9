// Feeds arbitrary requests to the simulated system's parsers: the discovery responder, the control-point store,
// the automation tree, the meter header reader and the frame check. The first byte picks the parser; the rest is a
// flat message (or raw bytes for the last two). Checks that answers stay within bounds and read back.
#include "FuzzSupport.h"
#include "simsystem/AutomationTree.h"
#include "simsystem/ControlPointStore.h"
#include "simsystem/DiscoveryResponderSession.h"
#include "simsystem/PingResponderSession.h"
#include "simsystem/SimMeterGeometry.h"

#include <cstring>

using namespace corvid;
using namespace simsystem;

namespace
{

// Keeps what the stores send, and checks that each message flattens and reads back.
class RecordingSender : public ILinkSender
{
public:
   status_t SendToLink(uint32, const MessageRef& msg) override
   {
      FUZZ_CHECK(msg() != nullptr);
      (void)corvid_fuzz::CheckRoundTrip(*msg());
      numSent++;
      return B_NO_ERROR;
   }
   uint32 numSent = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   if (size < 1) return 0;
   const uint8 mode = data[0] % 5;
   const uint8* rest = data + 1;
   const uint32 restSize = static_cast<uint32>(size - 1);

   if (mode == 3)
   {
      SimMeterHeader h;
      if (ReadMeterHeader(rest, restSize, h).IsOK())
      {
         uint8 again[METER_HEADER_SIZE];
         WriteMeterHeader(h, again);
         FUZZ_CHECK(memcmp(again, rest, METER_HEADER_SIZE) == 0);
      }
      return 0;
   }
   if (mode == 4)
   {
      if (IsOneFramedMessage(rest, restSize)) FUZZ_CHECK(restSize >= 8);
      return 0;
   }

   MessageRef msg = GetMessageFromPool(rest, restSize);
   if (msg() == nullptr) return 0;
   if (mode == 0)
   {
      SimSystemConfig config;
      Queue<uint32> serials;
      (void)serials.AddTail(1);
      (void)serials.AddTail(0x80000000);
      Queue<MessageRef> replies;
      if (MakeDiscoveryReplies(config, serials, *msg(), replies).IsOK())
      {
         FUZZ_CHECK(replies.GetNumItems() <= 2);
         for (uint32 i = 0; i < replies.GetNumItems(); i++) (void)corvid_fuzz::CheckRoundTrip(*replies[i]());
      }
   }
   else if (mode == 1)
   {
      RecordingSender sender;
      ControlPointStore store;
      store.SetSender(&sender);
      for (int i = 0; i < 2; i++) (void)store.HandleMessage(static_cast<uint32>(i + 1), msg); // twice: two links
      FUZZ_CHECK(store.GetNumStoredValues() <= MAX_ADDRESSES_PER_REQUEST);
   }
   else
   {
      RecordingSender sender;
      AutomationTree tree;
      tree.SetSender(&sender);
      (void)tree.HandleMessage(1, msg);
      (void)tree.HandleMessage(2, msg);
      FUZZ_CHECK(tree.GetNumNodes() <= MAX_AUTOMATION_NODES);
   }
   return 0;
}
