// What the parts of the packet writer share (not for users of the writer).
#ifndef QORVCOMMON_OSC_OSCPACKETWRITERSUPPORT_H
#define QORVCOMMON_OSC_OSCPACKETWRITERSUPPORT_H

#include "qorvcommon/osc/OSCPacketWriter.h"

namespace qorvcommon
{

/** numBytes raised to the next multiple of 4. */
constexpr corvid::int64 OSCPaddedSize(corvid::int64 numBytes)
{
   return (numBytes + 3) & ~static_cast<corvid::int64>(3);
}

/** Sets OSC_errorMessage and returns the code. */
corvid::int32 OSCFail(corvid::int32 code, const char* text);

/** Whether numBytes more bytes fit. */
bool OSCHasRoom(const OSCbuf_struct& buf, corvid::int64 numBytes);

/** Checks an argument's tag against the type-tag string and moves past it; a refusal leaves the cursor. */
corvid::int32 OSCCheckArgumentTag(OSCbuf_struct& buf, char tag);

} // namespace qorvcommon

#endif
