/*
 * Decides line by line whether a source may log, charging each line to that source's own budget.
 * Refused lines are only counted, under the lock; the next line granted takes the count, resets it
 * and reports it first. Counts still pending at destruction are reported then.
 */
#include "util/LogRate.h"

#include <chrono>
#include <cstring>
#include <utility>

namespace
{

std::uint64_t steadyMicros()
{
   return static_cast<std::uint64_t>(
       std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
           .count());
}

const char* linesText(std::uint64_t count)
{
   return count == 1 ? "line" : "lines";
}

} // namespace

LogRate::LogRate(Clock c) : clock(std::move(c)) {}

LogRate::~LogRate()
{
   for (const Source& s : sources)
      if (s.leftOut > 0)
         PluginLog::log(s.leftOutLevel, s.file, s.line, "LogRate", "{} log {} from here left out and not yet reported",
                        s.leftOut, linesText(s.leftOut));
}

void LogRate::setClock(Clock c)
{
   const std::lock_guard<std::mutex> guard(lock);
   clock = std::move(c);
}

LogRate::Source& LogRate::sourceAt(const char* file, int line)
{
   // Equal pointers settle it cheaply; strcmp catches the same path held at another address.
   for (Source& s : sources)
      if (s.line == line && (s.file == file || std::strcmp(s.file, file) == 0)) return s;
   return sources.emplace_back(Source{file, line, {}});
}

bool LogRate::allow(PluginLog::Level level, const char* file, int line)
{
   std::uint64_t leftOut = 0;
   PluginLog::Level leftOutLevel = level;
   {
      const std::lock_guard<std::mutex> guard(lock);
      // The clock runs under the lock, so it must not call back into this object.
      const std::uint64_t now = clock ? clock() : steadyMicros();
      Source& s = sourceAt(file, line);
      if (!s.budget.TakeLine(now, burst, linesPerSecond))
      {
         // The first line left out sets the level and later ones can only raise it: info, warn,
         // info are reported as 3 lines at warn.
         if (s.leftOut == 0 || level > s.leftOutLevel) s.leftOutLevel = level;
         s.leftOut++;
         numLeftOut++;
         return false;
      }
      if (s.leftOut > 0)
      {
         // Taken and zeroed under the lock, so that no two threads report the same lines; the
         // writing itself waits until the lock is released.
         leftOut = std::exchange(s.leftOut, 0);
         leftOutLevel = s.leftOutLevel;
         s.budget.Spend(now, linesPerSecond); // the line saying so counts too
      }
   }
   if (leftOut > 0)
      PluginLog::log(leftOutLevel, file, line, "LogRate",
                     "{} log {} like the next left out (a source writes at most {} lines at once, then {} a second)",
                     leftOut, linesText(leftOut), burst, linesPerSecond);
   return true;
}

std::uint64_t LogRate::getNumLinesLeftOut() const
{
   const std::lock_guard<std::mutex> guard(lock);
   return numLeftOut;
}
