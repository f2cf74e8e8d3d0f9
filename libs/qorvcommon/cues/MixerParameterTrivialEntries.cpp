// The trivial-entry stream: simple entries packed as records of a few bytes per address while a subcue is read in
// compact form, and the iterator that reads them back one address at a time.
#include <cstring>

#include "corvid/util/SysLog.h"
#include "corvid/zlib/ZLibUtilityFunctions.h"
#include "qorvcommon/cues/CueArchiveLimits.h"
#include "qorvcommon/cues/MixerParameterBoxes.h"
#include "qorvcommon/cues/MixerParameterPacking.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
// Packs enabled entries without wildcards into a shared byte stream and walks that stream back.
// AddTrivialEntry() builds a record in two scratch buffers, one for header, value, times and
// single addresses, the other for range corners, and appends them in that order.
// TrivialEntryIterator holds an offset into the stream and must consume the fields exactly as they
// were written, since a record carries no length of its own. A change to the layout therefore has
// to be made on both sides.
template <typename T>
status_t AppendLittleEndian(ByteBuffer& buf, T value)
{
   uint8 bytes[sizeof(T)];
   StoreLittleEndian(bytes, value);
   return buf.AppendBytes(bytes, sizeof(T));
}

// Stores two bytes per token and only the first numTokens of them; ReadRecordHeader() sets the
// remaining tokens to 0 when reading.
status_t AppendTokens(ByteBuffer& buf, const ControlPointAddress& a, uint32 numTokens)
{
   for (uint32 i = 0; i < numTokens; i++)
      if (AppendLittleEndian<int16>(buf, a.GetToken(i)).IsError()) return B_OUT_OF_MEMORY;
   return B_NO_ERROR;
}

/** The value's code in a record header, or PACKED_VALUE_UNUSED for a kind that is not packed. */
uint8 GetPackedValueCode(const ControlPointValue& v)
{
   switch (v.GetValueType())
   {
   case VALUE_TYPE_UNSET:
      return PACKED_VALUE_NONE;
   case VALUE_TYPE_BOOL:
      return v.GetValueBool() ? PACKED_VALUE_TRUE : PACKED_VALUE_FALSE;
   case VALUE_TYPE_FLOAT:
      return PACKED_VALUE_FLOAT;
   case VALUE_TYPE_INT32:
      return PACKED_VALUE_INT32;
   case VALUE_TYPE_STRING:
      return PACKED_VALUE_STRING;
   case VALUE_TYPE_POINT:
      return PACKED_VALUE_POINT;
   // Any other kind, such as int64, makes AddTrivialEntry() refuse the entry instead of losing its
   // value.
   default:
      return PACKED_VALUE_UNUSED;
   }
}

// The bytes written for each kind must match what ReadRecordHeader() consumes for its code, or
// every later field would be read from the wrong offset.
status_t AppendPackedValue(ByteBuffer& buf, const ControlPointValue& v)
{
   switch (v.GetValueType())
   {
   case VALUE_TYPE_FLOAT:
      return AppendLittleEndian<float32>(buf, v.GetValueFloat());
   case VALUE_TYPE_INT32:
      return AppendLittleEndian<int32>(buf, v.GetValueInt32());
   case VALUE_TYPE_STRING:
   {
      const String& s = v.GetValueString();
      // The terminating zero is stored too: no length is written, so it alone marks where the
      // string ends.
      return buf.AppendBytes(reinterpret_cast<const uint8*>(s.Cstr()), s.Length() + 1);
   }
   case VALUE_TYPE_POINT:
   {
      const Point& p = v.GetValuePoint();
      status_t ret = AppendLittleEndian<float32>(buf, p.x());
      if (ret.IsOK()) ret = AppendLittleEndian<float32>(buf, p.y());
      return ret;
   }
   default:
      return B_NO_ERROR; // no bytes for none, true and false
   }
}

} // namespace

