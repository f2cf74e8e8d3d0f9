// Dotted-quad text checks shared by the address parsers.
#ifndef CORVID_UTIL_DOTTEDQUAD_H
#define CORVID_UTIL_DOTTEDQUAD_H

#include <cctype>

#include "corvid/support/CorvidSupport.h"

namespace corvid
{

/** The value of the decimal digits at the start of text, saturated so long digit runs cannot overflow. */
inline uint32 LeadingDecimal(const char* text)
{
   uint32 v = 0;
   for (; isdigit(static_cast<uchar>(*text)); text++) v = (v > 100000000) ? v : (v * 10 + (*text - '0'));
   return v;
}

/** Dotted-quad syntax: groups of one to three digits, each at most 255, joined by exactly three dots.
 *  A text ending in its third dot passes; callers that need the fourth group check for it. */
inline bool IsValidDottedQuad(const char* text)
{
   bool atGroupStart = true;
   int numDots = 0, numDigits = 0;
   for (const char* p = text; *p; p++)
   {
      if (*p == '.')
      {
         if ((numDots == 3) || atGroupStart) return false;
         numDots++;
         numDigits = 0;
         atGroupStart = true;
      }
      else
      {
         if (!isdigit(static_cast<uchar>(*p))) return false;
         if (atGroupStart && (LeadingDecimal(p) > 255)) return false;
         if (numDigits == 3) return false;
         numDigits++;
         atGroupStart = false;
      }
   }
   return numDots == 3;
}

} // namespace corvid

#endif
