// Equality of two tables whose values are references: same keys, and per key the same object or equal objects.
#ifndef QORVCOMMON_CORE_AREREFVALUEDTABLESDEEPLYEQUAL_H
#define QORVCOMMON_CORE_AREREFVALUEDTABLESDEEPLYEQUAL_H

#include "corvid/util/Hashtable.h"
#include "corvid/util/RefCount.h"

namespace qorvcommon
{

/** The order of entries does not matter; two null references are the same, a null never equals a non-null. The
 *  walk does not register with the table, so that readers of a shared table do not race. */
template <typename K, typename V>
bool AreRefValuedTablesDeeplyEqual(const corvid::Hashtable<K, corvid::Ref<V>>& a,
                                   const corvid::Hashtable<K, corvid::Ref<V>>& b)
{
   if (a.GetNumItems() != b.GetNumItems()) return false;
   for (auto it = a.GetIterator(corvid::ITERATE_UNREGISTERED); it.HasCurrent(); it++)
   {
      const corvid::Ref<V>* other = b.Get(it.CurrentKey());
      if (other == nullptr) return false;
      const V* x = it.CurrentValue().GetItemPointer();
      const V* y = other->GetItemPointer();
      if (x == y) continue;
      if ((x == nullptr) || (y == nullptr) || !(*x == *y)) return false;
   }
   return true;
}

} // namespace qorvcommon

#endif
