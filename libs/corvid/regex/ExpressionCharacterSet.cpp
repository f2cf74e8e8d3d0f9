#include "corvid/regex/ExpressionCharacterSet.h"

#include <algorithm>
#include <cstring>

#include "corvid/regex/ExpressionText.h"
#include "corvid/regex/MatchCharacters.h"

namespace corvid
{

namespace
{

bool HasBit(const uint64 (&bits)[2], uint32 i)
{
   return (bits[i >> 6] >> (i & 63)) & 1;
}

void SetBit(uint64 (&bits)[2], uint32 i)
{
   bits[i >> 6] |= (1ULL << (i & 63));
}

bool AppendText(String& to, const char* s)
{
   return AppendExpressionText(to, s, static_cast<uint32>(strlen(s)));
}

// The bytes lo to hi: one byte as itself, more as a bracket expression.
bool AppendByteRange(String& to, uint8 lo, uint8 hi)
{
   if (lo == hi) return AppendExpressionByte(to, lo);
   return (AppendText(to, "[")) && (AppendExpressionBracketByte(to, lo)) && ((hi == lo + 1) || (AppendText(to, "-"))) &&
          (AppendExpressionBracketByte(to, hi)) && (AppendText(to, "]"));
}

// The members of a 128-bit mask (bit i standing for the byte base + i) as one bracket expression, or as the byte
// itself when it is the only one. The mask is not empty.
bool AppendMaskedBytes(String& to, const uint64 (&bits)[2], uint32 base)
{
   uint32 count = 0, only = 0;
   for (uint32 i = 0; i < 128; i++)
      if (HasBit(bits, i))
      {
         count++;
         only = i;
      }
   if (count == 1) return AppendExpressionByte(to, static_cast<uint8>(base + only));
   if (!AppendText(to, "[")) return false;
   for (uint32 i = 0; i < 128;)
   {
      if (!HasBit(bits, i))
      {
         i++;
         continue;
      }
      uint32 e = i;
      while ((e + 1 < 128) && (HasBit(bits, e + 1))) e++;
      if (!AppendExpressionBracketByte(to, static_cast<uint8>(base + i))) return false;
      if ((e > i) &&
          (((e > i + 1) && (!AppendText(to, "-"))) || (!AppendExpressionBracketByte(to, static_cast<uint8>(base + e)))))
         return false;
      i = e + 1;
   }
   return AppendText(to, "]");
}

// One alternative of the set's expression, after the ones before it.
bool StartAlternative(String& to, uint32& count)
{
   return (count++ == 0) || (AppendText(to, "|"));
}

struct CodePointRangeOrder
{
   template <typename Range>
   int Compare(const Range& a, const Range& b, void*) const
   {
      return (a.lo < b.lo) ? -1 : ((a.lo > b.lo) ? 1 : 0);
   }
};

// The code points of one length of UTF-8 sequence, with the loose form that takes every such sequence of a
// canonical text (its bytes are valid there, so only their count needs reading).
struct Utf8LengthClass
{
   uint32 bytes;
   uint32 lo;
   uint32 hi;
   const char* loose;
};
constexpr Utf8LengthClass UTF8_LENGTH_CLASSES[] = {
    {2, 0x80, 0x7FF, "[\\xc0-\\xdf][\\x80-\\xbf]"},
    {3, 0x800, 0xFFFF, "[\\xe0-\\xef][\\x80-\\xbf][\\x80-\\xbf]"},
    {4, 0x10000, MAX_CODE_POINT, "[\\xf0-\\xf7][\\x80-\\xbf][\\x80-\\xbf][\\x80-\\xbf]"},
};

// The code points lo to hi, all of one sequence length: split until every byte position takes a plain range
// (below the first byte where lo and hi differ, the bytes run through all continuation bytes), then written as one
// sequence of byte ranges per part.
bool AppendCodePointRange(String& to, uint32& count, uint32 lo, uint32 hi, uint32 bytes)
{
   for (uint32 i = 1; i < bytes; i++)
   {
      const uint32 m = (1u << (6 * i)) - 1;
      if ((lo & ~m) == (hi & ~m)) continue;
      if ((lo & m) != 0)
         return (AppendCodePointRange(to, count, lo, lo | m, bytes)) &&
                (AppendCodePointRange(to, count, (lo | m) + 1, hi, bytes));
      if ((hi & m) != m)
         return (AppendCodePointRange(to, count, lo, (hi & ~m) - 1, bytes)) &&
                (AppendCodePointRange(to, count, hi & ~m, hi, bytes));
   }
   uint8 a[4], b[4];
   (void)WriteCanonicalCharacter(lo, a);
   (void)WriteCanonicalCharacter(hi, b);
   if (!StartAlternative(to, count)) return false;
   for (uint32 i = 0; i < bytes; i++)
      if (!AppendByteRange(to, a[i], b[i])) return false;
   return true;
}

} // namespace

uint32 GetCharacterRangeValue(uint32 ch)
{
   return IsStrayCharacter(ch) ? ch - STRAY_CHARACTER_BASE : ch;
}

void ExpressionCharacterSet::AddAscii(uint32 lo, uint32 hi)
{
   for (uint32 c = lo; c <= hi; c++) SetBit(_ascii, c);
}

void ExpressionCharacterSet::AddStray(uint32 lo, uint32 hi)
{
   for (uint32 b = lo; b <= hi; b++) SetBit(_stray, b - 0x80);
}

status_t ExpressionCharacterSet::Add(uint32 ch)
{
   if (ch < 0x80)
      AddAscii(ch, ch);
   else if (IsStrayCharacter(ch))
      AddStray(ch - STRAY_CHARACTER_BASE, ch - STRAY_CHARACTER_BASE);
   else
      return AddCodePoints(ch, ch);
   return B_NO_ERROR;
}

status_t ExpressionCharacterSet::AddRange(uint32 lo, uint32 hi)
{
   if (lo > hi) return B_NO_ERROR;
   if (lo < 0x80) AddAscii(lo, std::min<uint32>(hi, 0x7F));
   if (hi < 0x80) return B_NO_ERROR;
   lo = std::max<uint32>(lo, 0x80);
   if (lo <= 0xFF) AddStray(lo, std::min<uint32>(hi, 0xFF));
   return AddCodePoints(lo, std::min(hi, MAX_CODE_POINT));
}

status_t ExpressionCharacterSet::AddCodePoints(uint32 lo, uint32 hi)
{
   // In order (as a bracket expression or a range usually lists them), the ranges stay normalized as they come.
   if ((_normalized) && (_codePoints.HasItems()))
   {
      CodePointRange& last = _codePoints.Tail();
      if (lo >= last.lo)
      {
         if (lo > last.hi + 1) return _codePoints.AddTail(CodePointRange{lo, hi});
         last.hi = std::max(last.hi, hi);
         return B_NO_ERROR;
      }
      _normalized = false;
   }
   return _codePoints.AddTail(CodePointRange{lo, hi});
}

void ExpressionCharacterSet::FoldAsciiCase()
{
   for (uint32 c = 'A'; c <= 'Z'; c++)
      if ((HasBit(_ascii, c)) || (HasBit(_ascii, c + 32)))
      {
         SetBit(_ascii, c);
         SetBit(_ascii, c + 32);
      }
}

void ExpressionCharacterSet::Normalize()
{
   if (_normalized) return;
   _codePoints.Sort(CodePointRangeOrder());
   uint32 kept = 0;
   for (uint32 i = 0; i < _codePoints.GetNumItems(); i++)
   {
      const CodePointRange r = _codePoints[i];
      if ((kept > 0) && (r.lo <= _codePoints[kept - 1].hi + 1))
         _codePoints[kept - 1].hi = std::max(_codePoints[kept - 1].hi, r.hi);
      else
         _codePoints[kept++] = r;
   }
   while (_codePoints.GetNumItems() > kept) (void)_codePoints.RemoveTail();
   _normalized = true;
}

status_t ExpressionCharacterSet::Invert()
{
   for (uint64& w : _ascii) w = ~w;
   for (uint64& w : _stray) w = ~w;
   Normalize();
   Queue<CodePointRange> inverted;
   uint32 next = 0x80;
   for (const CodePointRange& r : _codePoints)
   {
      if ((r.lo > next) && (inverted.AddTail(CodePointRange{next, r.lo - 1}).IsError())) return B_OUT_OF_MEMORY;
      next = r.hi + 1;
   }
   if ((next <= MAX_CODE_POINT) && (inverted.AddTail(CodePointRange{next, MAX_CODE_POINT}).IsError()))
      return B_OUT_OF_MEMORY;
   _codePoints.SwapContents(inverted);
   return B_NO_ERROR;
}

bool ExpressionCharacterSet::HoldsEveryCharacter() const
{
   if ((_ascii[0] != ~0ULL) || (_ascii[1] != ~0ULL) || (_stray[0] != ~0ULL) || (_stray[1] != ~0ULL)) return false;
   if (_normalized)
      return (_codePoints.GetNumItems() == 1) && (_codePoints[0].lo == 0x80) && (_codePoints[0].hi == MAX_CODE_POINT);

   // Ranges that came out of order are read in order from a sorted copy: each must start no later than the code
   // point after those before it.
   Queue<CodePointRange> sorted;
   if (sorted.CopyFrom(_codePoints).IsError()) return false;
   sorted.Sort(CodePointRangeOrder());
   uint32 next = 0x80;
   for (const CodePointRange& r : sorted)
   {
      if (r.lo > next) return false;
      next = std::max(next, r.hi + 1);
   }
   return next > MAX_CODE_POINT;
}

status_t ExpressionCharacterSet::WriteCodePoints(String& alternatives, bool& twoByteAll)
{
   Normalize();
   uint32 count = 0;
   twoByteAll = false;
   for (const Utf8LengthClass& lc : UTF8_LENGTH_CLASSES)
   {
      bool whole = false;
      for (const CodePointRange& r : _codePoints)
         if ((r.lo <= lc.lo) && (r.hi >= lc.hi)) whole = true;
      if ((whole) && (lc.bytes == 2))
      {
         twoByteAll = true; // written by the caller, beside the stray bytes
         continue;
      }
      if (whole)
      {
         if ((!StartAlternative(alternatives, count)) || (!AppendText(alternatives, lc.loose))) return B_OUT_OF_MEMORY;
         continue;
      }
      for (const CodePointRange& r : _codePoints)
      {
         const uint32 lo = std::max(r.lo, lc.lo), hi = std::min(r.hi, lc.hi);
         if ((lo <= hi) && (!AppendCodePointRange(alternatives, count, lo, hi, lc.bytes))) return B_OUT_OF_MEMORY;
      }
   }
   return B_NO_ERROR;
}

status_t ExpressionCharacterSet::Write(String& out)
{
   String alternatives;
   uint32 count = 0;
   if ((_ascii[0] != 0) || (_ascii[1] != 0))
   {
      if (!AppendMaskedBytes(alternatives, _ascii, 0)) return B_OUT_OF_MEMORY;
      count++;
   }
   const bool asciiOnly = (count == 1); // so far; a character beyond ASCII takes a sequence of bytes

   String codePoints;
   bool twoByteAll = false;
   if (WriteCodePoints(codePoints, twoByteAll).IsError()) return B_OUT_OF_MEMORY;
   const bool strayAll = (_stray[0] == ~0ULL) && (_stray[1] == ~0ULL);
   if ((twoByteAll) && (strayAll))
   {
      if ((!StartAlternative(alternatives, count)) ||
          (!AppendText(alternatives, "[\\xc0-\\xdf\\xf8\\xf9][\\x80-\\xbf]")))
         return B_OUT_OF_MEMORY;
   }
   else
   {
      if ((twoByteAll) &&
          ((!StartAlternative(alternatives, count)) || (!AppendText(alternatives, UTF8_LENGTH_CLASSES[0].loose))))
         return B_OUT_OF_MEMORY;
      // The stray bytes 0x80 to 0xBF follow the low marker as themselves, 0xC0 to 0xFF the high one less 0x40.
      const uint64 low[2] = {_stray[0], 0}, high[2] = {_stray[1], 0};
      if ((low[0] != 0) &&
          ((!StartAlternative(alternatives, count)) || (!AppendExpressionByte(alternatives, STRAY_MARKER_LOW)) ||
           (!AppendMaskedBytes(alternatives, low, 0x80))))
         return B_OUT_OF_MEMORY;
      if ((high[0] != 0) &&
          ((!StartAlternative(alternatives, count)) || (!AppendExpressionByte(alternatives, STRAY_MARKER_HIGH)) ||
           (!AppendMaskedBytes(alternatives, high, 0x80))))
         return B_OUT_OF_MEMORY;
   }
   if (codePoints.HasChars())
   {
      if ((!StartAlternative(alternatives, count)) ||
          (!AppendExpressionText(alternatives, codePoints.Cstr(), codePoints.Length())))
         return B_OUT_OF_MEMORY;
   }

   if (count == 0) return AppendText(out, "[^\\x00-\\xff]") ? B_NO_ERROR : B_OUT_OF_MEMORY; // nothing matches
   if ((count == 1) && (asciiOnly))
      return AppendExpressionText(out, alternatives.Cstr(), alternatives.Length()) ? B_NO_ERROR : B_OUT_OF_MEMORY;
   return ((AppendText(out, "(")) && (AppendExpressionText(out, alternatives.Cstr(), alternatives.Length())) &&
           (AppendText(out, ")")))
              ? B_NO_ERROR
              : B_OUT_OF_MEMORY;
}

} // namespace corvid
