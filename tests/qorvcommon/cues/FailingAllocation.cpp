#include "FailingAllocation.h"

#include <atomic>
#include <new>

namespace
{

std::atomic<uint64_t> _countdown{0}; // allocations left until the one that fails; 0: none fails
std::atomic<bool> _failed{false};

bool ThisAllocationFails()
{
   uint64_t left = _countdown.load(std::memory_order_relaxed);
   while (left > 0)
      if (_countdown.compare_exchange_weak(left, left - 1))
      {
         if (left > 1) return false;
         _failed = true;
         return true;
      }
   return false;
}

} // namespace

// The ordinary operators do the allocating, so that every block is still freed by its matching operator delete.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
   return ThisAllocationFails() ? nullptr : ::operator new(n);
}

void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
   return ThisAllocationFails() ? nullptr : ::operator new[](n);
}

namespace cues_test
{

FailingAllocation::FailingAllocation(uint64_t n)
{
   _failed = false;
   _countdown = n;
}

FailingAllocation::~FailingAllocation()
{
   _countdown = 0;
}

bool FailingAllocation::HasFailed() const
{
   return _failed;
}

} // namespace cues_test
