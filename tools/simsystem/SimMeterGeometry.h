// The least of a meter geometry that the simulated system needs to send its streams: where stream n goes, which
// blocks each stream carries, and the packets themselves.
#ifndef SIMSYSTEM_SIMMETERGEOMETRY_H
#define SIMSYSTEM_SIMMETERGEOMETRY_H

#include "corvid/message/Message.h"
#include "corvid/util/ByteBuffer.h"
#include "corvid/util/IPAddress.h"
#include "corvid/util/Queue.h"
#include "qorvcommon/controlpoints/ControlPointAddress.h"

namespace simsystem
{

using namespace corvid;

/** Where one block of values travels: stream (group), packet role (page), first byte, count and width. */
struct SimMeterBlock
{
   /** Every address between these two corners travels in the block. */
   qorvcommon::ControlPointAddress first;
   qorvcommon::ControlPointAddress last;
   uint8 group = 0;
   uint8 page = 0;
   uint16 byteOffset = 0;
   uint16 numValues = 0;
   uint16 bytesPerValue = 0;
};

/** The header every meter packet starts with. */
struct SimMeterHeader
{
   bool compressed = false; // 'Z' when true, else 'G'
   uint32 systemID = 0;
   uint8 configID = 0;
   uint8 meterStreamID = 0;
   uint8 packetRoleID = 0;
   uint8 packetSetSize = 1;
   uint16 packetSeqNum = 0;
   uint16 period = 0;
   uint64 sysClock = 0;
};

inline constexpr uint32 METER_HEADER_SIZE = 22;
/** The stream that carries the system clock alone. */
inline constexpr uint8 CLOCK_STREAM = 255;

class SimMeterGeometry
{
public:
   SimMeterGeometry() = default;
   SimMeterGeometry(const IPAddressAndPort& target, int32 systemKey) : _target(target), _systemKey(systemKey) {}

   const IPAddressAndPort& GetTarget() const { return _target; }
   int32 GetSystemKey() const { return _systemKey; }
   Queue<SimMeterBlock>& GetBlocks() { return _blocks; }
   const Queue<SimMeterBlock>& GetBlocks() const { return _blocks; }

   /** Stream n's base group address (without scope) and port: the target's low 64 bits plus n, wrapping within
    *  the low half, and ((target port + n) mod 45536) + 20000. Invalid address and port 0 for an invalid target. */
   IPAddressAndPort GetStreamLocation(uint8 stream) const;

   /** The geometry as the system publishes it: what-code 'mtgm', "mg_mt" the target ('IPaP'), "mg_sk" the
    *  system key, and per block one "mg_cps" box ('csi2', its two corners as an address list) and one "mg_mdl"
    *  location ('mtdl', 8 bytes). The first failing addition's status. */
   status_t SaveToArchive(Message& archive) const;

   /** The bytes a packet of that stream and role needs: the end of its furthest block, header included. */
   uint32 GetPacketSize(uint8 stream, uint8 role) const;

private:
   IPAddressAndPort _target;
   int32 _systemKey = 0;
   Queue<SimMeterBlock> _blocks;
};

/** Writes the 22 header bytes (little-endian fields). */
void WriteMeterHeader(const SimMeterHeader& header, uint8* out);

/** Reads them back; B_BAD_DATA for fewer than 22 bytes or a wrong encoding or magic byte. */
status_t ReadMeterHeader(const uint8* bytes, uint32 numBytes, SimMeterHeader& retHeader);

/** A whole packet: the header, then the payload as is ('G') or zlib-compressed ('Z'). Null on failure. */
ByteBufferRef BuildMeterPacket(const SimMeterHeader& header, const uint8* payload, uint32 numPayloadBytes);

} // namespace simsystem

#endif
