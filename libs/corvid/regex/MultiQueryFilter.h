// Filters over child filters: the threshold filters (and OR, a minimum of one match) and the exclusive-or filter.
#ifndef CORVID_REGEX_MULTIQUERYFILTER_H
#define CORVID_REGEX_MULTIQUERYFILTER_H

#include "corvid/regex/QueryFilter.h"
#include "corvid/util/Queue.h"

namespace corvid
{

/** Base of the filters that combine the answers of child filters. A null child counts but never matches. */
class MultiQueryFilter : public QueryFilter
{
public:
   MultiQueryFilter() = default;

   /** One "kid" message per non-null child, in order. */
   status_t SaveToArchive(Message& archive) const override;

   /** Rebuilds the "kid" messages through the global factory; B_CREATE_QUERY_FILTER_FAILED at the first that cannot
    *  be rebuilt (the children before it stay). */
   status_t SetFromArchive(const Message& archive) override;

   /** The children, in the order they are asked; owners append to it directly. */
   Queue<ConstRef<QueryFilter>>& GetChildren() { return _children; }
   const Queue<ConstRef<QueryFilter>>& GetChildren() const { return _children; }

private:
   Queue<ConstRef<QueryFilter>> _children;
};

/** Matches when more than min(minimum, n - 1) of its n children match (always with no children), asking them in
 *  order only until the outcome is settled. A minimum of 0 means any child; 0xFFFFFFFF (the archive's default)
 *  means all of them. */
class MinimumThresholdQueryFilter : public MultiQueryFilter
{
public:
   MinimumThresholdQueryFilter() : _minMatches(0) {}
   explicit MinimumThresholdQueryFilter(uint32 minMatches) : _minMatches(minMatches) {}

   /** The children, then "min" when the minimum is not 0xFFFFFFFF. */
   status_t SaveToArchive(Message& archive) const override;
   status_t SetFromArchive(const Message& archive) override;

   uint32 TypeCode() const override { return QUERY_FILTER_TYPE_MINMATCH; }
   bool Matches(ConstRef<Message>& msg, const DataNode* optNode) const override;

   uint32 GetMinimumMatchCount() const { return _minMatches; }
   void SetMinimumMatchCount(uint32 minMatches) { _minMatches = minMatches; }

private:
   uint32 _minMatches;
};

/** Matches when any child matches; archived (and rebuilt) as a MinimumThresholdQueryFilter with minimum 0. */
class OrQueryFilter : public MinimumThresholdQueryFilter
{
public:
   OrQueryFilter() : MinimumThresholdQueryFilter(0) {}
};

/** Matches unless more than min(maximum, n - 1) of its n children match (never with no children), asking them in
 *  order only until the outcome is settled. A maximum of 0 (the default) means no child may match. */
class MaximumThresholdQueryFilter : public MultiQueryFilter
{
public:
   MaximumThresholdQueryFilter() : _maxMatches(0) {}
   explicit MaximumThresholdQueryFilter(uint32 maxMatches) : _maxMatches(maxMatches) {}

   /** The children, then "max" when the maximum is not 0. */
   status_t SaveToArchive(Message& archive) const override;
   status_t SetFromArchive(const Message& archive) override;

   uint32 TypeCode() const override { return QUERY_FILTER_TYPE_MAXMATCH; }
   bool Matches(ConstRef<Message>& msg, const DataNode* optNode) const override;

   uint32 GetMaximumMatchCount() const { return _maxMatches; }
   void SetMaximumMatchCount(uint32 maxMatches) { _maxMatches = maxMatches; }

private:
   uint32 _maxMatches;
};

/** Matches when an odd number of its children match (never with no children). */
class XorQueryFilter : public MultiQueryFilter
{
public:
   XorQueryFilter() = default;

   uint32 TypeCode() const override { return QUERY_FILTER_TYPE_XOR; }
   bool Matches(ConstRef<Message>& msg, const DataNode* optNode) const override;
};

} // namespace corvid

#endif
