// ValueExistsQueryFilter: matches messages that hold a field of a name (and optionally a type).
#ifndef CORVID_REGEX_VALUEEXISTSQUERYFILTER_H
#define CORVID_REGEX_VALUEEXISTSQUERYFILTER_H

#include "corvid/regex/QueryFilter.h"

namespace corvid
{

/** Matches when the message holds at least one item in a field of the name and type code ('ANYT': any type). */
class ValueExistsQueryFilter : public ValueQueryFilter
{
public:
   ValueExistsQueryFilter() : _typeCode(B_ANY_TYPE) {}
   explicit ValueExistsQueryFilter(const String& fieldName, uint32 typeCode = B_ANY_TYPE, uint32 index = 0)
       : ValueQueryFilter(fieldName, index), _typeCode(typeCode)
   {
   }

   /** The value fields, then "type" when not 'ANYT'. */
   status_t SaveToArchive(Message& archive) const override;
   status_t SetFromArchive(const Message& archive) override;

   uint32 TypeCode() const override { return QUERY_FILTER_TYPE_VALUEEXISTS; }
   bool Matches(ConstRef<Message>& msg, const DataNode* optNode) const override;

   uint32 GetValueTypeCode() const { return _typeCode; }
   void SetValueTypeCode(uint32 typeCode) { _typeCode = typeCode; }

private:
   uint32 _typeCode;
};

} // namespace corvid

#endif
