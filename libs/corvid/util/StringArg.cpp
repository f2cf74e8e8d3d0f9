// String: filling numbered placeholders (%1, %2, ...) with formatted values.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "corvid/support/Point.h"
#include "corvid/support/Rect.h"
#include "corvid/util/AsciiCharacters.h"
#include "corvid/util/String.h"

namespace corvid
{

namespace
{

/** printf output of any length: short texts stay in a stack buffer, longer ones are measured first and
 *  formatted into a heap buffer of the right size. */
class FormattedText
{
public:
   // The implicit this counts as argument 1, so the format is argument 2 and the values start at
   // 3.
   FormattedText(const char* format, ...) __attribute__((format(printf, 2, 3)));
   // free() ignores null, so texts that stayed in the stack buffer need no case of their own.
   ~FormattedText() { free(_heap); }

   // A copy would hold the same _heap pointer, and both destructors would free it.
   FormattedText(const FormattedText&) = delete;
   FormattedText& operator=(const FormattedText&) = delete;

   // The pointer lives as long as the object. In the Arg() overloads the temporary lasts until the
   // full expression ends, which covers the whole ArgAux() call.
   const char* Cstr() const { return _heap ? _heap : _stack; }

private:
   char _stack[256];
   char* _heap = nullptr;
};

FormattedText::FormattedText(const char* format, ...)
{
   // A null format thus leaves an empty text.
   _stack[0] = '\0';
   if (format == nullptr) return;

   va_list args, again;
   va_start(args, format);
   // vsnprintf() uses up the argument list it is given, so the second pass needs a copy taken
   // before the first.
   va_copy(again, args);
   // n is the full text length without the NUL, even when the output was cut. 255 characters still
   // fit; 256 do not, and get a heap buffer of 257 bytes.
   const int n = vsnprintf(_stack, sizeof(_stack), format, args);
   va_end(args);
   if ((n >= 0) && (static_cast<size_t>(n) >= sizeof(_stack)))
   {
      _heap = static_cast<char*>(malloc(static_cast<size_t>(n) + 1));
      if (_heap)
         vsnprintf(_heap, static_cast<size_t>(n) + 1, format, again);
      else
      {
         SetFailedMemoryRequestSize(static_cast<uint32>(n) + 1);
         CORVID_WARN_OUT_OF_MEMORY; // keeps the truncated text of the stack buffer
      }
   }
   else if (n < 0)
      _stack[0] = '\0';
   va_end(again);
}

} // namespace

// Fills the lowest-numbered placeholder, so chained Arg() calls go up through the numbers wherever
// they stand: with "%2 of %1", the first call fills %1 and the next one %2.
String String::ArgAux(const char* text) const
{
   // Find the lowest placeholder number present.
   long lowest = -1;
   const char* buf = Cstr();
   for (const char* p = strchr(buf, '%'); p != nullptr; p = strchr(p + 1, '%'))
   {
      // p[1] is at worst the terminating NUL, so a '%' at the very end is passed over like one
      // before a letter.
      if (!IsAsciiDigit(p[1])) continue;
      // strtol() takes the whole run of digits, so "%12" counts as 12 and not as 1.
      const long n = strtol(p + 1, nullptr, 10);
      if ((lowest < 0) || (n < lowest)) lowest = n;
   }
   String ret(*this);
   // With no placeholder left, the value is dropped and the copy returned unchanged.
   if (lowest < 0) return ret;

   char token[32];
   const int tokenLength = snprintf(token, sizeof(token), "%%%li", lowest);
   if (text == nullptr) text = "";
   (void)ret.ReplaceAux(token, static_cast<uint32>(tokenLength), text, static_cast<uint32>(strlen(text)), UINT32_MAX,
                        0);
   return ret;
}

String String::Arg(bool value, const char* format) const
{
   // A "%s" in the format asks for the word; other formats get an int, so the argument's type must
   // follow this choice.
   if ((format != nullptr) && (strstr(format, "%s") != nullptr))
      return ArgAux(FormattedText(format, value ? "true" : "false").Cstr());
   return ArgAux(FormattedText(format, value ? 1 : 0).Cstr());
}

String String::Arg(char value, const char* format) const
{
   // The variadic call promotes char and short values to int, so the format has to suit the
   // promoted type.
   return ArgAux(FormattedText(format, value).Cstr());
}
String String::Arg(unsigned char value, const char* format) const
{
   return ArgAux(FormattedText(format, value).Cstr());
}
String String::Arg(short value, const char* format) const
{
   return ArgAux(FormattedText(format, value).Cstr());
}
String String::Arg(unsigned short value, const char* format) const
{
   return ArgAux(FormattedText(format, value).Cstr());
}
String String::Arg(int value, const char* format) const
{
   return ArgAux(FormattedText(format, value).Cstr());
}
String String::Arg(unsigned int value, const char* format) const
{
   return ArgAux(FormattedText(format, value).Cstr());
}
String String::Arg(long value, const char* format) const
{
   return ArgAux(FormattedText(format, value).Cstr());
}
String String::Arg(unsigned long value, const char* format) const
{
   return ArgAux(FormattedText(format, value).Cstr());
}
String String::Arg(long long value, const char* format) const
{
   return ArgAux(FormattedText(format, value).Cstr());
}
String String::Arg(unsigned long long value, const char* format) const
{
   return ArgAux(FormattedText(format, value).Cstr());
}
String String::Arg(double value, const char* format) const
{
   return ArgAux(FormattedText(format, value).Cstr());
}
String String::Arg(const void* value, const char* format) const
{
   return ArgAux(FormattedText(format, value).Cstr());
}

String String::Arg(const Point& value, const char* format) const
{
   // The casts fix the variadic arguments as doubles, x first and then y, whatever type the
   // accessors return.
   return ArgAux(FormattedText(format, static_cast<double>(value.x()), static_cast<double>(value.y())).Cstr());
}

String String::Arg(const Rect& value, const char* format) const
{
   return ArgAux(FormattedText(format, static_cast<double>(value.left()), static_cast<double>(value.top()),
                               static_cast<double>(value.right()), static_cast<double>(value.bottom()))
                     .Cstr());
}

// Prints with maxDecimals, strips trailing zeros, then pads back to minDecimals. With 2 and 4, the
// value 2.5 goes from "2.5000" through "2.5" to "2.50".
String String::Arg(double value, uint32 minDecimals, uint32 maxDecimals) const
{
   char format[32] = "%f";
   // A maxDecimals of 4 builds "%.04f", which printf reads as precision 4. UINT32_MAX keeps plain
   // "%f" with its six decimals.
   if (maxDecimals != UINT32_MAX) snprintf(format, sizeof(format), "%%.0%uf", maxDecimals);

   String number(FormattedText(format, value).Cstr());
   // Without a dot the zeros belong to the integer part: "100" must not shrink to "1".
   if (number.IndexOf('.') >= 0)
   {
      uint32 end = number._length;
      while ((end > 0) && (number.Cstr()[end - 1] == '0')) end--;
      number.TruncateTo(end);
   }
   if (minDecimals == 0)
   {
      // Stripping "3.0000" leaves "3.", so the bare dot goes too.
      if (number.EndsWith('.')) number.TruncateTo(number._length - 1);
   }
   else
   {
      int32 dot = number.LastIndexOf('.');
      if (dot < 0)
      {
         number += '.';
         dot = static_cast<int32>(number._length - 1);
      }
      const uint32 decimals = number._length - 1 - static_cast<uint32>(dot);
      // The 64-bit sum keeps a huge minDecimals from wrapping. The difference itself wraps when
      // there are already more decimals than asked for, but the test below then discards it.
      const uint64 padded = static_cast<uint64>(number._length) + (minDecimals - decimals);
      if ((decimals < minDecimals) && (padded < UINT32_MAX))
         number = number.Pad(static_cast<uint32>(padded), true, '0');
   }
   return ArgAux(number.Cstr());
}

} // namespace corvid
