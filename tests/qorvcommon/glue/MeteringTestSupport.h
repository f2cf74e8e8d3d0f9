// Meter datagrams for the tests of the connection's metering side.
#ifndef TESTS_QORVCOMMON_GLUE_METERINGTESTSUPPORT_H
#define TESTS_QORVCOMMON_GLUE_METERINGTESTSUPPORT_H

#include <vector>

#include "corvid/support/ByteOrder.h"
#include "corvid/util/ByteBuffer.h"

namespace metering_test
{

using namespace corvid;

inline constexpr uint32 TEST_SYSTEM_KEY = 0x51;

/** Header fields of a test datagram. */
struct Datagram
{
   uint32 systemID = TEST_SYSTEM_KEY;
   uint8 stream = 1;
   uint8 role = 3;
   uint8 configID = 0;
   uint8 setSize = 1;
   uint16 seq = 1;
   uint64 sysClock = 1000;
   uint32 payloadBytes = 4;
};

/** The 22-byte plain header, then payloadBytes counting up from the sequence number's low byte. */
inline std::vector<uint8> MakeDatagramBytes(const Datagram& d)
{
   std::vector<uint8> ret(22 + d.payloadBytes);
   ret[0] = 'G';
   ret[1] = 'M';
   StoreLittleEndian<uint32>(&ret[2], d.systemID);
   ret[6] = d.configID;
   ret[7] = d.stream;
   ret[8] = d.role;
   ret[9] = d.setSize;
   StoreLittleEndian<uint16>(&ret[10], d.seq);
   StoreLittleEndian<uint16>(&ret[12], 10);
   StoreLittleEndian<uint64>(&ret[14], d.sysClock);
   for (uint32 i = 0; i < d.payloadBytes; i++) ret[22 + i] = static_cast<uint8>(d.seq + i);
   return ret;
}

inline ConstByteBufferRef MakeDatagramBuffer(const Datagram& d)
{
   const std::vector<uint8> bytes = MakeDatagramBytes(d);
   return GetByteBufferFromPool(static_cast<uint32>(bytes.size()), bytes.data());
}

inline Datagram WithSeq(uint16 seq, uint8 role = 3)
{
   Datagram d;
   d.seq = seq;
   d.role = role;
   return d;
}

} // namespace metering_test

#endif
