/*
 * Picks the network interfaces fit for IPv6 multicast and builds the discovery group addresses for
 * them. GetDiscoveryMulticastAddresses() runs the whole chain: list the interfaces, drop those
 * that the rules or a trial join rule out, fall back to loopback when none remain, then make one
 * scoped address per interface index and add the port. The two pattern lists and the
 * local-node-only setting steer the outcome and are read anew in each selection. The lists have no
 * lock here, so they must not be changed while a selection runs.
 */
#include "qorvcommon/util/CoreNetworkUtilityFunctions.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "corvid/util/NetworkInterfaceInfo.h"
#include "corvid/util/NetworkUtilityFunctions.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/settings/CorePortDelta.h"

namespace qorvcommon
{

namespace
{

Queue<StringMatcher> _excludeInterfacePatterns;
Queue<StringMatcher> _includeInterfacePatterns;

constexpr uint64 SCOPE_PREFIX_MASK = 0xFFFF000000000000ULL;
constexpr uint64 LINK_LOCAL_PREFIX = 0xFF12000000000000ULL;
constexpr uint64 NODE_LOCAL_PREFIX = 0xFF11000000000000ULL;

IPAddress WithScopePrefix(const IPAddress& base, uint64 prefix, uint32 interfaceIndex)
{
   // Replaces the top 16 bits, where an IPv6 multicast address holds its marker, flags and scope:
   // the discovery base with LINK_LOCAL_PREFIX becomes ff12::bead:cede:deed:feed on the given
   // interface.
   return IPAddress(base.GetLowBits(), (base.GetHighBits() & ~SCOPE_PREFIX_MASK) | prefix, interfaceIndex);
}

uint64 GetCurrentScopePrefix()
{
   return IsForceAllMulticastToLocalNodeOnly() ? NODE_LOCAL_PREFIX : LINK_LOCAL_PREFIX;
}

bool MatchesAny(const Queue<StringMatcher>& patterns, const String& name)
{
   for (uint32 i = 0; i < patterns.GetNumItems(); i++)
      if (patterns[i].Match(name.Cstr())) return true;
   return false;
}

/** Whether the interface says it supports multicast; an interface whose flags cannot be read is not ruled out. */
bool InterfaceSupportsMulticast(const String& name)
{
   // Serves just as a handle for ioctl(); nothing is sent through it.
   const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
   if (fd < 0) return true;
   struct ifreq req = {};
   // The structure starts zeroed and its last name byte is not written, so the name stays
   // terminated even when cut.
   strncpy(req.ifr_name, name.Cstr(), sizeof(req.ifr_name) - 1);
   const bool known = (ioctl(fd, SIOCGIFFLAGS, &req) == 0);
   close(fd);
   return !known || ((req.ifr_flags & IFF_MULTICAST) != 0);
}

/** Whether the selection rules leave the record out, before the probe. */
bool IsExcludedByRules(const NetworkInterfaceInfo& nii, bool allowWiFi)
{
   const uint32 type = nii.GetHardwareType();
   const String& name = nii.GetName();
   if (type == NETWORK_INTERFACE_HARDWARE_TYPE_TUNNEL) return true;
   if (!nii.IsCopper()) return true;
   if ((type == NETWORK_INTERFACE_HARDWARE_TYPE_WIFI) && !allowWiFi) return true;
   if (IsForceAllMulticastToLocalNodeOnly() && (type != NETWORK_INTERFACE_HARDWARE_TYPE_LOOPBACK)) return true;
   // Exclude patterns are tested first and so beat include patterns; an empty include list admits
   // every name.
   if (MatchesAny(_excludeInterfacePatterns, name)) return true;
   if ((name.Length() >= 4) && name.StartsWith("llw0")) return true;
   if (_includeInterfacePatterns.HasItems() && !MatchesAny(_includeInterfacePatterns, name)) return true;
   if (!InterfaceSupportsMulticast(name)) return true; // it could join groups but never send to them
   return false;
}

class CompareNetworkInterfacesFunctor
{
public:
   int Compare(const NetworkInterfaceInfo& a, const NetworkInterfaceInfo& b, void*) const
   {
      const bool a6 = !a.GetLocalAddress().IsIPv4(), b6 = !b.GetLocalAddress().IsIPv4();
      if (a6 != b6) return a6 ? -1 : 1;
      return strcmp(a.GetName().Cstr(), b.GetName().Cstr());
   }
};

/** Appends each valid interface index of the records once. */
void CollectIndices(const Queue<NetworkInterfaceInfo>& records, Queue<uint32>& out)
{
   for (uint32 i = 0; i < records.GetNumItems(); i++)
   {
      const uint32 idx = records[i].GetLocalAddress().GetInterfaceIndex();
      // Several addresses of one interface share an index, hence the Contains() test. When memory
      // runs out, the indices gathered so far stay in the list.
      if ((idx != INVALID_INTERFACE_INDEX) && !out.Contains(idx) && out.AddTail(idx).IsError())
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return;
      }
   }
}

} // namespace

