/*
 * Saving writes the base fields and then the child, and loading reads them back in the same order,
 * with the child rebuilt by the global factory. Matching looks up the nested message and hands it
 * to the child.
 */
#include "corvid/regex/MessageQueryFilter.h"

#include "corvid/regex/QueryFilterFactory.h"

namespace corvid
{

status_t MessageQueryFilter::SaveToArchive(Message& archive) const
{
   status_t ret = ValueQueryFilter::SaveToArchive(archive);
   if ((ret.IsOK()) && (_childFilter())) ret = archive.AddArchiveMessage("kid", *_childFilter());
   return ret;
}

status_t MessageQueryFilter::SetFromArchive(const Message& archive)
{
   const status_t ret = ValueQueryFilter::SetFromArchive(archive);
   if (ret.IsError()) return ret;
   // Dropped before the lookup, so an archive without a "kid" leaves a filter that tests only for
   // the nested message's presence.
   _childFilter.Reset();
   MessageRef kid;
   if (archive.FindMessage("kid", kid).IsError()) return B_NO_ERROR;
   _childFilter = GetGlobalQueryFilterFactory()()->CreateQueryFilter(*kid());
   return _childFilter() ? B_NO_ERROR : B_CREATE_QUERY_FILTER_FAILED;
}

bool MessageQueryFilter::Matches(ConstRef<Message>& msg, const DataNode* optNode) const
{
   MessageRef nested;
   if (msg()->FindMessage(GetFieldName(), GetIndex(), nested).IsError()) return false;
   if (_childFilter() == nullptr) return true;
   ConstRef<Message> nestedRef(nested);
   return _childFilter()->Matches(nestedRef, optNode);
}

} // namespace corvid
