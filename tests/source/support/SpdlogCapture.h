// Collects what the plug-in's code logs through spdlog's default logger while the capture lives.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

class SpdlogCapture
{
public:
   struct Line
   {
      spdlog::level::level_enum level;
      std::string text;
   };

   SpdlogCapture();
   ~SpdlogCapture();
   SpdlogCapture(const SpdlogCapture&) = delete;
   SpdlogCapture& operator=(const SpdlogCapture&) = delete;

   std::vector<Line> lines() const;

   /** Lines at the level that contain the text. */
   int count(spdlog::level::level_enum level, const std::string& part) const;

   void clear();

private:
   class Sink;
   std::shared_ptr<Sink> sink;
   std::shared_ptr<spdlog::logger> previous;
};
