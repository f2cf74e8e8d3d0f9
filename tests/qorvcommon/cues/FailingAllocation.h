// Makes one allocation of the library fail on purpose, to show how out-of-memory is handled.
#ifndef QORVCOMMON_TESTS_CUES_FAILINGALLOCATION_H
#define QORVCOMMON_TESTS_CUES_FAILINGALLOCATION_H

#include <cstdint>

namespace cues_test
{

/** While it lives, the n-th allocation made with new (std::nothrow) from now on (1: the next one) returns null. The
 *  library allocates its tables, queues and pool slabs that way. This test program replaces the global nothrow
 *  operators for it; every other allocation goes on as usual. */
class FailingAllocation
{
public:
   explicit FailingAllocation(uint64_t n);
   ~FailingAllocation();
   FailingAllocation(const FailingAllocation&) = delete;
   FailingAllocation& operator=(const FailingAllocation&) = delete;

   /** Whether the allocation chosen has been made (and refused). */
   bool HasFailed() const;
};

/** While it lives, records the largest single request made with new (std::nothrow), to show that an operation never
 *  asks for more than a bound. */
class LargestAllocation
{
public:
   LargestAllocation();
   ~LargestAllocation();
   LargestAllocation(const LargestAllocation&) = delete;
   LargestAllocation& operator=(const LargestAllocation&) = delete;

   /** The largest request in bytes so far. */
   uint64_t Get() const;
};

} // namespace cues_test

#endif
