/*
 * Checks how log events reach registered callbacks, and how long the registry keeps those
 * callbacks alive. A recording callback stores each event as formatted text, can note its name in
 * a journal shared with others to show the order of calls, and can report its own destruction.
 * Tests derive from it to remove callbacks, clear the registry or log again in the middle of a
 * dispatch. The registry and the console level are shared by the tests, so the fixture resets both
 * after each one.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "corvid/util/SysLog.h"

using namespace corvid;

namespace
{

// Records every event it is given, formatted, and whether it is still alive.
class Recorder : public LogCallback
{
public:
   explicit Recorder(std::vector<std::string>* journal = nullptr, const char* name = "")
       : _journal(journal), _name(name)
   {
   }
   ~Recorder() override
   {
      if (destroyedFlag) *destroyedFlag = true;
   }

   void Log(const LogCallbackArgs& args) override
   {
      char buf[256];
      // Uses up the va_list, so the event can be formatted only once: an OnLog() override has to
      // read texts instead of args.argList. Text beyond 255 characters is cut.
      vsnprintf(buf, sizeof(buf), args.text, *args.argList);
      texts.push_back(buf);
      levels.push_back(args.logLevel);
      if (_journal) _journal->push_back(_name);
      // Called last, so the event is already recorded when an override logs again or removes
      // callbacks; the expected journals depend on this order.
      OnLog(args);
   }
   void Flush() override { flushes++; }
   virtual void OnLog(const LogCallbackArgs&) {}

   std::vector<std::string> texts;
   std::vector<int> levels;
   int flushes = 0;
   // Points to a variable of the test, which must therefore outlive the recorder.
   bool* destroyedFlag = nullptr;

private:
   std::vector<std::string>* _journal;
   const char* _name;
};

class LogCallbackTest : public testing::Test
{
protected:
   void TearDown() override
   {
      // A recorder left in the registry would also receive the events of later tests, and could
      // write to a journal that no longer exists.
      ClearLogCallbacks();
      SetConsoleLogLevel(LOG_LEVEL_INFO);
   }
};

} // namespace

TEST_F(LogCallbackTest, CallbacksReceiveEveryEventWhateverTheThresholds)
{
   SetConsoleLogLevel(LOG_LEVEL_NONE);
   Ref<Recorder> r(new Recorder);
   ASSERT_EQ(PutLogCallback(r), B_NO_ERROR);
   testing::internal::CaptureStdout();
   LogTime(LOG_LEVEL_TRACE, "trace %d\n", 6);
   LogTime(LOG_LEVEL_CRITICAL, "critical %s\n", "one");
   Log(LOG_LEVEL_DEBUG, "bare %d", 5);
   EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
   EXPECT_EQ(r->texts, (std::vector<std::string>{"trace 6\n", "critical one\n", "bare 5"})); // no preamble
   EXPECT_EQ(r->levels, (std::vector<int>{LOG_LEVEL_TRACE, LOG_LEVEL_CRITICAL, LOG_LEVEL_DEBUG}));
}

TEST_F(LogCallbackTest, RegistryHoldsEachObjectOnce)
{
   Ref<Recorder> r(new Recorder);
   EXPECT_EQ(PutLogCallback(r), B_NO_ERROR);
   // Registering the same object again succeeds but adds no second entry, as the single recorded
   // text shows.
   EXPECT_EQ(PutLogCallback(r), B_NO_ERROR);
   Log(LOG_LEVEL_INFO, "once");
   EXPECT_EQ(r->texts.size(), 1u);
   EXPECT_EQ(RemoveLogCallback(r), B_NO_ERROR);
   Log(LOG_LEVEL_INFO, "gone");
   EXPECT_EQ(r->texts.size(), 1u);
   EXPECT_EQ(RemoveLogCallback(r), B_DATA_NOT_FOUND);
   EXPECT_EQ(LogFlush(), B_NO_ERROR); // empty registry
}

TEST_F(LogCallbackTest, CountedEntriesAreReleasedUncountedOnesAreNot)
{
   bool destroyed = false;
   Recorder* counted = new Recorder;
   counted->destroyedFlag = &destroyed;
   ASSERT_EQ(PutLogCallback(LogCallbackRef(counted)), B_NO_ERROR); // the registry holds the only count
   EXPECT_EQ(counted->GetRefCount(), 1u);
   // An uncounted reference is enough, since the entry is found by the object it points to. The
   // removal drops the last count, so the pointer must not be used afterwards.
   EXPECT_EQ(RemoveLogCallback(LogCallbackRef(counted, false)), B_NO_ERROR);
   EXPECT_TRUE(destroyed);

   bool stackDestroyed = false;
   {
      Recorder owned;
      owned.destroyedFlag = &stackDestroyed;
      // A stack object has to be registered uncounted, because releasing a last count would delete
      // it. It must also be removed before its scope ends, because the registry does not keep it
      // alive.
      ASSERT_EQ(PutLogCallback(LogCallbackRef(&owned, false)), B_NO_ERROR);
      Log(LOG_LEVEL_INFO, "x");
      EXPECT_EQ(RemoveLogCallback(LogCallbackRef(&owned, false)), B_NO_ERROR);
      EXPECT_FALSE(stackDestroyed);
      EXPECT_EQ(owned.GetRefCount(), 0u);
      EXPECT_EQ(owned.texts.size(), 1u);
   }
}

TEST_F(LogCallbackTest, RemovalDuringDispatch)
{
   std::vector<std::string> journal;

   // The first callback removes the third: the third misses the event, the walk goes on to the second.
   class Remover : public Recorder
   {
   public:
      using Recorder::Recorder;
      void OnLog(const LogCallbackArgs&) override
      {
         if (victim.IsValid()) RemoveLogCallback(victim);
      }
      LogCallbackRef victim;
   };
   Ref<Remover> first(new Remover(&journal, "first"));
   Ref<Recorder> second(new Recorder(&journal, "second")), third(new Recorder(&journal, "third"));
   first->victim = third;
   PutLogCallback(first);
   PutLogCallback(second);
   PutLogCallback(third);
   Log(LOG_LEVEL_INFO, "event");
   EXPECT_EQ(journal, (std::vector<std::string>{"first", "second"}));
   first->victim.Reset();
}

// A callback whose only counted reference is the registry's may remove itself (or clear the registry) from inside
// its own Log(): it stays alive until the call returns.
TEST_F(LogCallbackTest, CallbackRemovingItselfSurvivesItsCall)
{
   class SelfRemover : public Recorder
   {
   public:
      using Recorder::Recorder;
      // The removal drops the registry's count, so the dispatch needs one of its own for the
      // length of the call. That count must be released by the time Log() returns, or destroyed
      // would still be false.
      void OnLog(const LogCallbackArgs&) override
      {
         (void)RemoveLogCallback(LogCallbackRef(this, false));
         texts.push_back("after removal"); // touches the object after the registry let go of it
      }
   };
   bool destroyed = false;
   SelfRemover* self = new SelfRemover;
   self->destroyedFlag = &destroyed;
   PutLogCallback(LogCallbackRef(self));
   Log(LOG_LEVEL_INFO, "bye");
   EXPECT_TRUE(destroyed);

   std::vector<std::string> journal;
   class Clearer : public Recorder
   {
   public:
      using Recorder::Recorder;
      void OnLog(const LogCallbackArgs&) override
      {
         (void)ClearLogCallbacks();
         texts.push_back("after clear");
      }
   };
   bool clearerDestroyed = false;
   Clearer* clearer = new Clearer(&journal, "clearer");
   clearer->destroyedFlag = &clearerDestroyed;
   // The test holds a count too, so clearing the registry does not delete this one; it only misses
   // the running event.
   Ref<Recorder> later(new Recorder(&journal, "later"));
   PutLogCallback(LogCallbackRef(clearer));
   PutLogCallback(later);
   Log(LOG_LEVEL_INFO, "clear");
   EXPECT_TRUE(clearerDestroyed);
   EXPECT_EQ(journal, (std::vector<std::string>{"clearer"})); // nothing after the one that cleared
}

TEST_F(LogCallbackTest, NestedEventsReachEveryCallbackFirst)
{
   std::vector<std::string> journal;
   class Nester : public Recorder
   {
   public:
      using Recorder::Recorder;
      void OnLog(const LogCallbackArgs& args) override
      {
         // Only the outer event's level starts a nested one; otherwise each nested event would
         // start another without end. The corvid:: prefix is needed because the member Log() hides
         // the free function.
         if (args.logLevel == LOG_LEVEL_WARNINGS) corvid::Log(LOG_LEVEL_INFO, "nested");
      }
   };
   Ref<Nester> a(new Nester(&journal, "a"));
   Ref<Recorder> b(new Recorder(&journal, "b"));
   PutLogCallback(a);
   PutLogCallback(b);
   Log(LOG_LEVEL_WARNINGS, "outer");
   // While a is still handling the outer event, the nested one runs through both a and b; only
   // then does the outer event reach b.
   EXPECT_EQ(journal, (std::vector<std::string>{"a", "a", "b", "b"}));
   EXPECT_EQ(b->texts, (std::vector<std::string>{"nested", "outer"}));
}

TEST_F(LogCallbackTest, LineCallbackThroughTheFrontEnd)
{
   struct Lines : LogLineCallback
   {
      void LogLine(const LogCallbackArgs& args) override
      {
         lines.push_back(args.text);
         sourceLines.push_back(args.sourceLine);
      }
      std::vector<std::string> lines;
      std::vector<int> sourceLines;
   };
   SetConsoleLogLevel(LOG_LEVEL_NONE);
   Ref<Lines> lines(new Lines);
   PutLogCallback(lines);
   // The newline completes "first 1" at once, while the rest waits in the callback until "half"
   // joins it and LogFlush() hands it on without a newline. That second line carries the source
   // line of the latest event, which is -1 because Log() supplies none.
   _LogTime("/x/File.cpp", "Fn", 77, LOG_LEVEL_ERRORS, "first %d\nsecond ", 1);
   Log(LOG_LEVEL_ERRORS, "half");
   EXPECT_EQ(lines->lines, (std::vector<std::string>{"first 1"}));
   EXPECT_EQ(LogFlush(), B_NO_ERROR);
   EXPECT_EQ(lines->lines, (std::vector<std::string>{"first 1", "second half"}));
   EXPECT_EQ(lines->sourceLines, (std::vector<int>{77, -1}));
}
