// The heap a piece of code takes: the peak of the bytes allocated and not yet freed while a meter lives, and all the
// bytes it allocated, followed through the sanitizer's allocator hooks (every malloc, realloc and new of every
// thread), so that a test can show that hostile input costs no more memory, or copying, than a bound.
#ifndef TESTS_SUPPORT_ALLOCATIONMETER_H
#define TESTS_SUPPORT_ALLOCATIONMETER_H

#include <cstdint>

namespace test_support
{

class AllocationMeter
{
public:
   /** Starts from zero; one meter at a time. */
   AllocationMeter();
   ~AllocationMeter();
   AllocationMeter(const AllocationMeter&) = delete;
   AllocationMeter& operator=(const AllocationMeter&) = delete;

   /** False in a build without a sanitizer's allocator (the figures then stay 0). */
   static bool IsAvailable();

   /** The most bytes that were allocated at one time since the meter started, less what was freed by then (blocks
    *  that existed before count when they are freed, so this never overstates). */
   int64_t GetPeakBytes() const;

   /** Every byte allocated since the meter started, freed or not: work that copies a growing text again for each
    *  piece shows here as the square of the text's length. */
   int64_t GetTotalBytes() const;
};

} // namespace test_support

#endif
