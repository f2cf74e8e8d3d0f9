#include "support/AllocationMeter.h"

#include <atomic>
#include <cstddef>

// The sanitizers' allocator interface (declared here: gcc ships no header for it). Weak, so that a build without a
// sanitizer links and reports the meter unavailable.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*)) __attribute__((weak));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p) __attribute__((weak));

namespace
{

std::atomic<bool> _metering{false};
std::atomic<int64_t> _current{0};
std::atomic<int64_t> _peak{0};
std::atomic<int64_t> _total{0};

void RaisePeak(int64_t now)
{
   int64_t seen = _peak.load(std::memory_order_relaxed);
   while ((now > seen) && (!_peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)))
   {
   }
}

// Called by the allocator on every thread: no allocation, no lock.
void MeterMalloc(const volatile void* /*ptr*/, size_t size)
{
   if (!_metering.load(std::memory_order_relaxed)) return;
   _total.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
   RaisePeak(_current.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed) + static_cast<int64_t>(size));
}

void MeterFree(const volatile void* ptr)
{
   if ((ptr != nullptr) && (_metering.load(std::memory_order_relaxed)))
      _current.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(ptr)), std::memory_order_relaxed);
}

// Installed while the program starts, before any test starts a thread (the hooks cannot be removed again).
const bool _installed = (__sanitizer_install_malloc_and_free_hooks != nullptr) &&
                        (__sanitizer_get_allocated_size != nullptr) &&
                        (__sanitizer_install_malloc_and_free_hooks(MeterMalloc, MeterFree) != 0);

} // namespace

namespace test_support
{

AllocationMeter::AllocationMeter()
{
   _current = 0;
   _peak = 0;
   _total = 0;
   _metering = true;
}

AllocationMeter::~AllocationMeter()
{
   _metering = false;
}

bool AllocationMeter::IsAvailable()
{
   return _installed;
}

int64_t AllocationMeter::GetPeakBytes() const
{
   return _peak.load();
}

int64_t AllocationMeter::GetTotalBytes() const
{
   return _total.load();
}

} // namespace test_support
