#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "corvid/message/Message.h"
#include "corvid/regex/StringMatcher.h"
#include "corvid/system/SetupSystem.h"
#include "corvid/util/ByteBuffer.h"
#include "corvid/util/ObjectPool.h"
#include "corvid/util/Socket.h"
#include "support/ExitUnderThreads.h"
#include "support/LogCapture.h"

using namespace corvid;

namespace
{

template <size_t Size>
struct Sized : public RefCountable
{
   char payload[Size - sizeof(RefCountable)] = {};
};

struct Valued : public RefCountable
{
   int value = 0;
};

template <size_t Size, uint32 NodeSize, uint32 N, uint32 SlabBytes>
void CheckGeometry()
{
   using Pool = ObjectPool<Sized<Size>>;
   static_assert(sizeof(Sized<Size>) == Size);
   EXPECT_EQ(Pool::GetNodeSize(), NodeSize) << Size;
   EXPECT_EQ(Pool::NUM_NODES_PER_SLAB, N) << Size;
   EXPECT_EQ(Pool::GetSlabSize(), SlabBytes) << Size;
}

} // namespace

TEST(ObjectPoolTest, SlabGeometry)
{
   CheckGeometry<104, 112, 36, 4064>();
   CheckGeometry<56, 64, 63, 4064>();
   CheckGeometry<32, 40, 101, 4072>();
   CheckGeometry<672, 680, 5, 3432>();
   CheckGeometry<2152, 2160, 1, 2192>();
}

TEST(ObjectPoolTest, FirstObtainBuildsASlabAndHandsOutItsLastNode)
{
   ObjectPool<Sized<104>> pool;
   const uint32 n = pool.NUM_NODES_PER_SLAB;
   Sized<104>* a = pool.ObtainObject();
   Sized<104>* b = pool.ObtainObject();
   ASSERT_TRUE(a && b);
   EXPECT_EQ(pool.GetNumSlabs(), 1u);
   EXPECT_EQ(pool.GetNumCachedObjects(), n - 2);
   EXPECT_EQ(a->GetManager(), &pool);
   EXPECT_EQ(a->GetRefCount(), 0u);
   // Node N-1 first, then N-2: b sits one node below a, and a is the slab's last node.
   EXPECT_EQ(reinterpret_cast<char*>(a) - reinterpret_cast<char*>(b), (ptrdiff_t)pool.GetNodeSize());
   pool.ReleaseObject(a);
   pool.ReleaseObject(b);
}

TEST(ObjectPoolTest, ReleasedObjectIsResetAndReusedFirst)
{
   ObjectPool<Valued> pool;
   const uint32 n = pool.NUM_NODES_PER_SLAB;
   std::vector<Valued*> out;
   for (uint32 i = 0; i < 2 * n; i++) out.push_back(pool.ObtainObject()); // two full slabs
   Valued* victim = out[3];
   victim->value = 17;
   pool.ReleaseObject(victim);
   EXPECT_EQ(victim->value, 0);
   EXPECT_EQ(victim->GetManager(), nullptr);
   Valued* again = pool.ObtainObject();
   EXPECT_EQ(again, victim); // its slab moved to the front and its node heads the free list
   pool.ReleaseObject(nullptr);
   for (Valued* v : out) pool.ReleaseObject(v);
}

TEST(ObjectPoolTest, ReleaseThroughLastReference)
{
   ObjectPool<Valued> pool;
   {
      Ref<Valued> r(pool.ObtainObject());
      r->value = 3;
      EXPECT_EQ(pool.GetNumCachedObjects(), pool.NUM_NODES_PER_SLAB - 1);
   }
   EXPECT_EQ(pool.GetNumCachedObjects(), pool.NUM_NODES_PER_SLAB);
}

// With the limit 100 and 36 nodes per slab, a slab that empties is freed once 137 or more objects are free.
TEST(ObjectPoolTest, EmptySlabFreedOnlyBeyondTheLimit)
{
   struct Case
   {
      uint32 releasedFromThirdSlab;
      uint32 slabsLeft;
   };
   for (const Case& c : {Case{28, 5}, Case{29, 4}})
   {
      ObjectPool<Sized<104>> pool(100);
      const uint32 n = pool.NUM_NODES_PER_SLAB;
      ASSERT_EQ(n, 36u);
      std::vector<Sized<104>*> out;
      for (uint32 i = 0; i < 5 * n; i++) out.push_back(pool.ObtainObject());
      ASSERT_EQ(pool.GetNumSlabs(), 5u);

      size_t i = 0;
      for (; i < 2 * n; i++) pool.ReleaseObject(out[i]); // slabs 1 and 2 empty: 72 free
      for (uint32 k = 0; k < c.releasedFromThirdSlab; k++) pool.ReleaseObject(out[i + k]);
      for (size_t k = 3 * n; k < 4 * n; k++) pool.ReleaseObject(out[k]); // slab 4 empties here
      EXPECT_EQ(pool.GetNumSlabs(), c.slabsLeft) << c.releasedFromThirdSlab;

      for (uint32 k = c.releasedFromThirdSlab; k < n; k++) pool.ReleaseObject(out[i + k]);
      for (size_t k = 4 * n; k < 5 * n; k++) pool.ReleaseObject(out[k]);
   }
}

