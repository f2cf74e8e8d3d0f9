// POSIX signals passed to every registered handler, with the system handler installed for the union of the
// signals they want.
#ifndef CORVID_REFLECTOR_SIGNALMULTIPLEXER_H
#define CORVID_REFLECTOR_SIGNALMULTIPLEXER_H

#include <atomic>
#include <mutex>

#include "corvid/support/CorvidSupport.h"
#include "corvid/util/Queue.h"

namespace corvid
{

/** An object that wants to hear about some signals. */
class ISignalHandler
{
public:
   virtual ~ISignalHandler() = default;

   /** The n-th signal this handler wants, counting from 0; B_BAD_ARGUMENT past the last. By default SIGINT,
    *  SIGTERM and SIGHUP. Called in signal context, so it must not allocate or lock. */
   virtual status_t GetNthSignalNumber(uint32 n, int& signalNumber) const;

   /** Called in signal context, on whatever thread the system picks: no locks, no allocation. */
   virtual void SignalHandlerFunc(int signalNumber) = 0;
};

/** The one process-wide dispatcher. Handlers live in a fixed array that the signal handler reads without a lock
 *  while registrations change it, and RemoveHandler() returns only once no signal is being dispatched, so that a
 *  removed handler is never called afterwards. */
class SignalMultiplexer
{
public:
   /** How many handlers may be registered at once. */
   static constexpr uint32 MAX_HANDLERS = 32;

   SignalMultiplexer();
   ~SignalMultiplexer();

   SignalMultiplexer(const SignalMultiplexer&) = delete;
   SignalMultiplexer& operator=(const SignalMultiplexer&) = delete;

   /** The process-wide instance. */
   static SignalMultiplexer& GetSignalMultiplexer();

   /** Registers the handler and installs its signals. B_OUT_OF_MEMORY when the array is full; a signal that the
    *  system refuses leaves the list as before and returns the system's error. */
   status_t AddHandler(ISignalHandler* handler);

   /** B_DATA_NOT_FOUND when the handler is not registered. The last removal restores the default actions. */
   status_t RemoveHandler(ISignalHandler* handler);

   /** Counts the signal and passes it to every handler in registration order (what the installed handler does). */
   void CallSignalHandlers(int signalNumber);

   /** The signals installed with the system, ascending. */
   Queue<int> GetCurrentSignalSet() const;

   uint32 GetTotalSignalCount() const { return _totalSignalCount.load(); }

   /** Signals received with that number (0 to 31; 0 for any other number). */
   uint32 GetSignalCount(int signalNumber) const;

private:
   status_t UpdateSignalSets();
   status_t RegisterSignals();
   void UnregisterSignals();

   mutable std::recursive_mutex _lock; // usable whatever the library's thread mode
   std::atomic<ISignalHandler*> _handlers[MAX_HANDLERS];
   std::atomic<uint32> _numHandlers{0};
   std::atomic<uint32> _activeDispatches{0};
   Queue<int> _currentSignalSet;
   std::atomic<uint32> _totalSignalCount{0};
   std::atomic<uint32> _signalCounts[32];
};

/** The function installed with the system for every signal of the current set. */
void POSIXSignalHandlerCallbackFunc(int signalNumber);

} // namespace corvid

#endif
