#include "qorvcommon/osc/AliasPatternCache.h"

using namespace corvid;

namespace qorvcommon
{

const StringMatcher* AliasPatternCache::Get(const String& name) const
{
   const ConstRef<StringMatcher>* m = _matchers.Get(name);
   return m ? (*m)() : nullptr;
}

void AliasPatternCache::Put(const String& name, const ConstRef<StringMatcher>& matcher)
{
   if ((matcher()) && (matcher()->GetCompileWork() > 0) && (_matchers.GetNumItems() < MAX_CACHED_ALIAS_PATTERNS))
      (void)_matchers.Put(name, matcher); // without room it is simply not kept
}

} // namespace qorvcommon
