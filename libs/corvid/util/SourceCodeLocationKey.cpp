/*
 * Condenses a source file name and line number into a numeric key and converts keys to and from
 * four-character text. Generated keys run from 1 to 456975 and are written in base 26 with the
 * digits of _keyAlphabet. Key 0 means no key: it becomes the empty text, and text that cannot be
 * parsed gives 0.
 */
#include <cctype>
#include <cstring>

#include "corvid/util/CalculateHashCode.h"
#include "corvid/util/String.h"
#include "corvid/util/SysLog.h"

namespace corvid
{

namespace
{
// Digits without 0, 1 and 5, and consonants without L and Q: no two characters that a reader could confuse.
const char _keyAlphabet[] = "2346789BCDFGHJKMNPRSTVWXYZ";
constexpr uint32 NUM_KEY_DIGITS = 26;
constexpr uint32 NUM_KEYS = NUM_KEY_DIGITS * NUM_KEY_DIGITS * NUM_KEY_DIGITS * NUM_KEY_DIGITS; // 456976
} // namespace

uint32 GenerateSourceCodeLocationKey(const char* fileName, uint32 lineNumber)
{
   if (fileName == nullptr) fileName = "";
   // Directories are left out, so the key does not depend on the path under which the file was
   // compiled.
   const char* slash = strrchr(fileName, '/');
   const char* base = slash ? (slash + 1) : fileName;
   const uint32 sum = CalculateHashCode(base, static_cast<uint32>(strlen(base))) + lineNumber; // wraps by design
   // The remainder is at most 456974, so adding 1 avoids the reserved 0 and stays below NUM_KEYS.
   return (sum % (NUM_KEYS - 1)) + 1;
}

void SourceCodeLocationKeyToString(uint32 key, char* buffer)
{
   if (key == 0)
      buffer[0] = '\0';
   else if (key >= NUM_KEYS)
      strcpy(buffer, "????");
   else
   {
      // Most significant digit first: key 27 is 1 * 26 + 1, giving indices 0, 0, 1, 1 and the text
      // 2233.
      buffer[0] = _keyAlphabet[(key / (NUM_KEY_DIGITS * NUM_KEY_DIGITS * NUM_KEY_DIGITS)) % NUM_KEY_DIGITS];
      buffer[1] = _keyAlphabet[(key / (NUM_KEY_DIGITS * NUM_KEY_DIGITS)) % NUM_KEY_DIGITS];
      buffer[2] = _keyAlphabet[(key / NUM_KEY_DIGITS) % NUM_KEY_DIGITS];
      buffer[3] = _keyAlphabet[key % NUM_KEY_DIGITS];
      buffer[4] = '\0';
   }
}

uint32 SourceCodeLocationKeyFromString(const char* text)
{
   if (text == nullptr) return 0;
   while ((*text) && (isspace(static_cast<unsigned char>(*text)))) text++;
   size_t len = strlen(text);
   while ((len > 0) && (isspace(static_cast<unsigned char>(text[len - 1])))) len--;
   if (len != 4) return 0;

   uint32 key = 0;
   for (size_t i = 0; i < 4; i++)
   {
      char c = static_cast<char>(toupper(static_cast<unsigned char>(text[i])));
      // The alphabet has no 5, so a typed 5 is read as the similar S.
      if (c == '5') c = 'S';
      const char* p = (c != '\0') ? strchr(_keyAlphabet, c) : nullptr;
      if (p == nullptr) return 0;
      key = (key * NUM_KEY_DIGITS) + static_cast<uint32>(p - _keyAlphabet);
   }
   return key;
}

String SourceCodeLocationKeyToString(uint32 key)
{
   char buf[8];
   SourceCodeLocationKeyToString(key, buf);
   return String(buf);
}

uint32 SourceCodeLocationKeyFromString(const String& text)
{
   return SourceCodeLocationKeyFromString(text.Cstr());
}

} // namespace corvid
