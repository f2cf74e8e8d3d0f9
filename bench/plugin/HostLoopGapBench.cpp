// How long a host's own loop stands still while the plug-in hands on a backlog of a system's replies.
//
// One connection of the plug-in (its callback bridge on JUCE's message loop, this program's main thread) is given a
// backlog of N replies, each costing W µs of the thread's CPU in its receiver (as a list message through the
// gateways does), and the loop runs until every reply is handed on, in one of three ways:
//   - juce: JUCE's own loop (a Standalone, a VST3 host without a run loop), with a 10 ms JUCE timer;
//   - lv2-framework: a host's loop (jalv's, say) with a 10 ms timeout, which calls the LV2 UI's idle; the idle is
//     JUCE's LV2 UI's own, which runs JUCE's loop until nothing is pending;
//   - lv2-entry: the same idle through the plug-in's LV2 UI entry (plugin/Lv2UiEntry.h), one turn a call.
// For each it reports the longest gap between two runs of the timer (or timeout), the 99th percentile and the time
// the backlog took in all.
//
//   plugin_HostLoopGapBench [--replies 10000] [--work-us 230]
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <juce_events/juce_events.h>
#include <lv2/ui/ui.h>

#include "ReceiverGateways.h"
#include "plugin/Lv2UiEntry.h"
#include "qorvcommon/glue/CoreConnectionImplementation.h"
#include "qorvcommon/glue/CoreConnectionModule.h"
#include "tessera/JUCECallbackMechanism.h"

namespace juce
{
// JUCE's turn of its loop on Linux, which its LV2 UI's idle repeats until nothing is pending.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

using namespace corvid;
using namespace qorvcommon;

namespace
{

using Clock = std::chrono::steady_clock;

constexpr int TICK_MS = 10;

long threadCpuMicros()
{
   timespec ts{};
   clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
   return ts.tv_sec * 1000000L + ts.tv_nsec / 1000;
}

int workMicros = 230;
std::atomic<uint32> handedOn{0};

/** A reply costs workMicros of the message thread's CPU. */
class CostlyReceiver : public INetworkReceiver
{
public:
   void BeginNetworkReceiveBatch(void*) override {}
   status_t MessageReceivedFromNetwork(const MessageRef&, void*) override
   {
      const long end = threadCpuMicros() + workMicros;
      while (threadCpuMicros() < end)
      {
      }
      handedOn.fetch_add(1, std::memory_order_relaxed);
      return B_NO_ERROR;
   }
   void EndNetworkReceiveBatch(void*) override {}
   void ConnectedToNetwork(void*) override {}
   void DisconnectedFromNetwork(void*) override {}
};

using CostlyGateways = ReceiverGateways<CostlyReceiver>;

int frameworkIdle(LV2UI_Handle)
{
   while (juce::dispatchNextMessageOnSystemQueue(true))
   {
   }
   return 0;
}

const void* frameworkExtensionData(const char* uri)
{
   static const LV2UI_Idle_Interface idle{frameworkIdle};
   return std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &idle : nullptr;
}

const LV2UI_Descriptor framework{"urn:tesserix:bench-ui", nullptr, nullptr, nullptr, frameworkExtensionData};

struct Gaps
{
   std::vector<double> ms;
   double totalMs = 0;
};

class GapTimer : public juce::Timer
{
public:
   explicit GapTimer(std::vector<double>& gaps) : _gaps(gaps) {}
   void timerCallback() override
   {
      const auto now = Clock::now();
      _gaps.push_back(std::chrono::duration<double, std::milli>(now - _last).count());
      _last = now;
   }
   void begin()
   {
      _last = Clock::now();
      startTimer(TICK_MS);
   }

private:
   std::vector<double>& _gaps;
   Clock::time_point _last;
};

Gaps run(const std::string& mode, uint32 replies)
{
   handedOn = 0;
   JUCECallbackMechanism mechanism;
   CoreConnectionModule module(&mechanism, IPAddressAndPortKey(localhostIP, 0x00030000), &CostlyGateways::Make);
   // Served once first, so that the loop watches the bridge's descriptor before the backlog comes.
   juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
   Gaps gaps;
   std::thread system(
       [&]
       {
          for (uint32 i = 0; i < replies; i++)
             module.GetImplementation()->EnqueueReplyMessage(false, GetMessageFromPool(i));
       });
   system.join();

   const auto start = Clock::now();
   const auto done = [&] { return handedOn.load(std::memory_order_relaxed) >= replies; };
   if (mode == "juce")
   {
      GapTimer timer(gaps.ms);
      timer.begin();
      while (!done()) juce::MessageManager::getInstance()->runDispatchLoopUntil(TICK_MS);
      timer.stopTimer();
   }
   else
   {
      const LV2UI_Idle_Interface* idle =
          (mode == "lv2-entry")
              ? static_cast<const LV2UI_Idle_Interface*>(
                    Lv2UiEntry::wrap(&framework)->extension_data(LV2_UI__idleInterface))
              : static_cast<const LV2UI_Idle_Interface*>(frameworkExtensionData(LV2_UI__idleInterface));
      // The host's timeout: it calls the UI's idle, and comes again TICK_MS after it began (or at once when late).
      auto last = Clock::now();
      while (!done())
      {
         const auto now = Clock::now();
         gaps.ms.push_back(std::chrono::duration<double, std::milli>(now - last).count());
         last = now;
         (void)idle->idle(nullptr);
         std::this_thread::sleep_until(now + std::chrono::milliseconds(TICK_MS));
      }
      // The host's next timeout comes after the call that took the rest.
      gaps.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - last).count());
   }
   gaps.totalMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
   return gaps;
}

} // namespace

int main(int argc, char** argv)
{
   uint32 replies = 10000;
   for (int i = 1; i + 1 < argc; i += 2)
   {
      if (std::strcmp(argv[i], "--replies") == 0) replies = static_cast<uint32>(std::atoi(argv[i + 1]));
      if (std::strcmp(argv[i], "--work-us") == 0) workMicros = std::atoi(argv[i + 1]);
   }
   const juce::ScopedJuceInitialiser_GUI juceInitialiser;
   juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
   std::printf("%u replies of %d us of CPU each; a %d ms timer (JUCE) or timeout (host)\n", replies, workMicros,
               TICK_MS);
   std::printf("| loop | longest gap, ms | 99th percentile, ms | backlog through, s |\n|---|--:|--:|--:|\n");
   for (const char* mode : {"juce", "lv2-framework", "lv2-entry"})
   {
      Gaps g = run(mode, replies);
      std::sort(g.ms.begin(), g.ms.end());
      const double longest = g.ms.empty() ? 0 : g.ms.back();
      const double p99 = g.ms.empty() ? 0 : g.ms[std::min(g.ms.size() - 1, g.ms.size() * 99 / 100)];
      std::printf("| %s | %.1f | %.1f | %.2f |\n", mode, longest, p99, g.totalMs / 1000.0);
   }
   return 0;
}
