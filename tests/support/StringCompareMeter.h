// The text comparisons (strcmp) a piece of code makes, counted through the sanitizer's comparison hook on every
// thread, so that a test can show that input in a hostile order costs a table of texts no more comparisons than a
// bound, without timing it.
#ifndef TESTS_SUPPORT_STRINGCOMPAREMETER_H
#define TESTS_SUPPORT_STRINGCOMPAREMETER_H

#include <cstdint>

namespace test_support
{

class StringCompareMeter
{
public:
   /** Starts from zero; one meter at a time. */
   StringCompareMeter();
   ~StringCompareMeter();
   StringCompareMeter(const StringCompareMeter&) = delete;
   StringCompareMeter& operator=(const StringCompareMeter&) = delete;

   /** False in a build whose strcmp calls the sanitizer does not see (the count then stays 0). */
   static bool IsAvailable();

   /** The strcmp calls made since the meter started. */
   uint64_t GetCount() const;
};

} // namespace test_support

#endif
