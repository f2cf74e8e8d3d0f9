// MessageQueryFilter: applies a child filter to a message nested in the message under test.
#ifndef CORVID_REGEX_MESSAGEQUERYFILTER_H
#define CORVID_REGEX_MESSAGEQUERYFILTER_H

#include "corvid/regex/QueryFilter.h"

namespace corvid
{

/** Matches when the message holds a nested message at the field's index and the child filter (if any) accepts it. */
class MessageQueryFilter : public ValueQueryFilter
{
public:
   MessageQueryFilter() = default;
   MessageQueryFilter(const String& fieldName, const ConstRef<QueryFilter>& childFilter, uint32 index = 0)
       : ValueQueryFilter(fieldName, index), _childFilter(childFilter)
   {
   }

   /** The value fields, then "kid" (the child's archive) when there is a child. */
   status_t SaveToArchive(Message& archive) const override;

   /** A "kid" is rebuilt through the global factory; B_CREATE_QUERY_FILTER_FAILED when it cannot be. */
   status_t SetFromArchive(const Message& archive) override;

   uint32 TypeCode() const override { return QUERY_FILTER_TYPE_MESSAGE; }
   bool Matches(ConstRef<Message>& msg, const DataNode* optNode) const override;

   const ConstRef<QueryFilter>& GetChildFilter() const { return _childFilter; }
   void SetChildFilter(const ConstRef<QueryFilter>& childFilter) { _childFilter = childFilter; }

private:
   ConstRef<QueryFilter> _childFilter;
};

} // namespace corvid

#endif
