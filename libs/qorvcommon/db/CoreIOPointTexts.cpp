// The texts of the I/O point's enumerations, its logical indices, keys and default labels.
#include <cstdlib>
#include <strings.h>

#include "qorvcommon/db/CoreIOPoint.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

// Both name tables are indexed by the IO_TYPE_ values, so their order must follow the enumeration;
// a missing entry would be a null pointer.
const char* const _longTypeNames[NUM_IO_TYPES] = {"", "Input", "MatrixRow", "Output", "Aux", "Listen"};
const char* const _shortTypeNames[NUM_IO_TYPES] = {"", "In", "Row", "Out", "Aux", "Listen"};

// The word in front of a logical-index key, one per type; every type has its own.
const char* const _keyPrefixes[] = {"None", "Input", "MatrixRow", "Output", "Aux", "Listen", ""};
constexpr uint32 NUM_KEY_PREFIXES = sizeof(_keyPrefixes) / sizeof(_keyPrefixes[0]);

const char* const _inputModeNames[] = {"None", "Analog", "AES3L", "AES3R", "AVB", "???"};

/** Whether text equals the beginning of candidate, ignoring case (so candidate is at least as long). */
bool IsAbbreviationOf(const String& text, const char* candidate)
{
   // An empty text matches every candidate, since zero characters are compared; callers have to
   // rule it out or accept their first entry.
   return (strlen(candidate) >= text.Length()) && (strncasecmp(candidate, text.Cstr(), text.Length()) == 0);
}

String GetLetter(uint32 subChannel)
{
   return String("%1").Arg(static_cast<char>('a' + subChannel), "%c");
}

} // namespace

String CoreIOPoint::GetIOTypeString(uint32 type, uint32 side, bool shortForm)
{
   if (type >= NUM_IO_TYPES) return "???";
   String ret = shortForm ? _shortTypeNames[type] : _longTypeNames[type];
   if (type == IO_TYPE_AUX)
   {
      static const char* const longSides[] = {"-Mono", "-Left", "-Right"};
      static const char* const shortSides[] = {"-M", "-L", "-R"};
      if (side <= IO_SIDE_RIGHT)
         ret += shortForm ? shortSides[side] : longSides[side];
      else
         ret += shortForm ? "-?" : "-???";
   }
   return ret;
}

uint32 CoreIOPoint::GetIOTypeFromString(const String& text, uint32& side)
{
   side = IO_SIDE_MONO;
   const int32 dash = text.IndexOf('-');
   const String prefix = (dash >= 0) ? text.Substring(0, static_cast<uint32>(dash)) : text;
   // Without this return an empty prefix, as in "-Left", would match "Input".
   if (prefix.IsEmpty()) return IO_TYPE_NONE;

   uint32 type = IO_TYPE_NONE;
   for (uint32 t = IO_TYPE_INPUT; (type == IO_TYPE_NONE) && (t < NUM_IO_TYPES); t++)
      if (IsAbbreviationOf(prefix, _longTypeNames[t])) type = t;
   // This second pass is there for matrix rows: "Row" does not begin "MatrixRow", while the other
   // short names all begin their long ones.
   for (uint32 t = IO_TYPE_INPUT; (type == IO_TYPE_NONE) && (t < NUM_IO_TYPES); t++)
      if (IsAbbreviationOf(prefix, _shortTypeNames[t])) type = t;

   if (type == IO_TYPE_AUX)
   {
      const int32 lastDash = text.LastIndexOf('-');
      // The type ends at the first dash, but the side is read after the last: "Aux-Left" gives
      // 'L'. Without a dash c is the leading 'A', and after a trailing dash it is the terminating
      // null; both leave the side mono.
      const char c = text.Cstr()[(lastDash >= 0) ? static_cast<uint32>(lastDash) + 1 : 0];
      if ((c == 'L') || (c == 'l'))
         side = IO_SIDE_LEFT;
      else if ((c == 'R') || (c == 'r'))
         side = IO_SIDE_RIGHT;
   }
   return type;
}

