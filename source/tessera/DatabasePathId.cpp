/*
 * Reads the id with strtol and writes value only after every check has passed.
 */
#include "tessera/DatabasePathId.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace DatabasePathId
{

bool parse(const char* path, int& value)
{
   if (path == nullptr) return false;
   const char* slash = std::strrchr(path, '/');
   if (slash == nullptr || slash[1] == '\0') return false;

   const char* text = slash + 1;
   char* end = nullptr;
   // strtol never clears errno, so an ERANGE left by an earlier call would reject a good number.
   errno = 0;
   const long parsed = std::strtol(text, &end, 10);
   if (end == text || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return false;
   value = static_cast<int>(parsed);
   return true;
}

} // namespace DatabasePathId
