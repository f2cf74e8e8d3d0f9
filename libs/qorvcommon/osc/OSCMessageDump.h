// The multi-line, human-readable dump of an OSC packet used in logs and by command subcues.
#ifndef QORVCOMMON_OSC_OSCMESSAGEDUMP_H
#define QORVCOMMON_OSC_OSCMESSAGEDUMP_H

#include "corvid/util/String.h"

namespace qorvcommon
{

/** Text shown in place of a dump whose data is malformed. */
extern const char* const OSC_DUMP_PARSE_ERROR_TEXT;

/** A bundle as "Begin OSC Bundle" and its elements indented by 3 more; a message as its address, its type tags and
 *  one line per argument; every line indented by indent spaces. Malformed data (an item past the end, nesting
 *  value lists nested deeper than MAX_OSC_NESTING_DEPTH, bundles deeper than OSC_MAX_BUNDLE_NESTING) gives "(Error
 * Parsing OSC Data)". Empty for no bytes. */
corvid::String GetHumanReadableTextForOSCMessage(const corvid::uint8* data, corvid::uint32 numBytes,
                                                 corvid::uint32 indent);

} // namespace qorvcommon

#endif
