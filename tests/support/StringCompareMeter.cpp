#include "support/StringCompareMeter.h"

#include <atomic>
#include <cstring>

namespace
{

std::atomic<bool> _countingCompares{false};
std::atomic<uint64_t> _compares{0};
std::atomic<uint64_t> _comparesSeen{0}; // counted whether or not a meter lives, for IsAvailable()

} // namespace

// Called by the sanitizer's strcmp interceptor after each comparison, on every thread (declared weak there).
extern "C" void __sanitizer_weak_hook_strcmp(void* /*calledPc*/, const char* /*s1*/, const char* /*s2*/, int /*result*/)
{
   _comparesSeen.fetch_add(1, std::memory_order_relaxed);
   if (_countingCompares.load(std::memory_order_relaxed)) _compares.fetch_add(1, std::memory_order_relaxed);
}

namespace test_support
{

StringCompareMeter::StringCompareMeter()
{
   _compares = 0;
   _countingCompares = true;
}

StringCompareMeter::~StringCompareMeter()
{
   _countingCompares = false;
}

bool StringCompareMeter::IsAvailable()
{
   // A call through a pointer the compiler cannot see through, so that it is not worked out at compile time.
   int (*volatile compare)(const char*, const char*) = strcmp;
   const uint64_t before = _comparesSeen.load();
   (void)compare("a", "b");
   return _comparesSeen.load() != before;
}

uint64_t StringCompareMeter::GetCount() const
{
   return _compares.load();
}

} // namespace test_support
