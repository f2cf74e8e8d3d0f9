// The AVB streams a module type offers on each side, and the naming of the channels inside a stream.
#ifndef QORVCOMMON_DB_AVBENDPOINTS_H
#define QORVCOMMON_DB_AVBENDPOINTS_H

#include "corvid/support/Void.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/String.h"

namespace qorvcommon
{

/** Stream name -> number of channels, in the order the module lists them. sinks non-zero asks for the streams
 *  the module receives, zero for those it sends. Types without streams give an empty table. */
corvid::Hashtable<corvid::String, corvid::uint32> GetAVBEndpointInfoForModuleType(corvid::uint32 moduleType,
                                                                                  corvid::uint32 sinks);

/** The next free channel name of a stream ("Audio Input Stream 9-16" -> "Audio Input Channel 9", "Input A-H" ->
 *  "Input A"), counting on past the names already in usedNames. The name is added to usedNames; the result
 *  points at the stored key (valid until the set next changes), or is null when the set could not take it or
 *  the letters ran out. */
const corvid::String* GetNextChannelNameFromStreamName(const corvid::String& streamName,
                                                       corvid::Hashtable<corvid::String, corvid::Void>& usedNames);

} // namespace qorvcommon

#endif
