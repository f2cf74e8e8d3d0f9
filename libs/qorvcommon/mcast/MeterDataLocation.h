// Where one block of meter values travels: the stream, the packet role, the first byte within such a packet and
// the number and width of the values. Its 8-byte flat form travels in geometry archives under 'mtdl'.
#ifndef QORVCOMMON_MCAST_METERDATALOCATION_H
#define QORVCOMMON_MCAST_METERDATALOCATION_H

#include "corvid/util/String.h"

namespace qorvcommon
{

using namespace corvid;

/** Type code of a flat MeterDataLocation in a message ('mtdl'). */
inline constexpr uint32 METER_DATA_LOCATION_TYPE_CODE = 0x6D74646C;

class MeterDataLocation
{
public:
   MeterDataLocation() = default;
   MeterDataLocation(uint8 group_, uint8 page_, uint16 byteOffset_, uint16 numValues_, uint16 bytesPerValue_)
       : group(group_), page(page_), byteOffset(byteOffset_), numValues(numValues_), bytesPerValue(bytesPerValue_)
   {
   }

   bool operator==(const MeterDataLocation& rhs) const
   {
      return (group == rhs.group) && (page == rhs.page) && (byteOffset == rhs.byteOffset) &&
             (numValues == rhs.numValues) && (bytesPerValue == rhs.bytesPerValue);
   }
   bool operator!=(const MeterDataLocation& rhs) const { return !(*this == rhs); }

   static constexpr uint32 FlattenedSize() { return 8; }

   /** Writes the 8 bytes: group, page, then byteOffset, numValues, bytesPerValue little-endian. */
   void Flatten(uint8* buffer) const;

   /** Reads the first 8 bytes; B_BAD_DATA (and nothing changed) when fewer are offered. */
   status_t Unflatten(const uint8* buffer, uint32 numBytes);

   String ToString() const;

   uint8 group = 0;          ///< the stream (multicast group) number
   uint8 page = 0;           ///< the packet role of the packets that carry the block
   uint16 byteOffset = 0;    ///< first value's byte, counted from the packet's first header byte
   uint16 numValues = 0;     ///< values in the block
   uint16 bytesPerValue = 0; ///< width of one value
};

} // namespace qorvcommon

#endif
