// What a simulated processor system is: its name, units, ports, interface and meter streams.
#ifndef SIMSYSTEM_SIMSYSTEMCONFIG_H
#define SIMSYSTEM_SIMSYSTEMCONFIG_H

#include "corvid/util/IPAddress.h"
#include "corvid/util/Queue.h"
#include "corvid/util/String.h"

namespace simsystem
{

using namespace corvid;

/** Base ports that the port delta and the banks of the port key move. */
inline constexpr uint16 DISCOVERY_BASE_PORT = 36000;
inline constexpr uint16 AUTOMATION_BASE_PORT = 38001;
inline constexpr uint16 CONTROL_POINT_BASE_PORT = 38002;
inline constexpr uint16 PING_BASE_PORT = 37000;

/** Which of the two TCP links a session serves. */
enum class LinkKind : uint8
{
   Automation = 0,
   ControlPoints = 1,
};

struct SimSystemConfig
{
   /** Added to every base port, as the port delta of the clients. */
   int32 portDelta = 0;
   String systemName = "SimSystem";
   /** One discovery reply per unit; none given: one unit of GetDefaultSerialNumber(). */
   Queue<uint32> serialNumbers;
   /** Bits 24-31 the UDP bank, 16-23 the TCP bank, 0-7 non-zero: bank 255 everywhere. */
   uint32 portKey = 0;
   /** On: replies to a by-name query carry no "portkey", as older systems answer (bank 0 then). */
   bool omitNameReplyPortKey = false;
   String moduleName = "SimModule";
   int32 moduleType = 1;
   /** Interface on which the multicast groups are joined and the meters sent; 0: every suitable one. */
   uint32 interfaceIndex = 0;
   /** Listen for the two links only on this address; invalid: on every address. */
   IPAddress listenAddress = invalidIP;

   /** A link whose client reads slower than the system writes holds at most this many messages waiting; the
    *  newer ones are dropped, so that a stalled client cannot make the system grow without bound. */
   uint32 maxQueuedMessagesPerLink = 20000;

   /** Meter streams: none when meterStreams is 0. */
   uint8 meterStreams = 1;
   uint8 valuesPerStream = 16;
   uint64 meterPeriodMicros = 20000;
   int32 systemKey = 0x51;
   /** Base of the stream groups (without scope prefix) and the base port of the streams. */
   IPAddress meterBaseAddress = IPAddress(0x00000000beef0000ULL, 0);
   uint16 meterBasePort = 38000;
   /** Sends the data packets compressed ('Z') instead of plain ('G'). */
   bool compressMeters = false;
   /** Sends the clock stream (255) beside the data streams. */
   bool clockStream = true;
   /** Serves the small show (channel names, two maps, a trajectory on channel 1); off: an empty system. */
   bool smallShow = true;
   /** With the show: channel 1's trajectory plays from the start, as if a client had pressed play. */
   bool playShow = false;
};

/** A port before the delta: the base plus the bank offset, which is 25500 for a port key with bits 0-7 set, else
 *  100 times the bank in bits 16-23 (TCP) or 24-31 (UDP); the ping-checker's base is 62500 for the former. */
int32 GetLinkPortBase(const SimSystemConfig& config, LinkKind kind);
int32 GetPingPortBase(const SimSystemConfig& config);

/** (delta + base with its bank offset) modulo 65536, as the clients compute it. */
uint16 ComputeLinkPort(const SimSystemConfig& config, LinkKind kind);
uint16 ComputePingPort(const SimSystemConfig& config);
uint16 ComputeDiscoveryPort(const SimSystemConfig& config);

/** The serial number of a system given none: 1000, plus how far the port delta and key move its automation link's
 *  port (modulo 65536). Two systems on one host never share that port, so each has a serial number of its own and
 *  clients list them apart (systems that answer from one address with one serial number are one to them). */
uint32 GetDefaultSerialNumber(const SimSystemConfig& config);

} // namespace simsystem

#endif
