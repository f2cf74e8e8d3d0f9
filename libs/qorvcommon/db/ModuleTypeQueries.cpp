/*
 * Answers questions about a packed module type mostly from its bytes: byte 0 selects the platform,
 * byte 1 the model within the Pellion platform, and a few types are compared whole. Jack counts
 * and card capabilities come from two constant tables, and the answers for a whole module are put
 * together from them. The catalogue is consulted only for the public flag, and its load flags only
 * for AES3 jacks and the default type. The mode and unit-ID functions come in pairs, one writing
 * the text and one reading it.
 */
#include "qorvcommon/db/ModuleTypeQueries.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "qorvcommon/db/ModuleTypeInfo.h"
#include "qorvcommon/settings/CoreSettings.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

constexpr uint32 OSTREL_CORE = 0x00000701;
constexpr uint32 OSTREL_CROSSBAR_2 = 0x01000801;
constexpr uint32 PELLION_RBKM = 0x0000130B;
constexpr uint32 PELLION_30 = 0x00100D0B;
constexpr uint32 PELLION_60 = 0x0018170B;
constexpr uint32 PELLION_60R = 0x0018130B;
constexpr uint32 AES3_TRIO = 0x00050505;
constexpr uint32 COBRANET_TRIO = 0x00040404;

bool IsPellionPlatform(uint32 moduleType)
{
   return GetModuleTypeByte(moduleType, 0) == MODULE_PLATFORM_PELLION;
}

// Only the length of the prefix is compared: "Edge 2" begins with "Edge", but "Ed" does not,
// because its end already differs.
bool BeginsWithIgnoreCase(const String& text, const char* prefix)
{
   return strncasecmp(text.Cstr(), prefix, strlen(prefix)) == 0;
}

// Turns a one-based number into a zero-based index: "1" gives 0, "12abc" gives 11 and "300" gives
// 254. "0" gives -1, the same as a refused text.
int32 ParseUnitIDString(const String& name, const String& text)
{
   if (name.HasChars() && (name.IndexOf('.') >= 0)) return -1;
   // An empty text yields the terminating NUL here and fails the digit test, as do signs and
   // leading blanks that strtol would accept.
   const char first = text.Cstr()[0];
   if ((first < '0') || (first > '9')) return -1;

   // Clamped as a whole, so that every number above 255 gives the last unit (none wraps around to a low one).
   const long n = strtol(text.Cstr(), nullptr, 10);
   const int32 clamped = (n < 0) ? 0 : ((n > 255) ? 255 : static_cast<int32>(n));
   return clamped - 1;
}

struct JackCounts
{
   uint32 moduleType;
   uint32 inputs;
   uint32 outputs;
};

// The card sets with a fixed count; the CobraNet and AES3 card sets are handled apart.
const JackCounts _jackCounts[] = {
    {0x00020202, 24, 0},  {0x00030303, 0, 24},  {0x00030202, 16, 8}, {0x00030302, 8, 16},  {0x00100D0B, 8, 16},
    {0x00100E0B, 8, 16},  {0x0000140B, 8, 16},  {0x000F0C0B, 4, 8},  {0x0018170B, 16, 32}, {0x0018130B, 16, 32},
    {0x0000130B, 64, 64}, {0x0000110B, 32, 32}, {0x0000120B, 0, 16}, {0x00000015, 3, 0},   {0x01000015, 3, 0},
    {0x02000015, 3, 0},   {0x0000150B, 4, 0},   {0x0100150B, 4, 0},  {0x0200150B, 4, 0},   {0x0000160B, 8, 0},
};

struct CardCapabilities
{
   uint8 cardType;
   uint32 input;
   uint32 output;
};

// The masks combine CHANNEL_CAPABILITY bits: 0x0D for card type 2 is inputs (0x01), analog (0x04)
// and analog input card (0x08). A card type that is not listed has no capabilities.
const CardCapabilities _cardCapabilities[] = {
    {2, 0x0D, 0},     {3, 0, 0x06},     {4, 0x41, 0x42}, {5, 0x81, 0x82}, {9, 0x11, 0x12}, {10, 0x21, 0x22},
    {12, 0x01, 0},    {13, 0x01, 0},    {14, 0x01, 0},   {15, 0, 0x02},   {16, 0, 0x02},   {17, 0x20, 0x20},
    {18, 0x01, 0x02}, {19, 0x11, 0x12}, {23, 0x01, 0},   {24, 0, 0x02},
};

} // namespace

