// Counter of active nested sections; decrementing below zero is a broken invariant.
#ifndef CORVID_UTIL_NESTCOUNT_H
#define CORVID_UTIL_NESTCOUNT_H

#include <atomic>

#include "corvid/support/CorvidSupport.h"

namespace corvid
{

class NestCount
{
public:
   constexpr NestCount() noexcept : _count(0) {}
   NestCount(const NestCount&) = delete;
   NestCount& operator=(const NestCount&) = delete;

   /** Marks entry into a section; returns true when this is the outermost entry. */
   bool Increment() noexcept { return (++_count == 1); }

   /** Marks exit from a section; returns true when the outermost section was left. */
   bool Decrement() noexcept
   {
      const int32 prev = _count.fetch_sub(1);
      if (prev <= 0)
      {
         ++_count;
         CORVID_CRASH("NestCount Decremented to below zero!");
      }
      return (prev == 1);
   }

   int32 GetCount() const noexcept { return _count.load(); }
   bool IsInBatch() const noexcept { return GetCount() > 0; }
   bool IsOutermost() const noexcept { return GetCount() == 1; }

private:
   std::atomic<int32> _count;
};

/** Increments a NestCount for the life of the guard. */
class NestCountGuard
{
public:
   explicit NestCountGuard(NestCount& count) noexcept : _count(count) { (void)_count.Increment(); }
   ~NestCountGuard() { (void)_count.Decrement(); }
   NestCountGuard(const NestCountGuard&) = delete;
   NestCountGuard& operator=(const NestCountGuard&) = delete;

   bool IsOutermost() const noexcept { return _count.IsOutermost(); }

private:
   NestCount& _count;
};

} // namespace corvid

#endif