Queue<StringMatcher>& GetExcludeInterfacePatterns()
{
   return _excludeInterfacePatterns;
}

Queue<StringMatcher>& GetIncludeInterfacePatterns()
{
   return _includeInterfacePatterns;
}

IPAddress GetDiscoveryMulticastBaseAddress()
{
   // The high half is 0, so this is no multicast address until WithScopePrefix() sets its prefix.
   return IPAddress(0xbeadcededeedfeedULL, 0);
}

Queue<uint32> GetAppropriateInterfaceIndicesAux(bool loopbackOnly, bool allowWiFi)
{
   Queue<uint32> ret;
   Queue<NetworkInterfaceInfo> records;
   const uint32 flagBits = loopbackOnly ? 0x16 : 0x1E;
   if (GetNetworkInterfaceInfos(records, GNIIFlags::FromBits(flagBits)).IsError()) return ret;

   ConstSocketRef probe = CreateUDPSocket();
   // Without a bound probe socket neither the rules nor the trial join run, and the listed records
   // all go on to the sort.
   if (probe() && BindUDPSocket(probe, 0, nullptr, invalidIP, true).IsOK())
   {
      const uint64 prefix = GetCurrentScopePrefix();
      // Runs backwards so that RemoveItemAt() shifts only records already seen; the signed counter
      // lets the loop end at -1.
      for (int32 i = static_cast<int32>(records.GetNumItems()) - 1; i >= 0; i--)
      {
         const NetworkInterfaceInfo& nii = records[static_cast<uint32>(i)];
         if (IsExcludedByRules(nii, allowWiFi))
         {
            LogTime(LOG_LEVEL_DEBUG, "GetAppropriateInterfaceIndices:  Excluding interface [%s]\n",
                    nii.GetName().Cstr());
            (void)records.RemoveItemAt(static_cast<uint32>(i));
            continue;
         }

         const IPAddress group =
             WithScopePrefix(GetDiscoveryMulticastBaseAddress(), prefix, nii.GetLocalAddress().GetInterfaceIndex());
         if (AddSocketToMulticastGroup(probe, group).IsError())
         {
            // Saved at once, since the calls that build the log line may change errno. The record
            // is removed after logging because nii refers to it.
            const int err = errno;
            LogTime(LOG_LEVEL_DEBUG, "AddSocketToMulticastGroup(%s) failed on Network interface [%s] (errno=%i/%s).\n",
                    Inet_NtoA(group, false).Cstr(), nii.ToString().Cstr(), err, strerror(err));
            (void)records.RemoveItemAt(static_cast<uint32>(i));
         }
         else if (RemoveSocketFromMulticastGroup(probe, group).IsError())
         {
            // The join itself worked, so the interface stays in the list.
            const int err = errno;
            LogTime(LOG_LEVEL_DEBUG,
                    "RemoveSocketFromMulticastGroup() failed on Network interface [%s] (errno=%i/%s)\n",
                    nii.ToString().Cstr(), err, strerror(err));
         }
      }
   }

   records.Sort(CompareNetworkInterfacesFunctor());
   // Drops a record equal to its neighbour. The index advances only when nothing was removed, as
   // the next record has then moved into place i.
   for (uint32 i = 1; i < records.GetNumItems();)
   {
      if (records[i] == records[i - 1])
         (void)records.RemoveItemAt(i);
      else
         i++;
   }
   CollectIndices(records, ret);
   return ret;
}

