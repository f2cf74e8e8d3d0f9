/*
 * Checks and parses the fixed 22-byte meter packet header and renders headers and received
 * datagrams as log text; the parser runs the validity check first, so its field reads stay inside
 * the datagram.
 */
#include "qorvcommon/mcast/UDPPacketHeaderInfo.h"

#include "corvid/support/ByteOrder.h"

namespace qorvcommon
{

String UDPPacketHeaderInfo::ToString() const
{
   char buf[256];
   snprintf(buf, sizeof(buf),
            "UDPPacketHeaderInfo:  systemID=%u configID=%u meterStreamID=%u packetRoleID=%u packetSetSize=%u "
            "packetSeqNum=%u period=%u sysClock=%llu",
            static_cast<unsigned>(systemID), static_cast<unsigned>(configID), static_cast<unsigned>(meterStreamID),
            static_cast<unsigned>(packetRoleID), static_cast<unsigned>(packetSetSize),
            static_cast<unsigned>(packetSeqNum), static_cast<unsigned>(period),
            static_cast<unsigned long long>(sysClock));
   return String(buf);
}

bool IsMeterPacketHeaderValid(const uint8* data, uint32 numBytes)
{
   // The null and length tests come first, since the && chain stops there before data[0] and
   // data[1] are read.
   return (data != nullptr) && (numBytes >= METER_PACKET_HEADER_SIZE) &&
          ((data[0] == METER_PACKET_ENCODING_COMPRESSED) || (data[0] == METER_PACKET_ENCODING_PLAIN)) &&
          (data[1] == METER_PACKET_MAGIC);
}

status_t ParseUDPPacketHeaderInfo(const uint8* data, uint32 numBytes, UDPPacketHeaderInfo& retInfo)
{
   if (!IsMeterPacketHeaderValid(data, numBytes)) return B_BAD_DATA;
   retInfo.systemID = LoadLittleEndian<uint32>(data + 2);
   retInfo.configID = data[6];
   retInfo.meterStreamID = data[7];
   retInfo.packetRoleID = data[8];
   retInfo.packetSetSize = data[9];
   retInfo.packetSeqNum = LoadLittleEndian<uint16>(data + 10);
   retInfo.period = LoadLittleEndian<uint16>(data + 12);
   // The last field ends at byte 14 + 8 = 22, just the length that the check above has ensured.
   retInfo.sysClock = LoadLittleEndian<uint64>(data + 14);
   return B_NO_ERROR;
}

String ReceivedMeterData::ToString() const
{
   // A record with no buffer prints 666 as its byte count, since there is no buffer to ask.
   const ByteBuffer* buf = data();
   return String("ReceivedMeterData:  fromIP=[%1] numBytes=%2 header=%3 expTime=%4")
       .Arg(fromIP.ToString(true, true))
       .Arg(buf ? buf->GetNumBytes() : static_cast<uint32>(666))
       .Arg(header.ToString())
       .Arg(static_cast<unsigned long long>(expTime));
}

} // namespace qorvcommon
