// Text helpers over plain C strings and byte ranges: natural-order comparison, edit distance,
// case-insensitive and byte-range searches, and lenient number parsers.
#ifndef CORVID_UTIL_STRINGUTILITIES_H
#define CORVID_UTIL_STRINGUTILITIES_H

#include <cstring>

#include "corvid/support/CorvidSupport.h"

namespace corvid
{

/** Natural order: runs of digits compare by numeric value, white space is skipped, and texts that tie
 *  that way are ordered by strcmp, so only identical texts give 0. foldCase ignores letter case. */
int strnatcmp0(const char* a, const char* b, int foldCase);

/** Natural order with case ("item2" before "item10"). */
inline int NumericAwareStrcmp(const char* a, const char* b)
{
   return strnatcmp0(a, b, 0);
}

/** Natural order without regard to case. */
inline int NumericAwareStrcasecmp(const char* a, const char* b)
{
   return strnatcmp0(a, b, 1);
}

/** Levenshtein distance between the two byte ranges (unit costs), never more than maxResult.
 *  Pass the shorter text first: the work space is one counter per byte of it. */
uint32 GetLevenshteinDistanceAux(const char* shorter, uint32 shorterLength, const char* longer, uint32 longerLength,
                                 uint32 maxResult = UINT32_MAX);

/** The first occurrence of needle in haystack without regard to case, or null. */
const char* Strcasestr(const char* haystack, const char* needle);

/** The first (or, searching backwards, the last) position in the first haystackLength bytes where the
 *  needle's needleLength bytes match without regard to case, or null. */
const char* StrcasestrEx(const char* haystack, uint32 haystackLength, const char* needle, uint32 needleLength,
                         bool searchBackwards);

/** The first occurrence of the needle's bytes within the haystack's bytes, or null. An empty needle gives
 *  haystack. */
const uint8* MemMem(const uint8* haystack, uint32 haystackLength, const uint8* needle, uint32 needleLength);

/** The first occurrence of pattern's first patternLength bytes in [from, end), or null: strstr() over a text whose
 *  end is known already, so that a loop over every match reads the text once (a sanitizer's strstr() measures the
 *  rest of the text at each call, which made such loops quadratic in checked builds). */
inline const char* FindText(const char* from, const char* end, const char* pattern, size_t patternLength)
{
   return static_cast<const char*>(memmem(from, static_cast<size_t>(end - from), pattern, patternLength));
}

/** The value of the decimal digits at the start of text (no sign, no white space; wraps modulo 2^64). */
uint64 Atoull(const char* text);

/** Like Atoull, after leading '-' signs, each of which flips the sign. */
int64 Atoll(const char* text);

/** The value of the hexadecimal digits at the start of text, after an optional "0x" or "0X". */
uint64 Atoxll(const char* text);

} // namespace corvid

#endif
