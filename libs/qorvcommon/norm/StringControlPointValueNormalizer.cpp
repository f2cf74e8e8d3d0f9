/*
 * Turns values into display text through a printf-style format and typed text back into values.
 * SetFormat() derives the value kind from the format, and that kind then decides which values
 * NormalizeValue() prints and how DenormalizeValue() parses. The two directions mirror each other:
 * display multiplies by the scale and then adds the offset, while parsing rounds to the quantum,
 * subtracts the offset, divides by the scale and finally clamps. Settings left unset are skipped.
 * The archive methods save the settings and rebuild the kind from the stored format.
 */
#include "qorvcommon/norm/StringControlPointValueNormalizer.h"

#include "qorvcommon/norm/CheckedFormat.h"
#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/norm/NumberConversions.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

// Tells a missing setting from a zero one: an offset of 0 is set and gets applied, an unset one is
// skipped.
bool IsSet(const ControlPointValue& v)
{
   return v.GetValueType() != VALUE_TYPE_UNSET;
}

} // namespace

StringControlPointValueNormalizer::StringControlPointValueNormalizer(const String& format)
{
   SetFormat(format);
}

StringControlPointValueNormalizer::StringControlPointValueNormalizer(const String& format,
                                                                     const ControlPointValue& minimum,
                                                                     const ControlPointValue& maximum)
    : _minimum(minimum), _maximum(maximum), _clamp(true)
{
   SetFormat(format);
}

// The two limits are taken once, here, with absolute flags; rangeOf itself is not kept, so later
// changes to it do not move the range.
StringControlPointValueNormalizer::StringControlPointValueNormalizer(const String& format,
                                                                     const IControlPointValueNormalizer& rangeOf)
    : _minimum(rangeOf.DenormalizeValue(MakeFloatValue(0.0f), NormFlags())),
      _maximum(rangeOf.DenormalizeValue(MakeFloatValue(1.0f), NormFlags())), _clamp(true)
{
   SetFormat(format);
}

// The one place that writes _format and _valueKind, which keeps the two in step. It does not check
// the format; SetFromArchive() does that before calling it.
void StringControlPointValueNormalizer::SetFormat(const String& format)
{
   _format = format;
   _valueKind = GetTypeFromFormat(format);
}

void StringControlPointValueNormalizer::SetRange(const ControlPointValue& minimum, const ControlPointValue& maximum)
{
   _minimum = minimum;
   _maximum = maximum;
}

// Scans for the first conversion letter, stepping over flags, width and precision: "%5.1f" gives
// float. In "%% %d" the doubled percent sign closes the first conversion, so 'd' decides and the
// kind is int32.
ValueType StringControlPointValueNormalizer::GetTypeFromFormat(const String& format)
{
   bool inConversion = false;
   for (const char* p = format.Cstr(); *p; p++)
   {
      if (!inConversion)
      {
         inConversion = (*p == '%');
         continue;
      }
      switch (*p)
      {
      case '%':
         inConversion = false; // a literal percent sign
         break;
      case 'L':
         return VALUE_TYPE_INT64;
      case 'd':
      case 'i':
      case 'l':
      case 'u':
      case 'x':
         // "%lld" gives int64, but "%ld" gives int32, because a single 'l' is followed by 'd'. At
         // the end of the text p[1] is the terminating NUL.
         return (p[1] == 'l') ? VALUE_TYPE_INT64 : VALUE_TYPE_INT32;
      case 'f':
         return VALUE_TYPE_FLOAT;
      case 's':
         return VALUE_TYPE_STRING;
      default:
         break; // flags, width, precision and other letters
      }
   }
   return VALUE_TYPE_UNSET;
}

ControlPointValue StringControlPointValueNormalizer::NormalizeValue(const ControlPointValue& value,
                                                                    NormFlags flags) const
{
   ControlPointValue v = value;
   if (IsSet(_scale)) v *= _scale;
   const ControlPointValue& offset = GetOffset(flags);
   if (IsSet(offset)) v += offset;

   // The kind is compared after the arithmetic, since that result is what gets printed. Nothing is
   // converted: an int32 5 under "%.1f" gives the empty text.
   if ((v.GetValueType() != _valueKind) || (_valueKind == VALUE_TYPE_UNSET)) return MakeStringValue(String());
   if ((_valueKind == VALUE_TYPE_STRING) && (_format == "%s")) return MakeStringValue(v.GetValueString());

   String text;
   const status_t ret = PrintValueWithCheckedFormat(_format.Cstr(), v, text);
   // Running out of memory gives an unset value, so callers can tell it from a text that is really
   // empty.
   if (ret == B_OUT_OF_MEMORY) return ControlPointValue();
   return MakeStringValue(text); // a refused format prints the empty text
}

