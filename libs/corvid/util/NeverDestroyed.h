// Room for one object that is built when its holder is and never destroyed.
#ifndef CORVID_UTIL_NEVERDESTROYED_H
#define CORVID_UTIL_NEVERDESTROYED_H

#include <new>
#include <utility>

namespace corvid
{

/** Holds a T that lives until the process is gone: the holder's destructor is trivial, so a static holder registers
 *  nothing to run at exit. For process-wide objects (pools, registries, shared references) that the library's own
 *  threads may still use while exit() runs the static destructors of a host that never unloaded us: objects of a
 *  destroyed pool would come back to a half-destroyed manager. What the object allocates stays reachable through the
 *  static storage, so leak checkers count it as still in use, not as lost.
 *  Declared as a function-local static, it is built on first use, whatever the order of start-up code. */
template <typename T>
class NeverDestroyed
{
public:
   template <typename... Args>
   explicit NeverDestroyed(Args&&... args)
   {
      new (static_cast<void*>(_storage)) T(std::forward<Args>(args)...);
   }

   NeverDestroyed(const NeverDestroyed&) = delete;
   NeverDestroyed& operator=(const NeverDestroyed&) = delete;

   T& Get() noexcept { return *std::launder(reinterpret_cast<T*>(_storage)); }
   const T& Get() const noexcept { return *std::launder(reinterpret_cast<const T*>(_storage)); }

   T* operator->() noexcept { return &Get(); }
   const T* operator->() const noexcept { return &Get(); }

private:
   alignas(T) unsigned char _storage[sizeof(T)];
};

} // namespace corvid

#endif