// B_NO_ERROR also covers entries that add nothing, being disabled or empty. B_ERROR means the
// entry cannot take this form; it is returned before the stream grows, so the records already
// packed stay as they were.
status_t MixerParameterSubcueData::AddTrivialEntry(const MixerParameterAddressesEntry& entry, PackingScratch& scratch)
{
   const MixerParameterValueTarget& target = entry.GetValueTarget();
   if (!target.IsEnabled()) return B_NO_ERROR; // disabled entries are dropped

   const IndexedBlockAddressSet& set = entry.GetAddressSet();
   if (set.HasWildcards()) return B_ERROR; // resolved only against a system: stays a full entry
   const uint64 size = set.GetSize64();
   if (size == 0) return B_NO_ERROR;                         // addresses nothing
   if (size > MAX_ITERABLE_ADDRESS_SET_SIZE) return B_ERROR; // could never be read back: stays a full entry

   const ControlPointValue& value = target.GetValue();
   const uint8 code = GetPackedValueCode(value);
   if (code == PACKED_VALUE_UNUSED) return B_ERROR;
   // Operation 4 would shift to 256, which the cast to uint8 below cuts to 0.
   if (target.GetOperation() > 3) return B_ERROR; // the record has two bits for it

   ByteBuffer& vb = scratch.valueBytes;
   ByteBuffer& bb = scratch.blockBytes;
   vb.Clear();
   bb.Clear();
   // Four bytes are reserved for the header, because the counts of singles and ranges are known
   // only after the set has been split.
   static const uint8 placeholder[4] = {0, 0, 0, 0};
   // A time of 0 takes no bytes; the header's top two bits tell the reader which times follow the
   // value.
   if ((vb.AppendBytes(placeholder, sizeof(placeholder)).IsError()) || (AppendPackedValue(vb, value).IsError()) ||
       ((target.GetWaitTime() != 0) && (AppendLittleEndian<uint32>(vb, target.GetWaitTime()).IsError())) ||
       ((target.GetFadeTime() != 0) && (AppendLittleEndian<uint32>(vb, target.GetFadeTime()).IsError())))
      return B_OUT_OF_MEMORY;

   scratch.boxes.Clear();
   const uint32 numBoxes = CountBlockAddressSets(set, MAX_PACKED_RANGE_BLOCKS + MAX_PACKED_SINGLE_ADDRESSES);
   // This tests only the sum of both limits; the loop below holds each kind to its own.
   if (numBoxes > MAX_PACKED_RANGE_BLOCKS + MAX_PACKED_SINGLE_ADDRESSES) return B_LOGIC_ERROR;

   // Every box packs into at least one address of n tokens. A set of a few scattered indices per slot archives in a
   // few hundred bytes but packs into tens of thousands of addresses: once the stream could not take the record,
   // the entry stays a full entry, before the set is split.
   const uint32 n = set.GetNumSlots();
   const uint32 packedSoFar = scratch.stream() ? scratch.stream()->GetNumBytes() : 0;
   // A lower bound with two bytes per token: 3 boxes of 4 slots need at least 24 bytes. Ranges
   // take twice that, so the exact size is checked again before appending. The 64-bit terms keep
   // the sum from wrapping.
   if (packedSoFar + static_cast<uint64>(vb.GetNumBytes()) + static_cast<uint64>(numBoxes) * 2 * n > scratch.budget)
      return B_ERROR;
   status_t ret = set.GenerateBlockAddressSets(scratch.boxes);
   if (ret.IsError()) return ret;

   uint32 singles = 0, blocks = 0;
   for (const BlockAddressSet& box : scratch.boxes)
   {
      // Equal corners mean one address, stored once behind the times. Ranges store both corners in
      // the other buffer, so that all singles precede all ranges, the order in which operator++
      // reads them.
      if (box.GetFirstCorner() == box.GetLastCorner())
      {
         if (++singles > MAX_PACKED_SINGLE_ADDRESSES) return B_LOGIC_ERROR;
         ret = AppendTokens(vb, box.GetFirstCorner(), n);
      }
      else
      {
         if (++blocks > MAX_PACKED_RANGE_BLOCKS) return B_LOGIC_ERROR;
         ret = AppendTokens(bb, box.GetFirstCorner(), n);
         if (ret.IsOK()) ret = AppendTokens(bb, box.GetLastCorner(), n);
      }
      if (ret.IsError()) return ret;
   }

   if (scratch.stream() == nullptr)
   {
      scratch.stream = GetByteBufferFromPool(0);
      if (scratch.stream() == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return B_OUT_OF_MEMORY;
      }
   }
   ByteBuffer& stream = *scratch.stream();
   const uint32 start = stream.GetNumBytes();
   if (static_cast<uint64>(start) + vb.GetNumBytes() + bb.GetNumBytes() > scratch.budget) return B_ERROR;
   if (stream.AppendBytes(nullptr, vb.GetNumBytes() + bb.GetNumBytes()).IsError()) return B_OUT_OF_MEMORY;
   // The pointer is taken only after the append, since growing the buffer may move it.
   uint8* p = stream.GetBuffer() + start;
   memcpy(p, vb.GetBuffer(), vb.GetNumBytes());
   if (bb.GetNumBytes() > 0) memcpy(p + vb.GetNumBytes(), bb.GetBuffer(), bb.GetNumBytes());
   // Slot counts 1 to 8 are stored as 0 to 7 in the low three bits, and the value code must fit
   // the three bits above them.
   p[0] = static_cast<uint8>(((target.GetWaitTime() != 0) ? 0x80 : 0) | ((target.GetFadeTime() != 0) ? 0x40 : 0) |
                             (code << 3) | (n - 1));
   // Operation 2 with 5 ranges gives 0x85. More than 63 ranges would spill into the operation's
   // bits, so MAX_PACKED_RANGE_BLOCKS must not exceed that.
   p[1] = static_cast<uint8>((target.GetOperation() << 6) | blocks);
   StoreLittleEndian(p + 2, static_cast<uint16>(singles));
   return B_NO_ERROR;
}

