#include "qorvcommon/osc/AliasPatternCache.h"

using namespace corvid;

namespace qorvcommon
{

CachedAliasPattern* AliasPatternCache::Get(const String& name)
{
   return _patterns.Get(name);
}

CachedAliasPattern* AliasPatternCache::Put(const String& name, const ConstRef<StringMatcher>& matcher)
{
   if ((matcher() == nullptr) || (!HasRoom())) return nullptr; // without room it is simply not kept
   CachedAliasPattern kept;
   kept.matcher = matcher;
   return _patterns.PutAndGet(name, kept);
}

} // namespace qorvcommon
