// Listens to the kernel's routing notifications (links, IPv4 and IPv6 addresses) and tells which interfaces
// they concern, remembering each interface's name so that one that vanishes can still be named.
#ifndef CORVID_SYSTEM_NETLINKINTERFACEMONITOR_H
#define CORVID_SYSTEM_NETLINKINTERFACEMONITOR_H

#include "corvid/support/Void.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/Socket.h"
#include "corvid/util/String.h"

namespace corvid
{

class NetlinkInterfaceMonitor
{
public:
   NetlinkInterfaceMonitor() = default;

   NetlinkInterfaceMonitor(const NetlinkInterfaceMonitor&) = delete;
   NetlinkInterfaceMonitor& operator=(const NetlinkInterfaceMonitor&) = delete;

   /** Opens a non-blocking notification socket, then learns the names of the interfaces present. */
   status_t Open();

   void Close();

   /** The socket to wait on for reading; null while closed. */
   const ConstSocketRef& GetSocket() const { return _socket; }

   /** Reads every notification waiting. Adds the names of the interfaces concerned to names; sets allChanged when
    *  the kernel had to drop notifications (so any interface may have changed). B_NO_ERROR when the socket is
    *  drained, an error when it failed. */
   status_t ReadChanges(Hashtable<String, Void>& names, bool& allChanged);

   /** Decodes one buffer of routing messages as ReadChanges() does; malformed parts are skipped. */
   void ParseMessages(const void* buffer, uint32 numBytes, Hashtable<String, Void>& names);

   /** Interface index to name, for every interface seen and not removed. */
   const Hashtable<uint32, String>& GetKnownInterfaces() const { return _indexToName; }

private:
   void LearnPresentInterfaces();
   String NameForIndex(uint32 index);

   ConstSocketRef _socket;
   Hashtable<uint32, String> _indexToName;
};

} // namespace corvid

#endif
