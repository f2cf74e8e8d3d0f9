// Taking "/"-separated node paths apart.
#ifndef CORVID_REGEX_PATHCLAUSES_H
#define CORVID_REGEX_PATHCLAUSES_H

#include "corvid/util/String.h"

namespace corvid
{

/** The number of clauses of the path: one leading "/" is skipped, and a clause counts when it begins with a
 *  character ("a//b" is 3, "a/b/" is 2, "" and "/" are 0). */
uint32 GetPathDepth(const char* path);

/** The text just after the depth-th "/" of the path (a leading "/" counts), the path itself for a depth of 0 or less,
 *  or null when the path has fewer "/". */
const char* GetPathClause(int32 depth, const char* path);

/** The clause GetPathClause() points at, up to the next "/"; empty when there is none. */
String GetPathClauseString(int32 depth, const char* path);

} // namespace corvid

#endif
