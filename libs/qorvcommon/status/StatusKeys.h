// The vocabulary of a module's status table: the keys under which a module of the processing system reports its
// name, temperatures, rail voltages, crosspoints, load, fans, clocks, network flags, partitions and drives.
#ifndef QORVCOMMON_STATUS_STATUSKEYS_H
#define QORVCOMMON_STATUS_STATUSKEYS_H

#include <initializer_list>

#include "corvid/util/String.h"

namespace qorvcommon
{

extern const corvid::String STATUS_KEY_SYSTEMNAME;         // "systemname"
extern const corvid::String STATUS_KEY_MODULENAME;         // "modulename"
extern const corvid::String STATUS_KEY_PORTKEY;            // "portkey"
extern const corvid::String STATUS_KEY_SERIALNUMBER;       // "serialnumber"
extern const corvid::String STATUS_KEY_MODULETYPE;         // "moduletype"
extern const corvid::String STATUS_KEY_TEMPERATURE;        // "temperature"
extern const corvid::String STATUS_KEY_VOLTAGE;            // "voltage"
extern const corvid::String STATUS_KEY_CROSSPOINTS;        // "xps"
extern const corvid::String STATUS_KEY_CPU;                // "cpu"
extern const corvid::String STATUS_KEY_RAM;                // "ram"
extern const corvid::String STATUS_KEY_PROCESSES;          // "processes"
extern const corvid::String STATUS_KEY_REGISTRATIONS;      // "reg"
extern const corvid::String STATUS_KEY_FANSTALLED;         // "fanstalled"
extern const corvid::String STATUS_KEY_UPTIME;             // "uptime"
extern const corvid::String STATUS_KEY_HBDIFF;             // "hbdiff"
extern const corvid::String STATUS_KEY_FWVERSION;          // "fw_version"
extern const corvid::String STATUS_KEY_FPGAVERSION;        // "fpga_version"
extern const corvid::String STATUS_KEY_GPTP;               // "gptp"
extern const corvid::String STATUS_KEY_STATUS;             // "status"
extern const corvid::String STATUS_KEY_ROLE;               // "role"
extern const corvid::String STATUS_KEY_IOSTATUS;           // "iostat"
extern const corvid::String STATUS_KEY_IOTOOLTIP;          // "iott"
extern const corvid::String STATUS_KEY_DUPLICATEBMCS;      // "bmc"
extern const corvid::String STATUS_KEY_DUPLICATEPTPS;      // "ptp"
extern const corvid::String STATUS_KEY_GNETFLAGS;          // "gflags"
extern const corvid::String STATUS_KEY_CONFIGERRORS;       // "cfg_err"
extern const corvid::String STATUS_KEY_ACTIVECONFIGERRORS; // "acfgerr"
extern const corvid::String STATUS_KEY_AVBERRORS;          // "avb_error"
extern const corvid::String STATUS_KEY_LOGPARTUSAGE;       // "logp"
extern const corvid::String STATUS_KEY_USERPARTUSAGE;      // "userp"
extern const corvid::String STATUS_KEY_RODRIVEBITS;        // "rodbits"

/** Level of a status value for which nothing has been seen yet (printed "???"). */
inline constexpr corvid::int32 STATUS_LEVEL_UNSEEN = 7;

/** The keyword of a status level: the log-level keyword, "???" for 7 and any other number. */
const char* GetStatusLevelKeyword(corvid::int32 level);

/** The format with every %1 .. %9 replaced by the matching argument in one pass, so that an argument that itself
 *  holds such a token stays as it is. Tokens without an argument stay too. */
corvid::String SubstituteArgs(const char* format, std::initializer_list<corvid::String> args);

} // namespace qorvcommon

#endif
