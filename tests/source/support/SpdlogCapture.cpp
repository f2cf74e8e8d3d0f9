#include "source/support/SpdlogCapture.h"

#include <mutex>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

class SpdlogCapture::Sink : public spdlog::sinks::base_sink<std::mutex>
{
public:
   std::vector<Line> copy()
   {
      std::lock_guard<std::mutex> guard(mutex_);
      return captured;
   }
   void clear()
   {
      std::lock_guard<std::mutex> guard(mutex_);
      captured.clear();
   }

protected:
   void sink_it_(const spdlog::details::log_msg& msg) override
   {
      captured.push_back({static_cast<PluginLog::Level>(static_cast<int>(msg.level)),
                          std::string(msg.payload.data(), msg.payload.size()),
                          msg.source.filename ? msg.source.filename : "", msg.source.line});
   }
   void flush_() override {}

private:
   std::vector<Line> captured;
};

namespace
{

// The default logger of the process while captures are used: it hands each line to the newest live capture, or,
// with none, to the logger it stands in for. It is set once, while the process has one thread (and again only
// should something else have replaced it), so that captures come and go under its lock while other threads log:
// replacing spdlog's default logger is not safe while another thread logs through it.
class CaptureHubSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
   void push(const std::shared_ptr<spdlog::sinks::sink>& capture)
   {
      std::lock_guard<std::mutex> guard(mutex_);
      captures.push_back(capture);
   }
   void remove(const std::shared_ptr<spdlog::sinks::sink>& capture)
   {
      std::lock_guard<std::mutex> guard(mutex_);
      for (auto it = captures.begin(); it != captures.end(); ++it)
         if (*it == capture)
         {
            captures.erase(it);
            break;
         }
   }
   void setFallback(const std::shared_ptr<spdlog::logger>& logger)
   {
      std::lock_guard<std::mutex> guard(mutex_);
      fallback = logger;
   }

protected:
   void sink_it_(const spdlog::details::log_msg& msg) override
   {
      if (!captures.empty())
         captures.back()->log(msg);
      else if (fallback && fallback->should_log(msg.level))
         for (const spdlog::sink_ptr& each : fallback->sinks())
            if (each->should_log(msg.level)) each->log(msg);
   }
   void flush_() override
   {
      if (fallback) fallback->flush();
   }

private:
   std::vector<std::shared_ptr<spdlog::sinks::sink>> captures;
   std::shared_ptr<spdlog::logger> fallback;
};

struct CaptureHub
{
   std::shared_ptr<CaptureHubSink> sink = std::make_shared<CaptureHubSink>();
   std::shared_ptr<spdlog::logger> logger;

   CaptureHub()
   {
      logger = std::make_shared<spdlog::logger>("capture", sink);
      logger->set_level(spdlog::level::trace);
   }
};

CaptureHub& hub()
{
   static CaptureHub made;
   return made;
}

std::mutex installMutex;

/** Makes the hub the default logger unless it is already. */
void installHub()
{
   std::lock_guard<std::mutex> guard(installMutex);
   CaptureHub& h = hub();
   const std::shared_ptr<spdlog::logger> current = spdlog::default_logger();
   if (current == h.logger) return;
   h.sink->setFallback(current);
   spdlog::set_default_logger(h.logger);
}

// Before main, while the process has one thread.
const bool installedAtStart = (installHub(), true);

} // namespace

SpdlogCapture::SpdlogCapture() : sink(std::make_shared<Sink>())
{
   (void)installedAtStart;
   installHub();
   hub().sink->push(sink);
}

SpdlogCapture::~SpdlogCapture()
{
   hub().sink->remove(sink);
}

std::vector<SpdlogCapture::Line> SpdlogCapture::lines() const
{
   return sink->copy();
}

int SpdlogCapture::count(PluginLog::Level level, const std::string& part) const
{
   int n = 0;
   for (const Line& line : lines())
      if (line.level == level && line.text.find(part) != std::string::npos) ++n;
   return n;
}

void SpdlogCapture::clear()
{
   sink->clear();
}
