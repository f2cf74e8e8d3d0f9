// Hands host parameter changes made on other threads (the audio thread among them) over to the message thread
// without a lock, an allocation or a system call on the changing thread: a change only sets atomic flags, which a
// watcher thread that all plug-in instances of the process share looks at; only when one is set does it wake the
// message thread, which delivers the changes. The watcher looks while any parameter is watched: every half
// millisecond while changes come in and for a second after the last one (so that automation reaches the system
// within about a millisecond), and every 100 ms at rest (so that idle instances cost next to nothing); the message
// thread sleeps meanwhile.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <juce_events/juce_events.h>

class ParameterChangePoller : private juce::AsyncUpdater
{
public:
   /** One watched parameter. The flag belongs to the poller; the receiver takes the change when called. */
   class Receiver
   {
   public:
      virtual ~Receiver() = default;
      /** Message thread: a change flagged since the last call is waiting. */
      virtual void deliverChange() = 0;

   private:
      friend class ParameterChangePoller;
      std::atomic<bool> pending{false};
   };

   static constexpr int activeIntervalMicroseconds = 500;
   static constexpr int idleIntervalMicroseconds = 100000;
   /** Quiet looks at the active interval (a second's worth) before the poller slows down. */
   static constexpr int pollsBeforeIdle = 1000000 / activeIntervalMicroseconds;

   /** With watch false no watcher thread runs: whoever made the poller calls look() and pollAndPace() itself. */
   explicit ParameterChangePoller(bool watch = true);
   ~ParameterChangePoller() override;

   ParameterChangePoller(const ParameterChangePoller&) = delete;
   ParameterChangePoller& operator=(const ParameterChangePoller&) = delete;

   /** Any thread but the audio thread. */
   void add(Receiver& receiver);
   /** Any thread but the audio thread; once it returns the receiver is never called again. */
   void remove(Receiver& receiver);

   /** Any thread, the audio thread included: atomic stores only. */
   void flag(Receiver& receiver) noexcept
   {
      receiver.pending.store(true, std::memory_order_release);
      anyPending.store(true, std::memory_order_release);
   }

   /** Any thread, without a lock (the framework's own test takes one): whether this is the message thread, as the
    *  poller last saw it. */
   bool isMessageThread() const noexcept
   {
      return juce::Thread::getCurrentThreadId() == messageThread.load(std::memory_order_acquire);
   }

   /** Drops a flagged change that the receiver takes by other means. */
   static void unflag(Receiver& receiver) noexcept { receiver.pending.store(false, std::memory_order_relaxed); }

   /** Message thread: delivers every flagged change now; false when none was flagged. */
   bool poll();
   /** Message thread: what it does when the watcher wakes it: polls, then paces the watcher (below). */
   void pollAndPace();
   /** What the watcher does at each interval (any thread but the audio thread): with a change flagged it asks the
    *  message thread for pollAndPace() (once until that has run), otherwise it counts a quiet look. The watcher
    *  looks at the active interval while changes come in and at the idle one after pollsBeforeIdle quiet looks in a
    *  row. */
   void look();

   /** The interval the watcher looks at now, 0 when nothing is watched. */
   int currentIntervalMicroseconds() const;
   /** How often the watcher has asked the message thread to poll. */
   int getNumMessageThreadWakes() const { return messageThreadWakes.load(); }

   static_assert(std::atomic<bool>::is_always_lock_free);

private:
   void handleAsyncUpdate() override;
   void pace(bool delivered);
   /** Starts looking at the active interval when nothing was watched; stops when nothing is. */
   void setWatching(bool watching);
   void watcherLoop();

   /** Remembers the calling thread as the message thread when it is (checked the framework's way). */
   void noteMessageThread();

   std::atomic<bool> anyPending{false};
   std::atomic<juce::Thread::ThreadID> messageThread{nullptr};
   std::recursive_mutex receiversMutex; // a receiver may go while another one is being called, on the same thread
   std::vector<Receiver*> receivers;
   bool walking = false;

   mutable std::mutex paceLock;
   std::condition_variable paceChanged;
   int interval = 0;      // guarded by paceLock
   int quietPolls = 0;    // guarded by paceLock
   bool stopping = false; // guarded by paceLock
   std::atomic<int> messageThreadWakes{0};
   std::thread watcher; // last: starts once everything above is set up
};
