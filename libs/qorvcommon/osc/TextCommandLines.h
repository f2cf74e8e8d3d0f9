// How a line of the text-command language is cut up: into commands at ';', carriage returns and line feeds (an
// escaped "\;" stays a literal ';'), and a command into words at runs of blanks, tabs and line breaks (a double
// quote opens a stretch in which blanks do not separate). Whatever reads command lines splits them this way.
#ifndef QORVCOMMON_OSC_TEXTCOMMANDLINES_H
#define QORVCOMMON_OSC_TEXTCOMMANDLINES_H

#include "corvid/util/Queue.h"
#include "corvid/util/String.h"

namespace qorvcommon
{

/** Stands in for an escaped semicolon while a line is split (the character with code 1). */
extern const char* const MUNGE_STR;

/** The commands of a line, in order; empty commands are left out. A line without ';', CR or LF is one command. */
corvid::Queue<corvid::String> GetTextCommandsFromLine(const corvid::String& line);

/** The words of one command, keyword first; quote characters stay part of their word. */
corvid::Queue<corvid::String> GetTextCommandWords(const corvid::String& command);

} // namespace qorvcommon

#endif
