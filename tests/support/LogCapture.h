// Collects the formatted text of every log event (preambles go only to the file and the console, not here).
#ifndef TESTS_SUPPORT_LOGCAPTURE_H
#define TESTS_SUPPORT_LOGCAPTURE_H

#include <cstdio>
#include <string>
#include <vector>

#include "corvid/util/SysLog.h"

class LogCapture : public corvid::LogCallback
{
public:
   LogCapture() { (void)corvid::PutLogCallback(corvid::LogCallbackRef(this, false)); }
   ~LogCapture() override { (void)corvid::RemoveLogCallback(corvid::LogCallbackRef(this, false)); }

   void Log(const corvid::LogCallbackArgs& args) override
   {
      char buf[4096];
      vsnprintf(buf, sizeof(buf), args.text, *args.argList);
      text += buf;
      events.push_back({args.logLevel, buf});
   }
   void Flush() override {}

   bool Contains(const std::string& part) const { return text.find(part) != std::string::npos; }

   struct Event
   {
      int level;
      std::string text;
   };
   std::string text;
   std::vector<Event> events;
};

#endif
