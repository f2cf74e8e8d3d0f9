/*
 * Converts between 32-bit colours and text through one table of named colours. Towards text, a
 * colour equal to a table entry becomes its name and any other becomes three decimal components.
 * Towards a colour, DenormalizeValue tries a plain name, then each variation prefix through
 * FindVariation, and finally reads numbers, so every text yields some colour. The trip is not
 * exact: 0x00FF0000 prints as "255,0,0", which reads back as 0xFFFF0000.
 */
#include "qorvcommon/norm/ColorTextNormalizer.h"

#include <strings.h>

#include <cstdio>

#include "corvid/util/StringTokenizer.h"
#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/norm/NumberConversions.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

struct NamedColor
{
   const char* name;
   uint32 value; // 0xAARRGGBB
};

// Values must stay distinct, because the first entry with equal bits supplies the name; the order
// is also the order of enumeration.
constexpr NamedColor _colors[] = {
    {"None", 0x00000000},       {"Light Gray", 0xFFC0C0C0}, {"White", 0xFFFFFFFF},  {"Red", 0xFFFF0000},
    {"Green", 0xFF00FF00},      {"Blue", 0xFF7F7FFF},       {"Cyan", 0xFF00FFFF},   {"Yellow", 0xFFFFFF00},
    {"Magenta", 0xFFFF00FF},    {"Orange", 0xFFFFC060},     {"Pink", 0xFFFFC8C8},   {"Tan", 0xFFD2B48C},
    {"Aquamarine", 0xFF7FFFD4}, {"Goldenrod", 0xFFDAA520},  {"Teal", 0xFF008080},   {"Chocolate", 0xFF7F3F00},
    {"Indigo", 0xFF4B0082},     {"Navy", 0xFF000080},       {"Maroon", 0xFF800000}, {"Black", 0xFF000000},
};

struct ColorVariation
{
   const char* prefix;
   float32 factor;
};

/** The prefixes of the variations and how far each moves the components (times 256), in the order tried. */
const ColorVariation _variations[] = {
    {"very light ", 1.0f / 3.0f},
    {"light ", 0.25f},
    {"dark ", -0.25f},
    {"very dark ", -1.0f / 3.0f},
};

const NamedColor* FindColor(const String& name)
{
   for (const NamedColor& c : _colors)
      if (name.EqualsIgnoreCase(c.name)) return &c;
   return nullptr;
}

int32 ColorValue(uint32 bits)
{
   // Keeps the bits and changes only the type, so opaque colours come out negative: 0xFF000000 is
   // -16777216.
   return static_cast<int32>(bits);
}

uint32 Component(int32 c)
{
   // Masking wraps out-of-range numbers instead of clamping them: 300 gives 44 and -1 gives 255.
   return static_cast<uint32>(c) & 0xFF;
}

} // namespace

ControlPointValue RGBStringNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   if (raw.GetValueType() != VALUE_TYPE_INT32) return ControlPointValue();
   const uint32 bits = static_cast<uint32>(raw.GetValueInt32());
   for (const NamedColor& c : _colors)
      if (c.value == bits) return MakeStringValue(c.name);

   char buf[32];
   snprintf(buf, sizeof(buf), "%u,%u,%u", (bits >> 16) & 0xFF, (bits >> 8) & 0xFF, bits & 0xFF);
   return MakeStringValue(buf);
}

status_t RGBStringNormalizer::FindVariation(const String& text, const String& prefix, ControlPointValue& out,
                                            float32 factor) const
{
   // The prefixes end in a space, so "darkred" does not match "dark "; further spaces before the
   // name are trimmed below.
   if ((text.Length() < prefix.Length()) || (strncasecmp(text.Cstr(), prefix.Cstr(), prefix.Length()) != 0))
      return B_BAD_ARGUMENT;
   const NamedColor* color = FindColor(text.Substring(prefix.Length()).Trim());
   if (color == nullptr) return B_BAD_ARGUMENT;

   const float32 s = 256.0f * factor;
   // Rounds to the nearest whole step, with halves going away from zero: 0.25 gives 64 and -1/3
   // gives -85.
   const int32 k = (s >= 0.0f) ? static_cast<int32>(s + 0.5f) : -static_cast<int32>(0.5f - s);
   uint32 bits = 0;
   for (const uint32 shift : {16u, 8u, 0u})
   {
      // The sum is signed so that a result below 0 can be clamped. For "light red" the components
      // 255, 0, 0 become 255, 64, 64, and the colour is 0x00FF4040.
      int32 c = static_cast<int32>((color->value >> shift) & 0xFF) + k;
      c = (c < 0) ? 0 : ((c > 255) ? 255 : c);
      bits |= static_cast<uint32>(c) << shift;
   }
   out = MakeInt32Value(ColorValue(bits)); // alpha 0
   return B_NO_ERROR;
}

ControlPointValue RGBStringNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags) const
{
   const String t = text.GetValueString().Trim();
   if (const NamedColor* color = FindColor(t)) return MakeInt32Value(ColorValue(color->value));

   ControlPointValue ret;
   for (const ColorVariation& v : _variations)
      if (FindVariation(t, v.prefix, ret, v.factor).IsOK()) return ret;

   // Components: the first three numbers from the first digit on.
   const char* p = t.Cstr();
   while ((*p != '\0') && ((*p < '0') || (*p > '9'))) p++;
   StringTokenizer tok(p, ",", " \t\r\n");
   uint32 bits = 0xFF000000;
   for (const uint32 shift : {16u, 8u, 0u})
   {
      const char* token = tok.GetNextToken();
      // A missing component counts as 0, so "12,34" becomes 0xFF0C2200.
      bits |= Component((token != nullptr) ? ParseLeadingInt32(token) : 0) << shift;
   }
   return MakeInt32Value(ColorValue(bits));
}

status_t RGBStringNormalizer::EnumerateDenormalizedValueSequence(uint32 maxCount, Queue<ControlPointValue>& out) const
{
   for (const NamedColor& c : _colors)
   {
      if (out.AddTail(MakeInt32Value(ColorValue(c.value))).IsError()) return B_OUT_OF_MEMORY;
      // The test follows the addition, so a maxCount of 0 still adds one colour. Values already in
      // the queue on entry count too.
      if (out.GetNumItems() >= maxCount) break;
   }
   return B_NO_ERROR;
}

} // namespace qorvcommon