Queue<uint32> GetAppropriateMulticastInterfaceIndices(bool allowWiFi)
{
   Queue<uint32> ret = GetAppropriateInterfaceIndicesAux(false, allowWiFi);
   // Loopback is tried only when nothing else qualified. It goes through the same selection, so
   // the result can still be empty.
   if (ret.IsEmpty()) ret = GetAppropriateInterfaceIndicesAux(true, allowWiFi);
   ret.Sort();
   return ret;
}

Queue<uint32> GetLoopbackInterfaceIndices()
{
   Queue<uint32> ret;
   Queue<NetworkInterfaceInfo> records;
   // Neither the name patterns nor the trial join apply here, and a failed listing gives an empty
   // result.
   if (GetNetworkInterfaceInfos(records, GNIIFlags::FromBits(0x16)).IsOK()) CollectIndices(records, ret);
   ret.Sort();
   return ret;
}

status_t MakeIPv6MulticastAddresses(const IPAddress& base, const Queue<uint32>& interfaceIndices,
                                    Queue<IPAddress>& appendTo)
{
   // An empty index list gives one node-local address without an interface, whatever the current
   // scope setting is.
   if (interfaceIndices.IsEmpty())
   {
      const IPAddress a = WithScopePrefix(base, NODE_LOCAL_PREFIX, INVALID_INTERFACE_INDEX);
      if (appendTo.Contains(a)) return B_NO_ERROR;
      return appendTo.AddTail(a).IsError() ? B_OUT_OF_MEMORY : B_NO_ERROR;
   }

   // Room is reserved first, so a lack of memory shows before any address has been added.
   const status_t ret = appendTo.EnsureSize(appendTo.GetNumItems() + interfaceIndices.GetNumItems());
   if (ret.IsError()) return ret;
   for (uint32 i = 0; i < interfaceIndices.GetNumItems(); i++)
   {
      const IPAddress a = WithScopePrefix(base, GetCurrentScopePrefix(), interfaceIndices[i]);
      if (!appendTo.Contains(a)) (void)appendTo.AddTail(a); // room was made above
   }
   return B_NO_ERROR;
}

status_t GetDiscoveryMulticastAddresses(Queue<IPAddressAndPort>& appendTo)
{
   const uint16 port = static_cast<uint16>(DISCOVERY_BASE_PORT + GetCorePortDelta());

   // Built in a separate list, so that an error adds nothing to appendTo. Entries already in
   // appendTo are not compared, so a second call adds the same ones again.
   Queue<IPAddress> groups;
   status_t ret = MakeIPv6MulticastAddresses(GetDiscoveryMulticastBaseAddress(),
                                             GetAppropriateMulticastInterfaceIndices(true), groups);
   if (ret.IsError()) return ret;

   ret = appendTo.EnsureSize(appendTo.GetNumItems() + groups.GetNumItems());
   if (ret.IsError()) return ret;
   for (uint32 i = 0; i < groups.GetNumItems(); i++) (void)appendTo.AddTail(IPAddressAndPort(groups[i], port));
   return B_NO_ERROR;
}

IPAddress GetAppropriateNetMaskForIPAddress(const IPAddress& address)
{
   if (!address.IsValid()) return invalidIP;
   const uint32 firstOctet = static_cast<uint32>((address.GetLowBits() >> 24) & 0xFF);
   const char* mask = (firstOctet < 128) ? "255.0.0.0" : ((firstOctet < 192) ? "255.255.0.0" : "255.255.255.0");
   return Inet_AtoN(mask);
}

} // namespace qorvcommon
