#include "qorvcommon/norm/RecordTextNormalizers.h"

#include "qorvcommon/controlpoints/ControlPointAddressInfo.h"
#include "qorvcommon/controlpoints/IndexSequenceText.h"
#include "qorvcommon/mcast/MeterGeometry.h"
#include "qorvcommon/norm/NormalizerHelpers.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

/** Index lists are written one-based. */
constexpr int16 INDEX_TEXT_OFFSET = 1;

/** The typed list with its blanks tidied before it is parsed: the list parser takes every blank for a comma, so a
 *  typed "3, 2, 1" would list empty items between the numbers. Blanks beside a comma or at either end are dropped
 *  and a run of blanks between two items becomes one comma. */
String WithoutStrayBlanks(const String& text)
{
   String ret;
   bool pendingBlank = false;
   for (uint32 i = 0; i < text.Length(); i++)
   {
      const char c = text[i];
      if (c == ' ')
      {
         pendingBlank = true;
         continue;
      }
      if ((pendingBlank) && (ret.HasChars()) && (!ret.EndsWith(',')) && (c != ',')) ret += ',';
      pendingBlank = false;
      ret += c;
   }
   return ret;
}

ControlPointValue CanonicalIndexSequence(const ControlPointValue& v)
{
   return MakeStringValue(GetIndexSequenceAsString(
       ParseIndexSequenceFromString(WithoutStrayBlanks(v.GetValueString()), INDEX_TEXT_OFFSET, nullptr),
       INDEX_TEXT_OFFSET, nullptr));
}

} // namespace

ControlPointValue AddressInfoStringNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   const MessageRef& archive = raw.GetValueMessage();
   if (archive() == nullptr) return ControlPointValue();
   ControlPointAddressInfo row;
   if (row.SetFromArchive(*archive()).IsError()) return ControlPointValue();
   return MakeStringValue(row.ToString());
}

ControlPointValue AddressInfoStringNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags) const
{
   ControlPointAddressInfo row;
   if (row.SetFromString(text.GetValueString()).IsError()) return ControlPointValue();
   const MessageRef archive = GetArchiveMessageFromPool(row);
   if (archive() == nullptr) return ControlPointValue();
   ControlPointValue ret;
   ret.SetValueMessage(archive);
   return ret;
}

ControlPointValue IndexSequenceStringNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   return CanonicalIndexSequence(raw);
}

ControlPointValue IndexSequenceStringNormalizer::DenormalizeValue(const ControlPointValue& text, NormFlags) const
{
   return CanonicalIndexSequence(text);
}

ControlPointValue MeterGeometryDisplayNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   const MessageRef& archive = raw.GetValueMessage();
   if (archive() == nullptr) return MakeStringValue("(no meter Geometry present)");
   MeterGeometry geometry;
   if (geometry.SetFromArchive(*archive()).IsError()) return MakeStringValue("(unable to parse meter geometry)");
   return MakeStringValue(geometry.ToString());
}

ControlPointValue MeterGeometryDisplayNormalizer::DenormalizeValue(const ControlPointValue&, NormFlags) const
{
   return ControlPointValue();
}

} // namespace qorvcommon
