/*
 * Keeps one process-wide geometry maker in an atomic pointer, loaded once per call so that the
 * null test and the call use the same function.
 */
#include "qorvcommon/controlpoints/IValueGeometry.h"

#include <atomic>

namespace qorvcommon
{

static std::atomic<ValueGeometryMaker> _geometryMaker{nullptr};

ValueGeometryMaker SetValueGeometryMaker(ValueGeometryMaker maker)
{
   return _geometryMaker.exchange(maker);
}

corvid::Ref<IValueGeometry> MakeValueGeometry()
{
   const ValueGeometryMaker maker = _geometryMaker.load();
   return maker ? maker() : corvid::Ref<IValueGeometry>();
}

} // namespace qorvcommon
