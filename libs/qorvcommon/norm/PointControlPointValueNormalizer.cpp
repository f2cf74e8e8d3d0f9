/*
 * Sends the coordinates of a point through two independent axis normalizers. With projection on,
 * NormalizeValue instead returns a single float, and it finds the ends of its line by calling this
 * class's own DenormalizeValue at 0 and 1. DenormalizeValue accepts such a float as well as a
 * point, so a projected position can be turned back into a point. The axes may be null, and they
 * are archived as nested normalizers.
 */
#include "qorvcommon/norm/PointControlPointValueNormalizer.h"

#include "qorvcommon/norm/ControlPointValueNormalizerFactory.h"
#include "qorvcommon/norm/NormalizerHelpers.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

/** One axis: 0 without a normalizer, -1 when its result is not a float. */
float32 ConvertAxis(const ConstControlPointValueNormalizerRef& axis, float32 v, NormFlags flags, bool normalize)
{
   if (axis() == nullptr) return 0.0f;
   const ControlPointValue in = MakeFloatValue(v);
   const ControlPointValue out = normalize ? axis()->NormalizeValue(in, flags) : axis()->DenormalizeValue(in, flags);
   return (out.GetValueType() == VALUE_TYPE_FLOAT) ? out.GetValueFloat() : -1.0f;
}

ControlPointValue MakePointValue(float32 x, float32 y)
{
   ControlPointValue v;
   v.SetValuePoint(Point(x, y));
   return v;
}

} // namespace

ControlPointValue PointControlPointValueNormalizer::NormalizeValue(const ControlPointValue& value,
                                                                   NormFlags flags) const
{
   const Point p = value.GetValuePoint(); // (0, 0) for another kind
   if (!_projectToLine) return MakePointValue(ConvertAxis(_x, p.x(), flags, true), ConvertAxis(_y, p.y(), flags, true));

   // The ends are worked out anew on each call, with default flags, so the caller's flags have no
   // influence on a projected result.
   const Point a = DenormalizeValue(MakeFloatValue(0.0f), NormFlags()).GetValuePoint();
   const Point b = DenormalizeValue(MakeFloatValue(1.0f), NormFlags()).GetValuePoint();
   const float32 dx = b.x() - a.x(), dy = b.y() - a.y();
   // The dot product with the line's direction, divided by its squared length. With ends (-1, -1)
   // and (1, 1), the point (1, 0) gives (2 * 2 + 1 * 2) / 8 = 0.75.
   const float32 t = (((p.x() - a.x()) * dx) + ((p.y() - a.y()) * dy)) / ((dx * dx) + (dy * dy));
   // Written as a negation because coinciding ends make t 0 / 0, a NaN, which fails every ordered
   // comparison; testing t <= 0 would let it through.
   if (!(t > 0.0f)) return MakeFloatValue(0.0f); // before the line's start, or ends that coincide
   return MakeFloatValue((t > 1.0f) ? 1.0f : t);
}

ControlPointValue PointControlPointValueNormalizer::DenormalizeValue(const ControlPointValue& value,
                                                                     NormFlags flags) const
{
   switch (value.GetValueType())
   {
   case VALUE_TYPE_FLOAT:
   {
      const float32 f = value.GetValueFloat();
      // The same f drives both axes and is not limited here. With linear axes this undoes the
      // projection for any f in 0..1.
      return MakePointValue(ConvertAxis(_x, f, flags, false), ConvertAxis(_y, f, flags, false));
   }
   case VALUE_TYPE_POINT:
   {
      const Point& p = value.GetValuePoint();
      // Points go axis by axis even when projection is on; the flag affects only the other
      // direction.
      return MakePointValue(ConvertAxis(_x, p.x(), flags, false), ConvertAxis(_y, p.y(), flags, false));
   }
   default:
      return ControlPointValue();
   }
}

uint32 PointControlPointValueNormalizer::CalculateChecksum() const
{
   // A null axis adds nothing, and projection adds 1 so that switching it changes the sum.
   return IControlPointValueNormalizer::CalculateChecksum() + (_x() ? _x()->CalculateChecksum() : 0) +
          (_y() ? _y()->CalculateChecksum() : 0) + (_projectToLine ? 1 : 0);
}

status_t PointControlPointValueNormalizer::SaveToArchive(Message& archive) const
{
   status_t ret;
   if ((ret = IControlPointValueNormalizer::SaveToArchive(archive)).IsError()) return ret;
   if ((_x()) && ((ret = archive.AddArchiveMessage("p_xn", *_x())).IsError())) return ret;
   if ((_y()) && ((ret = archive.AddArchiveMessage("p_yn", *_y())).IsError())) return ret;
   return _projectToLine ? archive.AddBool("p_nf", true) : B_NO_ERROR;
}

status_t PointControlPointValueNormalizer::SetFromArchive(const Message& archive)
{
   status_t ret;
   // On failure the axes and the projection flag keep their previous values, as nothing has been
   // assigned yet.
   if ((ret = IControlPointValueNormalizer::SetFromArchive(archive)).IsError()) return ret;
   _x = RebuildNestedNormalizer(archive, "p_xn", 0);
   _y = RebuildNestedNormalizer(archive, "p_yn", 0);
   bool project = false;
   // Absent counts as false, since SaveToArchive writes the field only when projection is on.
   _projectToLine = (archive.FindBool("p_nf", 0, project).IsOK()) && (project);
   return B_NO_ERROR;
}

} // namespace qorvcommon