int32 CoreIOPoint::GetIOCategoryForIOType(uint32 type)
{
   switch (type)
   {
   case IO_TYPE_NONE:
      return IO_CATEGORY_NONE;
   case IO_TYPE_INPUT:
      return IO_CATEGORY_INPUT;
   case IO_TYPE_MATRIX_ROW:
      return IO_CATEGORY_MATRIX_ROW;
   // Aux and listen points count as outputs, and so does any number outside the enumeration.
   default:
      return IO_CATEGORY_OUTPUT;
   }
}

String CoreIOPoint::GetIOCategoryString(uint32 category)
{
   // IO_CATEGORY_NONE is -1 and arrives as 0xFFFFFFFF, so the value is cast back to match it.
   switch (static_cast<int32>(category))
   {
   case IO_CATEGORY_NONE:
      return "None";
   case IO_CATEGORY_INPUT:
      return "Input";
   case IO_CATEGORY_MATRIX_ROW:
      return "MatrixRow";
   case IO_CATEGORY_OUTPUT:
      return "Output";
   default:
      return "Unknown";
   }
}

int32 CoreIOPoint::GetIOCategoryFromString(const String& text)
{
   // Case is ignored, but the whole word has to match: "in", or "input" with blanks around it,
   // gives IO_CATEGORY_UNKNOWN.
   const String lower = text.ToLowerCase();
   if (lower == "none") return IO_CATEGORY_NONE;
   if (lower == "input") return IO_CATEGORY_INPUT;
   if (lower == "matrixrow") return IO_CATEGORY_MATRIX_ROW;
   if (lower == "output") return IO_CATEGORY_OUTPUT;
   return IO_CATEGORY_UNKNOWN;
}

const char* CoreIOPoint::GetNodeNameForIOCategory(uint32 category)
{
   switch (category)
   {
   case IO_CATEGORY_INPUT:
      return "inputs";
   case IO_CATEGORY_MATRIX_ROW:
      return "matrixrows";
   case IO_CATEGORY_OUTPUT:
      return "outputs";
   // Callers have to allow for null, which the none and unknown categories give.
   default:
      return nullptr;
   }
}

// Not the inverse of GetIOCategoryForIOType(): an aux point has the output category, which leads
// back to IO_TYPE_OUTPUT.
uint32 CoreIOPoint::GetDefaultIOTypeForIOCategory(uint32 category)
{
   switch (category)
   {
   case IO_CATEGORY_INPUT:
      return IO_TYPE_INPUT;
   case IO_CATEGORY_MATRIX_ROW:
      return IO_TYPE_MATRIX_ROW;
   case IO_CATEGORY_OUTPUT:
      return IO_TYPE_OUTPUT;
   default:
      return IO_TYPE_NONE;
   }
}

String CoreIOPoint::GetIOModeString(uint32 category, uint32 mode)
{
   if (category != IO_CATEGORY_INPUT) return "(default)";
   return (mode < NUM_IO_INPUT_MODES) ? _inputModeNames[mode] : "???";
}

uint32 CoreIOPoint::GetIOModeFromString(uint32 category, const String& text)
{
   if (category != IO_CATEGORY_INPUT) return IO_INPUT_MODE_NONE;
   const String trimmed = text.Trim();
   // The first match wins, so table order settles short texts: "A" gives Analog, "AES3" gives
   // AES3L and "AV" gives AVB. An empty text matches "None".
   for (uint32 m = 0; m < sizeof(_inputModeNames) / sizeof(_inputModeNames[0]); m++)
      if (IsAbbreviationOf(trimmed, _inputModeNames[m])) return m;
   return IO_INPUT_MODE_NONE;
}

String CoreIOPoint::GetLogicalIndexString(int32 index)
{
   if (index < 0) return String();
   const uint32 u = static_cast<uint32>(index);
   // Index 33 gives 33 / 16 + 1 = 3 and remainder 1, hence "3b"; remainder 0 adds no letter.
   String ret = String("%1").Arg(static_cast<int32>(u / IO_SUB_CHANNELS_PER_CHANNEL + 1), "%i");
   if ((u % IO_SUB_CHANNELS_PER_CHANNEL) != 0) ret += GetLetter(u % IO_SUB_CHANNELS_PER_CHANNEL);
   return ret;
}

