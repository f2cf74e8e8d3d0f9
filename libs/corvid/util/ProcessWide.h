// Room for one process-wide object that outlives the library's threads at exit, and goes with an idle library.
#ifndef CORVID_UTIL_PROCESSWIDE_H
#define CORVID_UTIL_PROCESSWIDE_H

#include <new>
#include <utility>

#include "corvid/support/Mutex.h"

namespace corvid
{

/** Holds a process-wide T (a pool, a registry, a shared reference) that the library's own threads may use. Its static
 *  destruction (at exit, or when a host unloads the library) destroys the T only while no set-up object lives, that
 *  is, while the library is idle and its threads are gone: a host that unloads us gets every byte back. While a set-up
 *  object lives, the process is ending under the library's users (exit() from a host that never unloaded us, with
 *  threads still running): the T is then left as it is, as those threads may still hand objects back to it, and what
 *  it holds stays reachable through the static storage, so leak checkers count it as in use, not as lost.
 *  Declared as a function-local static, it is built on first use, whatever the order of start-up code. */
template <typename T>
class ProcessWide
{
public:
   template <typename... Args>
   explicit ProcessWide(Args&&... args)
   {
      new (static_cast<void*>(_storage)) T(std::forward<Args>(args)...);
   }

   ~ProcessWide()
   {
      if (GetGlobalCorvidLock() == nullptr) Get().~T();
   }

   ProcessWide(const ProcessWide&) = delete;
   ProcessWide& operator=(const ProcessWide&) = delete;

   T& Get() noexcept { return *std::launder(reinterpret_cast<T*>(_storage)); }
   const T& Get() const noexcept { return *std::launder(reinterpret_cast<const T*>(_storage)); }

   T* operator->() noexcept { return &Get(); }
   const T* operator->() const noexcept { return &Get(); }

private:
   alignas(T) unsigned char _storage[sizeof(T)];
};

} // namespace corvid

#endif
