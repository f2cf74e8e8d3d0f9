#include "corvid/util/LogCallback.h"

#include <cstdio>
#include <cstring>

namespace corvid
{

namespace
{

// The number of newlines that end the format, or -1 when it has one before them as well.
int FormatLineEnds(const char* format)
{
   const size_t length = strlen(format);
   size_t ends = 0;
   while ((ends < length) && (format[length - 1 - ends] == '\n')) ++ends;
   return (memchr(format, '\n', length - ends) != nullptr) ? -1 : static_cast<int>(ends);
}

} // namespace

LogLineCallback::LogLineCallback(bool argumentNewlinesInLine)
    : _argumentNewlinesInLine(argumentNewlinesInLine), _writeTo(_buffer)
{
   _buffer[0] = _buffer[sizeof(_buffer) - 1] = '\0';
}

void LogLineCallback::Log(const LogCallbackArgs& args)
{
   // Room up to, not including, the last byte, which always stays 0.
   const size_t room = static_cast<size_t>(&_buffer[sizeof(_buffer) - 1] - _writeTo);
   int wanted = -1;
   if (args.argList)
   {
      va_list copy;
      va_copy(copy, *args.argList);
      wanted = vsnprintf(_writeTo, room, args.text, copy);
      va_end(copy);
   }
   else
      wanted = snprintf(_writeTo, room, "%s", args.text); // no arguments: the text is already plain
   const size_t stored =
       (wanted < 0) ? 0 : ((static_cast<size_t>(wanted) < room) ? static_cast<size_t>(wanted) : room - 1);
   if (wanted < 0) *_writeTo = '\0';

   // Where lines may end: at every newline of the new text, or only at the format's own newlines (its last ones,
   // when the whole text fit) when the arguments' newlines stay inside the line.
   char* lineEndsFrom = _writeTo;
   const int formatLineEnds = (_argumentNewlinesInLine && args.argList) ? FormatLineEnds(args.text) : -1;
   if (formatLineEnds >= 0)
   {
      const bool whole = (wanted >= 0) && (static_cast<size_t>(wanted) == stored);
      const size_t ends = static_cast<size_t>(formatLineEnds);
      lineEndsFrom = _writeTo + ((whole && (ends <= stored)) ? (stored - ends) : stored);
   }

   LogCallbackArgs lineArgs = args;
   char* lineStart = _buffer;
   bool handedOn = false;
   for (char* p = lineEndsFrom; (p = strchr(p, '\n')) != nullptr; p = lineStart)
   {
      *p = '\0';
      lineArgs.text = lineStart;
      LogLine(lineArgs);
      lineStart = p + 1;
      handedOn = true;
   }

   if ((wanted >= 0) && (static_cast<size_t>(wanted) == stored))
   {
      if (handedOn)
      {
         const size_t rest = strlen(lineStart);
         memmove(_buffer, lineStart, rest + 1);
         _writeTo = _buffer + rest;
      }
      else
         _writeTo += stored;
   }
   else
   {
      // Cut short for lack of room (or unformattable): hand on what fit and start empty.
      lineArgs.text = lineStart;
      LogLine(lineArgs);
      _buffer[0] = '\0';
      _writeTo = _buffer;
   }

   _lastLog = args;
   _lastLog.argList = nullptr; // not valid beyond this call
}

void LogLineCallback::Flush()
{
   if (_writeTo == _buffer) return;
   LogCallbackArgs lineArgs = _lastLog;
   lineArgs.text = _buffer;
   LogLine(lineArgs);
   _buffer[0] = '\0';
   _writeTo = _buffer;
}

void DefaultConsoleLogger::Log(const LogCallbackArgs& args)
{
   if (args.logLevel > GetLogLevel()) return;
   if (args.argList)
   {
      va_list copy;
      va_copy(copy, *args.argList);
      vprintf(args.text, copy);
      va_end(copy);
   }
   else
      fputs(args.text, stdout);
   fflush(stdout);
}

void DefaultConsoleLogger::Flush()
{
   fflush(stdout);
}

} // namespace corvid
