// The status of a packet-writer result code for the text-command handlers: every writer call is checked, and any
// failure (most often a full packet) fails the command.
#ifndef QORVCOMMON_OSC_TEXTCOMMANDWRITESTATUS_H
#define QORVCOMMON_OSC_TEXTCOMMANDWRITESTATUS_H

#include "qorvcommon/osc/OSCPacketWriter.h"

namespace qorvcommon
{

/** A command's message did not fit its packet. */
inline constexpr corvid::status_t B_OSC_PACKET_FULL("OSC Packet Full");

/** A line expanded into more commands than one packet can carry. */
inline constexpr corvid::status_t B_TOO_MANY_TEXT_COMMANDS("Too Many Commands");

/** B_NO_ERROR for OSC_WRITE_OK, B_TYPE_MISMATCH for a type-tag mismatch, B_OSC_PACKET_FULL for no room, and
 *  B_BAD_ARGUMENT for the writer's other refusals. */
inline corvid::status_t OSCWriteStatus(corvid::int32 code)
{
   switch (code)
   {
   case OSC_WRITE_OK:
      return corvid::B_NO_ERROR;
   case OSC_ERROR_TYPE_TAG_MISMATCH:
      return corvid::B_TYPE_MISMATCH;
   case OSC_ERROR_BUFFER_OVERFLOW:
      return B_OSC_PACKET_FULL;
   default:
      return corvid::B_BAD_ARGUMENT;
   }
}

} // namespace qorvcommon

#endif
