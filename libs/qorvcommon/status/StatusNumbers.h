// How status values are read as numbers: the one rule that the evaluation of a key and the text shown for it share.
#ifndef QORVCOMMON_STATUS_STATUSNUMBERS_H
#define QORVCOMMON_STATUS_STATUSNUMBERS_H

#include "corvid/support/CorvidSupport.h"

namespace qorvcommon
{

/** The decimal 64-bit reading of a status value: white space skipped, one optional sign ('+' or '-'), then decimal
 *  digits up to the first other character; 0 without digits. Saturates at the int64 range. */
corvid::int64 ParseStatusInt64(const char* text);

/** The leading decimal digits of a status value as an unsigned 32-bit number (a count such as "xps"), saturating at
 *  4294967295 (all bits set); 0 without digits. */
corvid::uint32 ParseStatusUint32(const char* text);

} // namespace qorvcommon

#endif
