/*
 * Keeps a per-thread stack of scopes, linked through `outer`, whose innermost one records the
 * processor made.
 */
#include "plugin/InstantiationScope.h"

namespace
{

thread_local InstantiationScope* openInstantiationScope = nullptr;

} // namespace

InstantiationScope::InstantiationScope() noexcept : outer(openInstantiationScope)
{
   openInstantiationScope = this;
}

InstantiationScope::~InstantiationScope()
{
   openInstantiationScope = outer;
}

bool InstantiationScope::isOpen() noexcept
{
   return openInstantiationScope != nullptr;
}

void InstantiationScope::noteMade(PluginProcessor& made) noexcept
{
   // A second processor made in the same scope replaces the first.
   if (openInstantiationScope != nullptr) openInstantiationScope->madeHere = &made;
}
