// QueryFilter: a reference-counted predicate over a Message that can be archived into a Message and rebuilt from one.
#ifndef CORVID_REGEX_QUERYFILTER_H
#define CORVID_REGEX_QUERYFILTER_H

#include "corvid/message/Message.h"

namespace corvid
{

/** The type codes of the filter kinds: eighteen consecutive values from 'qfl0'. */
enum : uint32
{
   QUERY_FILTER_TYPE_WHATCODE = MakeTypeCode("qfl0"),
   QUERY_FILTER_TYPE_VALUEEXISTS, // 'qfl1'
   QUERY_FILTER_TYPE_BOOL,        // 'qfl2'
   QUERY_FILTER_TYPE_DOUBLE,      // 'qfl3'
   QUERY_FILTER_TYPE_FLOAT,       // 'qfl4'
   QUERY_FILTER_TYPE_INT64,       // 'qfl5'
   QUERY_FILTER_TYPE_INT32,       // 'qfl6'
   QUERY_FILTER_TYPE_INT16,       // 'qfl7'
   QUERY_FILTER_TYPE_INT8,        // 'qfl8'
   QUERY_FILTER_TYPE_POINT,       // 'qfl9'
   QUERY_FILTER_TYPE_RECT,        // 'qfl:'
   QUERY_FILTER_TYPE_STRING,      // 'qfl;'
   QUERY_FILTER_TYPE_MESSAGE,     // 'qfl<'
   QUERY_FILTER_TYPE_RAWDATA,     // 'qfl='
   QUERY_FILTER_TYPE_MAXMATCH,    // 'qfl>'
   QUERY_FILTER_TYPE_MINMATCH,    // 'qfl?'
   QUERY_FILTER_TYPE_XOR,         // 'qfl@'
   QUERY_FILTER_TYPE_CHILDCOUNT,  // 'qflA'
   QUERY_FILTER_TYPE_AFTER_LAST   // first code past the kinds
};
static_assert(QUERY_FILTER_TYPE_CHILDCOUNT == MakeTypeCode("qflA"));

/** The load of a nested filter failed (unknown type code, bad archive or no memory). */
inline constexpr status_t B_CREATE_QUERY_FILTER_FAILED("CreateQueryFilter() failed");

/** A node of a server-side data tree; filters only ask it for its number of children. */
class DataNode
{
public:
   virtual ~DataNode() = default;
   virtual uint32 GetNumChildren() const = 0;
};

/** Base of every filter kind. Archives carry the kind's type code as their what code. */
class QueryFilter : public RefCountable
{
public:
   QueryFilter() = default;
   ~QueryFilter() override = default;

   /** Sets the archive's what code to TypeCode(); kinds add their fields after. Pass an empty message. */
   virtual status_t SaveToArchive(Message& archive) const;

   /** B_TYPE_MISMATCH unless AcceptsTypeCode(archive.what); kinds then read their fields. */
   virtual status_t SetFromArchive(const Message& archive);

   virtual uint32 TypeCode() const = 0;

   /** Whether the (non-null) message matches. optNode is passed on to child filters. */
   virtual bool Matches(ConstRef<Message>& msg, const DataNode* optNode) const = 0;

   /** True exactly for TypeCode(). */
   virtual bool AcceptsTypeCode(uint32 typeCode) const { return typeCode == TypeCode(); }
};

using QueryFilterRef = Ref<QueryFilter>;
using ConstQueryFilterRef = ConstRef<QueryFilter>;

/** Base of the kinds that look at one field: the field's name and the index of the item within it. */
class ValueQueryFilter : public QueryFilter
{
public:
   ValueQueryFilter() : _index(0) {}
   explicit ValueQueryFilter(const String& fieldName, uint32 index = 0) : _fieldName(fieldName), _index(index) {}

   /** Adds "fn" always and "idx" when the index is not 0. */
   status_t SaveToArchive(Message& archive) const override;

   /** "fn" is required, "idx" defaults to 0. */
   status_t SetFromArchive(const Message& archive) override;

   const String& GetFieldName() const { return _fieldName; }
   void SetFieldName(const String& fieldName) { _fieldName = fieldName; }
   uint32 GetIndex() const { return _index; }
   void SetIndex(uint32 index) { _index = index; }

private:
   String _fieldName;
   uint32 _index;
};

} // namespace corvid

#endif
