/*
 * Runs each swap routine on a sample value and ends the process if a result is wrong.
 * CheckByteSwapRoutines supplies the samples, CheckType swaps them there and back, and
 * CheckByteSwapOp compares the bytes and reports the first mismatch through GoInsane.
 */
#include "corvid/support/ByteOrder.h"

#include <cstdio>

namespace corvid
{

namespace
{
[[noreturn]] void GoInsane(const char* reason, const char* detail)
{
   printf("SanitySetupSystem:  CORVID COMPILATION RUNTIME SANITY CHECK FAILED!\n");
   printf("REASON:  %s %s\n", reason, detail ? detail : "");
   printf("PLEASE CHECK YOUR COMPILATION SETTINGS!  THIS PROGRAM WILL NOW EXIT.\n");
   // ExitWithoutCleanup does not flush stdio, so without this the report could be lost.
   fflush(stdout);
   ExitWithoutCleanup(10);
}

bool IsReverseOf(uint32 numBytes, const void* swapped, const void* value)
{
   const uint8* s = static_cast<const uint8*>(swapped);
   const uint8* v = static_cast<const uint8*>(value);
   // Compares in memory order, so it holds on either kind of host: bytes 12 34 must have become 34
   // 12.
   for (uint32 i = 0; i < numBytes; i++)
      if (s[i] != v[numBytes - 1 - i]) return false;
   return true;
}

template <typename T, typename SwapFunc>
void CheckType(T value, SwapFunc swap, bool allFour, const char* reason)
{
   const T swapOne = swap(value);
   const T swapTwo = swap(value);
   const T origOne = swap(swapOne);
   const T origTwo = swap(swapTwo);
   // With allFour false the second pair is passed as null, which CheckByteSwapOp skips.
   CheckByteSwapOp(sizeof(T), &value, &swapOne, allFour ? &swapTwo : nullptr, &origOne, allFour ? &origTwo : nullptr,
                   reason);
}
} // namespace

void CheckByteSwapOp(uint32 numBytes, const void* value, const void* swapOne, const void* swapTwo, const void* origOne,
                     const void* origTwo, const char* reason)
{
   if ((swapOne) && (!IsReverseOf(numBytes, swapOne, value))) GoInsane(reason, "(swapOne)");
   if ((swapTwo) && (!IsReverseOf(numBytes, swapTwo, value))) GoInsane(reason, "(swapTwo)");
   // Swapping twice must give back the same bits; memcmp checks this for floats too, without the
   // rules of floating-point comparison.
   if ((origOne) && (memcmp(origOne, value, numBytes) != 0)) GoInsane(reason, "(origOne)");
   if ((origTwo) && (memcmp(origTwo, value, numBytes) != 0)) GoInsane(reason, "(origTwo)");
}

void CheckByteSwapRoutines()
{
   CheckType<uint16>(0x1234, SwapInt16, true, "16-bit swap macro does not work!");
   CheckType<uint32>(0x12345678, SwapInt32, true, "32-bit swap macro does not work!");
   CheckType<uint64>(0x1234567812312312ULL, SwapInt64, true, "64-bit swap macro does not work!");
   CheckType<float32>(std::bit_cast<float32>(0xC996B43Fu), SwapFloat, false, "float swap macro does not work!");
   CheckType<float64>(std::bit_cast<float64>(0xC31153E21E9E378DULL), SwapDouble, false,
                      "double swap macro does not work!");
}

} // namespace corvid
