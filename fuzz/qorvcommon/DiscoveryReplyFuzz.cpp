// Reads arbitrary bytes as a datagram on a discovery socket (the first two bytes pick the sender's port) and as a
// module-query reply. An accepted discovery reply must be a '!Pr5' message whose first "sernum" is the serial
// number handed on, whose only "source" is the true sender, and whose flat form reads back the same.
#include "FuzzSupport.h"
#include "corvid/regex/StringMatcher.h"
#include "qorvcommon/glue/CoreDiscoveryManagerSession.h"
#include "qorvcommon/glue/CoreDiscoverySession.h"
#include "qorvcommon/glue/ModuleAddressDiscovery.h"

using namespace corvid;
using namespace qorvcommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   if ((size < 2) || (size > 2 + DISCOVERY_RECEIVE_BUFFER_SIZE)) return 0;
   const uint16 port = static_cast<uint16>(data[0] | (data[1] << 8));
   const uint8* bytes = data + 2;
   const uint32 numBytes = static_cast<uint32>(size - 2);
   const IPAddressAndPort sender(IPAddress(0x1234, 0xfe80000000000000ULL, 3), port);

   MessageRef reply;
   uint32 serial = 0;
   if (ParseDiscoveryReply(bytes, numBytes, sender, reply, serial).IsOK())
   {
      FUZZ_CHECK(reply() != nullptr);
      FUZZ_CHECK(reply()->what == DISCOVERY_REPLY_WHAT);
      int32 first = 0;
      FUZZ_CHECK(reply()->FindInt32("sernum", first).IsOK());
      FUZZ_CHECK(static_cast<uint32>(first) == serial);
      uint32 numSources = 0;
      FUZZ_CHECK(reply()->GetInfo("source", nullptr, &numSources).IsOK());
      FUZZ_CHECK(numSources == 1);
      String source;
      FUZZ_CHECK(reply()->FindString("source", source).IsOK());
      FUZZ_CHECK(source == sender.ToString(true, true));
      (void)corvid_fuzz::CheckRoundTrip(*reply());
   }

   // As a module-query reply: anything that reads as a message matches the catch-all query.
   Message asModuleReply;
   if (asModuleReply.Unflatten(bytes, numBytes).IsOK())
   {
      const StringMatcher any("*");
      FUZZ_CHECK(ModuleReplyMatches(asModuleReply, any, any, 0));
   }
   return 0;
}