// Inflates a compressed stream first, then steps once so that the iterator already stands on the
// first address. A null stream means there is nothing to walk.
MixerParameterSubcueData::TrivialEntryIterator::TrivialEntryIterator(const MixerParameterSubcueData& subcue)
    : _stream(subcue._trivialEntries)
{
   if ((_stream()) && (subcue._trivialEntriesCompressed))
      _stream = InflateByteBuffer(_stream()->GetBuffer(), _stream()->GetNumBytes(), MAX_PACKED_TRIVIAL_ENTRY_BYTES);
   (*this)++;
}

// The enabled flag is not restored from the record, which has no bit for it: disabled entries are
// not packed.
MixerParameterValueTarget MixerParameterSubcueData::TrivialEntryIterator::GetValueTarget() const
{
   MixerParameterValueTarget t;
   t.SetWaitTime(_waitTime);
   t.SetFadeTime(_fadeTime);
   t.SetValue(_value);
   t.SetOperation(_operation);
   return t;
}

// A token past the end reads as 0 but still advances the offset, so a truncated stream runs out
// instead of being read beyond its buffer.
bool MixerParameterSubcueData::TrivialEntryIterator::ReadTokens(ControlPointAddress& into)
{
   const ByteBuffer& b = *_stream();
   for (uint32 i = 0; i < _numTokens; i++)
   {
      int16 t = 0;
      if (_offset + 2 <= b.GetNumBytes()) t = LoadLittleEndian<int16>(b.GetBuffer() + _offset);
      _offset += 2;
      into.SetToken(i, t);
   }
   return true;
}

