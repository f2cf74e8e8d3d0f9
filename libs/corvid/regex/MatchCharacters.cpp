#include "corvid/regex/MatchCharacters.h"

#include <cstdlib>
#include <cstring>

namespace corvid
{

namespace
{

// The bytes of the UTF-8 sequence that starts at p, or 0 when none does. Only shortest forms of code points up to
// U+10FFFF, surrogates excluded, are sequences: the second byte's range depends on the first.
uint32 GetUtf8SequenceLength(const uint8* p, const uint8* end)
{
   const uint8 b = p[0];
   if (b < 0x80) return 1;
   uint32 length;
   uint8 lo = 0x80, hi = 0xBF; // the second byte's range
   if ((b >= 0xC2) && (b <= 0xDF))
      length = 2;
   else if ((b >= 0xE0) && (b <= 0xEF))
   {
      length = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
   }
   else if ((b >= 0xF0) && (b <= 0xF4))
   {
      length = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
   }
   else
      return 0;
   if (static_cast<size_t>(end - p) < length) return 0;
   if ((p[1] < lo) || (p[1] > hi)) return 0;
   for (uint32 i = 2; i < length; i++)
      if (!IsContinuationByte(p[i])) return 0;
   return length;
}

bool IsAsciiUpper(uint8 b)
{
   return (b >= 'A') && (b <= 'Z');
}

} // namespace

uint32 ReadCharacter(const uint8*& p, const uint8* end)
{
   const uint32 length = GetUtf8SequenceLength(p, end);
   if (length == 0) return STRAY_CHARACTER_BASE + *p++;
   static const uint8 leadMasks[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
   uint32 ch = p[0] & leadMasks[length];
   for (uint32 i = 1; i < length; i++) ch = (ch << 6) | (p[i] & 0x3F);
   p += length;
   return ch;
}

uint32 WriteCanonicalCharacter(uint32 ch, uint8 out[4])
{
   if (IsStrayCharacter(ch))
   {
      const uint8 b = static_cast<uint8>(ch - STRAY_CHARACTER_BASE);
      out[0] = (b < 0xC0) ? STRAY_MARKER_LOW : STRAY_MARKER_HIGH;
      out[1] = static_cast<uint8>(0x80 | (b & 0x3F));
      return 2;
   }
   if (ch < 0x80)
   {
      out[0] = static_cast<uint8>(ch);
      return 1;
   }
   if (ch < 0x800)
   {
      out[0] = static_cast<uint8>(0xC0 | (ch >> 6));
      out[1] = static_cast<uint8>(0x80 | (ch & 0x3F));
      return 2;
   }
   if (ch < 0x10000)
   {
      out[0] = static_cast<uint8>(0xE0 | (ch >> 12));
      out[1] = static_cast<uint8>(0x80 | ((ch >> 6) & 0x3F));
      out[2] = static_cast<uint8>(0x80 | (ch & 0x3F));
      return 3;
   }
   out[0] = static_cast<uint8>(0xF0 | (ch >> 18));
   out[1] = static_cast<uint8>(0x80 | ((ch >> 12) & 0x3F));
   out[2] = static_cast<uint8>(0x80 | ((ch >> 6) & 0x3F));
   out[3] = static_cast<uint8>(0x80 | (ch & 0x3F));
   return 4;
}

CanonicalText::~CanonicalText()
{
   free(_heap);
}

status_t CanonicalText::Set(const char* text, bool foldAsciiCase)
{
   // Most texts are canonical already: the text is read once, up to its end or to the first byte that is not.
   // (A sequence is read past no NUL, so four bytes on is as far as it looks.)
   const uint8* const begin = reinterpret_cast<const uint8*>(text);
   const uint8* p = begin;
   uint32 n = 0;
   for (; *p; p += n)
   {
      n = (*p < 0x80) ? (((foldAsciiCase) && (IsAsciiUpper(*p))) ? 0 : 1) : GetUtf8SequenceLength(p, p + 4);
      if (n == 0) break;
   }
   free(_heap);
   _heap = nullptr;
   const size_t canonicalPart = static_cast<size_t>(p - begin);
   _sourceLength = canonicalPart + strlen(text + canonicalPart);
   if (*p == 0)
   {
      _text = text;
      _length = _sourceLength;
      return B_NO_ERROR;
   }

   // Each stray byte becomes two: the copy is at most twice the text.
   char* out = _inline;
   if (2 * _sourceLength + 1 > sizeof(_inline))
   {
      _heap = static_cast<char*>(malloc(2 * _sourceLength + 1));
      if (_heap == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         _text = "";
         _length = 0;
         return B_OUT_OF_MEMORY;
      }
      out = _heap;
   }
   memcpy(out, text, canonicalPart);
   uint8* o = reinterpret_cast<uint8*>(out) + canonicalPart;
   const uint8* const end = begin + _sourceLength;
   while (p < end)
   {
      if (*p < 0x80)
      {
         const uint8 b = *p++;
         *o++ = ((foldAsciiCase) && (IsAsciiUpper(b))) ? static_cast<uint8>(b - 'A' + 'a') : b;
         continue;
      }
      const uint32 length = GetUtf8SequenceLength(p, end);
      if (length > 0)
      {
         memcpy(o, p, length);
         o += length;
         p += length;
      }
      else
         o += WriteCanonicalCharacter(STRAY_CHARACTER_BASE + *p++, o);
   }
   *o = 0;
   _text = out;
   _length = static_cast<size_t>(o - reinterpret_cast<uint8*>(out));
   return B_NO_ERROR;
}

} // namespace corvid
