// Why a simulated system could not start, kept so that the program can say it in words.
#ifndef SIMSYSTEM_SIMSTARTFAILURE_H
#define SIMSYSTEM_SIMSTARTFAILURE_H

#include "corvid/support/CorvidSupport.h"

namespace simsystem
{

using namespace corvid;

struct SimStartFailure
{
   enum class Kind : uint8
   {
      None,
      /** The discovery socket joined its group on no interface: none here can carry multicast. */
      NoMulticastGroup,
      /** A port could not be bound; error holds why (EADDRINUSE: another program holds it). */
      PortUnavailable,
      /** Anything else (memory, the event loop's own sockets). */
      Other,
   };

   Kind kind = Kind::None;
   /** Which socket: "discovery", "ping-checker", "automation link", "control-point link" or "meter". */
   const char* what = "";
   uint16 port = 0;
   bool tcp = false;
   /** The errno of the failed bind, for PortUnavailable. */
   int error = 0;
};

} // namespace simsystem

#endif