TEST(ObjectPoolTest, SingleNodeSlabs)
{
   ObjectPool<Sized<2152>> pool(2);
   ASSERT_EQ(pool.NUM_NODES_PER_SLAB, 1u);
   std::vector<Sized<2152>*> out;
   for (int i = 0; i < 5; i++) out.push_back(pool.ObtainObject());
   EXPECT_EQ(pool.GetNumSlabs(), 5u);
   EXPECT_EQ(pool.GetNumCachedObjects(), 0u);
   for (int i = 0; i < 3; i++) pool.ReleaseObject(out[i]);
   EXPECT_EQ(pool.GetNumSlabs(), 5u); // 3 free: not more than 2 + 1
   pool.ReleaseObject(out[3]);        // would make 4 free: the slab goes
   EXPECT_EQ(pool.GetNumSlabs(), 4u);
   EXPECT_EQ(pool.GetNumCachedObjects(), 3u);
   pool.ReleaseObject(out[4]);
}

TEST(ObjectPoolTest, DrainAndGlobalFlush)
{
   ObjectPool<Valued> a(1000), b;
   const uint32 n = a.NUM_NODES_PER_SLAB;
   std::vector<Valued*> out;
   for (uint32 i = 0; i < 3 * n; i++) out.push_back(a.ObtainObject());
   uint32 freed = 99;
   EXPECT_EQ(a.Drain(&freed), B_NO_ERROR);
   EXPECT_EQ(freed, 0u); // everything handed out

   for (uint32 i = 0; i < 2 * n; i++) a.ReleaseObject(out[i]);
   Valued* keep = out[2 * n];
   for (uint32 i = 2 * n + 1; i < 3 * n; i++) a.ReleaseObject(out[i]);
   EXPECT_EQ(a.Drain(&freed), B_NO_ERROR);
   EXPECT_EQ(freed, 2 * n);
   EXPECT_EQ(a.GetNumSlabs(), 1u);
   EXPECT_EQ(a.GetNumCachedObjects(), n - 1);

   b.ReleaseObject(b.ObtainObject());
   a.ReleaseObject(keep);
   AbstractObjectRecycler::GlobalFlushAllCachedObjects();
   EXPECT_EQ(a.GetNumSlabs(), 0u);
   EXPECT_EQ(b.GetNumSlabs(), 0u);
   EXPECT_EQ(a.GetNumCachedObjects(), 0u);
}

TEST(ObjectPoolTest, PrintToStream)
{
   ObjectPool<Valued> pool;
   testing::internal::CaptureStdout();
   pool.PrintToStream();
   std::string text = testing::internal::GetCapturedStdout();
   EXPECT_NE(text.find("contains 0 " + std::to_string(pool.NUM_NODES_PER_SLAB) +
                       "-slot slabs, with 0 total items in use (0.0% loading, 0 total bytes).   LightestSlab=0, "
                       "HeaviestSlab=0 (32 bytes per item)\n"),
             std::string::npos)
       << text;

   Valued* v = pool.ObtainObject();
   testing::internal::CaptureStdout();
   pool.PrintToStream();
   text = testing::internal::GetCapturedStdout();
   EXPECT_NE(text.find("with 1 total items in use"), std::string::npos) << text;
   EXPECT_NE(text.find("LightestSlab=1, HeaviestSlab=1"), std::string::npos) << text;
   pool.ReleaseObject(v);
}

// A pool that goes away with objects still out reports it and leaves their slab alone instead of ending the process.
TEST(ObjectPoolTest, DestroyedWithObjectsOutReportsAndLeavesTheSlab)
{
   auto* pool = new ObjectPool<Valued>;
   Ref<Valued> leaked(pool->ObtainObject());
   leaked->value = 4;
   testing::internal::CaptureStdout();
   delete pool;
   const std::string text = testing::internal::GetCapturedStdout();
   EXPECT_NE(text.find("is still in use when we destroy it!"), std::string::npos) << text;
   EXPECT_NE(text.find("is possibly still in use?"), std::string::npos) << text;
   EXPECT_NE(text.find("ObjectPool destroyed while its objects were still in use"), std::string::npos) << text;
   EXPECT_EQ(leaked->value, 4); // still usable
   leaked.Reset();              // goes back to no pool at all, without harm
}

