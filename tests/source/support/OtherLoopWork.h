// Work of JUCE's message loop besides the plug-in's: a descriptor the loop always finds readable, standing in for the
// window's connection to its display (the loop calls it at every turn). Tests see from its notes in their event list
// whether the loop's other work ran between two of their own events.
#pragma once

#include <vector>

class OtherLoopWork
{
public:
   /** Message thread: registers with the loop; each call notes 'x' in events (once for a run of calls). */
   explicit OtherLoopWork(std::vector<char>& events);
   ~OtherLoopWork();

   OtherLoopWork(const OtherLoopWork&) = delete;
   OtherLoopWork& operator=(const OtherLoopWork&) = delete;

   /** Whether an 'x' lies between any two events that are not 'x' (either of the two marks, when given). */
   static bool RanBetweenAll(const std::vector<char>& events, const char* marks = nullptr);

private:
   int fds[2] = {-1, -1};
};