String GetModuleModeString(uint32 moduleType, uint32 mode)
{
   if (IsPellionPlatform(moduleType))
   {
      switch (mode)
      {
      case MODULE_MODE_CORE_FIRMWARE:
         return "CoreFirmware";
      case MODULE_MODE_CORE:
         return "Core";
      case MODULE_MODE_DEFAULT:
         return "Edge";
      default:
         break;
      }
   }
   if (moduleType == OSTREL_CORE)
      return (mode == MODULE_MODE_MULTI) ? "Multi" : ((mode == MODULE_MODE_DEFAULT) ? "Single" : "???");
   if (moduleType == OSTREL_CROSSBAR_2) return (mode == MODULE_MODE_DEFAULT) ? "Normal" : "???";
   return (mode == MODULE_MODE_DEFAULT) ? "None" : "???";
}

uint32 GetModuleModeFromString(uint32 moduleType, const String& text)
{
   // Accepted before the type is looked at, since "None" is what GetModuleModeString writes for
   // the default mode of types without named modes.
   if (text.IsEmpty() || text.EqualsIgnoreCase("None")) return MODULE_MODE_DEFAULT;
   if (IsPellionPlatform(moduleType))
   {
      // Has to be tested before "Core", which is a prefix of it; otherwise "CoreFirmware" would be
      // read as MODULE_MODE_CORE. It may stand anywhere in the text, whereas the other modes must
      // begin it.
      if (text.IndexOfIgnoreCase("CoreFirmware") >= 0) return MODULE_MODE_CORE_FIRMWARE;
      if (BeginsWithIgnoreCase(text, "Core")) return MODULE_MODE_CORE;
      if (BeginsWithIgnoreCase(text, "Edge") || BeginsWithIgnoreCase(text, "Default")) return MODULE_MODE_DEFAULT;
   }
   if (moduleType == OSTREL_CROSSBAR_2)
      return BeginsWithIgnoreCase(text, "Normal") ? MODULE_MODE_DEFAULT : MODULE_MODE_NONE;
   if (moduleType == OSTREL_CORE)
   {
      if (BeginsWithIgnoreCase(text, "Multi")) return MODULE_MODE_MULTI;
      if (BeginsWithIgnoreCase(text, "Single")) return MODULE_MODE_DEFAULT;
   }
   return MODULE_MODE_NONE;
}

String GetModuleUnitIDString(uint32 /*moduleType*/, const String& /*moduleName*/, int32 unitIndex)
{
   // Index 0 is written "1". ParseUnitIDString restores indexes 0 to 254 if the name has no ".";
   // 255 is written "256" and comes back as 254.
   return (unitIndex < 0) ? String() : String("%1").Arg(unitIndex + 1, "%i");
}

String GetProcessorUnitIDString(const String& processorName, int32 unitIndex)
{
   return GetModuleUnitIDString(0, processorName, unitIndex);
}

int32 ParseModuleUnitIDString(uint32 /*moduleType*/, const String& moduleName, const String& text)
{
   return ParseUnitIDString(moduleName, text);
}

int32 ParseProcessorUnitIDString(const String& processorName, const String& text)
{
   return ParseUnitIDString(processorName, text);
}

// For Pellion 30 this gives 8 inputs, 8 matrix rows and 16 outputs; for Pellion 60 it gives 16, 16
// and 32.
uint32 GetNumProcessingLocationsForModuleType(uint32 moduleType, uint32 ioCategory)
{
   if (!IsPellionPlatform(moduleType)) return 0;
   const uint8 model = GetModuleTypeByte(moduleType, 1);
   // These two models have jacks in _jackCounts but no processing locations, so they must leave
   // before the jack lookup.
   if ((model == 0x11) || (model == 0x12)) return 0;
   // Pellion RBKM and Pellion 60R share model byte 0x13, so only the whole type tells them apart.
   if ((model == 0x13) && (moduleType != PELLION_60R)) return 0;
   if (ioCategory == MODULE_IO_CATEGORY_MATRIX_ROW)
      return ((moduleType == PELLION_60) || (moduleType == PELLION_60R)) ? 16 : 8;
   // The comparison becomes the outputs argument: 0 for inputs, 1 for any other category.
   return GetNumPhysicalAudioJacksForModuleType(moduleType, ioCategory != MODULE_IO_CATEGORY_INPUT, false);
}

