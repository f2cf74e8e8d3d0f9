// A host that calls exit() while the library's threads run (the plug-in loaded and live): what those threads use of
// the library's process-wide objects must outlive them, or the exit ends in "pure virtual method called".
#include <gtest/gtest.h>

#include "corvid/util/ByteBuffer.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/glue/CoreConnectionMeteringSocketObject.h"
#include "qorvcommon/norm/DecibelNormalizers.h"
#include "support/ExitUnderThreads.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

struct ThreadWork
{
   const char* name;
   void (*work)();
};

// What the connection and metering threads do all the time with the library's pools and shared normalizers.
const ThreadWork processWideWork[] = {
    {"meter datagram buffers", [] { ByteBufferRef b = GetByteBufferFromPool(GetCoreMeterByteBufferPool(), 64); }},
    {"value lists and their iterators",
     []
     {
        Ref<ListValueSet> s = GetListValueSetFromPool();
        if (s()) (void)s()->CreateImplementation();
     }},
    {"shared normalizers",
     []
     {
        const ConstControlPointValueNormalizerRef n = GetDecibelsNormalizer(false);
        if (n()) (void)n()->TypeCode();
     }},
};

} // namespace

// Each kind of work gets a few exits, as the race may miss one; every exit must end with the host's status and
// nothing on standard error.
TEST(ProcessWideObjectsDeathTest, OutliveTheThreadsAtExit)
{
   constexpr int exitsPerWork = 3;
   for (const ThreadWork& w : processWideWork)
      for (int i = 0; i < exitsPerWork; i++)
         EXPECT_EXIT(corvid_test::ExitWhileThreadsRun(w.work, 7), ::testing::ExitedWithCode(7), "^$")
             << w.name << ", exit " << i;
}
