// Hears the login manager's announcements that the computer is about to sleep or has woken up, over the system
// message bus.
#ifndef CORVID_SYSTEM_SLEEPWAKEMONITOR_H
#define CORVID_SYSTEM_SLEEPWAKEMONITOR_H

#include "corvid/support/CorvidSupport.h"

// The bus library's handles, declared here so that its header stays out of ours.
struct sd_bus;
struct sd_bus_slot;

namespace corvid
{

/** Driven by its owner's poll loop: wait on GetFileDescriptor() for GetPollEvents() until GetTimeoutMillis(),
 *  then call Process(). Not thread-safe: one thread uses one monitor. */
class SleepWakeMonitor
{
public:
   /** Called from Process() with true before the computer sleeps and false after it wakes. */
   using Callback = void (*)(void* cookie, bool isGoingToSleep);

   SleepWakeMonitor(Callback callback, void* cookie) : _callback(callback), _cookie(cookie) {}
   ~SleepWakeMonitor() { Close(); }

   SleepWakeMonitor(const SleepWakeMonitor&) = delete;
   SleepWakeMonitor& operator=(const SleepWakeMonitor&) = delete;

   /** Connects to the system bus and subscribes to the announcements. B_UNIMPLEMENTED when the library was built
    *  without bus support; the bus's error otherwise. */
   status_t Open();

   /** Whether the last Open() failed because there is no system bus to hear: none built in, no socket at the bus's
    *  address, or nobody listening on it. A bus that is there and refuses is another failure. */
   bool FoundNoBus() const { return _foundNoBus; }

   void Close();

   bool IsOpen() const { return _bus != nullptr; }

   /** The descriptor to wait on, or -1 while closed. */
   int GetFileDescriptor() const;

   /** The poll() events to wait for. */
   short GetPollEvents() const;

   /** How long poll() may wait before Process() must run anyway: -1 for no limit. */
   int GetTimeoutMillis() const;

   /** Handles whatever has arrived, calling the callback for each announcement. An error means the connection was
    *  lost (or the subscription refused); the monitor is then closed. */
   status_t Process();

private:
   Callback _callback;
   void* _cookie;
   ::sd_bus* _bus = nullptr;
   ::sd_bus_slot* _slot = nullptr;
   status_t _matchError;
   bool _foundNoBus = false;
};

} // namespace corvid

#endif
