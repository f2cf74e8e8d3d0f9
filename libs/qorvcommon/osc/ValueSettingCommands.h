// The value-setting commands of the text-command language ("set", "step", "inc", "dec" and their timed forms): the
// command names control points by the text of an address set and gives values as the user reads them; the value
// category of the first addressed control point picks the text normalizer that turns the typed text into values.
// The message carries the address text as typed, so the receiving system resolves the set itself.
#ifndef QORVCOMMON_OSC_VALUESETTINGCOMMANDS_H
#define QORVCOMMON_OSC_VALUESETTINGCOMMANDS_H

#include "corvid/util/Queue.h"
#include "corvid/util/String.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"
#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"
#include "qorvcommon/osc/OSCPacketWriter.h"

namespace qorvcommon
{

/** Modes of DoSetCommand. */
enum : corvid::int32
{
   SET_COMMAND_MODE_DECREASE = -1,
   SET_COMMAND_MODE_SET = 0,
   SET_COMMAND_MODE_INCREASE = 1,
   SET_COMMAND_MODE_STEP = 2,
};

/** The words from firstIndex on joined by single spaces, trimmed; empty when firstIndex is past the end. */
corvid::String ConcatArgs(const corvid::Queue<corvid::String>& words, corvid::uint32 firstIndex);

/** Appends the value that the normalizer reads from the text (also a value without kind when it cannot read it);
 *  increase and decrease keep a typed sign. B_OUT_OF_MEMORY when the append fails. */
corvid::status_t ParseValueIntoQueue(const corvid::String& text, const IControlPointValueNormalizer& normalizer,
                                     corvid::Queue<ControlPointValue>& values, corvid::int32 mode);

/** Writes one "/set", "/inc", "/dec" or "/step" message (with "wf" and the wait and fade times when either is above
 *  0) for the command's words into the writer. B_BAD_ARGUMENT without text or separator, the address parser's error,
 *  B_TYPE_MISMATCH for a category without a text normalizer, and the writer's failure (a full packet) as an error:
 *  no message is ever left with fewer arguments than its type tags promise. */
corvid::status_t DoSetCommand(const corvid::Queue<corvid::String>& words, OSCbuf_struct& writer,
                              corvid::float32 waitTime, corvid::float32 fadeTime, corvid::int32 mode);

} // namespace qorvcommon

#endif
