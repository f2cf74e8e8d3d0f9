/*
 * Archives lists of child filters and combines their answers. Both threshold filters rest on
 * MoreThanMatch(): the minimum filter returns its answer and the maximum filter the opposite, each
 * settling the empty list itself beforehand. The exclusive-or filter counts matches on its own.
 * Loading runs from the base class outwards, so the children are rebuilt before a threshold is
 * read.
 */
#include "corvid/regex/MultiQueryFilter.h"

#include "corvid/regex/QueryFilterFactory.h"

namespace corvid
{

namespace
{

// Whether more than threshold of the children match, asking them in order and stopping once that is settled.
// The threshold is first capped at n - 1. Not called with no children.
bool MoreThanMatch(const Queue<ConstRef<QueryFilter>>& children, uint32 threshold, ConstRef<Message>& msg,
                   const DataNode* optNode)
{
   const uint32 n = children.GetNumItems();
   // With no children n - 1 would wrap around, hence the precondition. For 3 children a threshold
   // of 0xFFFFFFFF becomes 2, so all 3 must match; a threshold of 0 stays 0, so one is enough.
   const uint32 t = (threshold < n - 1) ? threshold : (n - 1);
   uint32 matched = 0;
   for (uint32 i = 0; i < n; i++)
   {
      const QueryFilter* child = children[i]();
      if ((child) && (child->Matches(msg, optNode)) && (++matched > t)) return true;
      // With n = 3 and t = 2, a first child that fails leaves 0 + 2 possible matches, which is not
      // above 2, so the other two are not asked.
      if (matched + (n - i - 1) <= t) return false; // the rest cannot lift the count above t
   }
   return false;
}

} // namespace

status_t MultiQueryFilter::SaveToArchive(Message& archive) const
{
   status_t ret = QueryFilter::SaveToArchive(archive);
   for (uint32 i = 0; (ret.IsOK()) && (i < _children.GetNumItems()); i++)
      if (const QueryFilter* child = _children[i]()) ret = archive.AddArchiveMessage("kid", *child);
   return ret;
}

status_t MultiQueryFilter::SetFromArchive(const Message& archive)
{
   const status_t ret = QueryFilter::SetFromArchive(archive);
   if (ret.IsError()) return ret;
   // Without this, loading into a filter already in use would append the archived children to the
   // old ones.
   _children.Clear();

   const ConstRef<QueryFilterFactory> factory = GetGlobalQueryFilterFactory();
   MessageRef kid;
   for (uint32 i = 0; archive.FindMessage("kid", i, kid).IsOK(); i++)
   {
      ConstRef<QueryFilter> child = factory()->CreateQueryFilter(*kid());
      if (child() == nullptr) return B_CREATE_QUERY_FILTER_FAILED;
      if (_children.AddTail(std::move(child)).IsError()) return B_OUT_OF_MEMORY;
   }
   return B_NO_ERROR;
}

status_t MinimumThresholdQueryFilter::SaveToArchive(Message& archive) const
{
   status_t ret = MultiQueryFilter::SaveToArchive(archive);
   // The bits are stored as a signed value and cast back on loading, so minimums above 0x7FFFFFFF
   // survive the round trip.
   if ((ret.IsOK()) && (_minMatches != 0xFFFFFFFF)) ret = archive.AddInt32("min", static_cast<int32>(_minMatches));
   return ret;
}

status_t MinimumThresholdQueryFilter::SetFromArchive(const Message& archive)
{
   const status_t ret = MultiQueryFilter::SetFromArchive(archive);
   if (ret.IsError()) return ret;
   int32 v;
   _minMatches = archive.FindInt32("min", v).IsOK() ? static_cast<uint32>(v) : 0xFFFFFFFF;
   return B_NO_ERROR;
}

bool MinimumThresholdQueryFilter::Matches(ConstRef<Message>& msg, const DataNode* optNode) const
{
   const Queue<ConstRef<QueryFilter>>& kids = GetChildren();
   // The empty list is answered here because MoreThanMatch() must not be called with it.
   return kids.IsEmpty() || MoreThanMatch(kids, _minMatches, msg, optNode);
}

status_t MaximumThresholdQueryFilter::SaveToArchive(Message& archive) const
{
   status_t ret = MultiQueryFilter::SaveToArchive(archive);
   if ((ret.IsOK()) && (_maxMatches != 0)) ret = archive.AddInt32("max", static_cast<int32>(_maxMatches));
   return ret;
}

status_t MaximumThresholdQueryFilter::SetFromArchive(const Message& archive)
{
   const status_t ret = MultiQueryFilter::SetFromArchive(archive);
   if (ret.IsError()) return ret;
   int32 v;
   _maxMatches = archive.FindInt32("max", v).IsOK() ? static_cast<uint32>(v) : 0;
   return B_NO_ERROR;
}

bool MaximumThresholdQueryFilter::Matches(ConstRef<Message>& msg, const DataNode* optNode) const
{
   const Queue<ConstRef<QueryFilter>>& kids = GetChildren();
   // The check for children comes first for the same reason, and makes an empty list fail where
   // the minimum filter accepts it.
   return (kids.HasItems()) && (!MoreThanMatch(kids, _maxMatches, msg, optNode));
}

bool XorQueryFilter::Matches(ConstRef<Message>& msg, const DataNode* optNode) const
{
   uint32 matched = 0;
   // There is no early exit: each further match flips the result, so it is known only after the
   // last child.
   for (const ConstRef<QueryFilter>& child : GetChildren())
      if ((child()) && (child()->Matches(msg, optNode))) matched++;
   return (matched % 2) != 0;
}

} // namespace corvid
