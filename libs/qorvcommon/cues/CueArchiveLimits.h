// Bounds on what a cue archive from outside may cost once it is read: how far a deflated subcue or deck archive may
// inflate, what reading the inflated message may cost, and how far the packed simple entries of a subcue read in
// compact form may grow. The library's writers of deflated cue archives hold to the same bounds (DeflateCueArchive),
// so that what it writes it reads back.
#ifndef QORVCOMMON_CUES_CUEARCHIVELIMITS_H
#define QORVCOMMON_CUES_CUEARCHIVELIMITS_H

#include "corvid/iogateway/MessageIOGateway.h"
#include "corvid/zlib/ZLibMessageFunctions.h"

namespace qorvcommon
{

/** The most bytes that a deflated subcue or deck archive may inflate to: what the largest frame body that a link
 *  accepts carries at the ratio mixer-parameter archives deflate at (about 16:1; a subcue of 144 000 single-address
 *  entries is some 17 MB flat and 1.07 MB deflated), since an archive reaches us inside one frame. A block that
 *  states more is refused before anything is inflated (B_INFLATED_SIZE_OVER_LIMIT), so a small deflated bomb costs
 *  neither memory nor time. */
inline constexpr corvid::uint32 MAX_INFLATED_CUE_ARCHIVE_SIZE =
    16 * corvid::MESSAGE_IO_GATEWAY_DEFAULT_MAX_INCOMING_BODY_SIZE;

/** What reading an inflated cue archive may cost (MessageReadBudget): one unit per CUE_ARCHIVE_BYTES_PER_READ_UNIT
 *  bytes of its flat form, at least MIN_CUE_ARCHIVE_READ_UNITS, and at most MAX_CUE_ARCHIVE_FIELDS_PER_MESSAGE fields
 *  in any one message. The library's archives take a unit per 8.3 bytes or more (measured: a mixer-parameter entry
 *  16, a command entry 8.3 to 10, a deck entry 9 to 11), and their messages hold a few dozen fields; content made of
 *  empty raw items takes one per 4 bytes, and reading it would cost some 17 times its size, over 2 GB at
 *  MAX_INFLATED_CUE_ARCHIVE_SIZE. Within the budget a read of that size costs at most what a mixer-parameter archive
 *  of real entries of that size (a million entries) costs to read: about 1.2 GB under the sanitizers, and 3 to 6 s
 *  in an optimised build. */
inline constexpr corvid::uint32 CUE_ARCHIVE_BYTES_PER_READ_UNIT = 8;
inline constexpr corvid::uint32 MIN_CUE_ARCHIVE_READ_UNITS = 64 * 1024;
inline constexpr corvid::uint32 MAX_CUE_ARCHIVE_FIELDS_PER_MESSAGE = 4096;

inline constexpr corvid::InflatedMessageLimits CUE_ARCHIVE_LIMITS{
    MAX_INFLATED_CUE_ARCHIVE_SIZE, CUE_ARCHIVE_BYTES_PER_READ_UNIT, MIN_CUE_ARCHIVE_READ_UNITS,
    MAX_CUE_ARCHIVE_FIELDS_PER_MESSAGE};

/** A subcue, deck or auto-select archive as read from outside: inflated within CUE_ARCHIVE_LIMITS when it is
 *  deflated, else itself (corvid::InflateMessage). */
inline corvid::status_t InflateCueArchive(const corvid::MessageRef& archive, corvid::MessageRef& retArchive)
{
   return corvid::InflateMessage(archive, CUE_ARCHIVE_LIMITS, retArchive);
}

/** The deflated form of a subcue, deck or auto-select archive, to be stored or sent; refused, before anything is
 *  deflated, when a reader would refuse it: B_INFLATED_SIZE_OVER_LIMIT or B_MESSAGE_READ_OVER_BUDGET
 *  (corvid::DeflateMessage with CUE_ARCHIVE_LIMITS). retDeflated is only set on success. */
inline corvid::status_t DeflateCueArchive(const corvid::MessageRef& archive, int compressionLevel,
                                          corvid::MessageRef& retDeflated)
{
   return corvid::DeflateMessage(archive, compressionLevel, CUE_ARCHIVE_LIMITS, retDeflated);
}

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
