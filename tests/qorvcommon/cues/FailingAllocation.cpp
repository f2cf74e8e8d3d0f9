#include "FailingAllocation.h"

#include <atomic>
#include <new>

namespace
{

std::atomic<uint64_t> _countdown{0}; // allocations left until the one that fails; 0: none fails
std::atomic<bool> _failed{false};
std::atomic<bool> _recording{false}; // while set, _largest follows the nothrow requests
std::atomic<uint64_t> _largest{0};

void Record(std::size_t n)
{
   if (!_recording.load(std::memory_order_relaxed)) return;
   uint64_t seen = _largest.load(std::memory_order_relaxed);
   while ((n > seen) && (!_largest.compare_exchange_weak(seen, n)))
   {
   }
}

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
   Record(n);
   return ThisAllocationFails() ? nullptr : ::operator new(n);
}

void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
   Record(n);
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

LargestAllocation::LargestAllocation()
{
   _largest = 0;
   _recording = true;
}

LargestAllocation::~LargestAllocation()
{
   _recording = false;
}

uint64_t LargestAllocation::Get() const
{
   return _largest;
}

} // namespace cues_test
