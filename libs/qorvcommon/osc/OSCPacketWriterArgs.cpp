// The packet's arguments: numbers, points, strings, blobs, addresses and lists of control-point values.
#include <cstring>

#include "corvid/support/ByteOrder.h"
#include "corvid/util/String.h"
#include "qorvcommon/osc/OSCArgParsing.h"
#include "qorvcommon/osc/OSCPacketWriter.h"
#include "qorvcommon/osc/OSCPacketWriterSupport.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
/** A fixed-size argument: room first, then the tag. */
template <typename T>
int32 WriteFixedArg(OSCbuf_struct& buf, char tag, T bigEndianValue)
{
   // Room is checked before the tag, so an overflow leaves the position in the type-tag string
   // where it was. With a 4- or 8-byte T the cursor stays on a multiple of 4 without any padding.
   if (!OSCHasRoom(buf, sizeof(T))) return OSCFail(OSC_ERROR_BUFFER_OVERFLOW, "buffer overflow");
   const int32 tagCheck = OSCCheckArgumentTag(buf, tag);
   if (tagCheck != OSC_WRITE_OK) return tagCheck;
   // Callers pass the value as they hold it, whatever the parameter's name suggests; the byte
   // order is dealt with here alone.
   StoreBigEndian<T>(buf.writeCursor, bigEndianValue);
   buf.writeCursor += sizeof(T);
   buf.firstArgumentPending = 0;
   return OSC_WRITE_OK;
}

int32 LengthOrZero(int32 length, const void* data)
{
   // A piece counts only with both a pointer and a positive length. The blob writer can therefore
   // add the results without a negative length shrinking the total, and skip the copy for a piece
   // of 0.
   return ((data != nullptr) && (length > 0)) ? length : 0;
}
} // namespace

int32 OSC_writeIntArg(OSCbuf_struct& buf, int32 value)
{
   return WriteFixedArg<int32>(buf, 'i', value);
}

int32 OSC_writeFloatArg(OSCbuf_struct& buf, float value)
{
   return WriteFixedArg<float>(buf, 'f', value);
}

int32 OSC_writeFloatArgs(OSCbuf_struct& buf, int32 count, const float* values)
{
   // An empty request succeeds without looking at the type tags and leaves firstArgumentPending
   // set, since no argument has been written.
   if ((count <= 0) || (values == nullptr)) return OSC_WRITE_OK;
   // Room for the whole array is demanded up front, so an overflow writes none of it. The product
   // is taken in 64 bits because a count of 536870912 already gives 2^31 bytes, too many for an
   // int32.
   if (!OSCHasRoom(buf, 4 * static_cast<int64>(count))) return OSCFail(OSC_ERROR_BUFFER_OVERFLOW, "buffer overflow");
   for (int32 i = 0; i < count; i++)
   {
      // Every value uses up one 'f' of its own. With tags ",ff" and a count of 3, two values (8
      // bytes) are written before the third is refused.
      const int32 tagCheck = OSCCheckArgumentTag(buf, 'f');
      if (tagCheck != OSC_WRITE_OK) return tagCheck;
      StoreBigEndian<float>(buf.writeCursor, values[i]);
      buf.writeCursor += 4;
      buf.firstArgumentPending = 0;
   }
   return OSC_WRITE_OK;
}

int32 OSC_writeInt64Arg(OSCbuf_struct& buf, int64 value)
{
   return WriteFixedArg<int64>(buf, 'h', value);
}

int32 OSC_writeTimeTagArg(OSCbuf_struct& buf, uint64 timeTag)
{
   return WriteFixedArg<uint64>(buf, 't', timeTag);
}

int32 OSC_writePointArg(OSCbuf_struct& buf, const Point& value)
{
   if (!OSCHasRoom(buf, 8)) return OSCFail(OSC_ERROR_BUFFER_OVERFLOW, "buffer overflow");
   // One 'P' covers both coordinates, x first and then y. Room for all 8 bytes is known by now, so
   // a point is never left half written.
   const int32 tagCheck = OSCCheckArgumentTag(buf, 'P');
   if (tagCheck != OSC_WRITE_OK) return tagCheck;
   StoreBigEndian<float>(buf.writeCursor, value.x());
   StoreBigEndian<float>(buf.writeCursor + 4, value.y());
   buf.writeCursor += 8;
   buf.firstArgumentPending = 0;
   return OSC_WRITE_OK;
}

