/*
 * Tests whether a message has items under a field name, by count alone: the index kept by the base
 * class plays no part in Matches.
 */
#include "corvid/regex/ValueExistsQueryFilter.h"

namespace corvid
{

status_t ValueExistsQueryFilter::SaveToArchive(Message& archive) const
{
   status_t ret = ValueQueryFilter::SaveToArchive(archive);
   if ((ret.IsOK()) && (_typeCode != B_ANY_TYPE)) ret = archive.AddInt32("type", static_cast<int32>(_typeCode));
   return ret;
}

status_t ValueExistsQueryFilter::SetFromArchive(const Message& archive)
{
   const status_t ret = ValueQueryFilter::SetFromArchive(archive);
   if (ret.IsError()) return ret;
   int32 v;
   // SaveToArchive leaves "type" out for B_ANY_TYPE, so a missing entry restores exactly that.
   _typeCode = archive.FindInt32("type", v).IsOK() ? static_cast<uint32>(v) : B_ANY_TYPE;
   return B_NO_ERROR;
}

bool ValueExistsQueryFilter::Matches(ConstRef<Message>& msg, const DataNode* /*optNode*/) const
{
   return msg()->GetNumValuesInName(GetFieldName(), _typeCode) > 0;
}

} // namespace corvid
