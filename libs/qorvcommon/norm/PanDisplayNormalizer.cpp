/*
 * Turns a pan position into a side letter with a whole percentage and back, and steers typing
 * towards that shape. The form flag selects three letters, and UpdateChars has to run after each
 * change of the flag, because display, parsing and the input filter read only the letters.
 * DenormalizeValue is looser than the filter: it looks just for the right-hand mark and the first
 * digit, so it also takes text that never went through the filter.
 */
#include "qorvcommon/norm/PanDisplayNormalizer.h"

#include <cmath>
#include <cstdio>
#include <strings.h>

#include "corvid/util/AsciiCharacters.h"
#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/norm/NumberConversions.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

// Multiples of a quarter are exact in binary floating point, so these display as L100, L75, L50
// and so on without rounding.
constexpr float32 PAN_VALUE_SEQUENCE[] = {-1.0f, -0.75f, -0.5f, -0.25f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f};

/** The index of the first decimal digit, or the length when there is none. */
uint32 FirstDigit(const String& s)
{
   uint32 i = 0;
   while ((i < s.Length()) && (!IsAsciiDigit(s[i]))) i++;
   return i;
}

bool ContainsIgnoreCase(const String& s, const String& letter)
{
   return s.IndexOfIgnoreCase(letter) >= 0;
}

bool StartsWithLetterIgnoreCase(const char* s, const String& letter)
{
   // The HasChars test matters: comparing zero characters counts as a match, so an empty letter
   // would match everywhere and the skipping loop in FilterInputCharacter would never end.
   return (letter.HasChars()) && (strncasecmp(s, letter.Cstr(), letter.Length()) == 0);
}

} // namespace

PanDisplayNormalizer::PanDisplayNormalizer(bool panForm) : _panForm(panForm)
{
   UpdateChars();
}

void PanDisplayNormalizer::UpdateChars()
{
   _left = _panForm ? "L" : "A";
   _right = _panForm ? "R" : "B";
   _center = "C";
}

ControlPointValue PanDisplayNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   if (raw.GetValueType() != VALUE_TYPE_FLOAT) return ControlPointValue();
   const float32 x = raw.GetValueFloat() * 100.0f;
   // Both branches add the half on the side away from zero before cutting: -0.125 gives x = -12.5,
   // then -trunc(13.0) = -13, shown as L13 in the pan form.
   const float32 rounded = (x >= 0.0f) ? std::trunc(x + 0.5f) : -std::trunc(0.5f - x);
   // Held in 64 bits so that negating the lowest int32 value below cannot overflow.
   const int64 n = SaturatingTruncate<int32>(rounded);

   char buf[64];
   if (n < 0)
      snprintf(buf, sizeof(buf), "%s%lli", _left.Cstr(), static_cast<long long>(-n));
   else if (n == 0)
      snprintf(buf, sizeof(buf), "%s", _center.Cstr());
   else
      snprintf(buf, sizeof(buf), "%s%lli", _right.Cstr(), static_cast<long long>(n));
   return MakeStringValue(buf);
}

ControlPointValue PanDisplayNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags flags) const
{
   const String s = text.GetValueString().Trim();
   if (s.IsEmpty()) return ControlPointValue();

   // Left is the default, so a bare "25" means -0.25. A '-' needs no test of its own, since
   // parsing starts at the first digit and passes over it.
   const float64 sign = ((ContainsIgnoreCase(s, _right)) || (s.IndexOf('+') >= 0)) ? 1.0 : -1.0;
   const float64 magnitude = ParseLeadingDouble(s.Cstr() + FirstDigit(s));
   const float32 v = SaturatingFloat(sign * magnitude / 100.0);
   return ClampControlPointValue(MakeFloatValue(v), MakeFloatValue(-1.0f), MakeFloatValue(1.0f), flags);
}

status_t PanDisplayNormalizer::FilterInputCharacter(String& entryText, const String& typedCharacter) const
{
   if (typedCharacter == ".") return B_NO_ERROR; // swallowed

   const String* side = nullptr;
   if ((typedCharacter == "-") || (typedCharacter.EqualsIgnoreCase(_left)))
      side = &_left;
   else if ((typedCharacter == "+") || (typedCharacter.EqualsIgnoreCase(_right)))
      side = &_right;
   if (side)
   {
      // Only the number survives the change of side: '+' typed on "L25" gives "R25". A zero is
      // dropped, leaving the bare letter for the next digits to follow.
      const int32 n = ParseLeadingInt32(entryText.Cstr() + FirstDigit(entryText));
      String moved = *side;
      if (n != 0) moved << n;
      entryText = moved;
      return B_NO_ERROR;
   }
   if (typedCharacter.EqualsIgnoreCase(_center))
   {
      entryText = _center;
      return B_NO_ERROR;
   }

   // A digit typed on the centre letter replaces it (as though typed into an empty entry).
   uint32 skip = 0;
   while (StartsWithLetterIgnoreCase(entryText.Cstr() + skip, _center)) skip += _center.Length();
   // True for an empty entry or one made only of centre letters: '5' typed on "C" gives "L5". A
   // digit typed after "R2" falls through to B_ERROR.
   if ((skip == entryText.Length()) && (IsAsciiDigit(typedCharacter.Cstr()[0])))
   {
      entryText = _left + typedCharacter;
      return B_NO_ERROR;
   }
   return B_ERROR;
}

uint32 PanDisplayNormalizer::CalculateChecksum() const
{
   return IControlPointValueNormalizer::CalculateChecksum() + (_panForm ? 1 : 0);
}

status_t PanDisplayNormalizer::EnumerateDenormalizedValueSequence(uint32, Queue<ControlPointValue>& out) const
{
   for (const float32 v : PAN_VALUE_SEQUENCE)
      if (out.AddTail(MakeFloatValue(v)).IsError()) return B_OUT_OF_MEMORY;
   return B_NO_ERROR;
}

status_t PanDisplayNormalizer::SaveToArchive(Message& archive) const
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SaveToArchive(archive)).IsError()) return ret;
   return _panForm ? archive.AddBool("pd_p", true) : B_NO_ERROR;
}

status_t PanDisplayNormalizer::SetFromArchive(const Message& archive)
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SetFromArchive(archive)).IsError()) return ret;
   bool pan = false;
   // A missing field means the crossfade form, matching SaveToArchive, which writes the field only
   // for the pan form.
   _panForm = (archive.FindBool("pd_p", 0, pan).IsOK()) && (pan);
   // The letters are not archived, so they must be derived again from the flag just read.
   UpdateChars();
   return B_NO_ERROR;
}

} // namespace qorvcommon
