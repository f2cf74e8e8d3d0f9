// printf-style formats that come from outside the code (archives, settings) are checked before they reach printf:
// exactly one conversion, of the C type that the value's kind is passed as, with no "%n", no '*' and bounded
// widths; and values are printed into bounded buffers.
#ifndef QORVCOMMON_NORM_CHECKEDFORMAT_H
#define QORVCOMMON_NORM_CHECKEDFORMAT_H

#include "corvid/util/String.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"

namespace qorvcommon
{

/** The C type a format's one conversion takes. */
enum class FormatArgument
{
   REFUSED,   // not a format for one value of the kind asked about
   INT,       // d i o u x X c, with no length or hh, h
   LONG,      // d i o u x X, with l
   LONG_LONG, // d i o u x X, with ll, L or q
   DOUBLE,    // f F e E g G a A, with no length or l
   TEXT,      // s, with no length
};

/** The largest width or precision a checked format may ask for. */
inline constexpr corvid::uint32 MAX_FORMAT_FIELD_WIDTH = 1024;

/** The argument type of the format's one conversion when it suits a value of that kind (int32 and int64: the
 *  integer conversions; float: the floating ones; string: 's'); REFUSED for any other kind, for no or several
 *  conversions ("%%" is no conversion), "%n", '*', positional arguments, an unknown conversion or a width or
 *  precision above MAX_FORMAT_FIELD_WIDTH. */
FormatArgument GetCheckedFormatArgument(const char* format, ValueType kind);

inline bool IsFormatSafeForValueType(const char* format, ValueType kind)
{
   return GetCheckedFormatArgument(format, kind) != FormatArgument::REFUSED;
}

/** Prints the value with the format into a buffer of 256 bytes, or, for a text longer than 128 characters, its
 *  length + 128 bytes; longer output is cut. B_BAD_ARGUMENT, out unchanged, when the format is refused for the
 *  value's kind; B_OUT_OF_MEMORY (reported) when the buffer cannot be had. */
corvid::status_t PrintValueWithCheckedFormat(const char* format, const ControlPointValue& value, corvid::String& out);

} // namespace qorvcommon

#endif
