// MatchCharacters: how the matchers read texts and patterns as characters, the same in every process whatever its
// locale. A character is a UTF-8 sequence (the shortest form of a code point up to U+10FFFF, surrogates excluded)
// or, where none starts, a single byte of its own (a "stray" byte, as in Latin-1 texts).
//
// Matching runs on a canonical form of the text in which no byte that starts a character can also continue one:
// every stray byte is written as a marker that no UTF-8 text holds, followed by a continuation byte. A whole
// character of the pattern can then be found only where a character of the text starts, and the length of a
// character is told by its first byte.
#ifndef CORVID_REGEX_MATCHCHARACTERS_H
#define CORVID_REGEX_MATCHCHARACTERS_H

#include <cstddef>

#include "corvid/support/CorvidSupport.h"

namespace corvid
{

/** The canonical form of a stray byte b: STRAY_MARKER_LOW then b for 0x80 to 0xBF, STRAY_MARKER_HIGH then b - 0x40
 *  for 0xC0 to 0xFF. */
inline constexpr uint8 STRAY_MARKER_LOW = 0xF8;
inline constexpr uint8 STRAY_MARKER_HIGH = 0xF9;

/** Characters as numbers: code points as themselves, the stray byte b as STRAY_CHARACTER_BASE + b. */
inline constexpr uint32 STRAY_CHARACTER_BASE = 0x110000;
inline constexpr uint32 MAX_CODE_POINT = 0x10FFFF;

inline constexpr bool IsStrayCharacter(uint32 ch)
{
   return ch >= STRAY_CHARACTER_BASE;
}

/** Whether the byte continues a character (0x80 to 0xBF) rather than starting one. */
inline constexpr bool IsContinuationByte(uint8 b)
{
   return (b & 0xC0) == 0x80;
}

/** The bytes of the character that starts with this byte in the canonical form. */
inline constexpr uint32 GetCanonicalCharacterLength(uint8 first)
{
   return (first < 0xC0) ? 1 : (first < 0xE0) ? 2 : (first < 0xF0) ? 3 : (first < STRAY_MARKER_LOW) ? 4 : 2;
}

/** Reads the character at p (before end, p < end) and moves p past it. */
uint32 ReadCharacter(const uint8*& p, const uint8* end);

/** Writes the character's canonical bytes (1 to 4) to out and returns how many. */
uint32 WriteCanonicalCharacter(uint32 ch, uint8 out[4]);

/** A text in canonical form, with ASCII letters in lower case when asked. It is the text itself when that is
 *  canonical already (valid UTF-8, and no upper-case letter when folding), otherwise a copy, kept inline when short. */
class CanonicalText
{
public:
   CanonicalText() = default;
   ~CanonicalText();
   CanonicalText(const CanonicalText&) = delete;
   CanonicalText& operator=(const CanonicalText&) = delete;

   /** Reads the text up to its NUL. B_OUT_OF_MEMORY (logged) when a copy was needed and memory ran out. */
   status_t Set(const char* text, bool foldAsciiCase);

   const char* GetText() const { return _text; }
   size_t GetLength() const { return _length; }
   /** The length of the text given. */
   size_t GetSourceLength() const { return _sourceLength; }

private:
   const char* _text = "";
   size_t _length = 0;
   size_t _sourceLength = 0;
   char* _heap = nullptr;
   char _inline[256];
};

} // namespace corvid

#endif
