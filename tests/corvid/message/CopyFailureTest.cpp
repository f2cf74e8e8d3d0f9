/*
 * Checks how copying a message behaves when memory runs out. A fixture builds one source message,
 * and each test walks a table of ways to copy or store it, repeating every entry with the first,
 * second, third allocation failing and so on until a run gets through with no failure. Log output
 * is captured around each run, because some copies can report trouble only there. Each run starts
 * from a new target, so a half-made result is not carried into the next, while the source is
 * shared by all runs of a test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "FailingAllocation.h"
#include "support/MessageTestUtil.h"

using namespace corvid;
using namespace corvid_test;

namespace
{

constexpr const char* INCOMPLETE_COPY = "is incomplete, out of memory";

// A message with arrays, inline values, a long text, a nested message, and more fields than a new table holds.
class CopyFailureTest : public testing::Test
{
protected:
   void SetUp() override
   {
      src.what = 'src!';
      // Several values under one name make the field an array, which SharesArray needs; the second
      // test also counts on there being exactly three.
      for (int32 i = 0; i < 3; i++) ASSERT_TRUE(src.AddInt32("ints", i).IsOK());
      ASSERT_TRUE(src.AddString("texts", "one").IsOK() && src.AddString("texts", "two").IsOK());
      ASSERT_TRUE(src.AddString("long", "a text too long to be kept inside the String object").IsOK());
      ASSERT_TRUE(src.AddFloat("float", 1.5f).IsOK());
      MessageRef nested = GetMessageFromPool('nest');
      ASSERT_TRUE(nested() && nested()->AddInt8("x", 1).IsOK());
      ASSERT_TRUE(src.AddMessage("nested", nested).IsOK());
      ASSERT_TRUE(src.AddPoint("points", Point(1, 2)).IsOK() && src.AddPoint("points", Point(3, 4)).IsOK());
      // Six fields come before these, so the total is nine, past the seven of a table at its first
      // size.
      for (const char* name : {"b1", "b2", "b3"}) ASSERT_TRUE(src.AddBool(name, true).IsOK()); // more than 7 fields
   }

   // Whether the field holds the very array of the source's field of that name.
   bool SharesArray(const Message& copy, const char* name, uint32 typeCode) const
   {
      // False also comes back when either field is missing or holds a lone inline value, so it
      // tells of a private copy only for a field known to be an array in both messages.
      const auto* a = copy.GetMessageField(name, typeCode);
      const auto* b = src.GetMessageField(name, typeCode);
      return a && b && a->GetArray() && (a->GetArray() == b->GetArray());
   }

   Message src;
};

} // namespace

// Every allocation a copy makes is failed in turn: a copy either completes or says that it did not.
TEST_F(CopyFailureTest, ACopyThatRunsOutOfMemoryIsReported)
{
   MessageRef srcRef = GetMessageFromPool(src);
   ASSERT_TRUE(srcRef());
   Message holder;
   ASSERT_TRUE(holder.AddMessage("m", srcRef).IsOK());

   struct Case
   {
      const char* name;
      bool hasResult;   // a status or a null reference tells the caller; otherwise only the log does
      bool privateCopy; // every array copied, rather than shared
      std::function<status_t(Message& target, ObjectPool<Message>& pool)> copy;
   } cases[] = {
       {"copy construction", false, true,
        [&](Message& t, ObjectPool<Message>&)
        {
           // The lambda's status is fixed, as a constructor has none to give; swapping the result
           // into t lets the loop judge it like all the others.
           Message m(src);
           t.SwapContents(m);
           return B_NO_ERROR;
        }},
       {"assignment", false, true,
        [&](Message& t, ObjectPool<Message>&)
        {
           t = src;
           return B_NO_ERROR;
        }},
       {"CopyFromImplementation", true, true,
        [&](Message& t, ObjectPool<Message>&) { return t.CopyFromImplementation(src); }},
       {"FindMessage into a Message", true, true,
        [&](Message& t, ObjectPool<Message>&) { return holder.FindMessage("m", 0, t); }},
       {"GetMessageFromPool", true, true,
        [&](Message& t, ObjectPool<Message>& pool)
        {
           MessageRef r = GetMessageFromPool(pool, src);
           if (r() == nullptr) return B_OUT_OF_MEMORY;
           t.SwapContents(*r());
           return B_NO_ERROR;
        }},
       {"CloneImp", true, true,
        [&](Message& t, ObjectPool<Message>&)
        {
           // The clone belongs to the caller, so the unique_ptr frees it, by then holding the
           // target's old contents after the swap.
           std::unique_ptr<Cloneable> c(src.CloneImp());
           if (c == nullptr) return B_OUT_OF_MEMORY;
           t.SwapContents(dynamic_cast<Message&>(*c));
           return B_NO_ERROR;
        }},
       {"GetLightweightCopyOfMessageFromPool", true, false,
        [&](Message& t, ObjectPool<Message>& pool)
        {
           MessageRef r = GetLightweightCopyOfMessageFromPool(pool, src);
           if (r() == nullptr) return B_OUT_OF_MEMORY;
           t.SwapContents(*r());
           return B_NO_ERROR;
        }},
   };

   for (const Case& c : cases)
   {
      uint32 numFailed = 0;
      // If a copy makes five allocations, rounds 1 to 5 each fail one, and round 6 completes and
      // leaves the loop. The bound has to stay above the number of allocations of any case, as a
      // whole copy is checked only in that last round.
      for (uint64 n = 1; n < 200; n++)
      {
         ObjectPool<Message> pool; // a new pool: it has no message at hand
         Message target(1);
         ASSERT_TRUE(target.AddInt32("old", 1).IsOK() && target.AddInt32("old", 2).IsOK());

         testing::internal::CaptureStdout();
         status_t ret;
         bool failed;
         {
            // Failures are confined to this block: the capture has started before it and the
            // strings are built after it, so the test's own allocations are not hit.
            FailingAllocation fail(n);
            ret = c.copy(target, pool);
            failed = fail.HasFailed();
         }
         const std::string out = testing::internal::GetCapturedStdout();
         const std::string where = std::string(c.name) + ", allocation " + std::to_string(n);

         if (!failed)
         {
            // Nothing left to fail: the copy is whole.
            EXPECT_EQ(ret, B_NO_ERROR) << where;
            EXPECT_TRUE(target == src) << where;
            EXPECT_EQ(SharesArray(target, "ints", B_INT32_TYPE), !c.privateCopy) << where;
            EXPECT_EQ(SharesArray(target, "texts", B_STRING_TYPE), !c.privateCopy) << where;
            EXPECT_EQ(out.find(INCOMPLETE_COPY), std::string::npos) << where << ": " << out;
            break;
         }
         numFailed++;
         EXPECT_NE(out.find("ERROR--MEMORY ALLOCATION FAILURE!"), std::string::npos) << where << ": " << out;
         if (c.hasResult)
            EXPECT_EQ(ret, B_OUT_OF_MEMORY) << where;
         else
            EXPECT_NE(out.find(INCOMPLETE_COPY), std::string::npos) << where << ": " << out;
      }
      // Without this, a hook that never fails anything would pass, since round 1 would look like a
      // complete copy.
      EXPECT_GT(numFailed, 0u) << c.name << ": no allocation to fail";
   }
}

// Storing a field in another message whose table cannot grow reports out-of-memory and changes nothing.
TEST_F(CopyFailureTest, FieldsThatCannotBeStoredReportOutOfMemory)
{
   struct Case
   {
      const char* name;
      std::function<status_t(Message& target)> store;
   } cases[] = {
       {"CopyName", [&](Message& t) { return src.CopyName("ints", t, "stored"); }},
       {"ShareName", [&](Message& t) { return src.ShareName("ints", t, "stored"); }},
       {"MoveName", [&](Message& t) { return src.MoveName("ints", t, "stored"); }},
   };
   for (const Case& c : cases)
   {
      uint32 numFailed = 0;
      for (uint64 n = 1; n < 100; n++)
      {
         // A target with a table full at its first size: one more field makes it grow.
         Message target;
         for (int32 i = 0; i < 7; i++) ASSERT_TRUE(target.AddInt32(("f" + std::to_string(i)).c_str(), i).IsOK());
         const Message srcBefore(src), targetBefore(target);

         testing::internal::CaptureStdout();
         status_t ret;
         bool failed;
         {
            FailingAllocation fail(n);
            ret = c.store(target);
            failed = fail.HasFailed();
         }
         (void)testing::internal::GetCapturedStdout();
         const std::string where = std::string(c.name) + ", allocation " + std::to_string(n);

         if (!failed)
         {
            EXPECT_EQ(ret, B_NO_ERROR) << where;
            EXPECT_EQ(target.GetNumValuesInName("stored", B_INT32_TYPE), 3u) << where;
            break;
         }
         numFailed++;
         EXPECT_EQ(ret, B_OUT_OF_MEMORY) << where;
         EXPECT_TRUE(src == srcBefore) << where;
         // An error has two permitted outcomes. With still seven names, nothing was stored and the
         // target must equal its snapshot; with eight, the field is already in place with its
         // three values and only a later allocation failed.
         if (target.GetNumNames() == targetBefore.GetNumNames())
            EXPECT_TRUE(target == targetBefore) << where;
         else
            EXPECT_EQ(target.GetNumValuesInName("stored", B_INT32_TYPE), 3u) << where << ": stored, not made private";
      }
      EXPECT_GT(numFailed, 0u) << c.name << ": no allocation to fail";
   }
}