int32 OSC_writeStringArg(OSCbuf_struct& buf, const char* text)
{
   const int32 tagCheck = OSCCheckArgumentTag(buf, 's');
   if (tagCheck != OSC_WRITE_OK) return tagCheck;

   if (text == nullptr) text = "";
   const int64 length = static_cast<int64>(strlen(text));
   // This must be read before the flag is cleared below; a later string argument starting with ','
   // is written unchanged.
   const bool escapeComma = (buf.firstArgumentPending != 0) && (text[0] == ',');
   // The extra comma is given a whole word here, an upper bound on what is used. For ",abc" this
   // asks for 8 + 4 = 12 bytes, while the 5 characters and the NUL take only 8.
   const int64 needed = OSCPaddedSize(length + 1) + (escapeComma ? 4 : 0);
   if (!OSCHasRoom(buf, needed)) return OSCFail(OSC_ERROR_BUFFER_OVERFLOW, "buffer overflow");

   uint8* p = buf.writeCursor;
   if (escapeComma) *p++ = ',';
   memcpy(p, text, static_cast<size_t>(length));
   p += length;
   // The real size comes from what was copied, including the extra comma. Because 1 is added
   // before rounding, the memset always writes at least one zero, which is the string's NUL; the
   // memcpy above leaves it out.
   const int64 written = OSCPaddedSize((p - buf.writeCursor) + 1);
   memset(p, 0, static_cast<size_t>(written - (p - buf.writeCursor)));
   buf.writeCursor += written;
   buf.firstArgumentPending = 0;
   return OSC_WRITE_OK;
}

int32 OSC_writeBlobArg(OSCbuf_struct& buf, int32 length, const void* data, char tag)
{
   return OSC_writeBlobArg(buf, length, data, tag, 0, nullptr, 0, nullptr);
}

int32 OSC_writeBlobArg(OSCbuf_struct& buf, int32 length, const void* data, char tag, int32 prefixLength,
                       const void* prefix, int32 suffixLength, const void* suffix)
{
   const int32 tagCheck = OSCCheckArgumentTag(buf, tag);
   if (tagCheck != OSC_WRITE_OK) return tagCheck;

   // The sums are 64-bit because three int32 lengths together can exceed INT32_MAX. Such a total
   // is refused below, before it is narrowed for the size word.
   const int64 prefixBytes = LengthOrZero(prefixLength, prefix);
   const int64 dataBytes = LengthOrZero(length, data);
   const int64 suffixBytes = LengthOrZero(suffixLength, suffix);
   const int64 count = prefixBytes + dataBytes + suffixBytes;
   if ((count > INT32_MAX) || (!OSCHasRoom(buf, 4 + OSCPaddedSize(count))))
      return OSCFail(OSC_ERROR_BUFFER_OVERFLOW, "buffer overflow");

   // The size word holds the bytes of the three pieces without the padding. A prefix of 2 and data
   // of 3 store 5, then 5 bytes and 3 zeros, and the cursor moves by 4 + 8 = 12.
   StoreBigEndian<uint32>(buf.writeCursor, static_cast<uint32>(count));
   uint8* p = buf.writeCursor + 4;
   if (prefixBytes > 0) memcpy(p, prefix, static_cast<size_t>(prefixBytes));
   p += prefixBytes;
   if (dataBytes > 0) memcpy(p, data, static_cast<size_t>(dataBytes));
   p += dataBytes;
   if (suffixBytes > 0) memcpy(p, suffix, static_cast<size_t>(suffixBytes));
   p += suffixBytes;
   memset(p, 0, static_cast<size_t>(OSCPaddedSize(count) - count));
   buf.writeCursor += 4 + OSCPaddedSize(count);
   buf.firstArgumentPending = 0;
   return OSC_WRITE_OK;
}