// A pool that a static object owns: a process that calls exit() while the library is still set up (a host leaving on
// a fatal error with the plug-in loaded) destroys it with objects out. That is no leak of the library's: the pool says
// so at debug level alone, with nothing on standard output or error, and still leaves the slab alone.
TEST(ObjectPoolTest, DestroyedWhileASetUpLivesSaysItAtDebugLevelAlone)
{
   LogCapture log;
   std::string out, err;
   Ref<Valued> left;
   {
      CompleteSetupSystem css(false, ProcessRole::Guest);
      auto* pool = new ObjectPool<Valued>;
      left.SetRef(pool->ObtainObject());
      left->value = 9;
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      delete pool;
      out = testing::internal::GetCapturedStdout();
      err = testing::internal::GetCapturedStderr();
   }
   EXPECT_EQ(out, "");
   EXPECT_EQ(err, "");
   std::vector<LogCapture::Event> said;
   for (const auto& e : log.events)
      if (e.text.find("ObjectPool") != std::string::npos) said.push_back(e);
   ASSERT_EQ(said.size(), 1u) << log.text;
   EXPECT_EQ(said[0].level, LOG_LEVEL_DEBUG);
   EXPECT_NE(said[0].text.find("1 objects still in use as the process ends"), std::string::npos) << log.text;
   EXPECT_EQ(left->value, 9); // still usable
   left.Reset();
}

TEST(ObjectPoolDeathTest, ReleasingAForeignObjectIsFatal)
{
   ObjectPool<Valued> a, b;
   Valued* v = a.ObtainObject();
   EXPECT_DEATH(
       {
          dup2(STDERR_FILENO, STDOUT_FILENO); // the log line goes to stdout
          b.ReleaseObject(v);
       },
       "ObjectPool::ReleaseObject was passed an object that it never allocated!");
   Valued onStack;
   EXPECT_DEATH(
       {
          dup2(STDERR_FILENO, STDOUT_FILENO);
          a.ReleaseObject(&onStack);
       },
       "never allocated");
   a.ReleaseObject(v);
}

namespace
{

// Only the exit test below obtains these, so their default object is made there, after the static reference.
struct LateDefault : public RefCountable
{
   std::string text = std::string(64, 'd');
};

} // namespace

// A process-wide reference made before the type's default object is released during static destruction, after
// that default object's own destruction would have run: the release still resets the object from a live default.
TEST(ObjectPoolTest, StaticReferenceReleasedAtExitAfterTheFirstRelease)
{
   EXPECT_EXIT(
       {
          static ObjectPool<LateDefault> pool;
          static const Ref<LateDefault> held(pool.ObtainObject());
          {
             Ref<LateDefault> other(pool.ObtainObject()); // this release makes the default object
          }
          exit(held()->text.size() == 64 ? 0 : 1);
       },
       ::testing::ExitedWithCode(0), "");
}

namespace
{

struct ThreadWork
{
   const char* name;
   void (*work)();
};

// What the library's threads do all the time with its process-wide pools.
const ThreadWork processWideWork[] = {
    {"byte buffers", [] { ByteBufferRef b = GetByteBufferFromPool(64); }},
    {"messages and their arrays",
     []
     {
        MessageRef m = GetMessageFromPool(1);
        if (m()) (void)m()->AddInt32("n", 1);
     }},
    {"sockets", [] { ConstSocketRef s = GetConstSocketRefFromPool(-1, false, false); }},
    {"string matchers", [] { Ref<StringMatcher> m = GetStringMatcherFromPool(); }},
};

} // namespace

// A host that calls exit() while the library's threads still take objects from its process-wide pools and give them
// back (exit() with the plug-in loaded and live): the pools outlive those threads, so the process
// ends with the host's status and nothing on standard error, not with "pure virtual method called" from an object
// handed back to a pool already destroyed. Each kind of work gets a few exits, as the race may miss one.
TEST(ObjectPoolDeathTest, ProcessWidePoolsOutliveTheThreadsAtExit)
{
   constexpr int exitsPerWork = 3;
   for (const ThreadWork& w : processWideWork)
      for (int i = 0; i < exitsPerWork; i++)
         EXPECT_EXIT(corvid_test::ExitWhileThreadsRun(w.work, 7), ::testing::ExitedWithCode(7), "^$")
             << w.name << ", exit " << i;
}
