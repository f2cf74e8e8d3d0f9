// Waiting for socket readiness or a deadline, built on poll() so that any descriptor number can be watched.
#ifndef CORVID_UTIL_SOCKETMULTIPLEXER_H
#define CORVID_UTIL_SOCKETMULTIPLEXER_H

#include <poll.h>

#include "corvid/support/CorvidSupport.h"
#include "corvid/util/TimeUtilityFunctions.h"

namespace corvid
{

/** Waits until a registered descriptor is ready or an absolute time is reached. Registrations go into
 *  the current state; WaitForEvents() waits on it and then makes the other state current (cleared), so
 *  the results of the last wait stay readable while the registrations for the next one are made.
 *  One multiplexer belongs to one waiting thread.
 */
class SocketMultiplexer
{
public:
   SocketMultiplexer() = default;
   ~SocketMultiplexer();

   SocketMultiplexer(const SocketMultiplexer&) = delete;
   SocketMultiplexer& operator=(const SocketMultiplexer&) = delete;

   /** Watch fd for readability (input, end of stream or error) in the next wait.
    *  B_BAD_ARGUMENT for a negative descriptor, B_OUT_OF_MEMORY when the tables cannot grow. */
   status_t RegisterForRead(int fd) { return Register(fd, POLLIN); }

   /** Watch fd for writability (room for output, or error) in the next wait. */
   status_t RegisterForWrite(int fd) { return Register(fd, POLLOUT); }

   /** Watch fd for exceptional conditions (out-of-band data) in the next wait. */
   status_t RegisterForException(int fd) { return Register(fd, POLLPRI); }

   /** Waits until a registered descriptor is ready or the run time reaches wakeTime (CORVID_TIME_NEVER:
    *  no limit). Returns the number of ready descriptors, 0 on time-out or interruption by a signal, -1 on
    *  any other failure (errno tells). With nothing registered it just sleeps until wakeTime. */
   int WaitForEvents(uint64 wakeTime = CORVID_TIME_NEVER);

   /** Whether the last wait reported fd readable / writable / exceptional. */
   bool IsReadyForRead(int fd) const { return IsReady(fd, POLLIN, READ_RESULT_BITS); }
   bool IsReadyForWrite(int fd) const { return IsReady(fd, POLLOUT, WRITE_RESULT_BITS); }
   bool HasException(int fd) const { return IsReady(fd, POLLPRI, POLLPRI); }

private:
   // What select() would report in its read and write sets, so hang-ups and errors wake the reader/writer.
   static constexpr short READ_RESULT_BITS = POLLIN | POLLRDNORM | POLLRDBAND | POLLHUP | POLLERR | POLLNVAL;
   static constexpr short WRITE_RESULT_BITS = POLLOUT | POLLWRNORM | POLLWRBAND | POLLERR | POLLNVAL;

   struct State
   {
      struct pollfd* fds = nullptr; // one entry per registered descriptor
      uint32 numFds = 0;
      uint32 fdsCapacity = 0;
      int32* slots = nullptr; // indexed by descriptor: its index in fds, or -1
      uint32 numSlots = 0;
   };

   status_t Register(int fd, short events);
   bool IsReady(int fd, short registeredBit, short resultBits) const;
   static void ClearState(State& s);
   static void FreeState(State& s);

   State _states[2];
   uint32 _curState = 0;
};

} // namespace corvid

#endif
