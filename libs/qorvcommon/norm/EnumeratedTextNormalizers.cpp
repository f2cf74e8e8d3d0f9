/*
 * Translates small integer codes to words for display and reads typed words back into codes.
 * Address tokens and input modes are looked up in tables kept by other classes, while the taper
 * and the time-code hint are matched here against short fragments of the text. Apart from the
 * address tokens, a raw value must be an int32 to be shown. The taper and the input mode can also
 * list their codes, which are appended to the caller's queue.
 */
#include "qorvcommon/norm/EnumeratedTextNormalizers.h"

#include "qorvcommon/controlpoints/AddressProtocolTranslator.h"
#include "qorvcommon/controlpoints/ControlPointAddress.h"
#include "qorvcommon/db/CoreIOPoint.h"
#include "qorvcommon/norm/NormalizerHelpers.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

constexpr int32 TAPER_DEFAULT = 0;
constexpr int32 TAPER_ALTERNATE = 1;

// The rate and drop codes reuse the numbers 1 and 2; the byte of the hint they sit in tells them
// apart.
constexpr int32 HINT_RATE_29_97 = 1;
constexpr int32 HINT_RATE_30 = 2;
constexpr int32 HINT_DROP = 1;
constexpr int32 HINT_NON_DROP = 2;

bool IsInt32(const ControlPointValue& v)
{
   return v.GetValueType() == VALUE_TYPE_INT32;
}

} // namespace

ControlPointValue CategoryControlPointValueNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   // Keeping the low 16 bits lets the signed and unsigned forms of a token find the same word:
   // 32778 and -32758 both become -32758.
   const int16 token = static_cast<int16>(static_cast<uint16>(raw.GetValueInt32(0)));
   String word;
   if (ControlPointAddress::_defaultTranslator->ConvertTokenToString(token, word).IsError()) return ControlPointValue();
   return MakeStringValue(word);
}

ControlPointValue CategoryControlPointValueNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags) const
{
   int16 token = 0;
   if (ControlPointAddress::_defaultTranslator->ConvertStringToToken(text.GetValueString(), token).IsError())
      return ControlPointValue();
   // Widening the int16 keeps its sign, so a token with the top bit set comes back as a negative
   // int32.
   return MakeInt32Value(token);
}

ControlPointValue TaperTypeStringNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   if (!IsInt32(raw)) return ControlPointValue();
   switch (raw.GetValueInt32())
   {
   case TAPER_DEFAULT:
      return MakeStringValue("Default");
   case TAPER_ALTERNATE:
      return MakeStringValue("Alternate");
   default:
      return MakeStringValue("???");
   }
}

ControlPointValue TaperTypeStringNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags) const
{
   const String& t = text.GetValueString();
   // "alt" is tested first, so a text holding both fragments gives 1.
   if (t.IndexOfIgnoreCase("alt") >= 0) return MakeInt32Value(TAPER_ALTERNATE);
   if (t.IndexOfIgnoreCase("def") >= 0) return MakeInt32Value(TAPER_DEFAULT);
   return ControlPointValue();
}

status_t TaperTypeStringNormalizer::EnumerateDenormalizedValueSequence(uint32, Queue<ControlPointValue>& out) const
{
   (void)out.AddTail(MakeInt32Value(TAPER_DEFAULT));
   (void)out.AddTail(MakeInt32Value(TAPER_ALTERNATE));
   return B_NO_ERROR;
}

ControlPointValue InputModeDisplayNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   if (!IsInt32(raw)) return ControlPointValue();
   return MakeStringValue(CoreIOPoint::GetIOModeString(IO_CATEGORY_INPUT, static_cast<uint32>(raw.GetValueInt32())));
}

ControlPointValue InputModeDisplayNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags) const
{
   const String t = text.GetValueString().ToLowerCase();
   // The lookup answers 0 when nothing matches, which is also a real mode, so empty text is turned
   // away before it.
   if (t.IsEmpty()) return ControlPointValue();
   return MakeInt32Value(static_cast<int32>(CoreIOPoint::GetIOModeFromString(IO_CATEGORY_INPUT, t)));
}

status_t InputModeDisplayNormalizer::EnumerateDenormalizedValueSequence(uint32 maxCount,
                                                                        Queue<ControlPointValue>& out) const
{
   // Limiting the count to the number of modes keeps codes without a mode out of the list, however
   // many the caller asks for.
   const uint32 numModes = GetNumIOModesForIOCategory(IO_CATEGORY_INPUT);
   const uint32 count = (maxCount < numModes) ? maxCount : numModes;
   (void)out.EnsureSize(out.GetNumItems() + count);
   for (uint32 mode = 0; mode < count; mode++) (void)out.AddTail(MakeInt32Value(static_cast<int32>(mode)));
   return B_NO_ERROR;
}

ControlPointValue TimeCodeHintStringNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   if (!IsInt32(raw)) return ControlPointValue();
   const int32 hint = raw.GetValueInt32();
   String text;
   // The two bytes are decoded independently: 0x0201 has rate 1 and drop mode 2 and gives "29.97
   // non-drop". With a rate alone, the blank after it stays in the text.
   switch (hint & 0xFF)
   {
   case HINT_RATE_30:
      text = "30 ";
      break;
   case HINT_RATE_29_97:
      text = "29.97 ";
      break;
   default:
      break;
   }
   switch ((hint >> 8) & 0xFF)
   {
   case HINT_NON_DROP:
      text += "non-drop";
      break;
   case HINT_DROP:
      text += "drop";
      break;
   default:
      break;
   }
   return MakeStringValue(text);
}

ControlPointValue TimeCodeHintStringNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags) const
{
   const String t = text.GetValueString().ToLowerCase();
   // Empty text is a valid hint here, not an error: 0 is shown as the empty text, so it has to
   // read back as 0.
   if (t.IsEmpty()) return MakeInt32Value(0);
   const int32 rate = (t.IndexOf("30") >= 0) ? HINT_RATE_30 : ((t.IndexOf("29") >= 0) ? HINT_RATE_29_97 : 0);
   // The n must be tested before the d, because "non-drop" contains both letters while "drop" has
   // no n. "29.97 drop" thus gives rate 1 and drop mode 1, packed as 0x0101 or 257.
   const int32 drop = (t.IndexOf('n') >= 0) ? HINT_NON_DROP : ((t.IndexOf('d') >= 0) ? HINT_DROP : 0);
   return MakeInt32Value((drop << 8) | rate);
}

} // namespace qorvcommon
