// The LV2 UI's idle call as a host makes it (jalv calls it from a timeout on its main loop): the framework's idle runs
// JUCE's message loop until nothing is pending, as JUCE's LV2 UI does; the plug-in's entry makes each call one turn of
// its callbacks, so that a backlog of several instances' work goes out a slice per call and the host's loop runs
// between the calls, where the framework's idle alone would run the whole backlog in one call.
#include <gtest/gtest.h>

#include <lv2/ui/ui.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "plugin/Lv2UiEntry.h"
#include "source/support/JuceMessageLoop.h"
#include "tessera/JUCECallbackMechanism.h"

namespace juce
{
// JUCE's own turn of its loop on Linux, which its LV2 UI's idle repeats until nothing is pending.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{

using corvid::uint32;
using corvid::uint64;

uint64 idleNow = 0; // the turns' clock here: moved on by the subscribers' items only

uint64 IdleClock()
{
   return idleNow;
}

constexpr uint64 SLICE = 4000, COST = 300;

int frameworkIdle(LV2UI_Handle)
{
   while (juce::dispatchNextMessageOnSystemQueue(true))
   {
   }
   return 0;
}

int frameworkResize(LV2UI_Feature_Handle, int, int)
{
   return 0;
}

const void* frameworkExtensionData(const char* uri)
{
   static const LV2UI_Idle_Interface idle{frameworkIdle};
   static const LV2UI_Resize resize{nullptr, frameworkResize};
   if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idle;
   if (std::strcmp(uri, LV2_UI__resize) == 0) return &resize;
   return nullptr;
}

const LV2UI_Descriptor framework{"urn:tesserix:test-ui", nullptr, nullptr, nullptr, frameworkExtensionData};

/** A backlog of items that cost COST each on the turns' clock, handed on within the turn's slice, as the library's
 *  subscribers do (their own slice here is never spent: the turn alone cuts them short). */
class Backlog : public corvid::ICallbackSubscriber
{
public:
   Backlog(corvid::ICallbackMechanism* m, int items) : corvid::ICallbackSubscriber(m), _items(items) {}

   void DispatchCallbacks(uint32) override
   {
      const corvid::DispatchSlice slice(corvid::DispatchSliceSetting{corvid::CORVID_TIME_NEVER, nullptr},
                                        GetDispatchTurn());
      while (done < _items)
      {
         ++done;
         idleNow += COST;
         if (slice.IsSpent()) break;
      }
      if (done < _items) RequestCallbackInDispatchThread(1);
   }
   void start() { RequestCallbackInDispatchThread(1); }

   int done = 0;

private:
   const int _items;
};

/** Several instances' mechanisms, each with subscribers holding a backlog: 10 000 items in all. */
struct Instances
{
   static constexpr int MECHANISMS = 4, SUBSCRIBERS = 5, ITEMS = 500;

   Instances()
   {
      for (int i = 0; i < MECHANISMS; ++i)
      {
         mechanisms.push_back(std::make_unique<corvid::JUCECallbackMechanism>());
         for (int s = 0; s < SUBSCRIBERS; ++s)
            backlogs.push_back(std::make_unique<Backlog>(mechanisms.back().get(), ITEMS));
      }
      for (auto& b : backlogs) b->start();
   }
   ~Instances()
   {
      backlogs.clear();
      mechanisms.clear();
   }
   Instances(const Instances&) = delete;
   Instances& operator=(const Instances&) = delete;

   int done() const
   {
      int n = 0;
      for (const auto& b : backlogs) n += b->done;
      return n;
   }

   std::vector<std::unique_ptr<corvid::JUCECallbackMechanism>> mechanisms;
   std::vector<std::unique_ptr<Backlog>> backlogs;
};

/** The turns' slice read from the test's clock while it lives. */
struct TestTurns
{
   TestTurns() { corvid::JUCECallbackMechanism::SetTurnSlice(corvid::DispatchSliceSetting{SLICE, &IdleClock}); }
   ~TestTurns() { corvid::JUCECallbackMechanism::SetTurnSlice(corvid::DispatchSliceSetting()); }
   TestTurns(const TestTurns&) = delete;
   TestTurns& operator=(const TestTurns&) = delete;
};

} // namespace

TEST(Lv2UiIdleTest, AnIdleCallIsOneSliceOfTheBacklogAndTheHostsLoopRunsBetween)
{
   JuceMessageLoop loop;
   const TestTurns turns;
   const LV2UI_Descriptor* wrapped = Lv2UiEntry::wrap(&framework);
   ASSERT_NE(wrapped, nullptr);
   const auto* idle = static_cast<const LV2UI_Idle_Interface*>(wrapped->extension_data(LV2_UI__idleInterface));
   ASSERT_NE(idle, nullptr);
   EXPECT_NE(static_cast<const void*>(idle), frameworkExtensionData(LV2_UI__idleInterface));
   // What the entry does not wrap is the framework's own.
   EXPECT_EQ(wrapped->extension_data(LV2_UI__resize), frameworkExtensionData(LV2_UI__resize));
   EXPECT_EQ(wrapped->extension_data("urn:tesserix:none"), nullptr);

   constexpr int TOTAL = Instances::MECHANISMS * Instances::SUBSCRIBERS * Instances::ITEMS;
   // The fault mended: the framework's idle alone runs the whole backlog in one call.
   {
      const Instances instances;
      const uint64 start = idleNow;
      EXPECT_EQ(frameworkIdle(nullptr), 0);
      EXPECT_EQ(instances.done(), TOTAL);
      EXPECT_EQ(idleNow - start, TOTAL * COST);
   }

   // Through the entry: each call at most the slice and one item, the host's loop between the calls, every item
   // handed on once in the end (the host calls again as long as anything was left).
   const Instances instances;
   int calls = 0;
   uint64 longest = 0;
   while (instances.done() < TOTAL)
   {
      ASSERT_LT(++calls, 10 * TOTAL);
      const uint64 start = idleNow;
      EXPECT_EQ(idle->idle(nullptr), 0);
      longest = std::max(longest, idleNow - start);
   }
   EXPECT_LE(longest, SLICE + COST);
   for (const auto& b : instances.backlogs) EXPECT_EQ(b->done, Instances::ITEMS);
   // Nothing is left pending: a last call hands nothing on.
   const uint64 before = idleNow;
   EXPECT_EQ(idle->idle(nullptr), 0);
   EXPECT_EQ(idleNow, before);
}
