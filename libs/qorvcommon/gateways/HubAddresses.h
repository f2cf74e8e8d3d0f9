// Addresses the hub itself uses: the system clock, the local pulse and the metering panic flag.
#ifndef QORVCOMMON_GATEWAYS_HUBADDRESSES_H
#define QORVCOMMON_GATEWAYS_HUBADDRESSES_H

#include "qorvcommon/controlpoints/ControlPointAddress.h"

namespace qorvcommon
{

inline constexpr corvid::int16 HUB_TOKEN_SYSTEM = static_cast<corvid::int16>(0x8009);
inline constexpr corvid::int16 HUB_TOKEN_TIMEBASE = static_cast<corvid::int16>(0x8034);
inline constexpr corvid::int16 HUB_TOKEN_PULSE = static_cast<corvid::int16>(0x80CD);
inline constexpr corvid::int16 HUB_TOKEN_METER = static_cast<corvid::int16>(0x801E);
inline constexpr corvid::int16 HUB_TOKEN_FAULT = static_cast<corvid::int16>(0x80C6);
inline constexpr corvid::int16 HUB_TOKEN_AVB = static_cast<corvid::int16>(0x8084);
inline constexpr corvid::int16 HUB_TOKEN_SOURCE = static_cast<corvid::int16>(0x8095);
inline constexpr corvid::int16 HUB_TOKEN_SINK = static_cast<corvid::int16>(0x8096);

/** [System, TimeBase]: the system clock in nanoseconds. */
inline constexpr ControlPointAddress SYSTEM_TIMEBASE_ADDRESS(HUB_TOKEN_SYSTEM, HUB_TOKEN_TIMEBASE);
/** [System, Pulse]: the hub's local pulse counter. */
inline constexpr ControlPointAddress SYSTEM_PULSE_ADDRESS(HUB_TOKEN_SYSTEM, HUB_TOKEN_PULSE);
/** [System, Meter, Fault]: where the metering gateway reports a panic. */
inline constexpr ControlPointAddress SYSTEM_METER_FAULT_ADDRESS(HUB_TOKEN_SYSTEM, HUB_TOKEN_METER, HUB_TOKEN_FAULT);

} // namespace qorvcommon

#endif
