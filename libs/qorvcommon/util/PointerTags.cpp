/*
 * Converts pointers to letter tags and back, and counts up the numbers at the end of names. The
 * tag functions mirror each other nibble by nibble, and both naming functions split the text at
 * the start of its trailing digits.
 */
#include "qorvcommon/util/PointerTags.h"

#include <cstdint>
#include <cstdio>

#include "corvid/util/StringUtilities.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
// Index of the first character of the run of decimal digits that ends the text (Length() if none).
uint32 TrailingDigitsStart(const String& text)
{
   uint32 start = text.Length();
   while ((start > 0) && (text[start - 1] >= '0') && (text[start - 1] <= '9')) start--;
   return start;
}
} // namespace

String PointerToASCII(const void* ptr)
{
   // Widened to 64 bits, so the tag has 16 letters whatever the pointer size.
   const uint64 value = static_cast<uint64>(reinterpret_cast<uintptr_t>(ptr));
   char letters[17];
   for (uint32 i = 0; i < 8; i++)
   {
      const uint8 byte = static_cast<uint8>(value >> (8 * i));
      // For 0x1234 the first byte is 0x34, written "ED", then 0x12, written "CB"; the remaining
      // letters are 'A'.
      letters[2 * i] = static_cast<char>('A' + (byte & 0x0F));
      letters[2 * i + 1] = static_cast<char>('A' + (byte >> 4));
   }
   letters[16] = '\0';
   return String(letters);
}

void* ASCIIToPointer(const String& text)
{
   if (text.Length() < 16) return nullptr;
   uint64 value = 0;
   for (uint32 i = 0; i < 8; i++)
   {
      const uint8 low = static_cast<uint8>(text[2 * i] - 'A');
      const uint8 high = static_cast<uint8>(text[2 * i + 1] - 'A');
      const uint8 byte = static_cast<uint8>(low | (high << 4));
      value |= static_cast<uint64>(byte) << (8 * i);
   }
   return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}

String GetUniqueName(const String& name, uint32 minNumber)
{
   String t = name.Trim();
   uint32 number = minNumber;
   if (t.IsEmpty())
      t += " #";
   else
   {
      const uint32 start = TrailingDigitsStart(t);
      uint32 v = 0;
      // Without trailing digits v stays 0, so the name counts on from 1: "Cue" gives "Cue #1" and
      // "Cue #4" gives "Cue #5" when minNumber is 1.
      for (uint32 i = start; i < t.Length(); i++) v = (v * 10) + static_cast<uint32>(t[i] - '0');
      t = t.Substring(0, start);
      const uint32 next = v + 1;
      // Should v be the largest uint32, next wraps to 0 and minNumber is used.
      number = (next > minNumber) ? next : minNumber;
      // The mark is added only when missing, so numbering a name repeatedly does not pile up " #".
      if ((t.Length() < 2) || (!t.EndsWith(" #"))) t += " #";
   }
   char buf[16];
   snprintf(buf, sizeof(buf), "%u", number);
   t += buf;
   return t;
}

String IncrementTextSuffix(const String& text, const char* optSuffix)
{
   const uint32 start = TrailingDigitsStart(text);
   if (start == text.Length())
   {
      String ret = text;
      if (optSuffix) ret += optSuffix;
      return ret;
   }
   // Wraps rather than overflowing on a run too long for 64 bits.
   const long long next = static_cast<long long>(static_cast<uint64>(Atoll(text.Cstr() + start)) + 1);
   char buf[32];
   // The number is printed without padding, so leading zeros are lost: "Take 009" becomes "Take
   // 10".
   snprintf(buf, sizeof(buf), "%lli", next);
   String ret = text.Substring(0, start);
   ret += buf;
   return ret;
}

} // namespace qorvcommon
