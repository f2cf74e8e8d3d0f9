// Reads arbitrary bytes as a datagram on a name-query socket: the first byte picks the mode (by name, or the
// replicated-database mode), the next two the sender's port. A reply may only name the sender's own address, at
// a port of the port arithmetic; by name it must carry our tag, in the other mode it must be an 'rrdb', and one
// deflated beyond the reply limit is refused unread.
#include "DeflatedBlocks.h"
#include "FuzzSupport.h"
#include "qorvcommon/glue/CoreLinkPorts.h"
#include "qorvcommon/glue/ServiceDiscoveryDataIO.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

constexpr int64 TAG = 0x1122334455667788LL;
constexpr uint16 BASE = CORE_CONTROL_POINT_LINK_BASE_PORT;

bool IsBankPort(uint16 port)
{
   if (port == ComputeCoreLinkPort(BASE, 1)) return true;
   for (uint32 bank = 0; bank < 256; bank++)
      if (port == ComputeCoreLinkPort(BASE, bank << 16)) return true;
   return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   if ((size < 3) || (size > 3 + 2048)) return 0;
   const bool byName = ((data[0] & 1) == 0);
   const uint16 port = static_cast<uint16>(data[1] | (data[2] << 8));
   const IPAddressAndPort source(IPAddress(0x1234, 0xfe80000000000000ULL, 3), port);

   const MessageRef reply = GetMessageFromPool(data + 3, static_cast<uint32>(size - 3));
   if (reply() == nullptr) return 0; // not a flat message: ignored, never a destination

   MessageRef kept;
   const IPAddressAndPort dest = ParseServiceDiscoveryReply(byName, TAG, "Studio", BASE, source, reply, kept);
   if (byName) FUZZ_CHECK(kept() == reply());
   if ((!byName) && (corvid_fuzz::StatedInflatedSize(reply) > MAX_INFLATED_DISCOVERY_REPLY_SIZE))
      FUZZ_CHECK((!dest.IsValid()) && (kept() == nullptr));
   if (!dest.IsValid()) return 0;

   FUZZ_CHECK(dest.GetIPAddress() == source.GetIPAddress());
   FUZZ_CHECK(IsBankPort(dest.GetPort()));
   FUZZ_CHECK(kept() != nullptr);
   if (byName)
   {
      int64 tag = 0;
      FUZZ_CHECK(reply()->FindInt64("tag", tag).IsOK() && (tag == TAG));
   }
   else
      FUZZ_CHECK(kept()->what == SERVICE_DISCOVERY_PEERS_REPLY);
   (void)corvid_fuzz::CheckRoundTrip(*kept());
   return 0;
}
