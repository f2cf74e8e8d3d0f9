// What a module type can do: its operating modes, unit IDs, channel counts, per-card capability bits and the
// yes/no questions about it.
#ifndef QORVCOMMON_DB_MODULETYPEQUERIES_H
#define QORVCOMMON_DB_MODULETYPEQUERIES_H

#include "corvid/util/String.h"

namespace qorvcommon
{

/** Module modes. */
enum : corvid::uint32
{
   MODULE_MODE_NONE = 0,
   MODULE_MODE_DEFAULT,       // "Edge" on the Pellion platform, "Single", "Normal" or "None" elsewhere
   MODULE_MODE_MULTI,         // Ostrel core processor only
   MODULE_MODE_CORE,          // Pellion platform only
   MODULE_MODE_CORE_FIRMWARE, // Pellion platform only
};

/** I/O categories as the I/O point uses them. */
enum : corvid::uint32
{
   MODULE_IO_CATEGORY_INPUT = 0,
   MODULE_IO_CATEGORY_MATRIX_ROW,
   MODULE_IO_CATEGORY_OUTPUT,
};

/** Channel capability bits of a card or module. */
enum : corvid::uint32
{
   CHANNEL_CAPABILITY_INPUTS = 0x01,
   CHANNEL_CAPABILITY_OUTPUTS = 0x02,
   CHANNEL_CAPABILITY_ANALOG = 0x04,
   CHANNEL_CAPABILITY_ANALOG_INPUT_CARD = 0x08,
   CHANNEL_CAPABILITY_REELBANK = 0x10,
   CHANNEL_CAPABILITY_PRAX = 0x20,
   CHANNEL_CAPABILITY_COBRANET = 0x40,
   CHANNEL_CAPABILITY_AES3 = 0x80,
};

/** "???" for a mode the type does not have. */
corvid::String GetModuleModeString(corvid::uint32 moduleType, corvid::uint32 mode);
/** 1 for an empty text or "None"; 0 when the text names no mode of the type. Case is ignored. */
corvid::uint32 GetModuleModeFromString(corvid::uint32 moduleType, const corvid::String& text);

/** The one-based text of a zero-based unit index; empty for a negative index. */
corvid::String GetModuleUnitIDString(corvid::uint32 moduleType, const corvid::String& moduleName,
                                     corvid::int32 unitIndex);
corvid::String GetProcessorUnitIDString(const corvid::String& processorName, corvid::int32 unitIndex);

/** The zero-based unit index of a unit-ID text (clamped to 254), or -1 when the text does not begin with a digit
 *  or the name holds a ".". */
corvid::int32 ParseModuleUnitIDString(corvid::uint32 moduleType, const corvid::String& moduleName,
                                      const corvid::String& text);
corvid::int32 ParseProcessorUnitIDString(const corvid::String& processorName, const corvid::String& text);

corvid::uint32 GetNumProcessingLocationsForModuleType(corvid::uint32 moduleType, corvid::uint32 ioCategory);
corvid::uint32 GetNumPhysicalAudioJacksForModuleType(corvid::uint32 moduleType, corvid::uint32 outputs,
                                                     bool analogOnly);

corvid::uint32 GetChannelCapabilityFlagsForCardType(corvid::uint8 cardType, corvid::uint32 ioCategory);
/** The union of the flags of the three card positions (the variant byte is no card). */
corvid::uint32 GetChannelCapabilityFlagsForModuleType(corvid::uint32 moduleType, corvid::uint32 ioCategory);

bool DoesModuleTypeCommunicateOverAVB(corvid::uint32 moduleType);
bool DoesModuleTypeSupportDynamicSinks(corvid::uint32 moduleType);
bool DoesModuleTypeCommunicateOverIP(corvid::uint32 moduleType);
bool DoesModuleTypeSupportRepDB(corvid::uint32 moduleType);
bool IsModuleTypeOstrel(corvid::uint32 moduleType);
/** Whether the type's row is public; every type is while "show_private_module_types" is set. */
bool IsModuleTypePublic(corvid::uint32 moduleType);

/** Folds the Talvex A size variants into one type; every other type comes back unchanged. */
corvid::uint32 GetFuzzyModuleType(corvid::uint32 moduleType);
/** The module type a new system of the given type starts with. */
corvid::uint32 GetDefaultModuleType(corvid::uint32 systemType);

} // namespace qorvcommon

#endif
