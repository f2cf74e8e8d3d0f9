/*
 * Measures, copies and walks zero-padded strings. The bounded readers share one helper that finds
 * the NUL and rounds up; each then compares the result with the boundary, and the list parser
 * advances by the stricter of them. Padding is counted from each string's start, not from its
 * memory address, and no state is kept between calls.
 */
#include "qorvcommon/osc/OSCPaddedStrings.h"

#include <cstring>

using namespace corvid;

namespace qorvcommon
{

namespace
{
/** The offset of the padded end of the string that starts at string, or -1 without a NUL before boundary. */
int64 PaddedEndOffset(const char* string, const char* boundary)
{
   if ((string == nullptr) || (boundary == nullptr) || (boundary <= string)) return -1;
   const void* nul = memchr(string, '\0', static_cast<size_t>(boundary - string));
   if (nul == nullptr) return -1;
   const int64 afterNul = (static_cast<const char*>(nul) - string) + 1;
   // The result may lie beyond boundary, which callers must check: "abcd" gives 5, rounded to 8,
   // even if only 5 bytes are there.
   return (afterNul + 3) & ~static_cast<int64>(3);
}
} // namespace

const char* OSCGetPointerAfterEndOfString(const char* string, const char* boundary)
{
   const int64 end = PaddedEndOffset(string, boundary);
   // Offsets are compared, so no pointer past the boundary is ever formed.
   return ((end < 0) || (end > boundary - string)) ? nullptr : string + end;
}

const char* OSCDataAfterAlignedString(const char* string, const char* boundary, const char** optErrorText)
{
   const char* error = nullptr;
   const int64 end = PaddedEndOffset(string, boundary);
   if (end < 0)
      error = "DataAfterAlignedString: Unreasonably long string";
   else if (end > boundary - string)
      error = "Unreasonably long string";
   else
   {
      // strlen cannot run past the boundary here, since a NUL was already found before it.
      for (int64 i = static_cast<int64>(strlen(string)) + 1; i < end; i++)
         if (string[i] != '\0')
         {
            error = "Incorrectly padded string.";
            break;
         }
   }
   if (error == nullptr) return string + end;
   if (optErrorText) *optErrorText = error;
   return nullptr;
}

int32 OSCPaddedStrlen(const char* text)
{
   const size_t length = (text != nullptr) ? strlen(text) : 0;
   // Adding 4 is the NUL plus 3 for rounding: length 3 gives 4, length 4 gives 8.
   const uint64 padded = (static_cast<uint64>(length) + 4) & ~static_cast<uint64>(3);
   return (padded > INT32_MAX) ? INT32_MAX : static_cast<int32>(padded);
}

char* OSCPaddedStrcpy(char* out, const char* text)
{
   if (text == nullptr) text = "";
   const size_t length = strlen(text);
   // There is no bound on out; the caller provides OSCPaddedStrlen(text) bytes that do not overlap
   // text.
   memcpy(out, text, length + 1);
   const size_t padded = (length + 4) & ~static_cast<size_t>(3);
   memset(out + length + 1, 0, padded - (length + 1));
   return out + padded;
}

bool OSCParseStringList(const char** out, int32& count, int32 maxCount, const char* data, int32 numBytes)
{
   count = 0;
   if ((data == nullptr) || (numBytes <= 0)) return true;
   const char* const boundary = data + numBytes;
   const char* p = data;
   while (p < boundary)
   {
      // Tested before the store, so out is never written at maxCount or beyond.
      if (count >= maxCount) return false;
      const char* next = OSCDataAfterAlignedString(p, boundary);
      if (next == nullptr) return false;
      // The stored pointers lead into data and are good only as long as it is.
      out[count++] = p;
      p = next;
   }
   return true;
}

} // namespace qorvcommon
