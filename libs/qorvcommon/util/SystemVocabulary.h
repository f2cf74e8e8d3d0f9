// The small vocabulary of systems and their units: system types, unit serial numbers, port banks read from text
// and the text form of a port key.
#ifndef QORVCOMMON_UTIL_SYSTEMVOCABULARY_H
#define QORVCOMMON_UTIL_SYSTEMVOCABULARY_H

#include "corvid/util/String.h"

namespace qorvcommon
{

using namespace corvid;

/** System types. */
enum
{
   SYSTEM_TYPE_UNKNOWN = 0,
   SYSTEM_TYPE_ACTUAL,
   SYSTEM_TYPE_VIRTUAL,
   SYSTEM_TYPE_SKELETON,
   SYSTEM_TYPE_AVB_CONTROLLER,
   NUM_SYSTEM_TYPES ///< also "no type": a text that names none of them
};

/** The type's text, "???" for a value above 4. */
const char* GetSystemTypeString(uint32 systemType);

/** The type whose text equals the text ignoring case, else the first type whose text begins it, else 5. */
uint32 GetSystemTypeFromString(const String& text);

/** True for the types that run on the local node (Virtual, Skeleton, AVBController). */
bool IsSystemTypeNodeLocal(uint32 systemType);

/** "%08u" of the serial number, the empty string for 0. */
String SerialNumberToString(uint32 serialNumber);

/** The leading decimal digits of the text with every "-" removed, saturated at 4294967295; 0 when none. */
uint32 SerialNumberFromString(const String& text);

/** The text's decimal value (optional white space and sign), clamped to 0..255. */
uint8 ModulePortBankFromString(const String& text);

/** The text's decimal value, clamped to 0..9. */
uint8 SystemPortBankFromString(const String& text);

/** "udpBank/tcpBank/low" of a port key (the two banks written as 255 when the low byte is not 0). */
String PortKeyToString(uint32 portKey);

} // namespace qorvcommon

#endif
