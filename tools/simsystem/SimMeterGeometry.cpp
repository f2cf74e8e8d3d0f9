/*
 * Turns the meter layout into stream addresses, an archive message and packets. The target address
 * and port are shifted by the stream number, and the blocks decide how long each packet must be.
 * Numbers in the packet header and the archived block locations are little-endian and are put
 * together byte by byte, so the byte order of the host does not matter. WriteMeterHeader() and
 * ReadMeterHeader() share one set of offsets and have to be changed together.
 */
#include "simsystem/SimMeterGeometry.h"

#include <zlib.h>

#include "qorvcommon/sets/ListAddressSet.h"

#include <cstring>
#include <vector>

namespace simsystem
{

static void Put16(uint8* p, uint16 v)
{
   // Low byte first: 0x1234 is stored as 0x34, 0x12.
   p[0] = static_cast<uint8>(v);
   p[1] = static_cast<uint8>(v >> 8);
}

static void Put32(uint8* p, uint32 v)
{
   for (int i = 0; i < 4; i++) p[i] = static_cast<uint8>(v >> (8 * i));
}

static void Put64(uint8* p, uint64 v)
{
   for (int i = 0; i < 8; i++) p[i] = static_cast<uint8>(v >> (8 * i));
}

IPAddressAndPort SimMeterGeometry::GetStreamLocation(uint8 stream) const
{
   const IPAddress& t = _target.GetIPAddress();
   // Without a full target there is nothing to shift, and the invalid address with port 0 tells
   // the caller so.
   if ((t == invalidIP) || (_target.GetPort() == 0)) return IPAddressAndPort(invalidIP, 0);
   const IPAddress ip(t.GetLowBits() + stream, t.GetHighBits(), t.GetInterfaceIndex());
   // The remainder keeps the port within 20000 to 65535: port 30000 with stream 5 gives 50005,
   // while port 50000 with stream 3 gives 50003 - 45536 + 20000 = 24467.
   const uint32 port = ((static_cast<uint32>(_target.GetPort()) + stream) % 45536) + 20000;
   return IPAddressAndPort(ip, static_cast<uint16>(port));
}

status_t SimMeterGeometry::SaveToArchive(Message& archive) const
{
   archive.what = 0x6D74676D; // 'mtgm'
   status_t first = archive.AddFlat("mg_mt", _target);
   // Holds on to the earliest error while the later fields are still added, so one return value
   // covers them all.
   auto keep = [&first](status_t ret)
   {
      if (first.IsOK()) first = ret;
   };
   keep(archive.AddInt32("mg_sk", _systemKey));
   for (uint32 i = 0; i < _blocks.GetNumItems(); i++)
   {
      const SimMeterBlock& b = _blocks[i];
      // The two data fields get one entry per block in the same order, and only that order ties a
      // block's addresses to its location. A block of a single address is stored with one corner
      // instead of two equal ones.
      const qorvcommon::ListAddressSet corners =
          (b.first == b.last) ? qorvcommon::ListAddressSet(b.first) : qorvcommon::ListAddressSet(b.first, b.last);
      std::vector<uint8> box(corners.FlattenedSize());
      corners.Flatten(box.data());
      keep(archive.AddData("mg_cps", 0x63736932 /* 'csi2' */, box.data(), static_cast<uint32>(box.size())));
      // Group 2, page 1 and offset 300 start the entry as 02 01 2C 01; the number of values and
      // their size fill the last four bytes.
      uint8 location[8] = {b.group, b.page};
      Put16(location + 2, b.byteOffset);
      Put16(location + 4, b.numValues);
      Put16(location + 6, b.bytesPerValue);
      keep(archive.AddData("mg_mdl", 0x6D74646C /* 'mtdl' */, location, sizeof(location)));
   }
   return first;
}

uint32 SimMeterGeometry::GetPacketSize(uint8 stream, uint8 role) const
{
   uint32 size = METER_HEADER_SIZE;
   for (uint32 i = 0; i < _blocks.GetNumItems(); i++)
   {
      const SimMeterBlock& b = _blocks[i];
      if ((b.group != stream) || (b.page != role)) continue;
      // Offsets count from the start of the packet, header included, so a block at 30 with 10
      // values of 2 bytes ends at 50. The farthest end wins, and the result is never below the
      // header size, so callers can subtract that to get the payload size.
      const uint32 end = static_cast<uint32>(b.byteOffset) + static_cast<uint32>(b.numValues) * b.bytesPerValue;
      if (end > size) size = end;
   }
   return size;
}

static uint64 Get(const uint8* p, int numBytes)
{
   uint64 v = 0;
   // Goes from the highest byte down: 0x34, 0x12 gives 0x12 and then 0x1234.
   for (int i = numBytes - 1; i >= 0; i--) v = (v << 8) | p[i];
   return v;
}

void WriteMeterHeader(const SimMeterHeader& h, uint8* out)
{
   // The first byte tells the reader whether the payload is compressed; the header itself never
   // is. The fields fill bytes 0 to 21, and out must have room for them.
   out[0] = h.compressed ? 'Z' : 'G';
   out[1] = 'M';
   Put32(out + 2, h.systemID);
   out[6] = h.configID;
   out[7] = h.meterStreamID;
   out[8] = h.packetRoleID;
   out[9] = h.packetSetSize;
   Put16(out + 10, h.packetSeqNum);
   Put16(out + 12, h.period);
   Put64(out + 14, h.sysClock);
}

status_t ReadMeterHeader(const uint8* bytes, uint32 numBytes, SimMeterHeader& h)
{
   // Checked before anything is stored, so h keeps its old values on B_BAD_DATA.
   if ((numBytes < METER_HEADER_SIZE) || ((bytes[0] != 'Z') && (bytes[0] != 'G')) || (bytes[1] != 'M'))
      return B_BAD_DATA;
   h.compressed = (bytes[0] == 'Z');
   h.systemID = static_cast<uint32>(Get(bytes + 2, 4));
   h.configID = bytes[6];
   h.meterStreamID = bytes[7];
   h.packetRoleID = bytes[8];
   h.packetSetSize = bytes[9];
   h.packetSeqNum = static_cast<uint16>(Get(bytes + 10, 2));
   h.period = static_cast<uint16>(Get(bytes + 12, 2));
   h.sysClock = Get(bytes + 14, 8);
   return B_NO_ERROR;
}

ByteBufferRef BuildMeterPacket(const SimMeterHeader& header, const uint8* payload, uint32 numPayloadBytes)
{
   if (!header.compressed)
   {
      ByteBufferRef out = GetByteBufferFromPool(METER_HEADER_SIZE + numPayloadBytes);
      if (out() == nullptr) return out;
      WriteMeterHeader(header, out()->GetBuffer());
      // The clock stream comes with a null payload of length 0, and memcpy must not be given a
      // null pointer even then.
      if (numPayloadBytes > 0) memcpy(out()->GetBuffer() + METER_HEADER_SIZE, payload, numPayloadBytes);
      return out;
   }
   // zlib needs room for its worst case and then puts the real length into compressedSize. The
   // buffer is cut to that length below, so no unused bytes are sent.
   uLongf compressedSize = compressBound(numPayloadBytes);
   ByteBufferRef out = GetByteBufferFromPool(METER_HEADER_SIZE + static_cast<uint32>(compressedSize));
   if (out() == nullptr) return out;
   if (compress(out()->GetBuffer() + METER_HEADER_SIZE, &compressedSize, payload, numPayloadBytes) != Z_OK)
      return ByteBufferRef();
   WriteMeterHeader(header, out()->GetBuffer());
   if (out()->SetNumBytes(METER_HEADER_SIZE + static_cast<uint32>(compressedSize), true).IsError())
      return ByteBufferRef();
   return out;
}

} // namespace simsystem
