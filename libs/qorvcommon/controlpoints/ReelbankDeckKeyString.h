// Multitrack deck key strings: "template=typed value", the template an address written in numbers with the
// placeholders d, u, f, t and x.
#ifndef QORVCOMMON_CONTROLPOINTS_REELBANKDECKKEYSTRING_H
#define QORVCOMMON_CONTROLPOINTS_REELBANKDECKKEYSTRING_H

#include "qorvcommon/controlpoints/ControlPointValue.h"

namespace qorvcommon
{

/** Parses a key string: the template's placeholders are replaced (d by d, u by u, f by f, t by t, x by d * 512 + t),
 *  the address is read, moved one position right and given the token 5 in front; the value's first letter picks
 *  its kind (I int64, a address, b bool, f float, i int32, m and r messages, p point, s string; another letter
 *  leaves retValue unchanged). B_BAD_ARGUMENT without "=" or without a value text; the template's parse error is
 *  passed on. */
corvid::status_t ParseReelbankControlDeckKeyString(const corvid::String& keyString, ControlPointAddress& retAddress,
                                                   ControlPointValue& retValue, corvid::int32 u, corvid::int32 f,
                                                   corvid::int32 d, corvid::int32 t);

} // namespace qorvcommon

#endif
