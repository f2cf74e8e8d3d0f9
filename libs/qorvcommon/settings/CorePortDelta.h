// Process-wide network switches that every port and multicast computation reads, and the protocol version.
#ifndef QORVCOMMON_SETTINGS_COREPORTDELTA_H
#define QORVCOMMON_SETTINGS_COREPORTDELTA_H

#include "corvid/support/CorvidSupport.h"

namespace qorvcommon
{

using namespace corvid;

/** Sets the signed offset added to every base port of the system (0 by default). Meant for start-up. */
void SetCorePortDelta(int16 delta);

/** The port delta, widened to int. */
int GetCorePortDelta();

/** While true, multicast groups are node-local (ff11) and only loopback interfaces are used. Meant for start-up. */
void SetForceAllMulticastToLocalNodeOnly(bool force);
bool IsForceAllMulticastToLocalNodeOnly();

/** The protocol version that this library speaks. */
uint16 GetLocalCoreProtocolVersion();

/** The nominal processor firmware release of an older protocol version (0 to 2), or null. */
const char* GetNominalFirmwareVersionForProtocolVersion(uint16 protocolVersion);

} // namespace qorvcommon

#endif
