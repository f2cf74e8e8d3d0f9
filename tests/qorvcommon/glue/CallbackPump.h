// Runs a socket callback mechanism's dispatches on the test's own thread, for a while or until a condition holds.
#ifndef TESTS_QORVCOMMON_GLUE_CALLBACKPUMP_H
#define TESTS_QORVCOMMON_GLUE_CALLBACKPUMP_H

#include <poll.h>

#include <chrono>
#include <functional>

#include "corvid/system/SocketCallbackMechanism.h"

namespace glue_test
{

/** Dispatches the owner's callbacks until cond holds or timeoutMs passed; returns cond's last answer. */
inline bool PumpUntil(corvid::SocketCallbackMechanism& mechanism, const std::function<bool()>& cond, int timeoutMs)
{
   const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
   while (!cond())
   {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      pollfd p = {mechanism.GetDispatchSocket().GetFileDescriptor(), POLLIN, 0};
      if (poll(&p, 1, 20) > 0) mechanism.DispatchCallbacks();
   }
   return true;
}

/** Dispatches for the whole period. */
inline void PumpFor(corvid::SocketCallbackMechanism& mechanism, int ms)
{
   (void)PumpUntil(
       mechanism, [] { return false; }, ms);
}

} // namespace glue_test

#endif
