// Collects what the plug-in's code logs while the capture lives, in place of the plug-in's logger (the newest live
// capture takes each line). Captures come and go safely while other threads log.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "util/PluginLog.h"

class SpdlogCapture
{
public:
   struct Line
   {
      PluginLog::Level level;
      std::string text;
      std::string file;
      int line;
   };

   SpdlogCapture();
   ~SpdlogCapture();
   SpdlogCapture(const SpdlogCapture&) = delete;
   SpdlogCapture& operator=(const SpdlogCapture&) = delete;

   std::vector<Line> lines() const;

   /** Lines at the level that contain the text. */
   int count(PluginLog::Level level, const std::string& part) const;

   void clear();

   class Sink;

private:
   std::shared_ptr<Sink> sink;
};
