// The core dialect of the automation link. Its clients put "csproj/" before every database path they send and read
// nodes back as absolute paths, "/<host>/<session>/csproj/...", as the processor's server names them. The simulated
// tree keeps one database for both dialects: it takes the prefix off what such a client sends and puts the
// absolute form on what goes back to it.
#ifndef SIMSYSTEM_AUTOMATIONDIALECT_H
#define SIMSYSTEM_AUTOMATIONDIALECT_H

#include "corvid/message/Message.h"

namespace simsystem
{

using namespace corvid;

/** What the core dialect puts before a database path. */
inline constexpr const char* CORE_DIALECT_PREFIX = "csproj/";

/** Where replies in the core dialect place the database: a host clause and a session clause before the prefix. */
inline constexpr const char* CORE_DIALECT_REPLY_ROOT = "/simsystem/core/csproj/";

/** Takes "csproj/" off the paths of a request: the names of uploaded nodes and of subscriptions ("SUBSCRIBE:"
 *  followed by the path), the "!SnKy" and "cowkey" texts, and the requests nested in a batch. True when any path
 *  carried it, that is when the client speaks the core dialect. */
bool StripCoreDialectPaths(Message& request);

/** Puts the core dialect's absolute form on the node paths of a reply (node, index and subtree results: every
 *  field whose name does not begin with '!', and the removed paths of "!SnRd"). Other messages stay as they are. */
status_t AddCoreDialectPaths(Message& reply);

} // namespace simsystem

#endif
