/*
 * Flushes one logger from a background thread that sleeps on a condition variable, so that
 * destruction can cut the wait short.
 */
#include "common/LogFlusher.h"

#include <utility>

#include <juce_core/juce_core.h>
#include <spdlog/logger.h>

LogFlusher::LogFlusher(std::shared_ptr<spdlog::logger> flushed, std::chrono::milliseconds every)
    : logger(std::move(flushed)), interval(every), thread([this] { run(); })
{
}

LogFlusher::~LogFlusher()
{
   {
      const std::lock_guard<std::mutex> guard(lock);
      stopping = true;
   }
   wake.notify_all();
   thread.join();
}

void LogFlusher::run()
{
   juce::Thread::setCurrentThreadName("Log flusher");
   std::unique_lock<std::mutex> guard(lock);
   while (!stopping)
   {
      wake.wait_for(guard, interval, [this] { return stopping; });
      // Unlocked while flushing, so a slow write does not keep the destructor from setting
      // stopping.
      guard.unlock();
      if (logger) logger->flush();
      guard.lock();
   }
}
