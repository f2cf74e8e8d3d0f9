/*
 * Turns the port delta and port key into port numbers: a base plus its bank offset, then the
 * delta, added in 64 bits so that no sum overflows before it is wrapped to 16.
 */
#include "simsystem/SimSystemConfig.h"

namespace simsystem
{

static uint16 Wrap(int64 port)
{
   // Going through unsigned makes a negative sum wrap too: -1999 becomes 63537.
   return static_cast<uint16>(static_cast<uint64>(port) & 0xFFFF);
}

int32 GetLinkPortBase(const SimSystemConfig& config, LinkKind kind)
{
   const uint32 key = config.portKey;
   // A non-zero low byte overrides the bank bits; key 0x00020000 gives 200.
   const int32 offset = ((key & 0xFF) != 0) ? 25500 : static_cast<int32>(((key >> 16) & 0xFF) * 100);
   return ((kind == LinkKind::Automation) ? AUTOMATION_BASE_PORT : CONTROL_POINT_BASE_PORT) + offset;
}

int32 GetPingPortBase(const SimSystemConfig& config)
{
   const uint32 key = config.portKey;
   return ((key & 0xFF) != 0) ? 62500 : (PING_BASE_PORT + static_cast<int32>(((key >> 24) & 0xFF) * 100));
}

uint16 ComputeLinkPort(const SimSystemConfig& config, LinkKind kind)
{
   return Wrap(static_cast<int64>(config.portDelta) + GetLinkPortBase(config, kind));
}

uint16 ComputePingPort(const SimSystemConfig& config)
{
   return Wrap(static_cast<int64>(config.portDelta) + GetPingPortBase(config));
}

uint16 ComputeDiscoveryPort(const SimSystemConfig& config)
{
   return Wrap(static_cast<int64>(config.portDelta) + DISCOVERY_BASE_PORT);
}

uint32 GetDefaultSerialNumber(const SimSystemConfig& config)
{
   // The subtraction is done in int, so the cast wraps a port below the base: 1001 gives -37000,
   // then 28536, and serial number 29536.
   return 1000 + static_cast<uint16>(ComputeLinkPort(config, LinkKind::Automation) - AUTOMATION_BASE_PORT);
}

} // namespace simsystem
