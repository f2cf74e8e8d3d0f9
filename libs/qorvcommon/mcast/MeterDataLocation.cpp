/*
 * Converts a meter block's location to and from eight bytes, one field at a time, so the flat form
 * does not depend on the host's byte order or struct padding.
 */
#include "qorvcommon/mcast/MeterDataLocation.h"

#include "corvid/support/ByteOrder.h"

namespace qorvcommon
{

void MeterDataLocation::Flatten(uint8* buffer) const
{
   buffer[0] = group;
   buffer[1] = page;
   // A byteOffset of 300 (0x012C) becomes the bytes 2C 01 at positions 2 and 3.
   StoreLittleEndian<uint16>(buffer + 2, byteOffset);
   StoreLittleEndian<uint16>(buffer + 4, numValues);
   StoreLittleEndian<uint16>(buffer + 6, bytesPerValue);
}

status_t MeterDataLocation::Unflatten(const uint8* buffer, uint32 numBytes)
{
   // Tested before the first assignment, so short input changes no field; bytes past the eighth
   // are ignored.
   if (numBytes < FlattenedSize()) return B_BAD_DATA;
   group = buffer[0];
   page = buffer[1];
   byteOffset = LoadLittleEndian<uint16>(buffer + 2);
   numValues = LoadLittleEndian<uint16>(buffer + 4);
   bytesPerValue = LoadLittleEndian<uint16>(buffer + 6);
   return B_NO_ERROR;
}

String MeterDataLocation::ToString() const
{
   return String("MeterDataLocation:  group=%1 page=%2 byteOffset=%3 numValues=%4 bytesPerValue=%5")
       .Arg(static_cast<uint32>(group))
       .Arg(static_cast<uint32>(page))
       .Arg(static_cast<uint32>(byteOffset))
       .Arg(static_cast<uint32>(numValues))
       .Arg(static_cast<uint32>(bytesPerValue));
}

} // namespace qorvcommon