// Reads everything ahead of a record's addresses and leaves the offset at the first of them. As in
// ReadTokens(), missing bytes and numbers count as 0 and the offset moves on.
void MixerParameterSubcueData::TrivialEntryIterator::ReadRecordHeader()
{
   const ByteBuffer& b = *_stream();
   const uint32 size = b.GetNumBytes();
   const uint8* p = b.GetBuffer();
   const auto readByte = [&]() -> uint8 { return (_offset < size) ? p[_offset++] : (_offset++, 0); };
   const auto readUint32 = [&]() -> uint32
   {
      const uint32 v = (_offset + 4 <= size) ? LoadLittleEndian<uint32>(p + _offset) : 0;
      _offset += 4;
      return v;
   };

   const uint8 header = readByte();
   const uint8 second = readByte();
   // Declarators are initialized from left to right, so the low byte is taken first: 0x2C, 0x01
   // gives 44 + 256 = 300 singles.
   const uint8 lo = readByte(), hi = readByte();
   _singlesLeft = static_cast<uint32>(lo) | (static_cast<uint32>(hi) << 8);
   _blocksLeft = second & 0x3F;
   _numTokens = (header & 0x07) + 1;
   // The address is reused between records and ReadTokens() sets only the first _numTokens, so
   // tokens of a longer previous record must be cleared here.
   for (uint32 i = _numTokens; i < ControlPointAddress::NUM_TOKENS; i++) _address.SetToken(i, 0);

   switch ((header >> 3) & 0x07)
   {
   case PACKED_VALUE_NONE:
      _value = ControlPointValue();
      break;
   case PACKED_VALUE_TRUE:
      _value = ControlPointValue();
      _value.SetValueBool(true);
      break;
   case PACKED_VALUE_FALSE:
      _value = ControlPointValue();
      _value.SetValueBool(false);
      break;
   case PACKED_VALUE_FLOAT:
   {
      const uint32 bits = readUint32();
      float32 f;
      // Copying the bits reinterprets them as a float without breaking the aliasing rules.
      memcpy(&f, &bits, sizeof(f));
      _value = ControlPointValue();
      _value.SetValueFloat(f);
      break;
   }
   case PACKED_VALUE_INT32:
      _value = ControlPointValue();
      _value.SetValueInt32(static_cast<int32>(readUint32()));
      break;
   case PACKED_VALUE_STRING:
   {
      const String s = (_offset < size) ? b.ReadString(_offset) : String();
      _value = ControlPointValue();
      _value.SetValueString(s);
      break;
   }
   case PACKED_VALUE_POINT:
   {
      const uint32 x = readUint32(), y = readUint32();
      float32 fx, fy;
      memcpy(&fx, &x, sizeof(fx));
      memcpy(&fy, &y, sizeof(fy));
      _value = ControlPointValue();
      _value.SetValuePoint(Point(fx, fy));
      break;
   }
   default:
      LogTime(LOG_LEVEL_ERRORS, "TrivialEntryIterator:  Error, bad headerByte %x for (%s) sh=%x sl=%u bl=%u al=%u\n",
              header, _address.ToString().Cstr(), second, _singlesLeft, _blocksLeft, _numTokens);
      break; // the previous value stays
   }
   // The wait time must be read before the fade time, as it was written.
   _waitTime = ((header & 0x80) != 0) ? readUint32() : 0;
   _fadeTime = ((header & 0x40) != 0) ? readUint32() : 0;
   _operation = static_cast<uint8>(second >> 6);
}

// Each pass tries the cheapest source left: a single address, the range being walked, the record's
// next range, then the next record. The loop repeats until one yields an address or the stream is
// dropped.
void MixerParameterSubcueData::TrivialEntryIterator::operator++(int)
{
   while (_stream())
   {
      if (_singlesLeft > 0)
      {
         (void)ReadTokens(_address);
         _singlesLeft--;
         return;
      }
      if (!_blockIterator.IsEmpty())
      {
         const ControlPointAddress* a = _blockIterator.GetNextAddress();
         if (a)
         {
            _address = *a;
            return;
         }
         // The finished range's iterator is emptied, so that control falls through to the next
         // range or record.
         _blockIterator.SetImplementation(ConstAddressSetIteratorImplementationRef());
      }
      if (_blocksLeft > 0)
      {
         ControlPointAddress first, last;
         (void)ReadTokens(first);
         (void)ReadTokens(last);
         _blocksLeft--;
         _block.SetCorners(first, last);
         // A range that cannot be iterated ends the whole walk, including any records behind it.
         if (_block.GetIterator(_blockIterator).IsError()) _stream.Reset();
         continue;
      }
      // Short reads can carry the offset beyond the size, hence not a test for equality. Dropping
      // the stream marks the end, and further steps do nothing.
      if (_offset >= _stream()->GetNumBytes())
      {
         _stream.Reset();
         return;
      }
      ReadRecordHeader();
   }
}

} // namespace qorvcommon
