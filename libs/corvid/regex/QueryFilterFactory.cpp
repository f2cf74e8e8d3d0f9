/*
 * Turns a type code or an archived Message into a query filter. Loading an archive first picks the
 * class by the what code through the virtual overload, then lets the new object read its own
 * fields, so a replacement factory only has to supply the first step. The process-wide factory is
 * the replacement when one is set, otherwise a static default.
 */
#include "corvid/regex/QueryFilterFactory.h"

#include "corvid/regex/QueryFilters.h"
#include "corvid/util/ProcessWide.h"

namespace corvid
{

namespace
{

// When the allocation fails, the warning is followed by a null reference, which the factory passes
// on like the one for an unknown code.
template <typename T>
ConstRef<QueryFilter> NewFilter()
{
   T* f = newnothrow T();
   if (f == nullptr) CORVID_WARN_OUT_OF_MEMORY;
   return ConstRef<QueryFilter>(f);
}

// Keeping the holder inside a function means it is built on the first call, whichever of the
// getter and the setter comes first.
ConstRef<QueryFilterFactory>& ReplacementFactory()
{
   static ProcessWide<ConstRef<QueryFilterFactory>> _replacement;
   return _replacement.Get();
}

} // namespace

ConstRef<QueryFilter> QueryFilterFactory::CreateQueryFilter(const Message& archive) const
{
   // A null result skips the load. A filter whose load fails is dropped, so the caller gets either
   // a fully loaded filter or null.
   ConstRef<QueryFilter> ret = CreateQueryFilter(archive.what);
   // The filter was just made and nobody else holds it yet, so loading it in place is safe.
   if ((ret()) && (const_cast<QueryFilter*>(ret())->SetFromArchive(archive).IsError())) ret.Reset();
   return ret;
}

ConstRef<QueryFilter> CorvidQueryFilterFactory::CreateQueryFilter(uint32 typeCode) const
{
   switch (typeCode)
   {
   case QUERY_FILTER_TYPE_WHATCODE:
      return NewFilter<WhatCodeQueryFilter>();
   case QUERY_FILTER_TYPE_VALUEEXISTS:
      return NewFilter<ValueExistsQueryFilter>();
   case QUERY_FILTER_TYPE_BOOL:
      return NewFilter<BoolQueryFilter>();
   case QUERY_FILTER_TYPE_DOUBLE:
      return NewFilter<DoubleQueryFilter>();
   case QUERY_FILTER_TYPE_FLOAT:
      return NewFilter<FloatQueryFilter>();
   case QUERY_FILTER_TYPE_INT64:
      return NewFilter<Int64QueryFilter>();
   case QUERY_FILTER_TYPE_INT32:
      return NewFilter<Int32QueryFilter>();
   case QUERY_FILTER_TYPE_INT16:
      return NewFilter<Int16QueryFilter>();
   case QUERY_FILTER_TYPE_INT8:
      return NewFilter<Int8QueryFilter>();
   case QUERY_FILTER_TYPE_POINT:
      return NewFilter<PointQueryFilter>();
   case QUERY_FILTER_TYPE_RECT:
      return NewFilter<RectQueryFilter>();
   case QUERY_FILTER_TYPE_STRING:
      return NewFilter<StringQueryFilter>();
   case QUERY_FILTER_TYPE_MESSAGE:
      return NewFilter<MessageQueryFilter>();
   case QUERY_FILTER_TYPE_RAWDATA:
      return NewFilter<RawDataQueryFilter>();
   case QUERY_FILTER_TYPE_MAXMATCH:
      return NewFilter<MaximumThresholdQueryFilter>();
   case QUERY_FILTER_TYPE_MINMATCH:
      return NewFilter<MinimumThresholdQueryFilter>();
   case QUERY_FILTER_TYPE_XOR:
      return NewFilter<XorQueryFilter>();
   case QUERY_FILTER_TYPE_CHILDCOUNT:
      return NewFilter<ChildCountQueryFilter>();
   default:
      return ConstRef<QueryFilter>();
   }
}

ConstRef<QueryFilterFactory> GetGlobalQueryFilterFactory()
{
   static const CorvidQueryFilterFactory _defaultFactory;
   const ConstRef<QueryFilterFactory>& replacement = ReplacementFactory();
   // The default is a static object rather than a heap one, so the reference to it is made
   // differently from those that NewFilter() returns.
   return replacement() ? replacement : ConstRef<QueryFilterFactory>(&_defaultFactory, false);
}

void SetGlobalQueryFilterFactory(const Ref<QueryFilterFactory>& factory)
{
   ReplacementFactory() = factory;
}

} // namespace corvid
