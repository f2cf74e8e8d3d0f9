/*
 * Checks the out-of-memory report with its throttled stack trace, and two sanity checks that end
 * the process. The run-time clock is shifted by an offset instead of waiting, and the fatal cases
 * run in a child process, so the test program survives them.
 */
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "corvid/support/ByteOrder.h"
#include "corvid/support/CorvidSupport.h"
#include "corvid/util/NestCount.h"
#include "corvid/util/TimeUtilityFunctions.h"

using namespace corvid;

namespace
{
std::string Report(const char* file, int line)
{
   testing::internal::CaptureStdout();
   WarnOutOfMemory(file, line);
   return testing::internal::GetCapturedStdout();
}

bool HasTrace(const std::string& out)
{
   return (out.find("--Stack trace follows (") != std::string::npos) &&
          (out.find("--End Stack trace") != std::string::npos);
}
} // namespace

TEST(WarnOutOfMemoryTest, ReportsTheRecordedSizeAndThrottlesStackTraces)
{
   // Move the run-time clock far past any trace printed earlier in this process.
   static int64 jump = 0;
   // Static and growing, so a repeated run in the same process starts 1000 s later still and is
   // not held back by the traces of the run before.
   jump += 1000000000LL;
   const int64 oldOffset = GetPerProcessRunTime64Offset();
   SetPerProcessRunTime64Offset(oldOffset + jump);

   SetFailedMemoryRequestSize(100);
   std::string out = Report("alloc.cpp", 42);
   EXPECT_NE(out.find("ERROR--MEMORY ALLOCATION FAILURE!  (100 bytes at alloc.cpp:42)\n"), std::string::npos) << out;
   EXPECT_TRUE(HasTrace(out)) << out;

   out = Report("alloc.cpp", 43);
   // The first report used up the recorded size, so this one shows 0xFFFFFFFF, printed as -1.
   EXPECT_NE(out.find("ERROR--MEMORY ALLOCATION FAILURE!  (-1 bytes at alloc.cpp:43)\n"), std::string::npos) << out;
   EXPECT_FALSE(HasTrace(out)) << "a second trace within 5 s";

   // Offsets are in microseconds: 4 s after the first trace is too early, 5 s is enough.
   SetPerProcessRunTime64Offset(oldOffset + jump + 4000000);
   EXPECT_FALSE(HasTrace(Report("alloc.cpp", 44)));
   SetPerProcessRunTime64Offset(oldOffset + jump + 5000000);
   EXPECT_TRUE(HasTrace(Report("alloc.cpp", 45)));

   // A report made while another one is active says nothing at all.
   SetPerProcessRunTime64Offset(oldOffset + jump + 20000000);
   (void)_inWarnOutOfMemory.Increment();
   out = Report("alloc.cpp", 46);
   (void)_inWarnOutOfMemory.Decrement();
   EXPECT_EQ(out, "");
   // This is the value read when no size is recorded.
   EXPECT_EQ(GetAndClearFailedMemoryRequestSize(), 0xFFFFFFFFu);

   SetPerProcessRunTime64Offset(oldOffset);
}

TEST(SanityCheckDeathTest, WrongByteSwapExitsWithCode10)
{
   CheckByteSwapRoutines(); // the real routines pass

   const uint64 value = 0xC31153E21E9E378DULL;
   // Passing the value itself as its swapped form makes the comparison fail on purpose.
   const uint64 unswapped = value;
   // The expected text is compared with the child's standard error, so standard output is
   // redirected there first.
   EXPECT_EXIT(
       {
          dup2(2, 1); // the report goes to stdout
          CheckByteSwapOp(8, &value, &unswapped, nullptr, &value, nullptr, "double swap macro does not work!");
       },
       testing::ExitedWithCode(10),
       "SanitySetupSystem:  CORVID COMPILATION RUNTIME SANITY CHECK FAILED!\n"
       "REASON:  double swap macro does not work! \\(swapOne\\)\n"
       "PLEASE CHECK YOUR COMPILATION SETTINGS!  THIS PROGRAM WILL NOW EXIT\\.");
}

TEST(NestCountDeathTest, DecrementBelowZeroIsFatal)
{
   NestCount n;
   EXPECT_TRUE(n.Increment());
   EXPECT_TRUE(n.Decrement());
   // The decrement happens in the child, so the count here stays at zero.
   EXPECT_EXIT(
       {
          dup2(2, 1);
          (void)n.Decrement();
       },
       testing::KilledBySignal(SIGABRT), "ASSERTION FAILED: \\(.*:[0-9]+\\) NestCount Decremented to below zero!");
}
