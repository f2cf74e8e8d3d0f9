/*
 * Converts port keys to port numbers and a link port back to its key, shifting both ways by the
 * configured port delta.
 */
#include "qorvcommon/glue/CoreLinkPorts.h"

#include "qorvcommon/settings/CorePortDelta.h"

namespace qorvcommon
{

uint16 ComputeCoreLinkPort(uint16 basePort, uint32 portKey)
{
   const uint32 offset = ((portKey & 0xFF) != 0) ? 25500 : (((portKey >> 16) & 0xFF) * 100);
   return static_cast<uint16>(static_cast<uint32>(GetCorePortDelta()) + basePort + offset);
}

uint16 ComputePingCheckerPort(uint32 portKey)
{
   const uint32 offset =
       ((portKey & 0xFF) != 0) ? 62500 : (CORE_PING_CHECKER_BASE_PORT + ((portKey >> 24) & 0xFF) * 100);
   return static_cast<uint16>(static_cast<uint32>(GetCorePortDelta()) + offset);
}

uint32 ComputePortKeyFromLinkPort(uint16 port)
{
   // The delta is taken as signed 16-bit here, so 65436 counts as -100.
   const int32 delta = static_cast<int16>(GetCorePortDelta());
   // With delta 0, port 38302 gives bank 3 and key 0x00030000, from which ComputeCoreLinkPort()
   // with base 38002 yields 38302 again.
   const int32 bank = (static_cast<int32>(port) - delta - 38000) / 100;
   return (static_cast<uint32>(bank) & 0xFF) << 16;
}

} // namespace qorvcommon
