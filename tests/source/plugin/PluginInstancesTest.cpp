/*
 * Puts many processors under load while they come and go. The message thread makes and deletes 64
 * of them in a shuffled order, and three audio threads keep picking random slots and processing
 * what they find. A slot's mutex is where the two sides meet, and atomic counters bring the audio
 * threads' results back for the final checks.
 */
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "source/support/JuceMessageLoop.h"
#include "source/support/PluginTestEnvironment.h"

namespace plugin_instances_test
{

const bool isolated = isolatePluginTestProcess();

// One host slot: the message thread fills and empties it, audio threads process what it holds. The slot's lock
// is the host's promise never to destroy a processor in the middle of its processBlock.
struct Slot
{
   std::mutex lock;
   std::unique_ptr<juce::AudioProcessor> processor;
};

TEST(PluginInstancesTest, ManyInstancesComeAndGoInAnyOrderWhileOthersProcess)
{
   REQUIRE_ISOLATED_PLUGIN_PROCESS();
   JuceMessageLoop loop;
   constexpr int instanceCount = 64;
   constexpr int audioThreads = 3;
   constexpr int samples = 32;
   // Sized once and never grown: a mutex cannot be moved, so neither can a Slot.
   std::vector<Slot> slots(instanceCount);
   std::atomic<bool> stop{false};
   std::atomic<int> blocks{0};
   std::atomic<int> wrongBlocks{0};

   std::vector<std::thread> audio;
   for (int t = 0; t < audioThreads; ++t)
      audio.emplace_back(
          [&, t]
          {
             // Fixed seeds repeat each thread's picks, though not the timing between threads.
             std::mt19937 random(static_cast<unsigned>(t));
             juce::AudioBuffer<float> buffer(2, samples);
             juce::MidiBuffer midi;
             while (!stop)
             {
                Slot& slot = slots[random() % instanceCount];
                // Does not wait for a slot that is busy; it tries another. The lock is held until
                // the end of the pass, so also during processBlock.
                const std::unique_lock<std::mutex> held(slot.lock, std::try_to_lock);
                if (!held.owns_lock() || slot.processor == nullptr) continue;
                for (int channel = 0; channel < 2; ++channel)
                   for (int i = 0; i < samples; ++i) buffer.setSample(channel, i, static_cast<float>(channel + i));
                slot.processor->processBlock(buffer, midi);
                // The last sample of channel 1 went in as 1 + 31 = 32 and must come back
                // unchanged.
                if (buffer.getSample(1, samples - 1) != static_cast<float>(samples)) ++wrongBlocks;
                ++blocks;
             }
          });

   // Creations and destructions interleaved at random until every instance was made and is gone again.
   std::mt19937 random(64);
   std::vector<int> order(instanceCount);
   for (int i = 0; i < instanceCount; ++i) order[i] = i;
   std::shuffle(order.begin(), order.end(), random);
   std::vector<int> live;
   int created = 0;
   while (created < instanceCount || !live.empty())
   {
      // Creates about two times in three while instances remain to be made, and must create when
      // none is live. After the 64th, only deletions are left.
      const bool create = created < instanceCount && (live.empty() || random() % 3 != 0);
      if (create)
      {
         const int index = order[created++];
         std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
         // Made and prepared before the lock is taken, so audio threads never find a half-ready
         // processor.
         processor->prepareToPlay(48000.0, samples);
         const std::lock_guard<std::mutex> held(slots[index].lock);
         slots[index].processor = std::move(processor);
         live.push_back(index);
      }
      else
      {
         const auto at = live.begin() + static_cast<std::ptrdiff_t>(random() % live.size());
         std::unique_ptr<juce::AudioProcessor> gone;
         {
            const std::lock_guard<std::mutex> held(slots[*at].lock);
            // Moving it out under the lock hides it from the audio threads; the slow destruction
            // then happens without blocking them.
            gone = std::move(slots[*at].processor);
         }
         live.erase(at);
         gone.reset();
      }
      loop.pump(1);
   }
   stop = true;
   // Joined before the counters are read and before the slots are destroyed.
   for (std::thread& thread : audio) thread.join();

   // Without a processed block, zero wrong ones would prove nothing.
   EXPECT_GT(blocks.load(), 0);
   EXPECT_EQ(wrongBlocks.load(), 0);
}

} // namespace plugin_instances_test
