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

SpdlogCapture::SpdlogCapture() : sink(std::make_shared<Sink>()), previous(spdlog::default_logger())
{
   auto logger = std::make_shared<spdlog::logger>("capture", sink);
   logger->set_level(spdlog::level::trace);
   spdlog::set_default_logger(logger);
}

SpdlogCapture::~SpdlogCapture()
{
   spdlog::set_default_logger(previous);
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
