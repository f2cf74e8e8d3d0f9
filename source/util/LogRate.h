// The rate of the plug-in's own lines that outside input can cause again and again (a value the system reports
// that no parameter can hold, an automation entry that does not read, a link that comes and goes, a host value that
// is no number): each source, one place in the code, writes a burst of lines at once and then a few a second, the
// library's rate of one sender's lines (corvid::LogLineBudget at PEER_LOG_BURST and PEER_LOG_LINES_PER_SECOND). The
// first line of a source always goes out at once. What a source leaves out is counted, and its next line that goes
// out is preceded by one saying how many (at the gravest level among them; it counts against the rate too); what is
// left out and not yet said when the rate goes is said then. Sources are places in the code, so they are few: no
// rate for all of them together is needed. Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "corvid/util/LogLineBudget.h"
#include "corvid/util/PeerLogLimiter.h"
#include "util/PluginLog.h"

class LogRate
{
public:
   /** Microseconds, rising. */
   using Clock = std::function<std::uint64_t()>;

   static constexpr std::uint32_t burst = corvid::PEER_LOG_BURST;
   static constexpr std::uint32_t linesPerSecond = corvid::PEER_LOG_LINES_PER_SECOND;

   /** Reads the clock (null: the steady clock). */
   explicit LogRate(Clock clock = {});
   /** Says what each source left out and has not said yet, in one line each. */
   ~LogRate();

   LogRate(const LogRate&) = delete;
   LogRate& operator=(const LogRate&) = delete;

   /** Replaces the clock (null: the steady clock). */
   void setClock(Clock clock);

   /** Whether the next line of the source at file and line may be written now. When it may and lines of the source
    *  were left out before it, the line saying so is written first. */
   bool allow(PluginLog::Level level, const char* file, int line);

   /** Lines left out since the rate was made. */
   std::uint64_t getNumLinesLeftOut() const;

private:
   struct Source
   {
      const char* file;
      int line;
      corvid::LogLineBudget budget;
      std::uint64_t leftOut = 0;
      PluginLog::Level leftOutLevel = PluginLog::Level::trace; // the gravest among them
   };

   Source& sourceAt(const char* file, int line);

   mutable std::mutex lock;
   Clock clock;
   std::vector<Source> sources;
   std::uint64_t numLeftOut = 0;
};

/** Writes the line when the rate lets its source (this place in the code) write one now. */
#define TESSERIX_LOG_RATED(rate, level, ...)                                                                           \
   do {                                                                                                                \
      if ((rate).allow((level), __FILE__, __LINE__))                                                                   \
         PluginLog::log((level), __FILE__, __LINE__, __func__, __VA_ARGS__);                                           \
   } while (false)

#define TESSERIX_LOG_RATED_INFO(rate, ...) TESSERIX_LOG_RATED(rate, PluginLog::Level::info, __VA_ARGS__)
#define TESSERIX_LOG_RATED_WARN(rate, ...) TESSERIX_LOG_RATED(rate, PluginLog::Level::warn, __VA_ARGS__)
#define TESSERIX_LOG_RATED_ERROR(rate, ...) TESSERIX_LOG_RATED(rate, PluginLog::Level::error, __VA_ARGS__)
