// Rebuilding query filters from their archives, and the process-wide factory that does it.
#ifndef CORVID_REGEX_QUERYFILTERFACTORY_H
#define CORVID_REGEX_QUERYFILTERFACTORY_H

#include "corvid/regex/QueryFilter.h"

namespace corvid
{

/** Makes empty filters by type code, and filled ones from archives. */
class QueryFilterFactory : public RefCountable
{
public:
   QueryFilterFactory() = default;
   ~QueryFilterFactory() override = default;

   /** A new filter of the kind for the code, in its empty state; null for an unknown code or no memory. */
   virtual ConstRef<QueryFilter> CreateQueryFilter(uint32 typeCode) const = 0;

   /** The filter of the archive's what code, loaded from the archive; null when it cannot be made or loaded. */
   ConstRef<QueryFilter> CreateQueryFilter(const Message& archive) const;
};

using QueryFilterFactoryRef = Ref<QueryFilterFactory>;
using ConstQueryFilterFactoryRef = ConstRef<QueryFilterFactory>;

/** The factory for the library's own eighteen kinds ('qfl0' to 'qflA'). */
class CorvidQueryFilterFactory : public QueryFilterFactory
{
public:
   using QueryFilterFactory::CreateQueryFilter;
   ConstRef<QueryFilter> CreateQueryFilter(uint32 typeCode) const override;
};

/** The replacement factory when one is set, otherwise the default CorvidQueryFilterFactory. */
ConstRef<QueryFilterFactory> GetGlobalQueryFilterFactory();

/** Sets the replacement factory; null restores the default. Not locked: call it while no other thread makes
 *  filters. */
void SetGlobalQueryFilterFactory(const Ref<QueryFilterFactory>& factory);

} // namespace corvid

#endif
