/*
 * Keeps the catalogue of module types in a static table and converts packed type numbers to text
 * and back. The table is built once, on first use, after the debug flags that decide which rows
 * are public have been read. The lookups by type and by text both walk the rows in order through
 * GetModuleTypeInfoByIndex, so the position of a row settles ties. GetModuleTypeString falls back
 * to the four bytes in decimal for a type without a row, and GetModuleTypeFromString reads that
 * form without consulting the table.
 */
#include "qorvcommon/db/ModuleTypeInfo.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "corvid/util/StringTokenizer.h"
#include "qorvcommon/settings/ConditionalFeature.h"
#include "qorvcommon/settings/CoreSettings.h"
#include "qorvcommon/util/CaseInsensitivePrefix.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

ModuleTypeLoadFlags ReadLoadFlags()
{
   ModuleTypeLoadFlags ret;
   ret.enableVep = IsDebugFlagEnabled("enable_vep");
   ret.enableCoreRbkm = IsDebugFlagEnabled("enable_core_rbkm");
   ret.pretendKELMHasAnalogJacks = IsDebugFlagEnabled("pretend_kelm_has_analog_jacks");
   return ret;
}

// Read at load, so that the answers never change while the process runs.
[[maybe_unused]] const bool _loadFlagsRead = (GetModuleTypeLoadFlags(), true);

constexpr uint32 PUBLIC = MODULE_TYPE_FLAG_PUBLIC | MODULE_TYPE_FLAG_NOT_OSTREL_PLATFORM;
constexpr uint32 OSTREL_PUBLIC = MODULE_TYPE_FLAG_PUBLIC;

struct ModuleTypeTable
{
   // The size has to move together with the rows in BuildTable: one initializer too many does not
   // compile, while one too few leaves a zeroed row at the end with type 0 and null texts.
   ModuleTypeInfo rows[NUM_MODULE_TYPE_INFOS];
};

