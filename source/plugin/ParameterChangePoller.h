// Hands host parameter changes made on other threads (the audio thread among them) over to the message thread
// without a lock, an allocation or a system call on the changing thread: a change only sets atomic flags, which a
// watcher thread that all plug-in instances of the process share looks at; only when one is set does it wake the
// message thread, which delivers the changes. The watcher looks while any parameter is watched: every half
// millisecond while changes come in and for a second after the last one (so that automation reaches the system
// within about a millisecond), and every 100 ms at rest (so that idle instances cost next to nothing); the message
// thread sleeps meanwhile. The watcher thread starts when a plug-in instance is first used (startWatching()), not
// when one is made: a host that only scans the plug-in gets no thread.
//
// A delivery runs under the receiver's gate (StepGate, its plug-in instance's): a host may delete the instance on a
// thread of its own while the message thread delivers, and the deletion then waits for the delivery under way. The
// poller itself goes with its last holder, on whatever thread that is; a poll under way keeps it until it ends.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <juce_events/juce_events.h>

#include "util/StepGate.h"

class ParameterChangePoller : public std::enable_shared_from_this<ParameterChangePoller>
{
public:
   /** One watched parameter. The flag belongs to the poller; the receiver takes the change when called. */
   class Receiver
   {
   public:
      /** Deliveries run under the gate, none once it is closed; without one, under a gate of the receiver's own. */
      explicit Receiver(std::shared_ptr<StepGate> gate = nullptr);
      virtual ~Receiver() = default;
      Receiver(const Receiver&) = delete;
      Receiver& operator=(const Receiver&) = delete;

      /** Message thread: a change flagged since the last call is waiting. */
      virtual void deliverChange() = 0;

      /** The gate the receiver's deliveries run under. */
      const std::shared_ptr<StepGate>& getStepGate() const { return slot->gate; }

   private:
      friend class ParameterChangePoller;
      /** What the poller holds of a receiver: a poll keeps it while it delivers, whatever goes meanwhile. */
      struct Slot
      {
         std::atomic<bool> pending{false};
         Receiver* receiver = nullptr; // guarded by the gate: null once removed
         std::shared_ptr<StepGate> gate;
      };
      std::shared_ptr<Slot> slot;
   };

   static constexpr int activeIntervalMicroseconds = 500;
   static constexpr int idleIntervalMicroseconds = 100000;
   /** Quiet looks at the active interval (a second's worth) before the poller slows down. */
   static constexpr int pollsBeforeIdle = 1000000 / activeIntervalMicroseconds;

   /** The poller that the plug-in's parameters share: made by the first holder, gone with the last. No thread runs
    *  until startWatching(). Any thread but the audio thread. */
   static std::shared_ptr<ParameterChangePoller> acquire();

   /** With watch false no watcher thread ever runs: whoever made the poller calls look() and pollAndPace() itself.
    *  A poller woken by look() must be held by std::shared_ptr (the wake holds it weakly). */
   explicit ParameterChangePoller(bool watch = true);
   /** Any thread: stops the watcher and waits for it (it never waits for the message thread). */
   ~ParameterChangePoller();

   ParameterChangePoller(const ParameterChangePoller&) = delete;
   ParameterChangePoller& operator=(const ParameterChangePoller&) = delete;

   /** Any thread but the audio thread: starts the watcher thread, once (a poller made with watch false: never). */
   void startWatching();
   /** Whether the watcher thread runs. */
   bool isWatching() const;

   /** Any thread but the audio thread. */
   void add(Receiver& receiver);
   /** Any thread but the audio thread; once it returns the receiver is never called again (a delivery to it running
    *  now on another thread is waited for, as a step of its gate). */
   void remove(Receiver& receiver);

   /** Any thread, the audio thread included: atomic stores only. */
   void flag(Receiver& receiver) noexcept
   {
      receiver.slot->pending.store(true, std::memory_order_release);
      anyPending.store(true, std::memory_order_release);
   }

   /** Any thread, the audio thread included, without a lock there: whether this is the message thread now, asked of
    *  the framework at each call (a host's format wrapper may move the message thread). Its thread id is read
    *  without a lock; only the thread that it names (never the audio thread) asks again under the framework's lock,
    *  which settles a read made while the message thread moved. */
   static bool isMessageThread() noexcept
   {
      auto* manager = juce::MessageManager::getInstanceWithoutCreating();
      return manager != nullptr && manager->getCurrentMessageThread() == juce::Thread::getCurrentThreadId() &&
             manager->isThisTheMessageThread();
   }

   /** Drops a flagged change that the receiver takes by other means. */
   static void unflag(Receiver& receiver) noexcept { receiver.slot->pending.store(false, std::memory_order_relaxed); }

   /** Message thread: delivers every flagged change now; false when none was flagged (or deliveries are held). */
   bool poll();
   /** For tests: while held, flagged changes stay flagged and are not delivered (the watcher keeps asking); once
    *  released, the next poll delivers them. Shows what comes of a hand-over that the message thread acts on late. */
   void holdDeliveries(bool hold) noexcept { deliveriesHeld.store(hold); }
   /** Message thread: what it does when the watcher wakes it: polls, then paces the watcher (below). */
   void pollAndPace();
   /** What the watcher does at each interval (any thread but the audio thread): with a change flagged it asks the
    *  message thread for pollAndPace() (once until that has begun), otherwise it counts a quiet look. The watcher
    *  looks at the active interval while changes come in and at the idle one after pollsBeforeIdle quiet looks in a
    *  row. */
   void look();

   /** The interval the watcher looks at now, 0 when nothing is watched. */
   int currentIntervalMicroseconds() const;
   /** How often the watcher has asked the message thread to poll. */
   int getNumMessageThreadWakes() const { return messageThreadWakes.load(); }

   static_assert(std::atomic<bool>::is_always_lock_free);

private:
   void pace(bool delivered);
   /** Starts looking at the active interval when nothing was watched; stops when nothing is. */
   void setWatching(bool watching);
   void watcherLoop();

   const bool watch;
   std::atomic<bool> anyPending{false};
   std::atomic<bool> wakePosted{false}; // a wake is on its way to the message thread and has not begun
   std::atomic<bool> deliveriesHeld{false};
   std::mutex receiversMutex; // never held while a receiver is called
   std::vector<std::shared_ptr<Receiver::Slot>> receivers;

   mutable std::mutex paceLock;
   std::condition_variable paceChanged;
   int interval = 0;      // guarded by paceLock
   int quietPolls = 0;    // guarded by paceLock
   bool stopping = false; // guarded by paceLock
   std::atomic<int> messageThreadWakes{0};
   std::thread watcher; // guarded by paceLock; started by startWatching(), joined by the destructor
};
