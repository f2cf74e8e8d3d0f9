/*
 * Tells the owner's callback when the system is about to sleep and when it has woken, from a
 * signal on the system bus. The owner waits on the descriptor, events and time-out given here and
 * then calls Process(), which runs the handlers that Open() registered. A subscription refused
 * after Open() has returned travels through _matchError to Process(), which closes the monitor.
 * Built without the bus library, the same methods act as a monitor that is never open.
 */
#include "corvid/system/SleepWakeMonitor.h"

#include <cerrno>
#include <climits>
#include <poll.h>
#include <time.h>

#ifdef CORVID_HAVE_LIBSYSTEMD
#include <systemd/sd-bus.h>
#endif

namespace corvid
{

#ifdef CORVID_HAVE_LIBSYSTEMD

namespace
{

// A negative errno-style result as a status with the system's text.
status_t StatusFromResult(int r)
{
   errno = -r;
   return B_ERRNO;
}

} // namespace

status_t SleepWakeMonitor::Open()
{
   Close();

   sd_bus* bus = nullptr;
   int r = sd_bus_open_system(&bus);
   // No socket, or nobody listening on it: this sets a system without a bus apart from other
   // failures.
   _foundNoBus = (r == -ENOENT) || (r == -ECONNREFUSED);
   if (r < 0) return StatusFromResult(r);

   // Asynchronous, so that a slow bus never holds up the owner's loop; the reply arrives through Process().
   const sd_bus_message_handler_t onSignal = [](sd_bus_message* m, void* userdata, sd_bus_error*) -> int
   {
      SleepWakeMonitor* self = static_cast<SleepWakeMonitor*>(userdata);
      int goingToSleep = 0;
      // True comes before the sleep, false after waking. A message without a readable boolean
      // makes no call.
      if (sd_bus_message_read(m, "b", &goingToSleep) > 0) self->_callback(self->_cookie, goingToSleep != 0);
      return 0;
   };
   const sd_bus_message_handler_t onInstalled = [](sd_bus_message* m, void* userdata, sd_bus_error*) -> int
   {
      const sd_bus_error* e = sd_bus_message_get_error(m);
      if ((e) && (sd_bus_error_is_set(e)))
         static_cast<SleepWakeMonitor*>(userdata)->_matchError = StatusFromResult(-sd_bus_error_get_errno(e));
      return 0;
   };

   _matchError = B_NO_ERROR;
   r = sd_bus_match_signal_async(bus, &_slot, "org.freedesktop.login1", "/org/freedesktop/login1",
                                 "org.freedesktop.login1.Manager", "PrepareForSleep", onSignal, onInstalled, this);
   if (r < 0)
   {
      (void)sd_bus_flush_close_unref(bus);
      return StatusFromResult(r);
   }
   // Set only once the subscription is on its way, so a failed Open() leaves the monitor closed.
   _bus = bus;
   return B_NO_ERROR;
}

void SleepWakeMonitor::Close()
{
   // Both calls return null, so closing twice does nothing the second time.
   if (_slot) _slot = sd_bus_slot_unref(_slot);
   if (_bus) _bus = sd_bus_close_unref(_bus);
}

int SleepWakeMonitor::GetFileDescriptor() const
{
   return _bus ? sd_bus_get_fd(_bus) : -1;
}

short SleepWakeMonitor::GetPollEvents() const
{
   const int events = _bus ? sd_bus_get_events(_bus) : 0;
   return (events > 0) ? static_cast<short>(events) : 0;
}

int SleepWakeMonitor::GetTimeoutMillis() const
{
   uint64_t until = UINT64_MAX;
   if ((_bus == nullptr) || (sd_bus_get_timeout(_bus, &until) < 0) || (until == UINT64_MAX)) return -1;

   struct timespec ts;
   (void)clock_gettime(CLOCK_MONOTONIC, &ts);
   const uint64 now = (static_cast<uint64>(ts.tv_sec) * 1000000) + (static_cast<uint64>(ts.tv_nsec) / 1000);
   if (until <= now) return 0;
   // Rounded up: 1500 microseconds left give 2 ms. Rounding down would wake the owner before the
   // deadline, with nothing to do yet.
   const uint64 millis = (until - now + 999) / 1000;
   return (millis > INT_MAX) ? INT_MAX : static_cast<int>(millis);
}

status_t SleepWakeMonitor::Process()
{
   if (_bus == nullptr) return B_BAD_OBJECT;
   while (true)
   {
      const int r = sd_bus_process(_bus, nullptr);
      // Read after each step, since the reply handler may have set it during that step; it takes
      // precedence over the step's own result.
      status_t ret = _matchError;
      if ((ret.IsOK()) && (r < 0)) ret = StatusFromResult(r);
      if (ret.IsError())
      {
         Close();
         return ret;
      }
      if (r == 0) return B_NO_ERROR;
   }
}

#else // built without the system bus library: no power events

status_t SleepWakeMonitor::Open()
{
   _foundNoBus = true;
   return B_UNIMPLEMENTED;
}

void SleepWakeMonitor::Close() {}

int SleepWakeMonitor::GetFileDescriptor() const
{
   return -1;
}

short SleepWakeMonitor::GetPollEvents() const
{
   return 0;
}

int SleepWakeMonitor::GetTimeoutMillis() const
{
   return -1;
}

status_t SleepWakeMonitor::Process()
{
   return B_BAD_OBJECT;
}

#endif

} // namespace corvid
