// BitChord: a fixed set of flag bits kept in 32-bit words (bit n is bit n % 32 of word n / 32).
#ifndef CORVID_UTIL_BITCHORD_H
#define CORVID_UTIL_BITCHORD_H

#include <cstdio>

#include "corvid/support/ByteOrder.h"
#include "corvid/support/PseudoFlattenable.h"
#include "corvid/util/String.h"
#include "corvid/util/SysLog.h"

namespace corvid
{

/** NumBits flags, all clear by default; TagType only keeps chords of different flag enumerations apart. */
template <uint32 NumBits, typename TagType = void>
class BitChord : public PseudoFlattenable
{
public:
   static_assert(NumBits > 0, "a BitChord needs at least one bit");
   static constexpr uint32 NUM_BITS = NumBits;
   static constexpr uint32 NUM_WORDS = (NumBits + 31) / 32;

   constexpr BitChord() noexcept : _words{} {}

   /** A bit number of NUM_BITS or more is a broken invariant. */
   void SetBit(uint32 whichBit)
   {
      CORVID_ASSERT(whichBit < NumBits, "BitChord::SetBit:  whichBit was out of range!\n");
      _words[whichBit / 32] |= (1u << (whichBit % 32));
   }
   void ClearBit(uint32 whichBit)
   {
      CORVID_ASSERT(whichBit < NumBits, "BitChord::ClearBit:  whichBit was out of range!\n");
      _words[whichBit / 32] &= ~(1u << (whichBit % 32));
   }
   void SetBit(uint32 whichBit, bool value)
   {
      if (value)
         SetBit(whichBit);
      else
         ClearBit(whichBit);
   }

   /** A bit number out of range is logged and reads as clear. */
   bool IsBitSet(uint32 whichBit) const
   {
      if (whichBit >= NumBits)
      {
         LogTime(LOG_LEVEL_CRITICAL, "BitChord::IsBitSet:  whichBit was out of range!\n");
         return false;
      }
      return (_words[whichBit / 32] & (1u << (whichBit % 32))) != 0;
   }

   bool HasAnyBitsSet() const noexcept
   {
      for (uint32 w : _words)
         if (w) return true;
      return false;
   }
   void ClearAllBits() noexcept
   {
      for (uint32& w : _words) w = 0;
   }
   void SetAllBits() noexcept
   {
      for (uint32& w : _words) w = ~0u;
      MaskUnusedBits();
   }

   /** Word access for carriers that store the flags as integers; bits past NUM_BITS are dropped. */
   uint32 GetWord(uint32 whichWord) const noexcept { return (whichWord < NUM_WORDS) ? _words[whichWord] : 0; }
   void SetWord(uint32 whichWord, uint32 bits) noexcept
   {
      if (whichWord >= NUM_WORDS) return;
      _words[whichWord] = bits;
      MaskUnusedBits();
   }

   bool operator==(const BitChord& rhs) const noexcept
   {
      for (uint32 i = 0; i < NUM_WORDS; i++)
         if (_words[i] != rhs._words[i]) return false;
      return true;
   }

   BitChord& operator&=(const BitChord& rhs) noexcept
   {
      for (uint32 i = 0; i < NUM_WORDS; i++) _words[i] &= rhs._words[i];
      return *this;
   }
   BitChord& operator|=(const BitChord& rhs) noexcept
   {
      for (uint32 i = 0; i < NUM_WORDS; i++) _words[i] |= rhs._words[i];
      return *this;
   }
   BitChord& operator^=(const BitChord& rhs) noexcept
   {
      for (uint32 i = 0; i < NUM_WORDS; i++) _words[i] ^= rhs._words[i];
      return *this;
   }
   BitChord operator&(const BitChord& rhs) const noexcept { return BitChord(*this) &= rhs; }
   BitChord operator|(const BitChord& rhs) const noexcept { return BitChord(*this) |= rhs; }
   BitChord operator^(const BitChord& rhs) const noexcept { return BitChord(*this) ^= rhs; }
   BitChord operator~() const noexcept
   {
      BitChord ret;
      for (uint32 i = 0; i < NUM_WORDS; i++) ret._words[i] = ~_words[i];
      ret.MaskUnusedBits();
      return ret;
   }

   /** The chord's (NUM_BITS + 7) / 8 bytes, most significant first, as "%02x" pairs separated by one blank. */
   String ToHexString() const
   {
      constexpr uint32 numBytes = (NumBits + 7) / 8;
      char buf[3 * numBytes + 1];
      char* p = buf;
      for (uint32 b = numBytes; b > 0; b--)
      {
         const uint32 byte = (_words[(b - 1) / 4] >> (8 * ((b - 1) % 4))) & 0xFF;
         p += snprintf(p, sizeof(buf) - (p - buf), "%s%02x", (b == numBytes) ? "" : " ", byte);
      }
      return String(buf);
   }

   static constexpr bool IsFixedSize() noexcept { return true; }
   static constexpr uint32 FlattenedSize() noexcept { return NUM_WORDS * sizeof(uint32); }
   void Flatten(uint8* buffer) const noexcept
   {
      for (uint32 i = 0; i < NUM_WORDS; i++) StoreLittleEndian(buffer + (i * sizeof(uint32)), _words[i]);
   }
   /** B_BAD_DATA when fewer than FlattenedSize() bytes are given; bits past NUM_BITS are dropped. */
   status_t Unflatten(const uint8* buffer, uint32 size) noexcept
   {
      if (size < FlattenedSize()) return B_BAD_DATA;
      for (uint32 i = 0; i < NUM_WORDS; i++) _words[i] = LoadLittleEndian<uint32>(buffer + (i * sizeof(uint32)));
      MaskUnusedBits();
      return B_NO_ERROR;
   }

private:
   void MaskUnusedBits() noexcept
   {
      if constexpr ((NumBits % 32) != 0) _words[NUM_WORDS - 1] &= ((1u << (NumBits % 32)) - 1);
   }

   uint32 _words[NUM_WORDS];
};

} // namespace corvid

#endif