uint32 GetNumPhysicalAudioJacksForModuleType(uint32 moduleType, uint32 outputs, bool analogOnly)
{
   // The 12 holds for either direction, so outputs is not looked at for these two card sets.
   if (moduleType == COBRANET_TRIO) return analogOnly ? 0 : 12;
   if (moduleType == AES3_TRIO) return (analogOnly && !GetModuleTypeLoadFlags().pretendKELMHasAnalogJacks) ? 0 : 12;
   // analogOnly has no effect on the types in this table.
   for (const JackCounts& j : _jackCounts)
      if (j.moduleType == moduleType) return (outputs != 0) ? j.outputs : j.inputs;
   return 0;
}

uint32 GetChannelCapabilityFlagsForCardType(uint8 cardType, uint32 ioCategory)
{
   if ((ioCategory != MODULE_IO_CATEGORY_INPUT) && (ioCategory != MODULE_IO_CATEGORY_OUTPUT)) return 0;
   for (const CardCapabilities& c : _cardCapabilities)
      if (c.cardType == cardType) return (ioCategory == MODULE_IO_CATEGORY_INPUT) ? c.input : c.output;
   return 0;
}

uint32 GetChannelCapabilityFlagsForModuleType(uint32 moduleType, uint32 ioCategory)
{
   uint32 ret = 0;
   // Analog Duo In (0x00030202) holds cards 2, 2 and 3: its input flags are 0x0D | 0x0D | 0 =
   // 0x0D, its output flags 0x06. Byte 0 of a Pellion type is 11, which is not in the card table
   // and adds nothing.
   for (uint32 i = 0; i < 3; i++)
      ret |= GetChannelCapabilityFlagsForCardType(GetModuleTypeByte(moduleType, i), ioCategory);
   return ret;
}

bool DoesModuleTypeCommunicateOverAVB(uint32 /*moduleType*/)
{
   return true;
}

bool DoesModuleTypeSupportDynamicSinks(uint32 moduleType)
{
   // Must precede the model test at the end, which turns away model 0x13 except for Pellion 60R.
   if (moduleType == PELLION_RBKM) return true;
   const uint8 platform = GetModuleTypeByte(moduleType, 0);
   if (platform == MODULE_PLATFORM_TALVEX_A) return true;
   if (platform != MODULE_PLATFORM_PELLION) return false;
   const uint8 model = GetModuleTypeByte(moduleType, 1);
   if ((model == 0x11) || (model == 0x12)) return false;
   return (model != 0x13) || (moduleType == PELLION_60R);
}

bool DoesModuleTypeCommunicateOverIP(uint32 moduleType)
{
   const uint8 platform = GetModuleTypeByte(moduleType, 0);
   return (platform == MODULE_PLATFORM_PELLION) || (platform == MODULE_PLATFORM_OSTREL);
}

bool DoesModuleTypeSupportRepDB(uint32 moduleType)
{
   return DoesModuleTypeCommunicateOverIP(moduleType);
}

bool IsModuleTypeOstrel(uint32 moduleType)
{
   const uint8 platform = GetModuleTypeByte(moduleType, 0);
   // Card sets carry a card type in byte 0 instead of the platform byte 0x01, so the range also
   // takes in types such as 0x00020202 and GPIO, 0x00000006.
   return (platform >= 1) && (platform <= 6);
}

bool IsModuleTypePublic(uint32 moduleType)
{
   // Read on the first call and kept, so a later change of the flag has no effect.
   static const bool _showPrivateModuleTypes = IsDebugFlagEnabled("show_private_module_types");
   if (_showPrivateModuleTypes) return true;
   const ModuleTypeInfo* info = GetModuleTypeInfoByType(moduleType);
   return (info != nullptr) && ((info->flags & MODULE_TYPE_FLAG_PUBLIC) != 0);
}

uint32 GetFuzzyModuleType(uint32 moduleType)
{
   return ((moduleType == 0x01000015) || (moduleType == 0x02000015)) ? 0x00000015 : moduleType;
}

uint32 GetDefaultModuleType(uint32 systemType)
{
   // The order ranks the choices: system type 4 ignores the flags, and enable_vep beats
   // enable_core_rbkm, so type 1 with both set gets Pellion 60R.
   if (systemType == 4) return PELLION_30;
   const ModuleTypeLoadFlags& f = GetModuleTypeLoadFlags();
   if (f.enableVep) return PELLION_60R;
   if ((systemType == 1) && f.enableCoreRbkm) return PELLION_RBKM;
   return PELLION_30;
}

} // namespace qorvcommon
