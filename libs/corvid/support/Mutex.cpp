/*
 * Defines the process-wide switch and lock pointer, both initialized before any dynamic
 * initializer runs.
 */
#include "corvid/support/Mutex.h"

namespace corvid
{

constinit std::atomic<bool> _corvidSingleThreadOnly{false};
constinit std::atomic<Mutex*> _corvidLock{nullptr};

} // namespace corvid
