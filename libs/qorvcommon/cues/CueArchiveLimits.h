// Bounds on what a cue archive from outside may cost once it is read: how far a deflated subcue or deck archive may
// inflate, and how far the packed simple entries of a subcue read in compact form may grow.
#ifndef QORVCOMMON_CUES_CUEARCHIVELIMITS_H
#define QORVCOMMON_CUES_CUEARCHIVELIMITS_H

#include "corvid/iogateway/MessageIOGateway.h"

namespace qorvcommon
{

/** The most bytes that a deflated subcue or deck archive may inflate to: four times the largest frame body that a
 *  link accepts, since an archive reaches us inside one frame. A block that states more is refused before anything
 *  is inflated (B_INFLATED_SIZE_OVER_LIMIT), so a small deflated bomb costs neither memory nor time. */
inline constexpr corvid::uint32 MAX_INFLATED_CUE_ARCHIVE_SIZE =
    4 * corvid::MESSAGE_IO_GATEWAY_DEFAULT_MAX_INCOMING_BODY_SIZE;

/** The most bytes of packed simple entries that one subcue read in compact form may hold: the largest frame body a
 *  link accepts, room for about a million packed addresses. Packing writes every box of an entry's address set,
 *  which for a set of a few scattered indices per slot is thousands of times its archived form; an entry that
 *  would pass this stays a full entry, whose cost is that of its archive. */
inline constexpr corvid::uint32 MAX_PACKED_TRIVIAL_ENTRY_BYTES =
    corvid::MESSAGE_IO_GATEWAY_DEFAULT_MAX_INCOMING_BODY_SIZE;

} // namespace qorvcommon

#endif
