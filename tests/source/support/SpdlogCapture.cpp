#include "source/support/SpdlogCapture.h"

#include <algorithm>
#include <mutex>

// One capture's lines.
class SpdlogCapture::Sink
{
public:
   void add(Line line)
   {
      const std::lock_guard<std::mutex> guard(lock);
      captured.push_back(std::move(line));
   }
   std::vector<Line> copy()
   {
      const std::lock_guard<std::mutex> guard(lock);
      return captured;
   }
   void clear()
   {
      const std::lock_guard<std::mutex> guard(lock);
      captured.clear();
   }

private:
   std::mutex lock;
   std::vector<Line> captured;
};

namespace
{

// The plug-in log's tap while captures are used: it hands each line to the newest live capture; with none, the line
// goes on to the plug-in's logger. Captures come and go under its lock while other threads log.
struct CaptureHub
{
   std::mutex lock;
   std::vector<std::shared_ptr<SpdlogCapture::Sink>> captures;
};

CaptureHub& hub()
{
   static CaptureHub made;
   return made;
}

bool tapLine(PluginLog::Level level, const char* file, int line, fmt::string_view text)
{
   std::shared_ptr<SpdlogCapture::Sink> newest;
   {
      const std::lock_guard<std::mutex> guard(hub().lock);
      if (hub().captures.empty()) return false;
      newest = hub().captures.back();
   }
   newest->add({level, std::string(text.data(), text.size()), file != nullptr ? file : "", line});
   return true;
}

} // namespace

SpdlogCapture::SpdlogCapture() : sink(std::make_shared<Sink>())
{
   PluginLog::setTap(&tapLine);
   const std::lock_guard<std::mutex> guard(hub().lock);
   hub().captures.push_back(sink);
}

SpdlogCapture::~SpdlogCapture()
{
   const std::lock_guard<std::mutex> guard(hub().lock);
   auto& captures = hub().captures;
   captures.erase(std::remove(captures.begin(), captures.end(), sink), captures.end());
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