int32 OSC_writeAddressArg(OSCbuf_struct& buf, const ControlPointAddress& address)
{
   const int32 tagCheck = OSCCheckArgumentTag(buf, 'A');
   if (tagCheck != OSC_WRITE_OK) return tagCheck;
   // The 16 here and in the cursor's advance stands for NUM_TOKENS tokens of 2 bytes each. There
   // is no size word or padding, so a change in the number of tokens must change both.
   if (!OSCHasRoom(buf, 16)) return OSCFail(OSC_ERROR_BUFFER_OVERFLOW, "buffer overflow");
   for (uint32 i = 0; i < ControlPointAddress::NUM_TOKENS; i++)
      StoreBigEndian<int16>(buf.writeCursor + 2 * i, address.GetToken(i));
   buf.writeCursor += 16;
   buf.firstArgumentPending = 0;
   return OSC_WRITE_OK;
}

int32 OSC_writeArgsList(OSCbuf_struct& buf, const Queue<ControlPointValue>& values)
{
   for (const ControlPointValue& v : values)
   {
      // Each case goes through the public writer for its type, so the room and type-tag checks are
      // made value by value and not for the list as a whole.
      int32 ret = OSC_WRITE_OK;
      switch (v.GetValueType())
      {
      case VALUE_TYPE_FLOAT:
         ret = OSC_writeFloatArg(buf, v.GetValueFloat(-1.0f));
         break;
      case VALUE_TYPE_INT32:
         ret = OSC_writeIntArg(buf, v.GetValueInt32(0));
         break;
      case VALUE_TYPE_STRING:
         ret = OSC_writeStringArg(buf, v.GetValueString().Cstr());
         break;
      case VALUE_TYPE_POINT:
         ret = OSC_writePointArg(buf, v.GetValuePoint());
         break;
      case VALUE_TYPE_ADDRESS:
         ret = OSC_writeAddressArg(buf, v.GetValueAddress());
         break;
      case VALUE_TYPE_INT64:
         ret = OSC_writeInt64Arg(buf, v.GetValueInt64(0));
         break;
      case VALUE_TYPE_BYTES:
      {
         const ByteBuffer* bytes = v.GetValueBytes()();
         // The size is unsigned; cast to int32, one above INT32_MAX would turn negative and be
         // written as an empty blob, so it is refused first.
         const bool tooLarge = (bytes != nullptr) && (bytes->GetNumBytes() > static_cast<uint32>(INT32_MAX));
         if (tooLarge)
            ret = OSCFail(OSC_ERROR_BUFFER_OVERFLOW, "buffer overflow");
         else
            ret = (bytes != nullptr)
                      ? OSC_writeBlobArg(buf, static_cast<int32>(bytes->GetNumBytes()), bytes->GetBuffer(), 'b')
                      : OSC_writeBlobArg(buf, 0, nullptr, 'b');
         break;
      }
      default:
         break; // no OSC form: nothing written, no tag used
      }
      if (ret != OSC_WRITE_OK) return ret;
   }
   return OSC_WRITE_OK;
}

int32 OSC_writeAllData(OSCbuf_struct& buf, const char* address, const Queue<ControlPointValue>& values)
{
   // All tags are collected before the packet is touched, because the type string precedes the
   // arguments on the wire. A float, an int32 and a string give ",fis", and OSC_writeArgsList then
   // walks the same queue in the same order, which keeps tags and arguments in step.
   String types(",");
   (void)types.EnsureBufferSize(values.GetNumItems() + 2);
   for (const ControlPointValue& v : values)
   {
      const char tag = GetOSCTypeTag(v);
      if (strchr("NTFfisPhb", tag) == nullptr) return OSC_ERROR_TYPE_TAG_MISMATCH; // the writer has no form for it
      types += tag;                                                                // without memory the tag is left out
   }
   const int32 ret = OSC_writeAddressAndTypes(buf, address, types.Cstr());
   // A failure among the arguments comes after the address and tags were written, so the message
   // then stays in the packet incomplete.
   return (ret != OSC_WRITE_OK) ? ret : OSC_writeArgsList(buf, values);
}

} // namespace qorvcommon
