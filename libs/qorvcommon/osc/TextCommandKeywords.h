// The per-command step of the text-command language: a command's option words ("bundletime=", "waittime=",
// "fadetime=", "NULL_IGNORE") are taken out, then its keyword picks the OSC message that is written for it (cue
// recalls, transport, logging, subscriptions, project storage, waits, scripts, modules, aliases, AVB connections,
// raw OSC messages and the value-setting commands).
#ifndef QORVCOMMON_OSC_TEXTCOMMANDKEYWORDS_H
#define QORVCOMMON_OSC_TEXTCOMMANDKEYWORDS_H

#include "corvid/util/Queue.h"
#include "corvid/util/String.h"
#include "qorvcommon/osc/OSCPacketBuffer.h"
#include "qorvcommon/osc/OSCPacketWriter.h"

namespace qorvcommon
{

/** Writes the message of one command (words, keyword first) into the writer, which is bound to the packet's data,
 *  and returns the packet with its size set; null when the command fails (unknown keyword, bad arguments, or a
 *  message that does not fit the packet). A wait or sleep command sets *optRetHasWait. */
OSCPacketBufferRef GenerateOSCPacketForTextCommandAuxAuxAux(OSCbuf_struct& writer, OSCPacketBufferRef& packet,
                                                            const corvid::Queue<corvid::String>& words,
                                                            bool* optRetHasWait);

/** The zero-based cue-list player named by the first word from firstIndex on that is not "on" or "player" (any
 *  case): its leading number minus 1 (0 for numbers below 1), or -1 when that word does not begin with a digit or
 *  there is none. */
corvid::int32 ParseOptionalCueListPlayerArgument(const corvid::Queue<corvid::String>& words, corvid::uint32 firstIndex);

/** The number of cue positions to move: word 1's leading number when it begins with '-' or a digit, else
 *  defaultAmount; negated when asked. */
corvid::int32 ParseOptionalMoveByArg(const corvid::Queue<corvid::String>& words, corvid::int32 defaultAmount,
                                     bool negate);

/** Writes "/log" with ",is": the level and the words from 1 on. */
corvid::status_t WriteLogOSC(OSCbuf_struct& writer, corvid::int32 level, const corvid::Queue<corvid::String>& words);

} // namespace qorvcommon

#endif
