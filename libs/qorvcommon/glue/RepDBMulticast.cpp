/*
 * Turns a system name, a per-system port and a port key into multicast groups with a UDP port, and
 * builds the data I/O that uses them. Everything is computed from these inputs, so processes that
 * agree on them and on the settings meet on the same groups without exchanging addresses.
 * CreateRepDBMulticastUDPDataIO() gets the groups first, then binds the socket, sets where it
 * sends and, if it listens, joins them.
 */
#include "qorvcommon/glue/RepDBMulticast.h"

#include <stdio.h>

#include "corvid/util/CalculateHashCode.h"
#include "corvid/util/NetworkUtilityFunctions.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/settings/ConditionalFeature.h"
#include "qorvcommon/settings/CorePortDelta.h"
#include "qorvcommon/settings/CoreSettings.h"
#include "qorvcommon/util/CoreNetworkUtilityFunctions.h"
#include "qorvcommon/util/SystemVocabulary.h"

namespace qorvcommon
{

namespace
{

// Feature 10389: one set of groups per system, whatever its per-system port. Only its marker turns it off.
bool IsFeature10389Enabled()
{
   static const ConditionalFeature _fb10389(0, 10389, true, ~static_cast<uint64>(0));
   return _fb10389.IsEnabled();
}

bool IsPrintRepDBMulticastAddressesEnabled()
{
   // Read once, at the first call; a later change of the flag has no effect in this process.
   static const bool _printMulticastAddresses = IsDebugFlagEnabled("print_repdb_multicast_addresses");
   return _printMulticastAddresses;
}

// The destinations of a system of this type out of groups: all of them for a real system, else the first on a
// loopback interface (or the first of all).
status_t ChooseDestinations(uint32 systemType, const Queue<IPAddressAndPort>& groups, Queue<IPAddressAndPort>& ret)
{
   if (systemType == SYSTEM_TYPE_ACTUAL) return ret.AddTailMulti(groups);

   const Queue<uint32> loopbacks = GetLoopbackInterfaceIndices();
   for (uint32 i = 0; i < groups.GetNumItems(); i++)
      if (loopbacks.Contains(groups[i].GetIPAddress().GetInterfaceIndex())) return ret.AddTail(groups[i]);
   // Head() needs at least one group, so callers check for an empty list before they come here.
   return ret.AddTail(groups.Head());
}

} // namespace

uint16 GetRepDBMulticastPort(uint16 perSystemPort, uint32 portKey)
{
   // With a delta of 0 and a per-system port of 5000, key 0x03000000 gives 300 + 5000 = 5300 and
   // key 0x03000001 gives 25500 + 5000 = 30500. A top byte of 255 also yields 25500. A sum beyond
   // 16 bits wraps: 25500 + 50000 = 75500 becomes 9964.
   const uint32 bankOffset = (portKey & 0xFF) ? 25500 : (100 * (portKey >> 24));
   return static_cast<uint16>((static_cast<uint32>(GetCorePortDelta()) + bankOffset + perSystemPort) & 0xFFFF);
}

status_t GetRepDBMulticastAddressesForSystem(uint16 perSystemPort, const String& systemName, uint32 portKey,
                                             Queue<IPAddressAndPort>& appendTo)
{
   const bool fb10389 = IsFeature10389Enabled();
   const bool print = IsPrintRepDBMulticastAddressesEnabled();

   IPAddress base = Inet_AtoN("0000:0000:0001::");
   const uint64 h = CalculateHashCode64(systemName.Cstr(), systemName.Length(), 0);
   // With the feature on, the per-system port affects only the UDP port; with it off, it moves the
   // groups too, so both ends need the same setting. The subtraction wraps for ports up to 36719,
   // which does no harm because the sum below is also taken modulo 2^64.
   const uint64 c = fb10389 ? static_cast<uint64>(9193272)
                            : ((static_cast<uint64>(32767) * perSystemPort) - static_cast<uint64>(1203185728));
   base.SetLowBits(base.GetLowBits() + h + c);

   Queue<IPAddress> groups;
   status_t ret;
   if ((ret = MakeIPv6MulticastAddresses(base, GetAppropriateMulticastInterfaceIndices(false), groups)).IsError())
      return ret;
   // The new size includes what the caller already has in the queue, since entries are appended
   // and not replaced.
   if ((ret = appendTo.EnsureSize(appendTo.GetNumItems() + groups.GetNumItems())).IsError()) return ret;

   const uint16 port = GetRepDBMulticastPort(perSystemPort, portKey);
   for (uint32 i = 0; i < groups.GetNumItems(); i++)
   {
      const IPAddressAndPort entry(groups[i], port);
      if (appendTo.AddTail(entry).IsError()) continue;
      if (print)
         printf("GetRepDBMulticastAddressesForSystem(perSystemPort=%u systemName=[%s] portKey=%s fb10389=%i):  "
                "i=%u/%u, multicast IP is [%s]\n",
                perSystemPort, systemName.Cstr(), PortKeyToString(portKey).Cstr(), fb10389 ? 1 : 0, i,
                groups.GetNumItems(), entry.ToString(true, true).Cstr());
   }
   return B_NO_ERROR;
}

Ref<UDPSocketDataIO> CreateRepDBMulticastUDPDataIO(uint32 systemType, const String& systemName, uint32 portKey,
                                                   const char* optDescription, const ConstSocketRef& socket,
                                                   uint16 perSystemPort, bool listen, uint16 sendPort)
{
   if (socket() == nullptr) return Ref<UDPSocketDataIO>();
   if (sendPort == 0) sendPort = perSystemPort;

   Ref<UDPSocketDataIO> io(newnothrow UDPSocketDataIO(socket, false));
   if (io() == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return Ref<UDPSocketDataIO>();
   }

   Queue<IPAddressAndPort> listenGroups;
   // An empty list counts as failure, because both ChooseDestinations() and the listen port below
   // read its head.
   if ((GetRepDBMulticastAddressesForSystem(perSystemPort, systemName, portKey, listenGroups).IsError()) ||
       (listenGroups.IsEmpty()))
      return Ref<UDPSocketDataIO>();

   Queue<IPAddressAndPort> destinations;
   if (ChooseDestinations(systemType, listenGroups, destinations).IsError()) return Ref<UDPSocketDataIO>();

   const char* desc = optDescription ? optDescription : "";
   const String keyText = PortKeyToString(portKey);
   // All groups of one call share one port, so the first entry speaks for them all and a single
   // bind is enough.
   const uint16 listenPort = listenGroups.Head().GetPort();
   status_t ret;
   // A socket that only sends passes port 0 and leaves the groups' port alone.
   if ((ret = BindUDPSocket(socket, listen ? listenPort : 0, nullptr, invalidIP, true)).IsError())
   {
      LogTime(LOG_LEVEL_CRITICAL,
              "CreateRepDBMulticastUDPDataIO(%s):  Error binding UDP socket to port %u! (portKey=(%s) "
              "perSystemPort=%u) [%s]\n",
              desc, listenPort, keyText.Cstr(), perSystemPort, ret());
      return Ref<UDPSocketDataIO>();
   }

   // Equal ports mean that the groups already computed serve both directions. Another send port
   // has its own UDP port and, with the feature off, its own groups, so the list is built again.
   if (sendPort == perSystemPort)
      (void)io()->SetPacketSendDestinations(destinations);
   else
   {
      Queue<IPAddressAndPort> sendGroups, sendDestinations;
      if ((GetRepDBMulticastAddressesForSystem(sendPort, systemName, portKey, sendGroups).IsError()) ||
          (sendGroups.IsEmpty()) || (ChooseDestinations(systemType, sendGroups, sendDestinations).IsError()))
         return Ref<UDPSocketDataIO>();
      (void)io()->SetPacketSendDestinations(sendDestinations);
      if (optDescription)
         LogTime(LOG_LEVEL_DEBUG,
                 "CreateRepDBMulticastUDPDataIO(%s):  Set UDP destination for socket %i to [%s] (portKey=(%s) "
                 "perSystemPort=%u)\n",
                 desc, socket.GetFileDescriptor(), sendDestinations.Head().ToString(true, true).Cstr(), keyText.Cstr(),
                 perSystemPort);
   }

   if (listen)
   {
      // One interface that cannot be joined does not spoil the others; the call fails only when no
      // group at all was joined.
      uint32 numJoined = 0;
      for (uint32 i = 0; i < listenGroups.GetNumItems(); i++)
      {
         const String groupText = listenGroups[i].ToString(true, true);
         if ((ret = AddSocketToMulticastGroup(socket, listenGroups[i].GetIPAddress())).IsError())
         {
            LogTime(LOG_LEVEL_CRITICAL,
                    "CreateRepDBMulticastUDPDataIO(%s):  Error setting up UDP multicast Socket for %s! (portKey=(%s) "
                    "perSystemPort=%u sendPort=%u) [%s]\n",
                    desc, groupText.Cstr(), keyText.Cstr(), perSystemPort, sendPort, ret());
            continue;
         }
         numJoined++;
         if (optDescription)
            LogTime(LOG_LEVEL_DEBUG,
                    "CreateRepDBMulticastUDPDataIO(%s):  Socket %i will listen for multicast packets at [%s] "
                    "(portKey=(%s) perSystemPort=%u)\n",
                    desc, socket.GetFileDescriptor(), groupText.Cstr(), keyText.Cstr(), perSystemPort);
         // A time-to-live of 0 keeps multicast datagrams on this host. It is an option of the
         // socket, so setting it again for a further group changes nothing.
         if ((systemType != SYSTEM_TYPE_ACTUAL) && ((ret = SetSocketMulticastTimeToLive(socket, 0)).IsError()))
            LogTime(LOG_LEVEL_CRITICAL,
                    "CreateRepDBMulticastUDPDataIO(%s):  Error setting packet TTL=0 for %s! (portKey=(%s) "
                    "perSystemPort=%u sendPort=%u) [%s]\n",
                    desc, groupText.Cstr(), keyText.Cstr(), perSystemPort, sendPort, ret());
      }
      if (numJoined == 0) return Ref<UDPSocketDataIO>();
   }
   return io;
}

} // namespace qorvcommon
