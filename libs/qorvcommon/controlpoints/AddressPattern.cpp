/*
 * Compiles a space-separated text pattern into one set of int16 ranges per token position, which
 * the matching code in the header then tests. SetFromText cuts the text into items and handles
 * "not"; ParseItem turns each item into ranges, using ParseNumber for digits and
 * GetTokenForAddressWord for words. An error at any level ends the compilation with
 * B_BAD_ARGUMENT.
 */
#include "qorvcommon/controlpoints/AddressPattern.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "qorvcommon/controlpoints/AddressTokenWords.h"

namespace qorvcommon
{

using namespace corvid;

// Linear search, case-sensitive. The length is compared first, so a mere prefix of a listed word
// is not accepted and the word needs no terminator. retToken is left alone when nothing matches.
status_t GetTokenForAddressWord(const char* word, uint32 wordLength, int16& retToken)
{
   for (uint32 i = 0; i < NUM_ADDRESS_TOKEN_WORDS; i++)
   {
      const char* w = _lxtokens[i];
      if ((strlen(w) == wordLength) && (strncmp(w, word, wordLength) == 0))
      {
         retToken = static_cast<int16>(FIRST_WORD_TOKEN + static_cast<int32>(i));
         return B_NO_ERROR;
      }
   }
   return B_DATA_NOT_FOUND;
}

// A whole decimal number (optionally signed) of 16 bits.
static status_t ParseNumber(const char* text, uint32 length, int16& ret)
{
   // Seven characters plus the terminator just fill buf; the longest plain value, "-32768", needs
   // six.
   if ((length == 0) || (length > 7)) return B_BAD_ARGUMENT;
   char buf[8];
   memcpy(buf, text, length);
   buf[length] = '\0';
   char* end = nullptr;
   errno = 0;
   const long v = strtol(buf, &end, 10);
   // The end check refuses trailing characters, so "12a" fails instead of reading as 12.
   if ((errno != 0) || (end != buf + length) || (v < -32768) || (v > 32767)) return B_BAD_ARGUMENT;
   ret = static_cast<int16>(v);
   return B_NO_ERROR;
}

static bool IsNumberStart(char c)
{
   return ((c >= '0') && (c <= '9')) || (c == '-');
}

// One item: "*", "#", "<N", ">=N", or alternatives separated by '/', each a word, a number or a range "a-b".
static status_t ParseItem(const char* text, uint32 length, AddressPatternPosition& pos)
{
   if ((length == 1) && (text[0] == '*')) return B_NO_ERROR; // any: pos stays as it is

   pos.any = false;
   if ((length == 1) && (text[0] == '#'))
   {
      pos.numRanges = 1;
      pos.low[0] = 0;
      pos.high[0] = 32767;
      return B_NO_ERROR;
   }
   if ((length > 2) && (text[0] == '>') && (text[1] == '='))
   {
      int16 n;
      if (ParseNumber(text + 2, length - 2, n).IsError()) return B_BAD_ARGUMENT;
      pos.numRanges = 1;
      pos.low[0] = n;
      pos.high[0] = 32767;
      return B_NO_ERROR;
   }
   if ((length > 1) && (text[0] == '<'))
   {
      int16 n;
      // Nothing lies below -32768, and n - 1 would not fit 16 bits.
      if ((ParseNumber(text + 1, length - 1, n).IsError()) || (n == -32768)) return B_BAD_ARGUMENT;
      pos.numRanges = 1;
      pos.low[0] = -32768;
      pos.high[0] = static_cast<int16>(n - 1);
      return B_NO_ERROR;
   }

   uint32 start = 0;
   // The <= lets a trailing '/' run one more round, where the empty alternative is refused;
   // without a trailing '/', start ends at length + 1.
   while (start <= length)
   {
      uint32 end = start;
      while ((end < length) && (text[end] != '/')) end++;
      if ((end == start) || (pos.numRanges >= AddressPatternPosition::MAX_RANGES)) return B_BAD_ARGUMENT;

      int16 lo, hi;
      const char* alt = text + start;
      const uint32 altLength = end - start;
      if (IsNumberStart(alt[0]))
      {
         // The search skips the first character because a '-' there is a sign: "-5--2" splits at
         // index 2 into -5 and -2.
         const char* dash = static_cast<const char*>(memchr(alt + 1, '-', altLength - 1));
         if (dash)
         {
            const uint32 firstLength = static_cast<uint32>(dash - alt);
            if ((ParseNumber(alt, firstLength, lo).IsError()) ||
                (ParseNumber(dash + 1, altLength - firstLength - 1, hi).IsError()) || (hi < lo))
               return B_BAD_ARGUMENT;
         }
         else if (ParseNumber(alt, altLength, lo).IsError())
            return B_BAD_ARGUMENT;
         else
            hi = lo;
      }
      else
      {
         if (GetTokenForAddressWord(alt, altLength, lo).IsError()) return B_BAD_ARGUMENT;
         hi = lo;
      }
      pos.low[pos.numRanges] = lo;
      pos.high[pos.numRanges] = hi;
      pos.numRanges++;
      start = end + 1;
   }
   return B_NO_ERROR;
}

// The text must not be null. After an error the positions compiled so far remain counted, so the
// pattern should be used only on success.
status_t AddressPattern::SetFromText(const char* text)
{
   _numPositions = 0;
   bool negateNext = false;
   const char* p = text;
   while (true)
   {
      while (*p == ' ') p++;
      if (*p == '\0') break;
      const char* end = p;
      while ((*end != ' ') && (*end != '\0')) end++;
      const uint32 length = static_cast<uint32>(end - p);

      // A second "not" in a row falls through and is looked up as an ordinary word.
      if ((length == 3) && (strncmp(p, "not", 3) == 0) && (negateNext == false))
         negateNext = true;
      else
      {
         if (_numPositions >= ControlPointAddress::NUM_TOKENS) return B_BAD_ARGUMENT;
         AddressPatternPosition pos;
         if (ParseItem(p, length, pos).IsError()) return B_BAD_ARGUMENT;
         if (negateNext)
         {
            if (pos.any) return B_BAD_ARGUMENT; // "not *" would match nothing
            pos.negate = true;
            negateNext = false;
         }
         _positions[_numPositions++] = pos;
      }
      p = end;
   }
   // Refuses a "not" with no item behind it, and blank text.
   return ((negateNext) || (_numPositions == 0)) ? B_BAD_ARGUMENT : B_NO_ERROR;
}

} // namespace qorvcommon
