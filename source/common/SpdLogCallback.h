// Forwards the libraries' log lines into the plug-in's default spdlog logger.
#pragma once

#include "corvid/util/LogCallback.h"

class SpdLogCallback : public corvid::LogLineCallback
{
public:
   /** A newline that a library line's arguments bring (a peer's name or address) stays inside the line, escaped. */
   SpdLogCallback() : corvid::LogLineCallback(true) {}

   /** One library line: debug and trace lines are dropped, the rest keep their text and source location. */
   void LogLine(const corvid::LogCallbackArgs& args) override;
};
