/*
 * Turns points, fractions and repetition counts into text and back, with a word standing for the
 * value that has no plain number. Each class looks for its word before it parses a number. The
 * point class prints and parses coordinates itself, while the other two pass ordinary numbers to
 * StringControlPointValueNormalizer, using the format and range given in their constructors.
 */
#include "qorvcommon/norm/NumberTextNormalizers.h"

#include <cstdio>

#include "corvid/util/StringTokenizer.h"
#include "qorvcommon/norm/NormalizerHelpers.h"
#include "qorvcommon/norm/NumberConversions.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

/** The repetitions offered as typical choices; -1 is infinite. */
constexpr int32 _vals[] = {1, 2, 3, 4, 5, 10, 100, -1};

/** bool true: the empty value; bool false: "indeterminate". */
ControlPointValue IndeterminateText(const ControlPointValue& raw)
{
   return raw.GetValueBool() ? ControlPointValue() : MakeStringValue("indeterminate");
}

bool StartsWithI(const String& t)
{
   return (t.StartsWith('i')) || (t.StartsWith('I'));
}

} // namespace

ControlPointValue PointStringNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   switch (raw.GetValueType())
   {
   case VALUE_TYPE_BOOL:
      return IndeterminateText(raw);
   case VALUE_TYPE_POINT:
   {
      const Point& p = raw.GetValuePoint();
      char buf[64];
      // %g keeps six significant digits, so a coordinate of 123456.7 shows as 123457 and parsing
      // the text does not restore it exactly.
      snprintf(buf, sizeof(buf), "%g, %g", static_cast<double>(p.x()), static_cast<double>(p.y()));
      return MakeStringValue(buf);
   }
   default:
      return ControlPointValue();
   }
}

ControlPointValue PointStringNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags) const
{
   const String t = text.GetValueString().Trim();
   if (t.IsEmpty()) return ControlPointValue();
   // This must precede the number parser, which would accept "inf" as a number. Only bool false is
   // ever returned here, so a bool true does not survive a round trip.
   if (StartsWithI(t)) return MakeBoolValue(false);

   StringTokenizer tok(t.Cstr(), ",", " \t\r\n");
   const char* x = tok.GetNextToken();
   if (x == nullptr) return ControlPointValue();
   const char* y = tok.GetNextToken();
   ControlPointValue ret;
   // Saturation keeps both coordinates finite: "1e99" becomes the largest float and "nan" becomes
   // 0.
   ret.SetValuePoint(
       Point(SaturatingFloat(ParseLeadingDouble(x)), (y != nullptr) ? SaturatingFloat(ParseLeadingDouble(y)) : 0.0f));
   return ret;
}

NormFloatStringControlPointValueNormalizer::NormFloatStringControlPointValueNormalizer()
    : StringControlPointValueNormalizer("%.2f%%", MakeFloatValue(0.0f), MakeFloatValue(1.0f))
{
   // The scale relates the stored fraction to the shown percentage: 0.5 prints as "50.00%".
   SetScale(MakeFloatValue(100.0f));
}

ControlPointValue NormFloatStringControlPointValueNormalizer::NormalizeValue(const ControlPointValue& raw,
                                                                             NormFlags flags) const
{
   switch (raw.GetValueType())
   {
   case VALUE_TYPE_BOOL:
      return IndeterminateText(raw);
   case VALUE_TYPE_FLOAT:
      return StringControlPointValueNormalizer::NormalizeValue(raw, flags);
   default:
      return ControlPointValue();
   }
}

ControlPointValue NormFloatStringControlPointValueNormalizer::DenormalizeValue(const ControlPointValue& text,
                                                                               NormFlags flags) const
{
   const String t = text.GetValueString().Trim();
   if (t.IsEmpty()) return ControlPointValue();
   if (StartsWithI(t)) return MakeBoolValue(false);
   return StringControlPointValueNormalizer::DenormalizeValue(text, flags);
}

RepetitionsDisplayNormalizer::RepetitionsDisplayNormalizer()
    : StringControlPointValueNormalizer("%.02f", MakeFloatValue(-1.0f), MakeFloatValue(1000.0f))
{
}

ControlPointValue RepetitionsDisplayNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags flags) const
{
   // Every negative float reads as infinite, not just -1, so -0.5 also shows the word and comes
   // back from it as -1.
   if ((raw.GetValueType() == VALUE_TYPE_FLOAT) && (raw.GetValueFloat() < 0.0f)) return MakeStringValue("Infinite");
   return StringControlPointValueNormalizer::NormalizeValue(raw, flags);
}

ControlPointValue RepetitionsDisplayNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags flags) const
{
   // An i anywhere counts, not just at the start, so a partly edited "Infinite" still means -1.
   if (text.GetValueString().IndexOfIgnoreCase('i') >= 0) return MakeFloatValue(-1.0f);
   return StringControlPointValueNormalizer::DenormalizeValue(text, flags);
}

status_t RepetitionsDisplayNormalizer::FilterInputCharacter(String& entryText, const String& typedCharacter) const
{
   if (typedCharacter.IndexOfIgnoreCase('i') < 0) return B_UNIMPLEMENTED;
   // The whole entry is replaced, whatever was typed before; the word contains an i, so
   // DenormalizeValue reads it as -1.
   entryText = "Infinite";
   return B_NO_ERROR;
}

status_t RepetitionsDisplayNormalizer::EnumerateDenormalizedValueSequence(uint32 maxCount,
                                                                          Queue<ControlPointValue>& out) const
{
   // Values are appended to what out already holds, and those added before a failure stay there.
   // As -1 comes last, a small maxCount drops it first: 3 gives 1, 2, 3.
   for (uint32 i = 0; (i < maxCount) && (i < CORVID_ARRAYITEMS(_vals)); i++)
      if (out.AddTail(MakeFloatValue(static_cast<float32>(_vals[i]))).IsError()) return B_OUT_OF_MEMORY;
   return B_NO_ERROR;
}

} // namespace qorvcommon
