// Installs CoreGeometry as the geometry that control-point values read from bytes. A static library links an object
// file only when something names it, and values name no geometry of their own: the library's link interface names
// qorvcommon_CoreGeometryValueKind (see libs/qorvcommon/CMakeLists.txt), so every program that links the library
// links this file and runs its installation.
#include "corvid/support/CorvidSupport.h"
#include "qorvcommon/core/CoreGeometry.h"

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

/** The symbol the link interface names to keep this file. */
extern "C" void qorvcommon_CoreGeometryValueKind() {}
