// Finds which cues and subcues a line of text commands recalls or updates, for the references table of stored
// content that holds commands (deck command tracks, on-complete commands).
#ifndef QORVCOMMON_OSC_TEXTCOMMANDREFERENCES_H
#define QORVCOMMON_OSC_TEXTCOMMANDREFERENCES_H

#include "corvid/util/Hashtable.h"
#include "corvid/util/Queue.h"
#include "corvid/util/String.h"

namespace qorvcommon
{

/** Adds under "cue" or "subcue" the number of every command of the line of the form "recall|update cue|subcue
 *  <number>" (any letter case), each number once. Other commands are ignored; B_OUT_OF_MEMORY only. */
corvid::status_t
AddTextCommandReferencesForString(const corvid::String& line,
                                  corvid::Hashtable<corvid::String, corvid::Queue<corvid::int32>>& references);

} // namespace qorvcommon

#endif
