/*
 * Archives the state that filter kinds share: the base class writes and checks the what code, and
 * ValueQueryFilter adds a field name and an index. Each ValueQueryFilter step runs the base
 * version first and stops at its error.
 */
#include "corvid/regex/QueryFilter.h"

namespace corvid
{

status_t QueryFilter::SaveToArchive(Message& archive) const
{
   archive.what = TypeCode();
   return B_NO_ERROR;
}

status_t QueryFilter::SetFromArchive(const Message& archive)
{
   return AcceptsTypeCode(archive.what) ? B_NO_ERROR : B_TYPE_MISMATCH;
}

status_t ValueQueryFilter::SaveToArchive(Message& archive) const
{
   status_t ret = QueryFilter::SaveToArchive(archive);
   if (ret.IsError()) return ret;
   ret = archive.AddString("fn", _fieldName);
   // Stored as a signed value: index 4294967295 is written as -1 and cast back on load.
   if (_index != 0) ret |= archive.AddInt32("idx", static_cast<int32>(_index));
   return ret;
}

status_t ValueQueryFilter::SetFromArchive(const Message& archive)
{
   status_t ret = QueryFilter::SetFromArchive(archive);
   if (ret.IsError()) return ret;
   ret = archive.FindString("fn", _fieldName);
   if (ret.IsError()) return ret;
   int32 idx;
   // Saving leaves out index 0, so a missing "idx" must overwrite any index this object held
   // before.
   _index = archive.FindInt32("idx", idx).IsOK() ? static_cast<uint32>(idx) : 0;
   return B_NO_ERROR;
}

} // namespace corvid
