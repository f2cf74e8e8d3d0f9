// What the process's threads are, from /proc/self/task: how many there are, and how many carry a name (the system
// keeps the first 15 characters of a thread's name).
#pragma once

#include <string>

/** The threads of the process now. */
int countProcessThreads();

/** The threads of the process now that carry the name. */
int countThreadsNamed(const std::string& name);

/** The names of the process's threads now, in a line. */
std::string describeProcessThreads();
