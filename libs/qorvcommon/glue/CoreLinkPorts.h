// The port arithmetic of a system's port banks: the two TCP link ports, the UDP ping port, and the bank that a
// reached link port names.
#ifndef QORVCOMMON_GLUE_CORELINKPORTS_H
#define QORVCOMMON_GLUE_CORELINKPORTS_H

#include "corvid/support/CorvidSupport.h"

namespace qorvcommon
{

using namespace corvid;

inline constexpr uint16 CORE_AUTOMATION_LINK_BASE_PORT = 38001;
inline constexpr uint16 CORE_CONTROL_POINT_LINK_BASE_PORT = 38002;
inline constexpr uint16 CORE_PING_CHECKER_BASE_PORT = 37000;

/** The ping-checker key of a link whose name reply carried no "portkey". */
inline constexpr uint32 CORE_PORT_KEY_NONE = 0xFFFFFFFF;

/** (port delta + basePort + offset) mod 65536; offset 25500 when bits 0-7 of the key are set, else 100 times
 *  bits 16-23. */
uint16 ComputeCoreLinkPort(uint16 basePort, uint32 portKey);

/** (port delta + offset) mod 65536; offset 62500 when bits 0-7 of the key are set, else 37000 plus 100 times
 *  bits 24-31. */
uint16 ComputePingCheckerPort(uint32 portKey);

/** The port key that names the TCP bank of a reached link port: the low 8 bits of
 *  (port - delta - 38000) / 100, placed in bits 16-23. */
uint32 ComputePortKeyFromLinkPort(uint16 port);

} // namespace qorvcommon

#endif
