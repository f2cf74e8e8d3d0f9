// The type codes that name every kind of address and value set in archives. Several kinds share a code; an archive
// is always read back as the kind that the factories make for its code.
#ifndef QORVCOMMON_CONTROLPOINTS_SETTYPECODES_H
#define QORVCOMMON_CONTROLPOINTS_SETTYPECODES_H

#include "corvid/support/CorvidSupport.h"

namespace qorvcommon
{

inline constexpr corvid::uint32 LIST_ADDRESS_SET_TYPE_CODE = 0x63736931;          // 'csi1'
inline constexpr corvid::uint32 BLOCK_ADDRESS_SET_TYPE_CODE = 0x63736932;         // 'csi2'
inline constexpr corvid::uint32 TABLE_ADDRESS_SET_TYPE_CODE = 0x63736933;         // 'csi3'
inline constexpr corvid::uint32 MULTI_ADDRESS_SET_TYPE_CODE = 0x63736934;         // 'csi4'
inline constexpr corvid::uint32 INDEXED_BLOCK_ADDRESS_SET_TYPE_CODE = 0x63736935; // 'csi5'
inline constexpr corvid::uint32 SINGLE_ADDRESS_SET_TYPE_CODE = 0x63736936;        // 'csi6'
inline constexpr corvid::uint32 FILTER_ADDRESS_SET_TYPE_CODE = 0x63736937;        // 'csi7'

inline constexpr corvid::uint32 LIST_VALUE_SET_TYPE_CODE = 0x63766931;   // 'cvi1'
inline constexpr corvid::uint32 TABLE_VALUE_SET_TYPE_CODE = 0x63766932;  // 'cvi2'
inline constexpr corvid::uint32 MULTI_VALUE_SET_TYPE_CODE = 0x63766933;  // 'cvi3'
inline constexpr corvid::uint32 SINGLE_VALUE_SET_TYPE_CODE = 0x63766934; // 'cvi4'
inline constexpr corvid::uint32 FILTER_VALUE_SET_TYPE_CODE = 0x63766935; // 'cvi5'
inline constexpr corvid::uint32 NEGATE_VALUE_SET_TYPE_CODE = 0x63766936; // 'cvi6'

/** Raw-data field of an archived address set, and of an archived value set. */
inline constexpr const char* ADDRESS_SET_ARCHIVE_FIELD = "cpas";
inline constexpr const char* VALUE_SET_ARCHIVE_FIELD = "cpvs";

} // namespace qorvcommon

#endif
