/*
 * Defines the key strings of the status table and two helpers that turn levels and arguments into
 * text. The rules compare the key they are given with these objects and also look up other values
 * by them, so a changed spelling here changes which reported values are recognised.
 */
#include "qorvcommon/status/StatusKeys.h"

#include "corvid/util/SysLog.h"

using namespace corvid;

namespace qorvcommon
{

// The extern declarations in the header give these const objects external linkage. They are
// constructed at start-up, so static objects of other source files cannot count on them during
// their own construction.
const String STATUS_KEY_SYSTEMNAME("systemname");
const String STATUS_KEY_MODULENAME("modulename");
const String STATUS_KEY_PORTKEY("portkey");
const String STATUS_KEY_SERIALNUMBER("serialnumber");
const String STATUS_KEY_MODULETYPE("moduletype");
const String STATUS_KEY_TEMPERATURE("temperature");
const String STATUS_KEY_VOLTAGE("voltage");
const String STATUS_KEY_CROSSPOINTS("xps");
const String STATUS_KEY_CPU("cpu");
const String STATUS_KEY_RAM("ram");
const String STATUS_KEY_PROCESSES("processes");
const String STATUS_KEY_REGISTRATIONS("reg");
const String STATUS_KEY_FANSTALLED("fanstalled");
const String STATUS_KEY_UPTIME("uptime");
const String STATUS_KEY_HBDIFF("hbdiff");
const String STATUS_KEY_FWVERSION("fw_version");
const String STATUS_KEY_FPGAVERSION("fpga_version");
const String STATUS_KEY_GPTP("gptp");
const String STATUS_KEY_STATUS("status");
const String STATUS_KEY_ROLE("role");
const String STATUS_KEY_IOSTATUS("iostat");
const String STATUS_KEY_IOTOOLTIP("iott");
const String STATUS_KEY_DUPLICATEBMCS("bmc");
const String STATUS_KEY_DUPLICATEPTPS("ptp");
const String STATUS_KEY_GNETFLAGS("gflags");
const String STATUS_KEY_CONFIGERRORS("cfg_err");
const String STATUS_KEY_ACTIVECONFIGERRORS("acfgerr");
const String STATUS_KEY_AVBERRORS("avb_error");
const String STATUS_KEY_LOGPARTUSAGE("logp");
const String STATUS_KEY_USERPARTUSAGE("userp");
const String STATUS_KEY_RODRIVEBITS("rodbits");

const char* GetStatusLevelKeyword(int32 level)
{
   // The range test keeps a negative or too large level from reaching the lookup.
   return ((level >= 0) && (level < NUM_LOG_LEVELS)) ? GetLogLevelKeyword(level) : "???";
}

String SubstituteArgs(const char* format, std::initializer_list<String> args)
{
   String ret;
   const char* literal = format; // the text since the last argument, appended in one go
   for (const char* p = format; *p != '\0'; p++)
   {
      // At the last character p[1] is the terminator, which fails the test, so nothing past the
      // end is read.
      if ((p[0] != '%') || (p[1] < '1') || (p[1] > '9')) continue;
      const uint32 n = static_cast<uint32>(p[1] - '1');
      if (n >= args.size()) continue;
      (void)ret.AppendBytes(literal, static_cast<uint32>(p - literal));
      ret += *(args.begin() + n);
      // Moves p to the digit and starts the next literal behind it, so "%12" is argument 1
      // followed by a plain 2.
      literal = ++p + 1;
   }
   (void)ret.AppendBytes(literal, static_cast<uint32>(strlen(literal)));
   return ret;
}

} // namespace qorvcommon
