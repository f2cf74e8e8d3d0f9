/*
 * Gathers what went wrong with one packet and joins it into a single log line. The counting Note
 * methods add up every call but format text only for the first, so a packet with many bad elements
 * costs one formatted string of each kind. The log level doubles as the sign that anything was
 * noted, and without it ToString gives an empty string and Log writes nothing.
 */
#include "qorvcommon/osc/OSCPacketProblems.h"

#include <cstdarg>
#include <cstdio>

#include "corvid/util/SysLog.h"
#include "qorvcommon/osc/OSCClientKey.h"
#include "qorvcommon/util/FormattedText.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
/** The formatted text, without a trailing newline, cut to 255 bytes. */
String FormatProblem(const char* format, va_list args)
{
   char text[256];
   const int n = vsnprintf(text, sizeof(text), format, args);
   if (n < 0) return String();
   // vsnprintf returns the length the full text would have had, which can exceed the buffer: 300
   // becomes 255 here, the bytes really written before the NUL.
   uint32 length = (static_cast<size_t>(n) < sizeof(text)) ? static_cast<uint32>(n) : sizeof(text) - 1;
   while ((length > 0) && (text[length - 1] == '\n')) length--;
   return String(text, length);
}

const char* Plural(uint32 count)
{
   return (count == 1) ? "" : "s";
}
} // namespace

void OSCPacketProblems::NoteBadElement(int logLevel, const char* format, ...)
{
   // Smaller numbers are graver and 0 means none yet, so 0 has to be tested apart or it would win
   // every comparison.
   if ((_logLevel == 0) || (logLevel < _logLevel)) _logLevel = logLevel;
   // Tests the count from before this call, so only the first one goes on to format its text.
   if (_numBadElements++ > 0) return;
   va_list args;
   va_start(args, format);
   _firstBadElement = FormatProblem(format, args);
   va_end(args);
}

void OSCPacketProblems::NoteRefused(const char* format, ...)
{
   _logLevel = LOG_LEVEL_ERRORS;
   if (_numRefused++ > 0) return;
   va_list args;
   va_start(args, format);
   _firstRefusal = FormatProblem(format, args);
   va_end(args);
}

void OSCPacketProblems::NoteDroppedForRoom()
{
   _logLevel = LOG_LEVEL_ERRORS;
   _numDroppedForRoom++;
}

void OSCPacketProblems::NoteOverMatchWork(const char* address, const String& limit)
{
   _logLevel = LOG_LEVEL_ERRORS;
   // Keeps the first address and limit; the address is cut to 80 characters to keep the log line
   // short.
   if (_overMatchWork) return;
   _overMatchWork = true;
   _overAddress = String(address).Substring(0, 80);
   _overLimit = limit;
}

String OSCPacketProblems::ToString(const OSCClientKey& sender, uint32 packetSize, bool dueLater) const
{
   if (!HasAny()) return String();
   String line;
   line += FormattedText("OSC packet of %u bytes from ", packetSize);
   line += sender.ToString();
   line += (dueLater) ? ", its bundles due later:" : ":";
   // The first part follows the colon after a space; each part written switches this to "; " for
   // the next one.
   const char* separator = " ";
   if (_numBadElements > 0)
   {
      line += FormattedText("%s%u bad element%s, the first: ", separator, _numBadElements, Plural(_numBadElements));
      line += _firstBadElement;
      separator = "; ";
   }
   if (_numRefused > 0)
   {
      line += FormattedText("%s%u bundle%s due later not queued: ", separator, _numRefused, Plural(_numRefused));
      line += _firstRefusal;
      separator = "; ";
   }
   if (_numDroppedForRoom > 0)
   {
      line += FormattedText("%s%u bundle%s due later dropped to make room for bundles due before them", separator,
                            _numDroppedForRoom, Plural(_numDroppedForRoom));
      separator = "; ";
   }
   if (_overMatchWork)
   {
      line += FormattedText("%sdropped: matching its addresses takes more than %s (message \"", separator,
                            _overLimit.Cstr());
      line += _overAddress;
      line += "\" and the rest of the packet not run)";
   }
   return line;
}

void OSCPacketProblems::Log(const OSCClientKey& sender, uint32 packetSize, bool dueLater) const
{
   // The line goes in as an argument, not as the format, so a '%' in text taken from the packet is
   // printed as it is.
   if (HasAny()) LogTime(_logLevel, "%s\n", ToString(sender, packetSize, dueLater).Cstr());
}

} // namespace qorvcommon
