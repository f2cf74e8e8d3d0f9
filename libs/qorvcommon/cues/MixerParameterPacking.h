// The scratch storage of one compact read of a mixer-parameter subcue: the stream being built and the buffers that
// are reused for every packed entry. Included by the subcue's sources only.
#ifndef QORVCOMMON_CUES_MIXERPARAMETERPACKING_H
#define QORVCOMMON_CUES_MIXERPARAMETERPACKING_H

#include "qorvcommon/cues/MixerParameterSubcueData.h"

namespace qorvcommon
{

/** Most range blocks and single addresses one packed record can hold. */
inline constexpr corvid::uint32 MAX_PACKED_RANGE_BLOCKS = 63;
inline constexpr corvid::uint32 MAX_PACKED_SINGLE_ADDRESSES = 65535;

/** Value codes of a packed record's header. */
enum : corvid::uint8
{
   PACKED_VALUE_NONE = 0,
   PACKED_VALUE_TRUE = 1,
   PACKED_VALUE_FLOAT = 2,
   PACKED_VALUE_INT32 = 3,
   PACKED_VALUE_STRING = 4,
   PACKED_VALUE_POINT = 5,
   PACKED_VALUE_UNUSED = 6,
   PACKED_VALUE_FALSE = 7,
};

struct MixerParameterSubcueData::PackingScratch
{
   corvid::ByteBufferRef stream;  // the records packed so far; null until the first one
   corvid::ByteBuffer valueBytes; // header, value, times and single addresses of the record being packed
   corvid::ByteBuffer blockBytes; // its range blocks
   corvid::Queue<BlockAddressSet> boxes;
   corvid::uint32 budget = 0; // the most bytes the stream may reach (GetPackedTrivialEntryBudget of the archive)
};

} // namespace qorvcommon

#endif
