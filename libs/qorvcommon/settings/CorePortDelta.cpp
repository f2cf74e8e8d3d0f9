/*
 * Keeps two process-wide network switches in atomics and maps older protocol versions to firmware
 * text. The relaxed order makes each switch readable from another thread but orders no other data
 * around it.
 */
#include "qorvcommon/settings/CorePortDelta.h"

#include <atomic>

namespace qorvcommon
{

namespace
{
// Atomics of trivial type: constant-initialised, so they are valid while static objects are still being built.
std::atomic<int16> _corePortDelta{0};
std::atomic<bool> _forceAllMulticastToLocalNodeOnly{false};

const char* const _protocolVersionFirmwareDescriptions[] = {"2.3.0", "2.3.1", "2.3.3"};
} // namespace

void SetCorePortDelta(int16 delta)
{
   _corePortDelta.store(delta, std::memory_order_relaxed);
}

int GetCorePortDelta()
{
   return _corePortDelta.load(std::memory_order_relaxed);
}

void SetForceAllMulticastToLocalNodeOnly(bool force)
{
   _forceAllMulticastToLocalNodeOnly.store(force, std::memory_order_relaxed);
}

bool IsForceAllMulticastToLocalNodeOnly()
{
   return _forceAllMulticastToLocalNodeOnly.load(std::memory_order_relaxed);
}

uint16 GetLocalCoreProtocolVersion()
{
   return 3;
}

const char* GetNominalFirmwareVersionForProtocolVersion(uint16 protocolVersion)
{
   // The bound comes from the table's size, so 2 gives "2.3.3", while 3, the local protocol
   // version, already gives null and callers must test for it.
   return (protocolVersion < CORVID_ARRAYITEMS(_protocolVersionFirmwareDescriptions))
              ? _protocolVersionFirmwareDescriptions[protocolVersion]
              : nullptr;
}

} // namespace qorvcommon
