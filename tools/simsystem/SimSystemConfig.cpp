#include "simsystem/SimSystemConfig.h"

namespace simsystem
{

static uint16 Wrap(int64 port)
{
   return static_cast<uint16>(static_cast<uint64>(port) & 0xFFFF);
}

uint16 ComputeLinkPort(const SimSystemConfig& config, LinkKind kind)
{
   const uint32 key = config.portKey;
   const int64 offset = ((key & 0xFF) != 0) ? 25500 : (((key >> 16) & 0xFF) * 100);
   const uint16 base = (kind == LinkKind::Automation) ? AUTOMATION_BASE_PORT : CONTROL_POINT_BASE_PORT;
   return Wrap(config.portDelta + base + offset);
}

uint16 ComputePingPort(const SimSystemConfig& config)
{
   const uint32 key = config.portKey;
   const int64 offset = ((key & 0xFF) != 0) ? 62500 : (PING_BASE_PORT + ((key >> 24) & 0xFF) * 100);
   return Wrap(config.portDelta + offset);
}

uint16 ComputeDiscoveryPort(const SimSystemConfig& config)
{
   return Wrap(config.portDelta + DISCOVERY_BASE_PORT);
}

} // namespace simsystem
