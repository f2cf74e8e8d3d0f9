// Converts a two-dimensional point through one normalizer per axis, or, with projection, turns a point into its
// position 0..1 along the line between the points at 0 and at 1 (type code 'norm' + 36).
#ifndef QORVCOMMON_NORM_POINTCONTROLPOINTVALUENORMALIZER_H
#define QORVCOMMON_NORM_POINTCONTROLPOINTVALUENORMALIZER_H

#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"
#include "qorvcommon/norm/NormalizerTypeCodes.h"

namespace qorvcommon
{

class PointControlPointValueNormalizer : public IControlPointValueNormalizer
{
public:
   PointControlPointValueNormalizer() = default;
   PointControlPointValueNormalizer(const ConstControlPointValueNormalizerRef& x,
                                    const ConstControlPointValueNormalizerRef& y, bool projectToLine = false)
       : _x(x), _y(y), _projectToLine(projectToLine)
   {
   }

   corvid::uint32 TypeCode() const override { return POINT_NORMALIZER_TYPE_CODE; }
   /** With projection: the float position of the point's foot on the line, limited to 0..1 (0 when both ends
    *  coincide). Without: the point of both axes' normalized values (0 on an axis without normalizer, -1 where the
    *  axis gives no float). A value that is not a point counts as (0, 0). */
   ControlPointValue NormalizeValue(const ControlPointValue& value, NormFlags flags) const override;
   /** A float f gives the point at f on both axes; a point is denormalized axis by axis; anything else is empty. */
   ControlPointValue DenormalizeValue(const ControlPointValue& value, NormFlags flags) const override;
   corvid::uint32 CalculateChecksum() const override;
   /** "p_xn" and "p_yn": the axes' archives, when set; "p_nf" true with projection. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;

   const ConstControlPointValueNormalizerRef& GetXNormalizer() const { return _x; }
   const ConstControlPointValueNormalizerRef& GetYNormalizer() const { return _y; }
   bool IsProjectingToLine() const { return _projectToLine; }

   DECLARE_STANDARD_CLONE_METHOD(PointControlPointValueNormalizer);

private:
   ConstControlPointValueNormalizerRef _x;
   ConstControlPointValueNormalizerRef _y;
   bool _projectToLine = false;
};

} // namespace qorvcommon

#endif
