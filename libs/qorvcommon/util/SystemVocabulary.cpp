/*
 * Translates system types, serial numbers and port banks between numbers and text. Numeric input
 * is limited to its range rather than wrapped, and unknown types have their own answer in each
 * direction.
 */
#include "qorvcommon/util/SystemVocabulary.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace qorvcommon
{

namespace
{

// The position in this table is the system type's number, so the order must not change.
const char* const _systemTypeNames[NUM_SYSTEM_TYPES] = {"Unknown", "Actual", "Virtual", "Skeleton", "AVBController"};

/** atoi's reading (white space, sign, digits), but saturating instead of undefined out of range. */
long ReadClampedDecimal(const String& text)
{
   errno = 0;
   return strtol(text.Cstr(), nullptr, 10);
}

uint8 ClampBank(const String& text, long maxValue)
{
   const long v = ReadClampedDecimal(text);
   // Limits the value before narrowing it; a plain cast would turn 300 into 44 instead of 255.
   return static_cast<uint8>((v < 0) ? 0 : ((v > maxValue) ? maxValue : v));
}

} // namespace

const char* GetSystemTypeString(uint32 systemType)
{
   return (systemType < NUM_SYSTEM_TYPES) ? _systemTypeNames[systemType] : "???";
}

uint32 GetSystemTypeFromString(const String& text)
{
   for (uint32 i = 0; i < NUM_SYSTEM_TYPES; i++)
      if (text.EqualsIgnoreCase(_systemTypeNames[i])) return i;
   // Exact names are tried first; this pass accepts text that merely starts with a name, such as
   // "Virtual 2". Empty text matches nothing.
   for (uint32 i = 0; i < NUM_SYSTEM_TYPES; i++)
      if (strncasecmp(text.Cstr(), _systemTypeNames[i], strlen(_systemTypeNames[i])) == 0) return i;
   return NUM_SYSTEM_TYPES;
}

bool IsSystemTypeNodeLocal(uint32 systemType)
{
   return (systemType == SYSTEM_TYPE_VIRTUAL) || (systemType == SYSTEM_TYPE_SKELETON) ||
          (systemType == SYSTEM_TYPE_AVB_CONTROLLER);
}

String SerialNumberToString(uint32 serialNumber)
{
   // Zero stands for no serial number, and the empty text reads back as 0.
   if (serialNumber == 0) return String();
   char buf[16];
   snprintf(buf, sizeof(buf), "%08u", serialNumber);
   return buf;
}

uint32 SerialNumberFromString(const String& text)
{
   // Dashes may stand anywhere: "0012-3456" reads as 123456. Reading stops at the first other
   // non-digit.
   const String digits = text.WithReplacements("-", "");
   uint64 v = 0;
   for (const char* p = digits.Cstr(); isdigit(static_cast<unsigned char>(*p)); p++)
   {
      v = (v * 10) + static_cast<uint64>(*p - '0');
      // Tested after each digit, so v is below 2^32 before the next multiplication and cannot
      // overflow 64 bits.
      if (v >= 0xFFFFFFFFULL) return 0xFFFFFFFF; // saturate rather than wrap on long digit runs
   }
   return static_cast<uint32>(v);
}

uint8 ModulePortBankFromString(const String& text)
{
   return ClampBank(text, 255);
}

uint8 SystemPortBankFromString(const String& text)
{
   return ClampBank(text, 9);
}

String PortKeyToString(uint32 portKey)
{
   const uint32 low = portKey & 0xFF;
   // A non-zero low byte overrides both banks: 0x02030000 gives "2/3/0", but 0x02030001 gives
   // "255/255/1".
   const uint32 udpBank = (low != 0) ? 255 : (portKey >> 24) & 0xFF;
   const uint32 tcpBank = (low != 0) ? 255 : (portKey >> 16) & 0xFF;
   return String("%1/%2/%3").Arg(udpBank).Arg(tcpBank).Arg(low);
}

} // namespace qorvcommon
