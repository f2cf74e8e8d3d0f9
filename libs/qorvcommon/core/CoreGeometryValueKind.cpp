// Installs CoreGeometry as the geometry that control-point values read from bytes. Values name no geometry of their
// own, so nothing else would link this file: its link anchor keeps it in every program that links the library.
#include "corvid/support/CorvidSupport.h"
#include "qorvcommon/core/CoreGeometry.h"
#include "qorvcommon/util/LinkAnchor.h"

namespace qorvcommon
{

namespace
{

corvid::Ref<IValueGeometry> MakeCoreGeometry()
{
   CoreGeometry* geom = newnothrow CoreGeometry;
   if (geom == nullptr) CORVID_WARN_OUT_OF_MEMORY;
   return corvid::Ref<IValueGeometry>(geom);
}

[[maybe_unused]] const bool _installed = (SetValueGeometryMaker(MakeCoreGeometry), true);

} // namespace

} // namespace qorvcommon

QORVCOMMON_LINK_ANCHOR(CoreGeometryValueKind)
