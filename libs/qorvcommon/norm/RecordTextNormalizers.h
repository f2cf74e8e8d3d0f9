// Values that are records as text: address-info rows and meter geometries (archived in Message values) and index
// lists such as channel-test channel sets ("1-3,5").
#ifndef QORVCOMMON_NORM_RECORDTEXTNORMALIZERS_H
#define QORVCOMMON_NORM_RECORDTEXTNORMALIZERS_H

#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"
#include "qorvcommon/norm/ValueParseTypeCodes.h"

namespace qorvcommon
{

/** An archived address-info row as its one-line text. */
class AddressInfoStringNormalizer : public IControlPointValueNormalizer
{
public:
   corvid::uint32 TypeCode() const override { return ADDRESS_INFO_STRING_TYPE_CODE; }
   /** The row's text; the empty value without a Message or for one that is not a row. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** The row archived from the text; rows cannot be typed, so this is the empty value. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   DECLARE_STANDARD_CLONE_METHOD(AddressInfoStringNormalizer);
};

/** An index list in its canonical one-based text, whichever way it is converted. */
class IndexSequenceStringNormalizer : public IControlPointValueNormalizer
{
public:
   corvid::uint32 TypeCode() const override { return INDEX_SEQUENCE_STRING_TYPE_CODE; }
   /** The canonical text of the value's text ("3, 2, 1" gives "3-1"). */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** The same. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   DECLARE_STANDARD_CLONE_METHOD(IndexSequenceStringNormalizer);
};

/** An archived meter geometry as its multi-line text; cannot be typed. */
class MeterGeometryDisplayNormalizer : public IControlPointValueNormalizer
{
public:
   corvid::uint32 TypeCode() const override { return METER_GEOMETRY_DISPLAY_TYPE_CODE; }
   /** The geometry's text, or a fixed text saying that there is none or that it cannot be read. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** Always the empty value. */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   DECLARE_STANDARD_CLONE_METHOD(MeterGeometryDisplayNormalizer);
};

} // namespace qorvcommon

#endif
