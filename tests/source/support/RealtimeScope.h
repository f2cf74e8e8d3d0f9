// Watches the calling thread for what real-time code must never do: from construction to destruction, every system
// call it makes (the kernel's syscall user dispatch turns each into a signal, and the call is then made for it) and
// every allocation (through the sanitizer's allocation hooks) is counted. A blocking lock shows as a system call.
#pragma once

#include <string>

class RealtimeScope
{
public:
   /** Whether system calls can be watched here (Linux on x86-64 with syscall user dispatch). */
   static bool canWatchSystemCalls();
   /** Whether allocations can be watched here (a sanitizer build). */
   static bool canWatchAllocations();

   RealtimeScope();
   ~RealtimeScope();
   RealtimeScope(const RealtimeScope&) = delete;
   RealtimeScope& operator=(const RealtimeScope&) = delete;

   /** Stops watching and leaves the counts as they are. */
   void stop();

   int systemCalls() const { return calls; }
   int allocations() const { return allocated; }
   /** The number of the first system call seen, or -1. */
   long firstSystemCall() const { return firstCall; }
   /** "N system calls (the first: number M), K allocations". */
   std::string describe() const;

private:
   bool watching = false;
   int calls = 0;
   int allocated = 0;
   long firstCall = -1;
};
