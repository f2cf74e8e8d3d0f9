// The simulated system program's command line: its options and their bounds, the checks of values that work
// together (the ports after the delta and the port key, the meters' inputs), and its help text.
#ifndef SIMSYSTEM_SIMSYSTEMOPTIONS_H
#define SIMSYSTEM_SIMSYSTEMOPTIONS_H

#include "corvid/util/String.h"
#include "simsystem/SimSystemConfig.h"

namespace simsystem
{

struct SimSystemOptions
{
   SimSystemConfig config;
   bool answerPings = true;
   bool metersRunning = true;
   bool silentLink[2] = {false, false}; // automation, control points
   uint32 floodMessages = 10000;        // the list messages a flood (SIGRTMIN) sends each control-point link
   uint32 floodAddresses = 4000;        // the addresses each lists
   int logLevel = 4;                    // LOG_LEVEL_INFO
};

enum class SimOptionsVerdict : uint8
{
   Run,
   Help,
   /** A mistake: the message names the option and what it takes (the program exits with status 2). */
   Refused,
};

/** Reads argv[1] to argv[argc - 1]; argv[0] is the program, whose file name starts the message. */
SimOptionsVerdict ParseSimSystemOptions(int argc, const char* const* argv, SimSystemOptions& retOptions,
                                        String& retMessage);

/** What --help prints. */
String GetSimSystemHelp(const char* program);

/** For a system whose port is taken by another one on the same ports: the delta nearest above the configuration's
 *  that moves every port of it clear of all of those ports, each staying at or below 65535 (a delta of one more
 *  would put the automation link on the control-point link's port); false when there is none. */
bool GetClearPortDelta(const SimSystemConfig& config, int32& retDelta);

/** The file name of a program's path, for its messages. */
const char* GetProgramName(const char* path);

} // namespace simsystem

#endif
