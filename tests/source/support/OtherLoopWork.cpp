/*
 * Puts one byte in a pipe and never reads it, so the read end stays readable and the loop keeps
 * calling back.
 */
#include "source/support/OtherLoopWork.h"

#include <unistd.h>

#include <cstring>

#include <juce_events/juce_events.h>

OtherLoopWork::OtherLoopWork(std::vector<char>& events)
{
   if ((pipe(fds) != 0) || (write(fds[1], "x", 1) != 1)) return;
   juce::LinuxEventLoop::registerFdCallback(fds[0],
                                            [&events](int)
                                            {
                                               if (events.empty() || (events.back() != 'x')) events.push_back('x');
                                            });
}

OtherLoopWork::~OtherLoopWork()
{
   // Still -1 when no pipe was made, so there is nothing to undo.
   if (fds[0] < 0) return;
   juce::LinuxEventLoop::unregisterFdCallback(fds[0]);
   close(fds[0]);
   close(fds[1]);
}

bool OtherLoopWork::RanBetweenAll(const std::vector<char>& events, const char* marks)
{
   // Starting at 'x' lets the first event pass: "axb" gives true, "abx" false. With marks "ab",
   // "acb" is false because c is skipped.
   char last = 'x';
   for (const char e : events)
   {
      if ((e != 'x') && (marks != nullptr) && (std::strchr(marks, e) == nullptr)) continue;
      if ((e != 'x') && (last != 'x')) return false;
      last = e;
   }
   return true;
}