ModuleTypeTable BuildTable()
{
   const ModuleTypeLoadFlags& f = GetModuleTypeLoadFlags();
   // With its debug flag off, a row only loses its flags and stays in the table. So 0x0018170B is
   // still found by type and by text without "enable_vep"; it just does not count as public.
   const uint32 rbkm = f.enableCoreRbkm ? PUBLIC : 0;
   const uint32 vep = f.enableVep ? PUBLIC : 0;
   // The order matters: every lookup takes the first row that matches.
   return ModuleTypeTable{{
       {0x00100D0B, "Pellion 30", "PL-30", "PN30", "30", "Pellion processor, 8 inputs, 16 outputs", PUBLIC},
       {0x00100E0B, "Pellion 30 Digital", "PL-30DIG", "PN30DIG", "PNDIG", "Pellion processor with digital inputs",
        PUBLIC},
       {0x000F0C0B, "Pellion 15", "PL-15", "PN15", "15", "Pellion processor, 4 inputs, 8 outputs", PUBLIC},
       {0x0000140B, "Pellion 30 Zephyrine", "PL-ZEPHYRINE", "PN30ZE", "PNZE", "Pellion processor with Zephyrine", 0},
       {0x0000130B, "Pellion RBKM", "PL-RBKM", "PNRBKM", "PNRBKM", "Pellion Reelbank module", rbkm},
       {0x00000015, "Talvex-A-S", "TalvexA-S", "TalvexAS", "TalvexAS", "Talvex A loudspeaker, size S", PUBLIC},
       {0x01000015, "Talvex-A-M", "TalvexA-M", "TalvexAM", "TalvexAM", "Talvex A loudspeaker, size M", PUBLIC},
       {0x02000015, "Talvex-A-L", "TalvexA-L", "TalvexAL", "TalvexAL", "Talvex A loudspeaker, size L", PUBLIC},
       {0x0000160B, "Voltery-12", "Voltery-12", "VLT", "VLT", "Voltery-12 power supply", PUBLIC},
       {0x0018170B, "Pellion 60", "PL-60", "PN60", "60", "Pellion processor, 16 inputs, 32 outputs", vep},
       {0x0018130B, "Pellion 60R", "PL-60R", "PN60R", "60R", "Pellion processor, 16 inputs, 32 outputs, Reelbank", vep},
       {0x00020202, "Analog Trio In", "ZQA-3", "In3", "Anx", "Ostrel analog cards, 24 inputs", PUBLIC},
       {0x00030303, "Analog Trio Out", "ZQB-3", "Out3", "Anx", "Ostrel analog cards, 24 outputs", PUBLIC},
       {0x00030202, "Analog Duo In", "ZQC-21", "In2Out1", "Anx", "Ostrel analog cards, 16 inputs, 8 outputs", PUBLIC},
       {0x00030302, "Analog Duo Out", "ZQC-12", "In1Out2", "Anx", "Ostrel analog cards, 8 inputs, 16 outputs", PUBLIC},
       {0x00040404, "CobraNet Trio", "ZQN-3", "NetTrio", "Nx3", "Ostrel CobraNet cards, 24 inputs and outputs", PUBLIC},
       {0x00050505, "AES3 Trio", "KELM-3", "AesTrio", "AesTrio", "Ostrel AES3 cards, 24 inputs and outputs", PUBLIC},
       {0x00000006, "GPIO", "ZGPIO", "GPIO", "GPIO", "Ostrel general-purpose control inputs and outputs", PUBLIC},
       {0x00000701, "Ostrel Core", "ZXP", "Ostrel Core", "OCor", "Ostrel core processor", OSTREL_PUBLIC},
       {0x01000801, "Ostrel Crossbar-2", "ZXR-2", "Crossbar2", "Xbar", "Ostrel crossbar for two ZXP units",
        OSTREL_PUBLIC},
       {0x02000801, "Ostrel Crossbar-4", "ZXR-4", "Crossbar4", "Xbar", "Ostrel crossbar for four ZXP units",
        OSTREL_PUBLIC},
       {0x00000901, "Reelbank", "ZRBKM", "Reelbank", "RBKM", "Reelbank recording and playback", OSTREL_PUBLIC},
       {0x00000A01, "PRAX", "ZPRAX", "PRAX", "PRAX", "Halcyra PRAX processor", OSTREL_PUBLIC},
       {0x0000110B, "Pellion PRAX", "PL-PRAX", "PNPRAX", "PNPRAX", "Pellion PRAX module", 0},
       {0x0000120B, "Pellion Brisa", "PL-BRISA", "PNBRISA", "PNBRISA", "Pellion Brisa module", 0},
       {0x0000150B, "Talvex-B-S", "TalvexB-S", "TalvexBS", "TalvexBS", "Talvex B loudspeaker, size S", 0},
       {0x0100150B, "Talvex-B-M", "TalvexB-M", "TalvexBM", "TalvexBM", "Talvex B loudspeaker, size M", 0},
       {0x0200150B, "Talvex-B-L", "TalvexB-L", "TalvexBL", "TalvexBL", "Talvex B loudspeaker, size L", 0},
   }};
}

const ModuleTypeTable& GetTable()
{
   static const ModuleTypeTable _table = BuildTable(); // built once; concurrent first callers wait
   return _table;
}

bool IsModelCodeFeatureEnabled()
{
   // The feature object is built once, but IsEnabled is asked on each call, so the answer is not
   // cached here.
   static const ConditionalFeature _modelCodes(0, 9712, true, 0xFFFFFFFFFFFFFFFFULL);
   return _modelCodes.IsEnabled();
}

// Piece i of the text becomes byte i of the type: "1-8-0-2" gives 0x01, 0x08 << 8 and 0x02 << 24,
// together 0x02000801. Missing pieces leave their bytes 0, and pieces after the fourth are
// ignored.
uint32 ParseMiscModuleType(const char* rest)
{
   uint32 ret = 0;
   StringTokenizer tok(rest, "-", nullptr);
   for (uint32 i = 0; i < 4; i++)
   {
      const char* piece = tok.GetNextToken();
      if (piece == nullptr) break;
      // Read as the C library's atoi does (the low 32 bits of a saturated long), without its overflow hazard.
      const uint32 value = static_cast<uint32>(static_cast<int32>(strtol(piece, nullptr, 10)));
      // Only the low 8 bits count, so 257 is stored as 1 and cannot spill into the neighbouring
      // byte. A piece that does not start with a number gives 0.
      ret |= (value & 0xFF) << (8 * i);
   }
   return ret;
}