ControlPointValue StringControlPointValueNormalizer::DenormalizeValue(const ControlPointValue& text,
                                                                      NormFlags flags) const
{
   const String s = text.GetValueString().Trim();
   ControlPointValue v;
   switch (_valueKind)
   {
   case VALUE_TYPE_FLOAT:
      v.SetValueFloat(SaturatingFloat(ParseLeadingDouble(s.Cstr())));
      break;
   case VALUE_TYPE_INT32:
      v.SetValueInt32(ParseLeadingInt32(s.Cstr()));
      break;
   case VALUE_TYPE_INT64:
      v.SetValueInt64(ParseLeadingInt64(s.Cstr()));
      break;
   case VALUE_TYPE_STRING:
      v.SetValueString(s);
      break;
   default:
      return ControlPointValue();
   }

   // The quantum works in displayed units, so it comes before the offset and scale are undone.
   // With quantum 0.5, offset 1 and scale 2, a typed "7.3" becomes 14.6, 15, 7.5, then 6.5 and
   // finally 3.25.
   if (IsSet(_quantum))
   {
      v /= _quantum;
      if (v.GetValueType() == VALUE_TYPE_FLOAT)
         v.SetValueFloat(static_cast<float32>(RoundHalfAwayFromZero(v.GetValueFloat())));
      v *= _quantum;
   }
   const ControlPointValue& offset = GetOffset(flags);
   if (IsSet(offset)) v -= offset;
   if (IsSet(_scale)) v /= _scale;

   // The limits are in raw units, so clamping must come last. A relative entry is a difference
   // between two values in the range: for 0 to 10 it may run from -10 to 10.
   if (_clamp)
   {
      ControlPointValue lo = _minimum, hi = _maximum;
      if (flags.IsBitSet(NORM_FLAG_RELATIVE))
      {
         lo -= _maximum;
         hi -= _minimum;
      }
      if (v < lo)
         v = lo;
      else if (v > hi)
         v = hi;
   }
   return v;
}

uint32 StringControlPointValueNormalizer::CalculateChecksum() const
{
   return IControlPointValueNormalizer::CalculateChecksum() + CalculateHashCode(_format.Cstr(), _format.Length(), 0) +
          _minimum.CalculateChecksum() + _maximum.CalculateChecksum() + (_clamp ? 1 : 0) + _scale.CalculateChecksum() +
          _quantum.CalculateChecksum() + _absoluteOffset.CalculateChecksum() + _relativeOffset.CalculateChecksum();
}

status_t StringControlPointValueNormalizer::SaveToArchive(Message& archive) const
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SaveToArchive(archive)).IsError()) return ret;
   if ((_format.HasChars()) && ((ret = archive.AddString("s_fs", _format)).IsError())) return ret;
   if ((!_clamp) && ((ret = archive.AddBool("s_er", false)).IsError())) return ret;
   // The list is positional: SetFromArchive() reads it back by index, so both lists must keep the
   // same order.
   return AddValueListToArchive(archive, "s_cc",
                                {&_minimum, &_maximum, &_scale, &_quantum, &_absoluteOffset, &_relativeOffset});
}

status_t StringControlPointValueNormalizer::SetFromArchive(const Message& archive)
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SetFromArchive(archive)).IsError()) return ret;

   String format;
   if (archive.FindString("s_fs", 0, format).IsError()) format.Clear();
   const ValueType kind = GetTypeFromFormat(format);
   // Checked before SetFormat(), so a refused format leaves an empty format and an unset kind,
   // with which NormalizeValue() gives the empty text.
   if ((format.HasChars()) && (!IsFormatSafeForValueType(format.Cstr(), kind))) format.Clear(); // the default
   SetFormat(format);

   bool clamp = true;
   // A missing field means clamping, because SaveToArchive() writes it only when clamping is off.
   _clamp = archive.FindBool("s_er", 0, clamp).IsOK() ? clamp : true;

   Queue<ControlPointValue> values;
   (void)FindValueListInArchive(archive, "s_cc", 0, values);
   ControlPointValue* const fields[] = {&_minimum, &_maximum, &_scale, &_quantum, &_absoluteOffset, &_relativeOffset};
   // A list that is short or absent resets the remaining settings to unset, so nothing from before
   // the load survives.
   for (uint32 i = 0; i < CORVID_ARRAYITEMS(fields); i++)
      *fields[i] = (i < values.GetNumItems()) ? values[i] : ControlPointValue();
   return B_NO_ERROR;
}

} // namespace qorvcommon
