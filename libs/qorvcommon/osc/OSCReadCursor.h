// A bounded reader over the arguments of an OSC message, shared by the argument parser and the dump: every item
// is checked against the bytes left before it is read, and counts are unsigned.
#ifndef QORVCOMMON_OSC_OSCREADCURSOR_H
#define QORVCOMMON_OSC_OSCREADCURSOR_H

#include <cstring>

#include "corvid/support/ByteOrder.h"
#include "qorvcommon/controlpoints/ControlPointAddress.h"
#include "qorvcommon/controlpoints/ListValueSet.h"

namespace qorvcommon
{

class OSCReadCursor
{
public:
   OSCReadCursor(const corvid::uint8* data, corvid::uint32 numBytes, corvid::uint32 offset)
       : _data(data), _numBytes(numBytes), _offset((offset < numBytes) ? offset : numBytes)
   {
   }

   corvid::uint32 GetRemaining() const { return _numBytes - _offset; }

   /** A big-endian number of sizeof(T) bytes. */
   template <typename T>
   bool Read(T& out)
   {
      if (GetRemaining() < sizeof(T)) return false;
      out = corvid::LoadBigEndian<T>(_data + _offset);
      _offset += sizeof(T);
      return true;
   }

   /** Four bytes in order. */
   bool ReadBytes4(corvid::uint8 out[4])
   {
      if (GetRemaining() < 4) return false;
      memcpy(out, _data + _offset, 4);
      _offset += 4;
      return true;
   }

   /** Eight big-endian int16 tokens. */
   bool ReadAddress(ControlPointAddress& out)
   {
      if (GetRemaining() < 16) return false;
      for (corvid::uint32 i = 0; i < ControlPointAddress::NUM_TOKENS; i++)
         out.SetToken(i, corvid::LoadBigEndian<corvid::int16>(_data + _offset + 2 * i));
      _offset += 16;
      return true;
   }

   /** A string that starts and ends (with its NUL) inside the data; the cursor moves past its padding (or to the
    *  end when the padding is missing there). */
   bool ReadString(const char*& text, corvid::uint32& length)
   {
      if (GetRemaining() == 0) return false;
      const char* start = reinterpret_cast<const char*>(_data + _offset);
      const void* nul = memchr(start, '\0', GetRemaining());
      if (nul == nullptr) return false;
      text = start;
      length = static_cast<corvid::uint32>(static_cast<const char*>(nul) - start);
      Advance(Padded(static_cast<corvid::uint64>(length) + 1));
      return true;
   }

   /** A big-endian count and that many bytes. With needPadding the padding up to a multiple of 4 must be there
    *  too; otherwise it may be missing at the very end. */
   bool ReadCounted(const corvid::uint8*& bytes, corvid::uint32& count, bool needPadding)
   {
      corvid::uint32 n;
      if (GetRemaining() < 4) return false;
      n = corvid::LoadBigEndian<corvid::uint32>(_data + _offset);
      const corvid::uint64 needed = needPadding ? Padded(n) : n;
      if (needed > GetRemaining() - 4) return false;
      bytes = _data + _offset + 4;
      count = n;
      Advance(4 + Padded(n));
      return true;
   }

private:
   static corvid::uint64 Padded(corvid::uint64 n) { return (n + 3) & ~static_cast<corvid::uint64>(3); }
   void Advance(corvid::uint64 n)
   {
      _offset = (n >= GetRemaining()) ? _numBytes : (_offset + static_cast<corvid::uint32>(n));
   }

   const corvid::uint8* _data;
   corvid::uint32 _numBytes;
   corvid::uint32 _offset;
};

/** ParseOSCArgs for data found depth levels down ('V' arguments); null past MAX_OSC_NESTING_DEPTH. */
corvid::Ref<ListValueSet> ParseOSCArgsAtDepth(const corvid::uint8* data, corvid::uint32 numBytes, corvid::uint32 depth);

} // namespace qorvcommon

#endif
