// Natural-order comparison, edit distance, searches and number parsers.
#include "corvid/util/StringUtilities.h"

#include <cctype>
#include <cstring>
#include <strings.h>

#include "corvid/util/AsciiCharacters.h"

namespace corvid
{

namespace
{

bool IsLocaleSpace(char c)
{
   return isspace(static_cast<uchar>(c)) != 0;
}

/** Digit runs as integers: the longer run is larger; for equal lengths the first differing digit decides. */
int CompareRight(const char* a, const char* b)
{
   int bias = 0;
   for (;; a++, b++)
   {
      const bool da = IsAsciiDigit(*a), db = IsAsciiDigit(*b);
      if ((!da) && (!db)) return bias;
      if (!da) return -1;
      if (!db) return +1;
      if (bias == 0)
      {
         if (*a < *b)
            bias = -1;
         else if (*a > *b)
            bias = +1;
      }
   }
}

/** Digit runs with a leading zero compare as fractions: the first differing digit decides. */
int CompareLeft(const char* a, const char* b)
{
   for (;; a++, b++)
   {
      const bool da = IsAsciiDigit(*a), db = IsAsciiDigit(*b);
      if ((!da) && (!db)) return 0;
      if (!da) return -1;
      if (!db) return +1;
      if (*a < *b) return -1;
      if (*a > *b) return +1;
   }
}

} // namespace

int strnatcmp0(const char* a, const char* b, int foldCase)
{
   if (a == nullptr) a = "";
   if (b == nullptr) b = "";
   for (uint32 ai = 0, bi = 0;; ai++, bi++)
   {
      char ca = a[ai], cb = b[bi];
      while (IsLocaleSpace(ca)) ca = a[++ai];
      while (IsLocaleSpace(cb)) cb = b[++bi];

      if (IsAsciiDigit(ca) && IsAsciiDigit(cb))
      {
         const int result = ((ca == '0') || (cb == '0')) ? CompareLeft(a + ai, b + bi) : CompareRight(a + ai, b + bi);
         if (result != 0) return result;
      }

      if ((ca == '\0') && (cb == '\0')) return strcmp(a, b);

      if (foldCase)
      {
         ca = static_cast<char>(toupper(static_cast<uchar>(ca)));
         cb = static_cast<char>(toupper(static_cast<uchar>(cb)));
      }
      if (static_cast<int8>(ca) < static_cast<int8>(cb)) return -1;
      if (static_cast<int8>(ca) > static_cast<int8>(cb)) return +1;
   }
}

uint32 GetLevenshteinDistanceAux(const char* shorter, uint32 shorterLength, const char* longer, uint32 longerLength,
                                 uint32 maxResult)
{
   enum
   {
      STACK_COUNTERS = 256
   };
   uint32 stackRow[STACK_COUNTERS];
   const uint32 numCounters = shorterLength + 1;
   uint32* row = (numCounters <= STACK_COUNTERS) ? stackRow : newnothrow uint32[numCounters];
   if (row == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return maxResult;
   }

   for (uint32 k = 0; k < numCounters; k++) row[k] = k;

   uint32 result = UINT32_MAX;
   for (uint32 i = 1; i <= longerLength; i++)
   {
      const char c = longer[i - 1];
      uint32 diagonal = row[0]; // the old counter k-1
      row[0] = i;
      uint32 rowMin = i;
      for (uint32 k = 1; k < numCounters; k++)
      {
         const uint32 above = row[k];
         uint32 v = diagonal + ((shorter[k - 1] == c) ? 0 : 1);
         if (row[k - 1] + 1 < v) v = row[k - 1] + 1;
         if (above + 1 < v) v = above + 1;
         diagonal = above;
         row[k] = v;
         if (v < rowMin) rowMin = v;
      }
      if (rowMin >= maxResult)
      {
         result = maxResult; // no later row can come back below this
         break;
      }
   }
   if (result == UINT32_MAX) result = row[shorterLength];

   if (row != stackRow) delete[] row;
   return (result < maxResult) ? result : maxResult;
}

const char* Strcasestr(const char* haystack, const char* needle)
{
   return strcasestr(haystack, needle);
}

namespace
{

int FoldCase(char c)
{
   return tolower(static_cast<uchar>(c));
}

/** Knuth-Morris-Pratt over case-folded bytes, reading the pattern and the text through at(): linear in both lengths.
 *  failure holds one entry per pattern byte. Gives the first text position where the whole pattern matches, or -1. */
template <typename PatternAt, typename TextAt>
int64 FoldedSearch(PatternAt patternAt, uint32 patternLength, TextAt textAt, uint32 textLength, uint32* failure)
{
   failure[0] = 0;
   for (uint32 i = 1, k = 0; i < patternLength; i++)
   {
      while ((k > 0) && (FoldCase(patternAt(i)) != FoldCase(patternAt(k)))) k = failure[k - 1];
      if (FoldCase(patternAt(i)) == FoldCase(patternAt(k))) k++;
      failure[i] = k;
   }
   for (uint32 j = 0, k = 0; j < textLength; j++)
   {
      while ((k > 0) && (FoldCase(textAt(j)) != FoldCase(patternAt(k)))) k = failure[k - 1];
      if (FoldCase(textAt(j)) == FoldCase(patternAt(k))) k++;
      if (k == patternLength) return static_cast<int64>(j) + 1 - patternLength;
   }
   return -1;
}

} // namespace

const char* StrcasestrEx(const char* haystack, uint32 haystackLength, const char* needle, uint32 needleLength,
                         bool searchBackwards)
{
   if ((haystack == nullptr) || (needle == nullptr) || (haystackLength < needleLength)) return nullptr;
   const uint32 last = haystackLength - needleLength;
   if (needleLength == 0) return haystack + (searchBackwards ? last : 0);

   // As strncasecmp() compares, a NUL in the needle ends the comparison once the haystack has a NUL there too: the
   // needle counts up to and including its first NUL, at a place where its whole length would still fit.
   const char* nul = static_cast<const char*>(memchr(needle, 0, needleLength));
   const uint32 m = (nul != nullptr) ? static_cast<uint32>(nul - needle) + 1 : needleLength;
   const uint32 textLength = last + m; // the bytes a match starting at 0 .. last can cover

   enum
   {
      STACK_ENTRIES = 256
   };
   uint32 stackFailure[STACK_ENTRIES];
   uint32* failure = (m <= STACK_ENTRIES) ? stackFailure : newnothrow uint32[m];
   if (failure == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return nullptr;
   }
   int64 at;
   if (searchBackwards) // the first match in the reversed text, of the reversed needle
   {
      at = FoldedSearch([needle, m](uint32 i) { return needle[m - 1 - i]; }, m,
                        [haystack, textLength](uint32 j) { return haystack[textLength - 1 - j]; }, textLength, failure);
      if (at >= 0) at = static_cast<int64>(textLength) - at - m;
   }
   else
      at = FoldedSearch([needle](uint32 i) { return needle[i]; }, m, [haystack](uint32 j) { return haystack[j]; },
                        textLength, failure);
   if (failure != stackFailure) delete[] failure;
   return (at >= 0) ? haystack + at : nullptr;
}

const uint8* MemMem(const uint8* haystack, uint32 haystackLength, const uint8* needle, uint32 needleLength)
{
   if (needleLength == 0) return haystack;
   if (needleLength > haystackLength) return nullptr;
   // The C library's search takes time linear in both lengths, where comparing at every place could take their
   // product (query filters search values that come from peers).
   return static_cast<const uint8*>(memmem(haystack, haystackLength, needle, needleLength));
}

uint64 Atoull(const char* text)
{
   uint64 ret = 0;
   if (text != nullptr)
      for (; (*text >= '0') && (*text <= '9'); text++) ret = (ret * 10) + static_cast<uint64>(*text - '0');
   return ret;
}

int64 Atoll(const char* text)
{
   if (text == nullptr) return 0;
   bool negative = false;
   for (; *text == '-'; text++) negative = !negative;
   const uint64 magnitude = Atoull(text);
   return static_cast<int64>(negative ? (0 - magnitude) : magnitude);
}

uint64 Atoxll(const char* text)
{
   if (text == nullptr) return 0;
   if ((text[0] == '0') && ((text[1] == 'x') || (text[1] == 'X'))) text += 2;
   uint64 ret = 0;
   for (;; text++)
   {
      const char c = *text;
      uint64 digit;
      if ((c >= '0') && (c <= '9'))
         digit = c - '0';
      else if ((c >= 'a') && (c <= 'f'))
         digit = c - 'a' + 10;
      else if ((c >= 'A') && (c <= 'F'))
         digit = c - 'A' + 10;
      else
         return ret;
      ret = (ret << 4) | digit;
   }
}

} // namespace corvid
