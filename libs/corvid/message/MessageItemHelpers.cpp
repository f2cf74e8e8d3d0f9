/*
 * Writes fixed-size values as flat bytes and builds the text that describes a message's values.
 * The byte writers return the address after what they wrote, so calls can be chained through one
 * buffer whose size the caller guarantees. The text helpers append to the caller's string, mostly
 * through AppendFormat(), and keep no state between calls.
 */
#include "corvid/message/MessageItemHelpers.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

namespace corvid
{
namespace corvid_message_imp
{

void AppendFormat(String& s, const char* fmt, ...)
{
   char buf[256];
   va_list args;
   va_start(args, fmt);
   const int len = vsnprintf(buf, sizeof(buf), fmt, args);
   va_end(args);
   if (len < 0) return;
   // The returned length excludes the NUL, so 255 characters still fit the buffer and 256 take the
   // second pass.
   if (static_cast<size_t>(len) < sizeof(buf))
   {
      s += buf;
      return;
   }

   // Longer than the stack buffer: format again into one of the right size.
   std::unique_ptr<char[]> big(newnothrow char[static_cast<size_t>(len) + 1]);
   if (!big)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return;
   }
   // The first pass used up the argument list, so it has to be started again.
   va_start(args, fmt);
   (void)vsnprintf(big.get(), static_cast<size_t>(len) + 1, fmt, args);
   va_end(args);
   s += big.get();
}

namespace
{

/** Writes the T at item little-endian at p; returns the byte after it. */
template <typename T>
uint8* StoreItem(uint8* p, const void* item)
{
   StoreLittleEndian<T>(p, *static_cast<const T*>(item));
   return p + sizeof(T);
}

} // namespace

uint8* WriteFixedItem(uint32 tc, const void* item, uint8* p)
{
   switch (tc)
   {
   case B_BOOL_TYPE:
      *p = *static_cast<const bool*>(item) ? 1 : 0;
      return p + 1;
   case B_INT8_TYPE:
      *p = static_cast<uint8>(*static_cast<const int8*>(item));
      return p + 1;
   case B_INT16_TYPE:
      return StoreItem<int16>(p, item);
   case B_INT32_TYPE:
      return StoreItem<int32>(p, item);
   case B_INT64_TYPE:
      return StoreItem<int64>(p, item);
   case B_FLOAT_TYPE:
      return StoreItem<float>(p, item);
   case B_DOUBLE_TYPE:
      return StoreItem<double>(p, item);
   case B_POINT_TYPE:
      return WritePoint(p, *static_cast<const Point*>(item));
   case B_RECT_TYPE:
      return WriteRect(p, *static_cast<const Rect*>(item));
   default:
      // Codes without a fixed flat form write nothing; SingleFlatten() relies on this for 'PNTR'.
      return p;
   }
}

void AppendIndent(String& s, int32 numSpaces)
{
   static const char spaces[] = "                                ";
   const int32 chunk = static_cast<int32>(sizeof(spaces) - 1);
   while (numSpaces > 0)
   {
      const int32 n = (numSpaces < chunk) ? numSpaces : chunk;
      // Points n characters before the literal's NUL, so exactly n spaces are appended. Zero or
      // negative widths never enter the loop.
      s += &spaces[chunk - n];
      numSpaces -= n;
   }
}

void TypeCodeToText(uint32 code, char out[5])
{
   for (int i = 0; i < 4; i++)
   {
      // Takes the highest byte first: 0x4142430A becomes "ABC?", its last byte not being
      // printable.
      const uint8 c = static_cast<uint8>(code >> (8 * (3 - i)));
      out[i] = ((c >= 32) && (c <= 126)) ? static_cast<char>(c) : '?';
   }
   out[4] = '\0';
}

void AddSingleItemToString(int32 indent, uint32 index, const char* itemText, String& s)
{
   AppendIndent(s, indent);
   AppendFormat(s, "    %u. ", index);
   // Appended directly rather than through the format, so a '%' or a long text passes unchanged.
   s += itemText;
   s += "\n";
}

void AddSingleItemToString(int32 indentLevel, const char* itemText, String& s)
{
   // A lone value is listed as item 0.
   AddSingleItemToString(indentLevel, 0, itemText, s);
}

void AppendPointText(String& s, const Point& p)
{
   AppendFormat(s, "Point: x=%f y=%f", static_cast<double>(p.x()), static_cast<double>(p.y()));
}

void AppendRectText(String& s, const Rect& r)
{
   AppendFormat(s, "Rect: leftTop=(%f,%f) rightBottom=(%f,%f)", static_cast<double>(r.left()),
                static_cast<double>(r.top()), static_cast<double>(r.right()), static_cast<double>(r.bottom()));
}

} // namespace corvid_message_imp
} // namespace corvid
