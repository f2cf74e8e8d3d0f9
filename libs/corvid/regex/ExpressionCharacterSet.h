// ExpressionCharacterSet: a set of characters (a bracket expression, a class, "." or one character of an expression)
// and how the expression engine reads it over canonical texts (see MatchCharacters.h).
#ifndef CORVID_REGEX_EXPRESSIONCHARACTERSET_H
#define CORVID_REGEX_EXPRESSIONCHARACTERSET_H

#include "corvid/util/Queue.h"
#include "corvid/util/String.h"

namespace corvid
{

/** The number by which a range of a bracket expression orders a character: its code point, or for a stray byte
 *  the byte's value (its Latin-1 reading), so that "[\xe0-\xef]" covers those Latin-1 bytes and the same letters
 *  in UTF-8. */
uint32 GetCharacterRangeValue(uint32 ch);

class ExpressionCharacterSet
{
public:
   /** Adds one character (a code point or a stray character, see MatchCharacters.h). */
   status_t Add(uint32 ch);

   /** Adds every character whose range value (GetCharacterRangeValue()) lies in [lo, hi]. */
   status_t AddRange(uint32 lo, uint32 hi);

   /** Adds the other case of every ASCII letter held. */
   void FoldAsciiCase();

   /** Every character that is not held, and none that is. */
   status_t Invert();

   /** Whether it holds every character. At once unless it holds every ASCII and stray byte, or when its ranges came
    *  in order or it has been written (Write() puts them in order); ranges still out of order are read from a sorted
    *  copy (false when memory ran out for it). */
   bool HoldsEveryCharacter() const;

   /** Writes the set in the engine's syntax as one atom (a repetition operator may follow it) that takes exactly
    *  one character of a canonical text. B_OUT_OF_MEMORY when memory ran out. */
   status_t Write(String& out);

private:
   struct CodePointRange
   {
      uint32 lo;
      uint32 hi;
   };

   void AddAscii(uint32 lo, uint32 hi);
   void AddStray(uint32 lo, uint32 hi);
   status_t AddCodePoints(uint32 lo, uint32 hi);
   void Normalize();
   status_t WriteCodePoints(String& alternatives, bool& twoByteAll);

   uint64 _ascii[2] = {0, 0};
   uint64 _stray[2] = {0, 0};         // the stray bytes 0x80 to 0xFF
   Queue<CodePointRange> _codePoints; // code points from 0x80, in the order they came
   bool _normalized = true;           // _codePoints sorted and merged: while they come in order, or by Normalize()
};

} // namespace corvid

#endif
