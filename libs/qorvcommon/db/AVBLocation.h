// AVB location strings ("entity.module.channel", or "external:entity." followed by a location) and the
// predicates that tell a channel's kind from its module type and location.
#ifndef QORVCOMMON_DB_AVBLOCATION_H
#define QORVCOMMON_DB_AVBLOCATION_H

#include "corvid/support/CorvidSupport.h"
#include "corvid/util/String.h"

namespace qorvcommon
{

/** Splits a location at every "." into entity, module and channel (fewer pieces fill from the channel end; pieces
 *  after the third are ignored). For "external:E.R" the entity is E and R gives the module and channel. A bare
 *  "external:" or one without a "." after it writes nothing. */
void ParseAVBLocationString(const corvid::String& location, corvid::String& entity, corvid::String& module,
                            corvid::String& channel);

/** Splits at every "." into entity and module; a single piece is the module. */
void ParseAVBEntityLocationString(const corvid::String& location, corvid::String& entity, corvid::String& module);

/** Parses a path that holds a "."; B_BAD_ARGUMENT, outputs untouched, for any other. */
corvid::status_t ParseAVBChannelPath(const corvid::String& path, corvid::String& entity, corvid::String& module,
                                     corvid::String& channel);

/** The parts joined with "." (empty parts left out, no doubled dots). */
corvid::String GetAVBLocationString(const corvid::String& entity, const corvid::String& module,
                                    const corvid::String& channel);
corvid::String GetAVBLocationString(const corvid::String& first, const corvid::String& second);
corvid::String GetAVBEffectiveModuleName(const corvid::String& entity, const corvid::String& module);

/** Whether the location's channel, without its trailing number and trimmed, is exactly name. */
bool HasChannelNamePrefix(const corvid::String& location, const char* name);

bool IsInputSplitSource(corvid::uint32 moduleType, const corvid::String& location);
bool IsMatrixInsertSink(corvid::uint32 moduleType, const corvid::String& location);
bool IsInputChannelSink(corvid::uint32 moduleType, const corvid::String& location);
/** An input-split source feeding a matrix-insert or input-channel sink. */
bool IsMatrixConnection(corvid::uint32 sourceModuleType, const corvid::String& sourceLocation,
                        corvid::uint32 sinkModuleType, const corvid::String& sinkLocation);

} // namespace qorvcommon

#endif
