/*
 * Scans paths in place with strchr(), so only GetPathClauseString() builds a new string.
 */
#include "corvid/regex/PathClauses.h"

namespace corvid
{

uint32 GetPathDepth(const char* path)
{
   if (*path == '/') path++;
   uint32 depth = (*path != '\0') ? 1 : 0;
   // Each "/" not at the end opens a clause, even an empty one: in "a//b" both slashes count,
   // giving 1 + 2 = 3.
   for (const char* p = strchr(path, '/'); p; p = strchr(p + 1, '/'))
      if (p[1] != '\0') depth++;
   return depth;
}

const char* GetPathClause(int32 depth, const char* path)
{
   for (int32 i = 0; i < depth; i++)
   {
      path = strchr(path, '/');
      if (path == nullptr) return nullptr;
      path++;
   }
   return path;
}

String GetPathClauseString(int32 depth, const char* path)
{
   const char* clause = GetPathClause(depth, path);
   if (clause == nullptr) return String();
   const char* slash = strchr(clause, '/');
   return String(clause, slash ? static_cast<uint32>(slash - clause) : UINT32_MAX);
}

} // namespace corvid
