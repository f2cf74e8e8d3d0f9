// Writes out what a logger holds once a second on a thread of its own, from construction until destruction (the
// plug-in's own flusher: spdlog's periodic one belongs to its process-wide registry).
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace spdlog
{
class logger;
}

class LogFlusher
{
public:
   LogFlusher(std::shared_ptr<spdlog::logger> logger, std::chrono::milliseconds interval);
   /** Stops the thread and waits for it; the logger is flushed one last time. */
   ~LogFlusher();

   LogFlusher(const LogFlusher&) = delete;
   LogFlusher& operator=(const LogFlusher&) = delete;

private:
   void run();

   const std::shared_ptr<spdlog::logger> logger;
   const std::chrono::milliseconds interval;
   std::mutex lock;
   std::condition_variable wake;
   bool stopping = false; // guarded by lock
   std::thread thread;    // last: starts once everything above is set up
};
