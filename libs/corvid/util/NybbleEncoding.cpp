/*
 * Converts bytes to letter pairs and back, without shared state. The raw-byte, ByteBuffer and
 * string forms meet in one encoding loop and one decoding loop. The string forms turn an error
 * status into an empty string, so their callers cannot tell a failure from empty input.
 */
#include "corvid/util/NybbleEncoding.h"

#include "corvid/util/SysLog.h"

namespace corvid
{

status_t NybbleizeData(const uint8* bytes, uint32 byteCount, String& out)
{
   // Computed in 64 bits because 0x80000000 bytes would wrap to a size of 1 in 32 bits and pass
   // the check below.
   const uint64 size = (2 * static_cast<uint64>(byteCount)) + 1;
   if (size > 0xFFFFFFFF) return B_BAD_ARGUMENT;
   const status_t ret = out.EnsureBufferSize(static_cast<uint32>(size), true);
   if (ret.IsError()) return ret;

   out.Clear();
   for (uint32 i = 0; i < byteCount; i++)
   {
      out += static_cast<char>('A' + (bytes[i] & 0x0F));
      out += static_cast<char>('A' + (bytes[i] >> 4));
   }
   return B_NO_ERROR;
}

status_t NybbleizeData(const ByteBuffer& bytes, String& out)
{
   return NybbleizeData(bytes.GetBuffer(), bytes.GetNumBytes(), out);
}

status_t DenybbleizeData(const String& text, ByteBuffer& out)
{
   const uint32 len = text.Length();
   if ((len % 2) != 0)
   {
      LogTime(LOG_LEVEL_ERRORS, "DenybblizeData:  Nybblized text [%s] has an odd length; that shouldn't ever happen!\n",
              text.Cstr());
      return B_BAD_DATA;
   }
   // Resized only after the parity check, so text of odd length leaves out untouched.
   const status_t ret = out.SetNumBytes(len / 2, false);
   if (ret.IsError()) return ret;

   const char* in = text.Cstr();
   uint8* b = out.GetBuffer();
   for (uint32 i = 0; i < len; i += 2)
   {
      // "BG" gives lo 1 and hi 6, hence 1 | (6 << 4) = 0x61. Characters below 'A' turn negative,
      // which the range check catches.
      const int lo = in[i] - 'A', hi = in[i + 1] - 'A';
      if ((lo < 0) || (lo > 15) || (hi < 0) || (hi > 15))
      {
         LogTime(LOG_LEVEL_ERRORS, "DenybblizeData:  Nybblized text [%s] contains characters other than A through P!\n",
                 text.Cstr());
         return B_BAD_DATA;
      }
      b[i / 2] = static_cast<uint8>(lo | (hi << 4));
   }
   return B_NO_ERROR;
}

String NybbleizeString(const String& text)
{
   String ret;
   if (NybbleizeData(reinterpret_cast<const uint8*>(text.Cstr()), text.Length(), ret).IsError()) return String();
   return ret;
}

String DenybbleizeString(const String& text)
{
   ByteBuffer buf;
   if (DenybbleizeData(text, buf).IsError()) return String();
   return String(reinterpret_cast<const char*>(buf.GetBuffer()), buf.GetNumBytes());
}

} // namespace corvid