// The column passes, in the order in which they are tried.
const char* ModelCodeOf(const ModuleTypeInfo& r)
{
   return r.modelCode;
}
const char* NameOf(const ModuleTypeInfo& r)
{
   return r.name;
}
const char* ShortNameOf(const ModuleTypeInfo& r)
{
   return r.shortName;
}
const char* AbbreviationOf(const ModuleTypeInfo& r)
{
   return r.abbreviation;
}

// An empty text is shorter than whatever GetModuleTypeFromString searches for, so a null column
// simply fails to match there.
const char* SafeText(const char* t)
{
   return t ? t : "";
}

} // namespace

const ModuleTypeLoadFlags& GetModuleTypeLoadFlags()
{
   // Initialized by whichever call comes first, the load-time one above or an earlier one from
   // another static initializer, so the order of static initialization does not matter.
   static const ModuleTypeLoadFlags _flags = ReadLoadFlags();
   return _flags;
}

// The row belongs to the static table: the pointer stays valid while the process runs, and the
// caller must not free it.
const ModuleTypeInfo* GetModuleTypeInfoByIndex(uint32 index)
{
   const ModuleTypeTable& t = GetTable();
   return (index < NUM_MODULE_TYPE_INFOS) ? &t.rows[index] : nullptr;
}

const ModuleTypeInfo* GetModuleTypeInfoByType(uint32 moduleType)
{
   for (uint32 i = 0; i < NUM_MODULE_TYPE_INFOS; i++)
   {
      // i stays below NUM_MODULE_TYPE_INFOS, so the pointer cannot be null and needs no check.
      const ModuleTypeInfo* info = GetModuleTypeInfoByIndex(i);
      if (info->moduleType == moduleType) return info;
   }
   return nullptr;
}

String GetModuleTypeString(uint32 moduleType, bool abbreviated)
{
   // No row has type 0, so without this line "no module" would come out as "MISC-0-0-0-0".
   if (moduleType == 0) return String();

   const ModuleTypeInfo* info = GetModuleTypeInfoByType(moduleType);
   if (info != nullptr)
   {
      if (abbreviated) return SafeText(info->abbreviation);
      return SafeText(IsModelCodeFeatureEnabled() ? info->modelCode : info->shortName);
   }
   // Byte 0 comes first, the order that ParseMiscModuleType expects: 0x05000801 has no row,
   // becomes "MISC-1-8-0-5" and is read back as the same number.
   return String("MISC-%1-%2-%3-%4")
       .Arg(GetModuleTypeByte(moduleType, 0), "%u")
       .Arg(GetModuleTypeByte(moduleType, 1), "%u")
       .Arg(GetModuleTypeByte(moduleType, 2), "%u")
       .Arg(GetModuleTypeByte(moduleType, 3), "%u");
}

uint32 GetModuleTypeFromString(const String& text)
{
   // The text may come from a peer: the "qorv-" prefixes are stripped in a loop, however many there are.
   const char* s = text.Cstr();
   // "MISC-" is tested on each pass, so it is also recognized behind prefixes, as in
   // "qorv-MISC-1-8-0-5". The loop ends because each further pass has consumed five characters.
   while (true)
   {
      if (StartsWithIgnoreCase(s, "MISC-")) return ParseMiscModuleType(s + 5);
      if (!StartsWithIgnoreCase(s, "qorv-")) break;
      s += 5;
   }

   const size_t length = strlen(s);
   // A length of 0 would match any candidate below and return the first row, Pellion 30.
   if (length == 0) return 0;

   const char* (*const columns[])(const ModuleTypeInfo&) = {ModelCodeOf, NameOf, ShortNameOf, AbbreviationOf};
   // The column is the outer loop, so a model code in a late row beats a name in an early one.
   // "Anx" matches no model code, name or short name; of the four rows with that abbreviation the
   // first wins, giving 0x00020202.
   for (const auto column : columns)
   {
      for (uint32 i = 0; i < NUM_MODULE_TYPE_INFOS; i++)
      {
         const ModuleTypeInfo* info = GetModuleTypeInfoByIndex(i);
         const char* candidate = SafeText(column(*info));
         // The text may be shorter than the candidate but not longer: "PL-6" finds "PL-60", while
         // "PL-30X" finds nothing.
         if ((strlen(candidate) >= length) && (strncasecmp(candidate, s, length) == 0)) return info->moduleType;
      }
   }
   // The same 0 comes back for an empty text and for "MISC-0-0-0-0", so callers cannot tell these
   // cases apart.
   return 0;
}

} // namespace qorvcommon
