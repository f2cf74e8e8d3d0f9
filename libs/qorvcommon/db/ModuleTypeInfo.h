// The catalogue of known hardware module types: a fixed table of rows with their names and model codes, and the
// conversions of a packed module type to and from text.
#ifndef QORVCOMMON_DB_MODULETYPEINFO_H
#define QORVCOMMON_DB_MODULETYPEINFO_H

#include "corvid/util/String.h"

namespace qorvcommon
{

/** A module type packs four bytes: the card types of the first, second and third card positions (bits 0-7,
 *  8-15, 16-23; byte 0 also tells the platform) and a variant number (bits 24-31). 0 stands for none. */
inline constexpr corvid::uint8 GetModuleTypeByte(corvid::uint32 moduleType, corvid::uint32 whichByte)
{
   return static_cast<corvid::uint8>((moduleType >> (8 * whichByte)) & 0xFF);
}

/** Platform bytes (byte 0 of a module type). */
enum : corvid::uint8
{
   MODULE_PLATFORM_OSTREL = 0x01,
   MODULE_PLATFORM_PELLION = 0x0B,
   MODULE_PLATFORM_TALVEX_A = 0x15,
};

/** Row flags. */
enum : corvid::uint32
{
   MODULE_TYPE_FLAG_PUBLIC = 0x01,
   MODULE_TYPE_FLAG_NOT_OSTREL_PLATFORM = 0x02, // carried only; nothing reads it
};

/** The number of rows in the catalogue. */
inline constexpr corvid::uint32 NUM_MODULE_TYPE_INFOS = 28;

/** One row of the catalogue. Every text is static and never null. */
struct ModuleTypeInfo
{
   corvid::uint32 moduleType;
   const char* name;
   const char* modelCode;
   const char* shortName;    // shown instead of the model code while the model-code feature is off
   const char* abbreviation; // the shortest form; a few rows share one
   const char* description;
   corvid::uint32 flags;
};

/** The row at index, or null for an index of NUM_MODULE_TYPE_INFOS or more. */
const ModuleTypeInfo* GetModuleTypeInfoByIndex(corvid::uint32 index);

/** The first row with that module type, or null. */
const ModuleTypeInfo* GetModuleTypeInfoByType(corvid::uint32 moduleType);

/** Empty for type 0; the row's abbreviation, or its model code (its short name while the model-code feature is
 *  off); "MISC-b0-b1-b2-b3" in decimal for a type without a row. */
corvid::String GetModuleTypeString(corvid::uint32 moduleType, bool abbreviated);

/** Reads any of those forms back, ignoring case; leading "qorv-" prefixes are stripped. A text is matched as a
 *  prefix of the model codes, then the names, the short names and the abbreviations; the first row that matches
 *  wins. 0 when nothing matches. */
corvid::uint32 GetModuleTypeFromString(const corvid::String& text);

/** The debug flags that the catalogue reads once, when the library is loaded. */
struct ModuleTypeLoadFlags
{
   bool enableVep = false;                 // "enable_vep"
   bool enableCoreRbkm = false;            // "enable_core_rbkm"
   bool pretendKELMHasAnalogJacks = false; // "pretend_kelm_has_analog_jacks"
};

/** The flags as they were read at load. */
const ModuleTypeLoadFlags& GetModuleTypeLoadFlags();

} // namespace qorvcommon

#endif
