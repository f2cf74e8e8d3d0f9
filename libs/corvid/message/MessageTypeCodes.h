// Four-character type codes of message fields, and the constants of the flat message form.
#ifndef CORVID_MESSAGE_MESSAGETYPECODES_H
#define CORVID_MESSAGE_MESSAGETYPECODES_H

#include "corvid/util/Flattenable.h" // B_RAW_TYPE

namespace corvid
{

/** A four-character code as a number: the first character is the most significant byte. */
constexpr uint32 MakeTypeCode(const char (&code)[5]) noexcept
{
   return (static_cast<uint32>(static_cast<uint8>(code[0])) << 24) |
          (static_cast<uint32>(static_cast<uint8>(code[1])) << 16) |
          (static_cast<uint32>(static_cast<uint8>(code[2])) << 8) | static_cast<uint32>(static_cast<uint8>(code[3]));
}

inline constexpr uint32 B_ANY_TYPE = MakeTypeCode("ANYT");     ///< lookup wildcard: matches a field of any code
inline constexpr uint32 B_BOOL_TYPE = MakeTypeCode("BOOL");    ///< bool
inline constexpr uint32 B_DOUBLE_TYPE = MakeTypeCode("DBLE");  ///< double
inline constexpr uint32 B_FLOAT_TYPE = MakeTypeCode("FLOT");   ///< float
inline constexpr uint32 B_INT64_TYPE = MakeTypeCode("LLNG");   ///< int64
inline constexpr uint32 B_INT32_TYPE = MakeTypeCode("LONG");   ///< int32
inline constexpr uint32 B_INT16_TYPE = MakeTypeCode("SHRT");   ///< int16
inline constexpr uint32 B_INT8_TYPE = MakeTypeCode("BYTE");    ///< int8
inline constexpr uint32 B_MESSAGE_TYPE = MakeTypeCode("MSGG"); ///< nested Message
inline constexpr uint32 B_POINTER_TYPE = MakeTypeCode("PNTR"); ///< untyped pointer (never flattened)
inline constexpr uint32 B_POINT_TYPE = MakeTypeCode("BPNT");   ///< Point
inline constexpr uint32 B_RECT_TYPE = MakeTypeCode("RECT");    ///< Rect
inline constexpr uint32 B_STRING_TYPE = MakeTypeCode("CSTR");  ///< String
static_assert(B_RAW_TYPE == 0x52415754);                       // raw bytes (ByteBuffer), declared beside Flattenable
inline constexpr uint32 B_TAG_TYPE = MakeTypeCode("MTAG");     ///< in-memory tag (never flattened)

/** Protocol code at the start of every flat message. */
inline constexpr uint32 CURRENT_PROTOCOL_VERSION = MakeTypeCode("PM00");

/** How many levels of messages nested below the outermost one the flat-form reader follows. */
inline constexpr uint32 MAX_MESSAGE_NESTING_DEPTH = 64;

/** True for the codes whose values are stored by reference (nested messages, tags, raw and unknown codes). */
constexpr bool IsReferenceTypeCode(uint32 tc) noexcept
{
   switch (tc)
   {
   case B_BOOL_TYPE:
   case B_DOUBLE_TYPE:
   case B_FLOAT_TYPE:
   case B_INT64_TYPE:
   case B_INT32_TYPE:
   case B_INT16_TYPE:
   case B_INT8_TYPE:
   case B_POINTER_TYPE:
   case B_POINT_TYPE:
   case B_RECT_TYPE:
   case B_STRING_TYPE:
      return false;
   default:
      return true;
   }
}

/** Flat size of one value of a fixed-size code ('BOOL' ... 'RECT', 'PNTR'); 0 for every other code. */
constexpr uint32 GetFixedFlatItemSize(uint32 tc) noexcept
{
   switch (tc)
   {
   case B_BOOL_TYPE:
   case B_INT8_TYPE:
      return 1;
   case B_INT16_TYPE:
      return 2;
   case B_INT32_TYPE:
   case B_FLOAT_TYPE:
      return 4;
   case B_INT64_TYPE:
   case B_DOUBLE_TYPE:
   case B_POINT_TYPE:
   case B_POINTER_TYPE:
      return 8;
   case B_RECT_TYPE:
      return 16;
   default:
      return 0;
   }
}

} // namespace corvid

#endif
