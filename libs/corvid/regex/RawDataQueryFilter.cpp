/*
 * Matches one raw item of a message against a byte buffer, and archives the settings of that test.
 * Matches() settles on the data bytes first, from the message or else from the default buffer, and
 * then hands data and value to small helpers that work on pointer and length pairs. The reversed
 * operators reuse the same helpers with the two sides swapped. Saving leaves out buffers without
 * data, and loading reads a missing buffer as null.
 */
#include "corvid/regex/RawDataQueryFilter.h"

#include "corvid/util/StringUtilities.h"

namespace corvid
{

namespace
{

// True only for a buffer that exists, has storage and has at least one byte; saving and matching
// both rely on this test.
bool HoldsData(const ConstRef<ByteBuffer>& buf)
{
   return (buf()) && (buf()->GetBuffer()) && (buf()->GetNumBytes() > 0);
}

// A buffer without data is skipped and still counts as success, so the archive simply lacks the
// field.
status_t AddBuffer(Message& archive, const char* fieldName, const ConstRef<ByteBuffer>& buf)
{
   return HoldsData(buf) ? archive.AddData(fieldName, B_RAW_TYPE, buf()->GetBuffer(), buf()->GetNumBytes())
                         : B_NO_ERROR;
}

// A private copy of the raw item, or a null buffer when the archive has none.
status_t ReadBuffer(const Message& archive, const char* fieldName, ConstRef<ByteBuffer>& buf)
{
   // Drops the old buffer first, so loading into a filter already in use cannot keep a stale value
   // when the field is missing.
   buf.Reset();
   const void* data = nullptr;
   uint32 numBytes = 0;
   if (archive.FindData(fieldName, B_RAW_TYPE, 0, &data, &numBytes).IsError()) return B_NO_ERROR;
   buf = GetByteBufferFromPool(numBytes, static_cast<const uint8*>(data)); // warns when out of memory
   return buf() ? B_NO_ERROR : B_OUT_OF_MEMORY;
}

// Lexicographic order of unsigned bytes, the shorter first where one is a prefix of the other.
int CompareBytes(const uint8* a, uint32 aLen, const uint8* b, uint32 bLen)
{
   // Only the common length is compared; the lengths decide a tie. For 01 02 against 01 02 03, n
   // is 2, memcmp gives 0 and the result is -1.
   const uint32 n = (aLen < bLen) ? aLen : bLen;
   const int c = (n > 0) ? memcmp(a, b, n) : 0;
   if (c != 0) return c;
   return (aLen < bLen) ? -1 : ((aLen > bLen) ? 1 : 0);
}

bool StartsWith(const uint8* a, uint32 aLen, const uint8* prefix, uint32 prefixLen)
{
   return (aLen >= prefixLen) && ((prefixLen == 0) || (memcmp(a, prefix, prefixLen) == 0));
}

// The length test must come first, as the unsigned subtraction would wrap for a suffix longer than
// the data. With 5 bytes and a suffix of 2, the comparison starts at offset 3.
bool EndsWith(const uint8* a, uint32 aLen, const uint8* suffix, uint32 suffixLen)
{
   return (aLen >= suffixLen) && ((suffixLen == 0) || (memcmp(a + (aLen - suffixLen), suffix, suffixLen) == 0));
}

} // namespace

status_t RawDataQueryFilter::SaveToArchive(Message& archive) const
{
   status_t ret = ValueQueryFilter::SaveToArchive(archive);
   if (ret.IsOK()) ret = archive.AddInt8("op", static_cast<int8>(_op));
   // The any-type code is left out here, and loading restores it when "type" is missing.
   if ((ret.IsOK()) && (_typeCode != B_ANY_TYPE)) ret = archive.AddInt32("type", static_cast<int32>(_typeCode));
   if (ret.IsOK()) ret = AddBuffer(archive, "val", _value);
   if (ret.IsOK()) ret = AddBuffer(archive, "def", _default);
   return ret;
}

status_t RawDataQueryFilter::SetFromArchive(const Message& archive)
{
   status_t ret = ValueQueryFilter::SetFromArchive(archive);
   if (ret.IsError()) return ret;
   int8 op;
   ret = archive.FindInt8("op", op);
   if (ret.IsError()) return ret;
   // The operator is not range-checked here; an unknown code is kept and ends in the default case
   // of Matches().
   _op = static_cast<uint8>(op);
   int32 tc;
   _typeCode = archive.FindInt32("type", tc).IsOK() ? static_cast<uint32>(tc) : B_ANY_TYPE;
   ret = ReadBuffer(archive, "val", _value);
   if (ret.IsOK()) ret = ReadBuffer(archive, "def", _default);
   return ret;
}

bool RawDataQueryFilter::Matches(ConstRef<Message>& msg, const DataNode* /*optNode*/) const
{
   // From here on v is not null and vLen is at least 1, which the operators below count on.
   if (!HoldsData(_value)) return false; // nothing to compare with: no lookup needed
   const uint8* v = _value()->GetBuffer();
   const uint32 vLen = _value()->GetNumBytes();

   const void* found = nullptr;
   uint32 dLen = 0;
   const uint8* d;
   if (msg()->FindData(GetFieldName(), _typeCode, 0, &found, &dLen).IsOK())
      d = static_cast<const uint8*>(found);
   else if (_default())
   {
      d = _default()->GetBuffer();
      // A default buffer without storage counts as zero bytes of data, unlike a missing default,
      // which ends the match.
      dLen = d ? _default()->GetNumBytes() : 0;
   }
   else
      return false;

   switch (_op)
   {
   case OP_EQUAL_TO:
      return CompareBytes(d, dLen, v, vLen) == 0;
   case OP_LESS_THAN:
      return CompareBytes(d, dLen, v, vLen) < 0;
   case OP_GREATER_THAN:
      return CompareBytes(d, dLen, v, vLen) > 0;
   case OP_LESS_THAN_OR_EQUAL_TO:
      return CompareBytes(d, dLen, v, vLen) <= 0;
   case OP_GREATER_THAN_OR_EQUAL_TO:
      return CompareBytes(d, dLen, v, vLen) >= 0;
   case OP_NOT_EQUAL_TO:
      return CompareBytes(d, dLen, v, vLen) != 0;
   case OP_STARTS_WITH:
      return StartsWith(d, dLen, v, vLen);
   case OP_ENDS_WITH:
      return EndsWith(d, dLen, v, vLen);
   case OP_CONTAINS:
      return MemMem(d, dLen, v, vLen) != nullptr;
   case OP_START_OF:
      // The sides are swapped: the data is now the prefix looked for in the value, so empty data
      // matches.
      return StartsWith(v, vLen, d, dLen);
   case OP_END_OF:
      return EndsWith(v, vLen, d, dLen);
   case OP_SUBSTRING_OF:
      // Empty data occurs in every value; testing that first keeps an empty search pattern away
      // from MemMem().
      return (dLen == 0) || (MemMem(v, vLen, d, dLen) != nullptr);
   default:
      return false;
   }
}

} // namespace corvid
