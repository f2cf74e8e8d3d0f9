/*
 * Keeps the system's signal actions in step with the registered handlers and passes an arriving
 * signal on to them. Registration and removal run under the lock, edit the handler array and then
 * recompute the union of wanted signals, touching the system only when that union changed.
 * Dispatch runs in signal context, where taking the lock could deadlock, so it relies on atomics
 * alone: a count of running dispatches tells a removal when it may return.
 */
#include "corvid/reflector/SignalMultiplexer.h"

#include <csignal>
#include <cstring>
#include <thread>

#include "corvid/util/SysLog.h"

namespace corvid
{

status_t ISignalHandler::GetNthSignalNumber(uint32 n, int& signalNumber) const
{
   static const int defaults[] = {SIGINT, SIGTERM, SIGHUP};
   // The error past the last entry is what ends the callers' loops: with three defaults, n = 3
   // stops them.
   if (n >= CORVID_ARRAYITEMS(defaults)) return B_BAD_ARGUMENT;
   signalNumber = defaults[n];
   return B_NO_ERROR;
}

namespace
{

void RestoreDefaultAction(int signalNumber)
{
   struct sigaction sa;
   memset(&sa, 0, sizeof(sa));
   sa.sa_handler = SIG_DFL;
   sigemptyset(&sa.sa_mask);
   (void)sigaction(signalNumber, &sa, nullptr);
}

} // namespace

SignalMultiplexer::SignalMultiplexer()
{
   for (auto& h : _handlers) h.store(nullptr);
   for (auto& c : _signalCounts) c.store(0);
}

SignalMultiplexer::~SignalMultiplexer()
{
   UnregisterSignals();
}

SignalMultiplexer& SignalMultiplexer::GetSignalMultiplexer()
{
   static SignalMultiplexer signalMultiplexer;
   return signalMultiplexer;
}

status_t SignalMultiplexer::AddHandler(ISignalHandler* handler)
{
   std::lock_guard<std::recursive_mutex> lg(_lock);
   const uint32 n = _numHandlers.load();
   if (n >= MAX_HANDLERS) return B_OUT_OF_MEMORY;

   // The pointer goes in before the count rises, so a dispatch that sees the larger count also
   // finds the handler. The undo below runs in the opposite order for the same reason.
   _handlers[n].store(handler, std::memory_order_release);
   _numHandlers.store(n + 1, std::memory_order_release);
   const status_t ret = UpdateSignalSets();
   if (ret.IsError())
   {
      _numHandlers.store(n, std::memory_order_release);
      _handlers[n].store(nullptr, std::memory_order_release);
   }
   return ret;
}

status_t SignalMultiplexer::RemoveHandler(ISignalHandler* handler)
{
   std::lock_guard<std::recursive_mutex> lg(_lock);
   const uint32 n = _numHandlers.load();
   uint32 idx = 0;
   while ((idx < n) && (_handlers[idx].load() != handler)) idx++;
   if (idx == n) return B_DATA_NOT_FOUND;

   // Closing the gap keeps registration order: removing A from A, B, C gives B, C, C, then the
   // count drops to 2 and the spare last slot is cleared.
   for (uint32 i = idx; i + 1 < n; i++) _handlers[i].store(_handlers[i + 1].load(), std::memory_order_release);
   _numHandlers.store(n - 1, std::memory_order_release);
   _handlers[n - 1].store(nullptr, std::memory_order_release);

   // A dispatch that began before the removal may still hold the handler: let it finish first.
   while (_activeDispatches.load(std::memory_order_acquire) > 0) std::this_thread::yield();

   return UpdateSignalSets();
}

void SignalMultiplexer::CallSignalHandlers(int signalNumber)
{
   // Raised before any handler pointer is read, so that RemoveHandler() waits for this dispatch as
   // long as it may still use one.
   _activeDispatches.fetch_add(1, std::memory_order_acq_rel);
   _totalSignalCount.fetch_add(1, std::memory_order_relaxed);
   if ((signalNumber >= 0) && (signalNumber < 32)) _signalCounts[signalNumber].fetch_add(1, std::memory_order_relaxed);

   const uint32 n = _numHandlers.load(std::memory_order_acquire);
   for (uint32 i = 0; (i < n) && (i < MAX_HANDLERS); i++)
   {
      // A removal can clear a slot after the count was read above, hence the null test.
      if (ISignalHandler* h = _handlers[i].load(std::memory_order_acquire)) h->SignalHandlerFunc(signalNumber);
   }
   _activeDispatches.fetch_sub(1, std::memory_order_acq_rel);
}

Queue<int> SignalMultiplexer::GetCurrentSignalSet() const
{
   std::lock_guard<std::recursive_mutex> lg(_lock);
   return _currentSignalSet;
}

uint32 SignalMultiplexer::GetSignalCount(int signalNumber) const
{
   return ((signalNumber >= 0) && (signalNumber < 32)) ? _signalCounts[signalNumber].load() : 0;
}

status_t SignalMultiplexer::UpdateSignalSets()
{
   Queue<int> newSet;
   const uint32 n = _numHandlers.load();
   for (uint32 i = 0; i < n; i++)
   {
      const ISignalHandler* h = _handlers[i].load();
      int sig = 0;
      for (uint32 j = 0; (h) && (h->GetNthSignalNumber(j, sig).IsOK()); j++)
      {
         if ((!newSet.Contains(sig)) && (newSet.AddTail(sig).IsError())) return B_OUT_OF_MEMORY;
      }
   }
   // Sorting makes the comparison independent of registration order: 15, 2 and 2, 15 both become
   // 2, 15, and nothing is reinstalled.
   newSet.Sort();
   if (newSet == _currentSignalSet) return B_NO_ERROR;

   // Must come before the swap, because it restores the signals listed in _currentSignalSet, which
   // still holds the old set here.
   UnregisterSignals();
   _currentSignalSet.SwapContents(newSet);
   return RegisterSignals();
}

status_t SignalMultiplexer::RegisterSignals()
{
   for (uint32 i = 0; i < _currentSignalSet.GetNumItems(); i++)
   {
      struct sigaction sa;
      memset(&sa, 0, sizeof(sa));
      sa.sa_handler = POSIXSignalHandlerCallbackFunc;
      sigemptyset(&sa.sa_mask);
      if (sigaction(_currentSignalSet[i], &sa, nullptr) != 0)
      {
         const status_t err = B_ERRNO;
         LogTime(LOG_LEVEL_WARNINGS, "Could not install signal handler for signal #%i [%s]\n", _currentSignalSet[i],
                 err());
         UnregisterSignals();
         return err;
      }
   }
   return B_NO_ERROR;
}

void SignalMultiplexer::UnregisterSignals()
{
   for (uint32 i = 0; i < _currentSignalSet.GetNumItems(); i++) RestoreDefaultAction(_currentSignalSet[i]);
}

void POSIXSignalHandlerCallbackFunc(int signalNumber)
{
   const int savedErrno = errno; // the interrupted code may be about to look at it
   SignalMultiplexer::GetSignalMultiplexer().CallSignalHandlers(signalNumber);
   errno = savedErrno;
}

} // namespace corvid
