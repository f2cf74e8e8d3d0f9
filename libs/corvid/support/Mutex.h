// The library's one lock class, the single-thread switch and the global lock.
#ifndef CORVID_SUPPORT_MUTEX_H
#define CORVID_SUPPORT_MUTEX_H

#include <atomic>
#include <mutex>

#include "corvid/support/CorvidSupport.h"

namespace corvid
{

/** The single-thread switch: set once, by the first process set-up object. */
extern std::atomic<bool> _corvidSingleThreadOnly;

/** The global lock; null while no process set-up object lives. Published by the process set-up. */
extern std::atomic<class Mutex*> _corvidLock;

/** A recursive mutex that does nothing when it was constructed while the single-thread switch was set. */
class Mutex
{
public:
   Mutex() noexcept : _enabled(!_corvidSingleThreadOnly.load()) {}
   ~Mutex() { _enabled = false; }

   Mutex(const Mutex&) = delete;
   Mutex& operator=(const Mutex&) = delete;

   void Lock() const
   {
      if (_enabled) _mutex.lock();
   }
   void Unlock() const
   {
      if (_enabled) _mutex.unlock();
   }

   /** Takes the lock only when it is free; a disabled mutex always succeeds. */
   bool TryLock() const { return _enabled ? _mutex.try_lock() : true; }

   bool IsEnabled() const noexcept { return _enabled; }

   // BasicLockable, so std::lock_guard and std::unique_lock work with it.
   void lock() const { Lock(); }
   void unlock() const { Unlock(); }

private:
   bool _enabled;
   mutable std::recursive_mutex _mutex;
};

/** Locks a Mutex for the life of the guard; a null mutex is skipped. */
class MutexGuard
{
public:
   explicit MutexGuard(const Mutex& m) noexcept : _mutex(&m) { _mutex->Lock(); }
   explicit MutexGuard(const Mutex* m) noexcept : _mutex(m)
   {
      if (_mutex) _mutex->Lock();
   }
   ~MutexGuard()
   {
      if (_mutex) _mutex->Unlock();
   }
   MutexGuard(const MutexGuard&) = delete;
   MutexGuard& operator=(const MutexGuard&) = delete;

private:
   const Mutex* _mutex;
};

/** The global lock, or null when no process set-up object lives. */
inline Mutex* GetGlobalCorvidLock() noexcept
{
   return _corvidLock.load();
}

} // namespace corvid

#endif