int32 CoreIOPoint::GetLogicalIndexFromString(const String& text)
{
   if (text.IsEmpty()) return -1;

   const long n = strtol(text.Cstr(), nullptr, 10); // saturates rather than overflowing, then clamped
   // Texts count channels from 1, indices from 0: "3b" gives 2 × 16 + 1 = 33. A text with no
   // leading number lands on the first channel. The highest result is 575 × 16 + 15 = 9215, so the
   // text of a greater index does not read back as that index.
   const int32 channel = (n <= 0) ? 0 : ((n > 575) ? 575 : static_cast<int32>(n - 1));

   int32 subChannel = 0;
   // Digits and the letters q to z are passed over; with no letter from a to p the sub-channel
   // stays 0.
   for (uint32 i = 0; i < text.Length(); i++)
   {
      const char c = text[i];
      if ((c >= 'a') && (c <= 'p'))
         subChannel = c - 'a';
      else if ((c >= 'A') && (c <= 'P'))
         subChannel = c - 'A';
      else
         continue;
      break;
   }
   return channel * static_cast<int32>(IO_SUB_CHANNELS_PER_CHANNEL) + subChannel;
}

String CoreIOPoint::GetLogicalIndexKeyString(uint32 key)
{
   const uint32 type = key >> IO_KEY_TYPE_SHIFT;
   const char* prefix = (type < NUM_KEY_PREFIXES) ? _keyPrefixes[type] : _keyPrefixes[0];
   // 2^20 / 16 is 65536, so the remainder strips the type and leaves the zero-based channel:
   // 0x100001 / 16 = 65536, remainder 0, shown as 1.
   String ret = String("%1-%2").Arg(prefix).Arg(((key / IO_SUB_CHANNELS_PER_CHANNEL) % 65536) + 1, "%u");
   if ((key % IO_SUB_CHANNELS_PER_CHANNEL) != 0) ret += GetLetter(key % IO_SUB_CHANNELS_PER_CHANNEL);
   return ret;
}

String CoreIOPoint::GetSuggestedDefaultLabel(const String& name, uint32 category, uint32 channel)
{
   if (category == IO_CATEGORY_MATRIX_ROW) return String("Row-%1").Arg(channel + 1, "%u");

   // Dashes go before the cut, so they take up none of the four places; blanks are trimmed after
   // it. "Mic 2" is cut to "Mic " and becomes "Mic-i1" for channel 0 of an input.
   String ret = name.WithReplacements("-", "").Substring(0, 4).Trim();
   ret += (category == IO_CATEGORY_INPUT) ? "-i" : "-o";
   ret += String("%1").Arg(channel + 1, "%u");
   return ret;
}

status_t GetStandardIOTypeAndSide(uint32 index, uint32& type, uint32& side)
{
   static const uint32 pairs[][2] = {{IO_TYPE_NONE, IO_SIDE_MONO},       {IO_TYPE_INPUT, IO_SIDE_MONO},
                                     {IO_TYPE_MATRIX_ROW, IO_SIDE_MONO}, {IO_TYPE_OUTPUT, IO_SIDE_MONO},
                                     {IO_TYPE_AUX, IO_SIDE_MONO},        {IO_TYPE_AUX, IO_SIDE_LEFT},
                                     {IO_TYPE_AUX, IO_SIDE_RIGHT},       {IO_TYPE_LISTEN, IO_SIDE_MONO}};
   if (index >= sizeof(pairs) / sizeof(pairs[0])) return B_BAD_ARGUMENT;
   type = pairs[index][0];
   side = pairs[index][1];
   return B_NO_ERROR;
}

uint32 GetNumIOModesForIOCategory(uint32 category)
{
   // The single mode of the other categories is the one GetIOModeString() shows as "(default)".
   return (category == IO_CATEGORY_INPUT) ? static_cast<uint32>(NUM_IO_INPUT_MODES) : 1;
}

} // namespace qorvcommon
