// A line of the text-command language becomes one OSC packet: the line is cut into commands, each command into
// words, every word that begins with '$' is replaced by each value of its alias (all combinations, the earliest
// alias word varying slowest), every resulting command is written as one message, and several messages are joined
// into one bundle with the time tag 1 (immediately).
#ifndef QORVCOMMON_OSC_TEXTCOMMANDPACKETS_H
#define QORVCOMMON_OSC_TEXTCOMMANDPACKETS_H

#include "corvid/util/Queue.h"
#include "corvid/util/String.h"
#include "qorvcommon/osc/OSCPacketBuffer.h"

namespace qorvcommon
{

class AliasResolver;

/** Most commands one line may expand into: each takes at least 4 bytes of the line's bundle, whose header takes 16. */
inline constexpr corvid::uint32 MAX_TEXT_COMMANDS_PER_LINE = (OSC_PACKET_BUFFER_SIZE - 16) / 4;

/** The packet of the whole line (the message itself for a single command, else a bundle); null when any command
 *  fails, when nothing was produced, when the line expands into more than MAX_TEXT_COMMANDS_PER_LINE commands or
 *  when its bundle would not fit one packet buffer (the last two are logged). A wait or sleep command sets
 *  *optRetHasWait. */
corvid::ConstRef<OSCPacketBuffer>
GenerateOSCPacketForTextCommand(const corvid::String& line, const AliasResolver* optResolver, bool* optRetHasWait);

/** One command: its words are split and expanded as below, from word 0 on. */
corvid::status_t GenerateOSCPacketForTextCommandAux(const corvid::String& command, const AliasResolver* optResolver,
                                                    corvid::Queue<OSCPacketBufferRef>& packets, bool* optRetHasWait);

/** Expands the '$' words from firstWordToExpand on and appends one packet per expanded word list. */
corvid::status_t GenerateOSCPacketForTextCommandAux(const corvid::Queue<corvid::String>& words,
                                                    const AliasResolver* optResolver,
                                                    corvid::Queue<OSCPacketBufferRef>& packets,
                                                    corvid::uint32 firstWordToExpand, bool* optRetHasWait);

} // namespace qorvcommon

#endif
