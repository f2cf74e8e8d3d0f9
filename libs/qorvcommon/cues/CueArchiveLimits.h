// Bounds on what a cue archive from outside may cost once it is read: how far a deflated subcue or deck archive may
// inflate, and how far the packed simple entries of a subcue read in compact form may grow.
#ifndef QORVCOMMON_CUES_CUEARCHIVELIMITS_H
#define QORVCOMMON_CUES_CUEARCHIVELIMITS_H

#include "corvid/iogateway/MessageIOGateway.h"

namespace qorvcommon
{

/** The most bytes that a deflated subcue or deck archive may inflate to: twice the largest frame body that a link
 *  accepts, since an archive reaches us inside one frame. A block that states more is refused before anything is
 *  inflated (B_INFLATED_SIZE_OVER_LIMIT), so a small deflated bomb costs neither memory nor time. What is inflated is
 *  then read as a message, which takes up to about 17 times its flat size (a field of empty raw items, measured):
 *  a value within this limit costs at most a few hundred MB, twice what a plain frame may cost. */
inline constexpr corvid::uint32 MAX_INFLATED_CUE_ARCHIVE_SIZE =
    2 * corvid::MESSAGE_IO_GATEWAY_DEFAULT_MAX_INCOMING_BODY_SIZE;

/** How many bytes of packed simple entries a subcue read in compact form may hold for each byte of its archive's flat
 *  form, from the first MIN_PACKED_TRIVIAL_ENTRY_BYTES on, and at most MAX_PACKED_TRIVIAL_ENTRY_BYTES in all. Packing
 *  writes every box of an entry's address set: a few addresses in a few hundred archived bytes in real content, but
 *  thousands of times that for a set of a few scattered indices in each slot. An entry that would pass the budget
 *  stays a full entry, whose cost is that of its archive. */
inline constexpr corvid::uint32 PACKED_TRIVIAL_ENTRY_BYTES_PER_ARCHIVE_BYTE = 4;
inline constexpr corvid::uint32 MIN_PACKED_TRIVIAL_ENTRY_BYTES = 64 * 1024;
inline constexpr corvid::uint32 MAX_PACKED_TRIVIAL_ENTRY_BYTES =
    corvid::MESSAGE_IO_GATEWAY_DEFAULT_MAX_INCOMING_BODY_SIZE;

/** The packing budget of an archive of the given flat size. */
inline corvid::uint32 GetPackedTrivialEntryBudget(corvid::uint32 archiveBytes)
{
   const corvid::uint64 budget =
       static_cast<corvid::uint64>(archiveBytes) * PACKED_TRIVIAL_ENTRY_BYTES_PER_ARCHIVE_BYTE;
   if (budget < MIN_PACKED_TRIVIAL_ENTRY_BYTES) return MIN_PACKED_TRIVIAL_ENTRY_BYTES;
   return (budget > MAX_PACKED_TRIVIAL_ENTRY_BYTES) ? MAX_PACKED_TRIVIAL_ENTRY_BYTES
                                                    : static_cast<corvid::uint32>(budget);
}

} // namespace qorvcommon

#endif
