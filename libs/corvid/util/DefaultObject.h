// Process-wide default objects and the default compare functor, shared by the containers and pools.
#ifndef CORVID_UTIL_DEFAULTOBJECT_H
#define CORVID_UTIL_DEFAULTOBJECT_H

#include <new>

#include "corvid/support/CorvidSupport.h"

namespace corvid
{

/** One never-modified default object per type: zero for scalars, default-constructed for classes. It is never
 *  destroyed: objects that process-wide references hold are reset from it while the process exits, also after the
 *  point where a static default object made later than those references would already be gone. */
template <typename T>
inline const T& GetDefaultObjectForType()
{
   alignas(T) static unsigned char _storage[sizeof(T)];
   static const T* const _defaultObject = new (_storage) T{};
   return *_defaultObject;
}

/** Default comparison: -1, 0 or 1 by the item type's less-than operator. */
template <typename T>
class CompareFunctor
{
public:
   int Compare(const T& a, const T& b, void* /*cookie*/) const
   {
      if (a < b) return -1;
      if (b < a) return 1;
      return 0;
   }
};

} // namespace corvid

#endif
