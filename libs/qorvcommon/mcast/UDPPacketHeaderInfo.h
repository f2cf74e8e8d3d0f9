// The 22-byte header that starts every meter packet, its parser, and one received meter datagram as a producer
// hands it to a receiver.
//
// Packet layout (multi-byte fields little-endian): 0 encoding 'Z' (zlib payload) or 'G' (plain payload),
// 1 magic 'M', 2 systemID (4), 6 configID, 7 meterStreamID, 8 packetRoleID, 9 packetSetSize, 10 packetSeqNum (2),
// 12 period (2), 14 sysClock (8), 22 payload.
#ifndef QORVCOMMON_MCAST_UDPPACKETHEADERINFO_H
#define QORVCOMMON_MCAST_UDPPACKETHEADERINFO_H

#include "corvid/util/ByteBuffer.h"
#include "corvid/util/IPAddress.h"
#include "corvid/util/String.h"

namespace qorvcommon
{

using namespace corvid;

inline constexpr uint32 METER_PACKET_HEADER_SIZE = 22;
inline constexpr uint8 METER_PACKET_ENCODING_COMPRESSED = 'Z';
inline constexpr uint8 METER_PACKET_ENCODING_PLAIN = 'G';
inline constexpr uint8 METER_PACKET_MAGIC = 'M';

class UDPPacketHeaderInfo
{
public:
   /** The key that tells packets of one kind apart: setSize, role, config and stream, high byte first. */
   uint32 GetPacketKey() const
   {
      return (static_cast<uint32>(packetSetSize) << 24) | (static_cast<uint32>(packetRoleID) << 16) |
             (static_cast<uint32>(configID) << 8) | meterStreamID;
   }

   String ToString() const;

   uint32 systemID = 0;
   uint8 configID = 0;
   uint8 meterStreamID = 0;
   uint8 packetRoleID = 0;
   uint8 packetSetSize = 0;
   uint16 packetSeqNum = 0;
   uint16 period = 0;
   uint64 sysClock = 0;
};

/** True when the bytes start like a meter packet: at least 22 bytes, encoding 'Z' or 'G', magic 'M'. */
bool IsMeterPacketHeaderValid(const uint8* data, uint32 numBytes);

/** Fills retInfo from bytes 2 to 21; B_BAD_DATA (retInfo untouched) when the header is not valid as above. */
status_t ParseUDPPacketHeaderInfo(const uint8* data, uint32 numBytes, UDPPacketHeaderInfo& retInfo);

/** One received datagram: its source, its parsed header, the whole datagram as received (shared, not copied)
 *  and the time (GetRunTime64() microseconds) after which its kind counts as stale. */
class ReceivedMeterData
{
public:
   ReceivedMeterData() = default;
   ReceivedMeterData(const IPAddressAndPort& fromIP_, const UDPPacketHeaderInfo& header_,
                     const ConstByteBufferRef& data_, uint64 expTime_)
       : fromIP(fromIP_), header(header_), data(data_), expTime(expTime_)
   {
   }

   String ToString() const;

   IPAddressAndPort fromIP;
   UDPPacketHeaderInfo header;
   ConstByteBufferRef data;
   uint64 expTime = 0;
};

} // namespace qorvcommon

#endif
