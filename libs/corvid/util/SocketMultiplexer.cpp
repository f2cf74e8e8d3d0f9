/*
 * Collects descriptors and the events wanted for them in one of two poll tables, waits on that
 * table and then swaps the two. Registering writes to the current table while readiness queries
 * read the other, so an answer always concerns the last wait. In each table, slots leads from a
 * descriptor number straight to its entry in fds, so neither side has to search.
 */
#include "corvid/util/SocketMultiplexer.h"

#include <cstdlib>
#include <ctime>

namespace corvid
{

SocketMultiplexer::~SocketMultiplexer()
{
   FreeState(_states[0]);
   FreeState(_states[1]);
}

void SocketMultiplexer::FreeState(State& s)
{
   free(s.fds);
   free(s.slots);
   s = State();
}

void SocketMultiplexer::ClearState(State& s)
{
   // Resets just the slots in use, so the cost follows the number of entries; numFds is still
   // needed here and is zeroed afterwards.
   for (uint32 i = 0; i < s.numFds; i++) s.slots[s.fds[i].fd] = -1;
   s.numFds = 0;
}

status_t SocketMultiplexer::Register(int fd, short events)
{
   if (fd < 0) return B_BAD_ARGUMENT;

   State& s = _states[_curState];
   const uint32 ufd = static_cast<uint32>(fd);
   if (ufd >= s.numSlots)
   {
      // Doubles until ufd is a valid index: descriptor 200 takes an empty table through 64 and 128
      // to 256.
      uint32 newNum = (s.numSlots > 0) ? s.numSlots : 64;
      while (newNum <= ufd) newNum *= 2;
      int32* newSlots = static_cast<int32*>(realloc(s.slots, newNum * sizeof(int32)));
      if (newSlots == nullptr) return B_OUT_OF_MEMORY;
      for (uint32 i = s.numSlots; i < newNum; i++) newSlots[i] = -1;
      s.slots = newSlots;
      s.numSlots = newNum;
   }

   int32 slot = s.slots[ufd];
   if (slot < 0)
   {
      if (s.numFds == s.fdsCapacity)
      {
         const uint32 newCap = (s.fdsCapacity > 0) ? (s.fdsCapacity * 2) : 16;
         struct pollfd* newFds = static_cast<struct pollfd*>(realloc(s.fds, newCap * sizeof(struct pollfd)));
         if (newFds == nullptr) return B_OUT_OF_MEMORY;
         s.fds = newFds;
         s.fdsCapacity = newCap;
      }
      slot = static_cast<int32>(s.numFds++);
      s.slots[ufd] = slot;
      s.fds[slot].fd = fd;
      s.fds[slot].events = 0;
   }
   // A descriptor registered twice keeps one entry with the events merged, such as POLLIN |
   // POLLOUT.
   s.fds[slot].events |= events;
   s.fds[slot].revents = 0;
   return B_NO_ERROR;
}

bool SocketMultiplexer::IsReady(int fd, short registeredBit, short resultBits) const
{
   const State& s = _states[_curState ^ 1]; // the state that was waited on last
   if ((fd < 0) || (static_cast<uint32>(fd) >= s.numSlots)) return false;
   const int32 slot = s.slots[fd];
   if (slot < 0) return false;
   const struct pollfd& p = s.fds[slot];
   // poll() reports errors and hang-ups unasked, so without the first test a descriptor watched
   // just for reading would count as writable on POLLERR.
   return ((p.events & registeredBit) != 0) && ((p.revents & resultBits) != 0);
}

int SocketMultiplexer::WaitForEvents(uint64 wakeTime)
{
   State& s = _states[_curState];

   uint64 remaining = CORVID_TIME_NEVER;
   if (wakeTime != CORVID_TIME_NEVER)
   {
      const uint64 now = GetRunTime64();
      // A deadline already past gives 0, a wait that does not block, where the unsigned
      // subtraction would wrap.
      remaining = (wakeTime > now) ? (wakeTime - now) : 0;
   }

   int ret = 0;
   if (s.numFds == 0)
      (void)Snooze64(remaining); // an interrupted sleep is not a failure
   else
   {
      struct timespec ts;
      struct timespec* pts = nullptr;
      if (remaining != CORVID_TIME_NEVER)
      {
         // Microseconds are split into seconds and nanoseconds: 2500000 gives 2 and 500000000.
         ts.tv_sec = static_cast<time_t>(remaining / 1000000);
         ts.tv_nsec = static_cast<long>((remaining % 1000000) * 1000);
         pts = &ts;
      }
      ret = ppoll(s.fds, s.numFds, pts, nullptr);
      if ((ret < 0) && (errno == EINTR)) ret = 0;
   }

   // The results stay readable in the state we just waited on; registrations for the next wait start afresh.
   _curState ^= 1;
   ClearState(_states[_curState]);
   return ret;
}

} // namespace corvid
