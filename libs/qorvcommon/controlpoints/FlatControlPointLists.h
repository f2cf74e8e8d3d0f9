// The flat address list (a uint32 count, then sixteen bytes per address), its message field "a_n", and the flat
// value list, in which a run of values equal to the one before is written as repeat bytes.
#ifndef QORVCOMMON_CONTROLPOINTS_FLATCONTROLPOINTLISTS_H
#define QORVCOMMON_CONTROLPOINTS_FLATCONTROLPOINTLISTS_H

#include "corvid/message/Message.h"
#include "corvid/util/Queue.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"

namespace qorvcommon
{

class IControlPointAddressSet;
class IControlPointValueSet;

/** Message field of type 'RAWT' whose items each hold one flat address list. */
inline constexpr const char* ADDRESS_LIST_FIELD = "a_n";

/** Repeat byte: 0x80 | (r - 1) repeats the value decoded last r more times. */
inline constexpr corvid::uint8 VALUE_LIST_REPEAT_FLAG = 0x80;
inline constexpr corvid::uint32 MAX_REPEATS_PER_BYTE = 128;

/** Writes GetSize() and then that many addresses into room for 4 + 16 * GetSize() bytes. The iterator's error (a set
 *  too large) is returned before anything is written; B_LOGIC_ERROR when the set yields fewer addresses than its
 *  size says (no more than the size is ever written). */
corvid::status_t FlattenControlPointAddressesToBuffer(const IControlPointAddressSet& set, corvid::uint8* buffer);

/** Appends the addresses of one flat list. Fewer than 4 bytes append nothing; B_BAD_DATA, with nothing appended,
 *  when the bytes cannot hold the count; bytes after the last address are ignored. */
corvid::status_t UnflattenControlPointAddressesFromBuffer(corvid::Queue<ControlPointAddress>& queue,
                                                          const corvid::uint8* buffer, corvid::uint32 numBytes);

/** Adds the set's flat address list as a new item of the field "a_n". */
corvid::status_t AddControlPointAddressesToMessage(const IControlPointAddressSet& set, corvid::Message& message);

/** Appends the addresses of every "a_n" item, in order; the first error ends the reading. */
corvid::status_t GetControlPointAddressesFromMessage(corvid::Queue<ControlPointAddress>& queue,
                                                     const corvid::Message& message);

/** Bytes of the set's flat value list; exactly what FlattenControlPointValuesToBuffer() writes. A set that cannot
 *  count or iterate its values counts as an empty list (4 bytes). Saturates at 0xFFFFFFFF. */
corvid::uint32 GetFlattenedControlPointValuesSize(const IControlPointValueSet& set);

/** Writes the flat value list: the count of the values actually written, then each value or repeat byte. Returns
 *  the bytes written. */
corvid::uint32 FlattenControlPointValuesToBuffer(const IControlPointValueSet& set, corvid::uint8* buffer);

/** Appends the values of one flat value list. B_BAD_DATA when the entries do not add up to the count, and before
 *  growing the queue when the count is more than the bytes could stand for or more than
 *  MAX_ITERABLE_VALUE_SET_SIZE; otherwise the queue then holds the items the
 *  count asked for, those not decoded left unset. */
corvid::status_t UnflattenControlPointValuesFromBuffer(corvid::Queue<ControlPointValue>& queue,
                                                       const corvid::uint8* buffer, corvid::uint32 numBytes);

} // namespace qorvcommon

#endif
