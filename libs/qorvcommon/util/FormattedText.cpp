/*
 * Formats into a stack buffer first and turns to the heap only for longer text.
 */
#include "qorvcommon/util/FormattedText.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

using namespace corvid;

namespace qorvcommon
{

String FormattedText(const char* fmt, ...)
{
   va_list args;
   va_start(args, fmt);
   va_list again;
   // The first vsnprintf uses up args, so a second pass needs its own copy, made beforehand.
   va_copy(again, args);
   char small[256];
   const int n = vsnprintf(small, sizeof(small), fmt, args);
   va_end(args);
   String ret;
   // n excludes the terminator, so 255 characters still fit and 256 do not. A negative n, a
   // formatting error, leaves the result empty.
   if ((n >= 0) && (static_cast<size_t>(n) < sizeof(small)))
      ret = small;
   else if (n >= 0)
   {
      char* big = newnothrow char[static_cast<size_t>(n) + 1];
      if (big == nullptr)
         CORVID_WARN_OUT_OF_MEMORY;
      else
      {
         vsnprintf(big, static_cast<size_t>(n) + 1, fmt, again);
         ret = big;
         delete[] big;
      }
   }
   va_end(again);
   return ret;
}

String PointerText(const void* p)
{
   char buf[32];
   snprintf(buf, sizeof(buf), "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
   return String(buf);
}

} // namespace qorvcommon
