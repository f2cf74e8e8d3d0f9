/*
 * Walks a printf format once to find the C type its conversion reads, then prints one value with
 * it. GetCheckedFormatArgument steps over literal text, hands each conversion to ReadConversion
 * and asks Suits whether the type found fits the value's kind. PrintValueWithCheckedFormat runs
 * that check before anything else; the type it gets back picks the buffer and the cast, so
 * snprintf is passed the type that its conversion reads. ReadConversion and ReadBoundedNumber
 * advance one shared cursor, passed by reference.
 */
#include "qorvcommon/norm/CheckedFormat.h"

#include <cstdio>
#include <memory>

using namespace corvid;

namespace qorvcommon
{

namespace
{

enum class Length
{
   NONE,
   SHORT, // hh or h
   LONG,  // l
   LONG_LONG,
};

// The '0' counts as a flag, so in "%010d" the first 0 is skipped here and the width is read as 10.
bool IsFlag(char c)
{
   return (c == '-') || (c == '+') || (c == ' ') || (c == '#') || (c == '0') || (c == '\'');
}

/** Reads decimal digits at p, false when their value exceeds the bound. */
bool ReadBoundedNumber(const char*& p)
{
   uint32 value = 0;
   for (; (*p >= '0') && (*p <= '9'); p++)
   {
      value = (value * 10) + static_cast<uint32>(*p - '0');
      // Testing after each digit keeps value at 10249 or less (1024 * 10 + 9), so it cannot wrap
      // however many digits follow. No digits at all give 0 and pass, which admits "%d" and "%.f".
      if (value > MAX_FORMAT_FIELD_WIDTH) return false;
   }
   return true;
}

/** The argument of one conversion spec after its '%' (p ends past it); REFUSED for anything not allowed. */
FormatArgument ReadConversion(const char*& p)
{
   while (IsFlag(*p)) p++;
   if (!ReadBoundedNumber(p)) return FormatArgument::REFUSED;
   if (*p == '.')
   {
      p++;
      if (!ReadBoundedNumber(p)) return FormatArgument::REFUSED;
   }

   Length length = Length::NONE;
   if (*p == 'h')
   {
      length = Length::SHORT;
      if (*++p == 'h') p++;
   }
   else if (*p == 'l')
   {
      length = Length::LONG;
      if (*++p == 'l')
      {
         length = Length::LONG_LONG;
         p++;
      }
   }
   else if ((*p == 'L') || (*p == 'q'))
   {
      length = Length::LONG_LONG;
      p++;
   }

   const char conversion = *p;
   // A format that ends inside a conversion, such as "50%", is refused before p could step past
   // the terminator.
   if (conversion == '\0') return FormatArgument::REFUSED;
   p++;
   switch (conversion)
   {
   case 'c':
      return (length == Length::NONE) ? FormatArgument::INT : FormatArgument::REFUSED;
   case 'd':
   case 'i':
   case 'o':
   case 'u':
   case 'x':
   case 'X':
      switch (length)
      {
      case Length::LONG:
         return FormatArgument::LONG;
      case Length::LONG_LONG:
         return FormatArgument::LONG_LONG;
      // NONE and SHORT share INT because char and short are promoted to int in a variable argument
      // list.
      default:
         return FormatArgument::INT;
      }
   case 'f':
   case 'F':
   case 'e':
   case 'E':
   case 'g':
   case 'G':
   case 'a':
   case 'A':
      // An l changes nothing for these conversions, but L would make printf read a long double,
      // and the printer passes a double.
      return ((length == Length::NONE) || (length == Length::LONG)) ? FormatArgument::DOUBLE : FormatArgument::REFUSED;
   case 's':
      return (length == Length::NONE) ? FormatArgument::TEXT : FormatArgument::REFUSED;
   default:
      return FormatArgument::REFUSED; // %n, %p, %m, '*', '$' and whatever else
   }
}

bool Suits(FormatArgument argument, ValueType kind)
{
   switch (kind)
   {
   case VALUE_TYPE_INT32:
   case VALUE_TYPE_INT64:
      // Any integer width suits both integer kinds, since the printer casts the value to the type
      // found here.
      return (argument == FormatArgument::INT) || (argument == FormatArgument::LONG) ||
             (argument == FormatArgument::LONG_LONG);
   case VALUE_TYPE_FLOAT:
      return argument == FormatArgument::DOUBLE;
   case VALUE_TYPE_STRING:
      return argument == FormatArgument::TEXT;
   default:
      return false;
   }
}

} // namespace

FormatArgument GetCheckedFormatArgument(const char* format, ValueType kind)
{
   if (format == nullptr) return FormatArgument::REFUSED;
   FormatArgument found = FormatArgument::REFUSED;
   uint32 numConversions = 0;
   for (const char* p = format; *p;)
   {
      if (*p++ != '%') continue;
      if (*p == '%')
      {
         p++;
         continue;
      }
      const FormatArgument argument = ReadConversion(p);
      // A second conversion would read an argument that is never passed.
      if ((argument == FormatArgument::REFUSED) || (++numConversions > 1)) return FormatArgument::REFUSED;
      found = argument;
   }
   return ((numConversions == 1) && (Suits(found, kind))) ? found : FormatArgument::REFUSED;
}

status_t PrintValueWithCheckedFormat(const char* format, const ControlPointValue& value, String& out)
{
   const FormatArgument argument = GetCheckedFormatArgument(format, value.GetValueType());
   if (argument == FormatArgument::REFUSED) return B_BAD_ARGUMENT;

   const String& text = value.GetValueString();
   char stackBuffer[256];
   char* buffer = stackBuffer;
   size_t bufferSize = sizeof(stackBuffer);
   std::unique_ptr<char[]> heapBuffer;
   if ((argument == FormatArgument::TEXT) && (text.Length() > 128))
   {
      // The extra 128 bytes hold the format's literal text and the terminator: a text of 200
      // characters gets 328 bytes. Widening before the addition keeps the sum from wrapping in the
      // length's own type.
      bufferSize = static_cast<size_t>(text.Length()) + 128;
      heapBuffer.reset(newnothrow char[bufferSize]);
      if (heapBuffer == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return B_OUT_OF_MEMORY;
      }
      buffer = heapBuffer.get();
   }

   // Both integer kinds are widened to one variable and cast to the conversion's type below;
   // DOUBLE and TEXT ignore it.
   const int64 integer =
       (value.GetValueType() == VALUE_TYPE_INT64) ? value.GetValueInt64() : static_cast<int64>(value.GetValueInt32());
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
   int written = 0;
   switch (argument)
   {
   case FormatArgument::INT:
      written = snprintf(buffer, bufferSize, format, static_cast<int>(integer));
      break;
   case FormatArgument::LONG:
      written = snprintf(buffer, bufferSize, format, static_cast<long>(integer));
      break;
   case FormatArgument::LONG_LONG:
      written = snprintf(buffer, bufferSize, format, static_cast<long long>(integer));
      break;
   case FormatArgument::DOUBLE:
      written = snprintf(buffer, bufferSize, format, static_cast<double>(value.GetValueFloat()));
      break;
   default:
      written = snprintf(buffer, bufferSize, format, text.Cstr());
      break;
   }
#pragma GCC diagnostic pop
   // After a failed snprintf the buffer's content cannot be relied on, so the result becomes an
   // empty string and the call still succeeds.
   if (written < 0) buffer[0] = '\0';
   out = buffer;
   return B_NO_ERROR;
}

} // namespace qorvcommon
